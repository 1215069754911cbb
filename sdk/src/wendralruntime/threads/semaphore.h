/*
 * Declares a counting semaphore whose value is the number of units taken, so ++ and += take units
 * and may block, while -- and -= give them back. It can also be waited on like other waitables,
 * through the acquire methods. SemaphoreWaitableIncrement does the same for several units at a
 * time and raises the semaphore's count directly, under its mutex.
 */
#pragma once

#include "wendralruntime/threads/mutex.h"
#include "wendralruntime/threads/waitcondition.h"

namespace Ostra {

// maxValue units; the semaphore is signalled while fewer than maxValue are taken.
class Semaphore : public Waitable, public AcquireInterface {
public:
    explicit Semaphore(int maxValue = 1, bool multiWait = false);

    int operator++();
    int operator--();
    int operator+=(int n);
    int operator-=(int n);
    bool ObtainSemaphore(int count, u32 delay);
    bool ReleaseSemaphore(int count);
    // A waitable that takes count units at once; the semaphore must outlive it.
    Waitable *CreateWaitableIncrement(int count);

    int GetValue() const { return m_value; }
    int GetMaxValue() const { return m_maxValue; }

    bool IsSignaled() override { return m_maxValue - m_value > 0; }
    AcquireInterface *GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override;
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override;

private:
    friend class SemaphoreWaitableIncrement;
    int Give(int n, bool notifyAll);

    int m_maxValue;
    // Changed under m_mutex; atomic so that GetValue and IsSignaled can read it without the lock.
    std::atomic<int> m_value{0};
    Mutex m_mutex{true, false};
    WaitCondition m_condition;
};

// With maxValue 5 and 3 taken, a count of 2 is signalled because 5 - 3 >= 2, while a count of 3 is
// not.
class SemaphoreWaitableIncrement : public Waitable, public AcquireInterface {
public:
    SemaphoreWaitableIncrement(Semaphore *semaphore, int count);
    ~SemaphoreWaitableIncrement() override;

    bool IsSignaled() override { return m_semaphore->m_maxValue - m_semaphore->m_value >= m_count; }
    AcquireInterface *GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override;
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override { return m_semaphore->ReleaseSemaphore(m_count); }

private:
    static void OnSemaphoreChanged(void *self);

    Semaphore *m_semaphore;
    int m_count;
};

} // namespace Ostra
