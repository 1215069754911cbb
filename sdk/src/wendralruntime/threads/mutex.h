#pragma once

#include "wendralruntime/kernel/ossync.h"
#include "wendralruntime/threads/waitable.h"

namespace Ostra {

class Mutex;

struct MutexImpl {
    // Lets the owner of a held recursive mutex take part in acquiring several objects.
    class InnerAcquire : public AcquireInterface {
    public:
        explicit InnerAcquire(Mutex *m) : mutex(m) {}
        bool CanAcquire() override { return true; }
        bool TryAcquire() override;
        bool TryAcquireCommit() override;
        bool TryAcquireCancel() override;
        Mutex *mutex;
    };

    explicit MutexImpl(Mutex *m, bool recursive) : inner(m), mutex(m) { Os::InitMutexObject(os, recursive); }
    ~MutexImpl() { Os::DeleteMutexObject(os); }

    Os::MutexObject os;
    std::atomic<i32> lockCount{0}; // the owner's nesting depth
    InnerAcquire inner;
    Mutex *mutex;
};

// Recursive by default; a non-recursive mutex may be released by any thread.
class Mutex : public Waitable, public AcquireInterface {
public:
    explicit Mutex(bool recursive = true, bool multiWait = false);
    ~Mutex() override;

    void DoLock();
    bool TryLock();
    void Unlock();
    bool IsLockedByAnotherThread();
    bool IsRecursive() const { return m_impl->os.recursive; }
    i32 GetLockCount() const { return m_impl->lockCount.load(); }

    bool IsSignaled() override { return GetLockCount() == 0; }
    AcquireInterface *GetAcquireInterface() override;
    bool CanAcquire() override;
    bool TryAcquire() override { return TryLock(); }
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override {
        Unlock();
        return true;
    }

private:
    friend class WaitCondition;
    // Takes the object with a zero wait; false when another thread holds it.
    bool Probe();

    MutexImpl *m_impl;
};

} // namespace Ostra
