#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/threads/lock.h"

#include <atomic>

namespace Ostra {

class Waitable;

// The four-step acquisition protocol every waitable offers: try, then commit or cancel.
class AcquireInterface {
public:
    virtual ~AcquireInterface() = default;
    virtual bool CanAcquire() { return true; }
    virtual bool TryAcquire() { return true; }
    virtual bool TryAcquireCommit() { return true; }
    virtual bool TryAcquireCancel() { return true; }

    // Acquires all of them within the delay (ms; 0 does not wait, WaitInfinite for ever).
    static bool AcquireMultipleObjects(Waitable *const *objects, u32 count, u32 delay);
    // The index of the one acquired, or -1.
    static int AcquireOneOfMultipleObjects(Waitable *const *objects, u32 count, u32 delay);
};

class DefaultAcquireInterface : public AcquireInterface {
public:
    static DefaultAcquireInterface *GetDefaultAcquireInterface();
};

using WaitHandler = void (*)(void *user);

// Something a thread can wait for. Built with a wait-handler list (multiWait), it can also be
// waited on with a timeout and together with other waitables.
class Waitable : public RefCountImpl {
public:
    // Called whenever the object's state may have become favourable, on the changing thread.
    struct HandlerArray {
        struct Entry {
            WaitHandler handler;
            void *user;
        };
        std::atomic<i32> refCount{1};
        Array<Entry> entries;
        Lock lock{0};

        void CallWaitHandlers();
        void AddRef() { refCount.fetch_add(1); }
        void Release();
    };

    explicit Waitable(bool multiWait);
    ~Waitable() override;

    virtual bool IsSignaled() { return true; }
    virtual AcquireInterface *GetAcquireInterface() {
        return DefaultAcquireInterface::GetDefaultAcquireInterface();
    }

    bool AddWaitHandler(WaitHandler handler, void *user);
    bool RemoveWaitHandler(WaitHandler handler, void *user);
    void CallWaitHandlers();
    bool Wait(u32 delay);
    bool Acquire(u32 delay);
    bool HasWaitHandlers() const { return m_handlers != nullptr; }

protected:
    // A reference to the list for a state change: it survives the object while its handlers run.
    HandlerArray *TakeHandlers();
    static void CallAndRelease(HandlerArray *handlers);

    HandlerArray *m_handlers = nullptr;
};

} // namespace Ostra
