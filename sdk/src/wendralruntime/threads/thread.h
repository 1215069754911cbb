#pragma once

#include "wendralruntime/threads/waitable.h"

#include <pthread.h>

namespace Ostra {

enum ThreadPriority : i32 {
    Critical = 0,
    Highest = 1,
    AboveNormal = 2,
    Normal = 3,
    BelowNormal = 4,
    Lowest = 5,
    Idle = 6,
};

// The library's thread: counted and waitable (a waiter is released when it has finished). A
// derived class overrides Run, or a thread function is given. Linux has no call to suspend
// another thread: a thread started suspended waits on its gate before Run, and a running thread
// that is suspended parks at its next safe point (GetExitFlag or MSleep on the thread itself).
class Thread : public Waitable, public AcquireInterface {
public:
    enum ThreadState : i32 { NotRunning = 0, Running = 1, Suspended = 2 };
    enum Flags : u32 {
        ThreadFlag_Running = 1,
        ThreadFlag_Finished = 2,
        ThreadFlag_StartSuspended = 8,
        ThreadFlag_Exit = 16,
    };
    using ThreadFn = int (*)(Thread *thread, void *userData);

    struct CreateParams {
        ThreadFn threadFn = nullptr;
        void *userData = nullptr;
        uptr stackSize = 0x20000;
        i32 affinityMask = -1;
        ThreadState initialState = NotRunning;
        i32 priority = Normal;
    };

    explicit Thread(const CreateParams &params);
    Thread(ThreadFn fn, void *userData, uptr stackSize, i32 affinityMask, ThreadState initialState);
    explicit Thread(uptr stackSize = 0x20000, i32 affinityMask = -1);
    ~Thread() override;

    bool IsSignaled() override { return (m_flags.load() & ThreadFlag_Finished) != 0; }
    AcquireInterface *GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override { return IsSignaled(); }

    virtual int Run();
    virtual void OnExit() {}
    virtual bool Start(ThreadState state);
    // Called on the thread itself; does not return.
    [[noreturn]] virtual void Exit(int exitCode);
    virtual void SetThreadName(const char *name);
    // The whole name given last; the system keeps only its first 15 characters.
    const char *GetThreadName() const { return m_name; }

    bool Suspend();
    bool Resume();
    ThreadState GetThreadState() const;
    bool IsSuspended() const { return m_suspendCount.load() > 0; }
    bool IsFinished() const { return (m_flags.load() & ThreadFlag_Finished) != 0; }
    bool GetExitFlag();
    void SetExitFlag(bool exit);
    u32 GetFlags() const { return m_flags.load(); }
    int GetExitCode() const { return m_exitCode; }
    uptr GetStackSize() const { return m_stackSize; }
    i32 GetAffinityMask() const { return m_affinityMask; }
    void SetPriority(i32 priority) { m_priority = priority; }

    // Blocks until every thread of the library has ended.
    static void FinishAllThreads();
    static int GetCPUCount();
    static bool MSleep(u32 milliseconds);
    static bool Sleep(u32 seconds);

private:
    static void *StartRoutine(void *self);
    void Finish();
    void ParkWhileSuspended();
    void CloseHandle();

    ThreadFn m_threadFn = nullptr;
    void *m_userData = nullptr;
    std::atomic<u32> m_flags{0};
    std::atomic<i32> m_suspendCount{0};
    uptr m_stackSize;
    i32 m_affinityMask;
    i32 m_priority = Normal;
    pthread_t m_handle{};
    bool m_hasHandle = false;
    u64 m_threadId = 0;
    int m_exitCode = 0;
    char m_name[64] = {};
    pthread_mutex_t m_gateMutex;
    pthread_cond_t m_gate;
};

u32 GetCurrentThreadId();

} // namespace Ostra
