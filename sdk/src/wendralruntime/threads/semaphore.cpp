/*
 * Hands out up to m_maxValue units, with m_value counting those taken. Takers wait on the
 * condition until their whole request fits; Give lowers the count, wakes them, and calls the wait
 * handlers after unlocking. SemaphoreWaitableIncrement registers on the semaphore and passes each
 * such call to its own waiters.
 */
#include "wendralruntime/threads/semaphore.h"

#include "wendralruntime/base/timer.h"

namespace Ostra {

Semaphore::Semaphore(int maxValue, bool multiWait) : Waitable(multiWait), m_maxValue(maxValue) {}

int Semaphore::Give(int n, bool notifyAll) {
    m_mutex.DoLock();
    // Giving back more than is taken stops at zero: with 2 taken, Give(5) leaves 0, not -3.
    const int value = m_value - n < 0 ? 0 : m_value - n;
    m_value = value;
    if (notifyAll)
        m_condition.NotifyAll();
    else
        m_condition.Notify();
    HandlerArray *handlers = TakeHandlers();
    m_mutex.Unlock();
    CallAndRelease(handlers);
    return value;
}

int Semaphore::operator++() {
    return *this += 1;
}

// n must be at most m_maxValue, because a larger request never fits and the wait would not end.
int Semaphore::operator+=(int n) {
    m_mutex.DoLock();
    while (m_value + n > m_maxValue)
        m_condition.Wait(&m_mutex, WaitInfinite);
    const int value = m_value += n;
    m_mutex.Unlock();
    return value;
}

int Semaphore::operator--() {
    return Give(1, false);
}

int Semaphore::operator-=(int n) {
    return Give(n, true);
}

bool Semaphore::ReleaseSemaphore(int n) {
    if (n == 0) return true;
    // Several units may satisfy several waiters, so anything but a single unit wakes them all.
    Give(n, n != 1);
    return true;
}

bool Semaphore::ObtainSemaphore(int n, u32 delay) {
    if (n > m_maxValue) return false;
    m_mutex.DoLock();
    bool taken = m_value + n <= m_maxValue;
    if (!taken && delay == WaitInfinite) {
        while (m_value + n > m_maxValue)
            m_condition.Wait(&m_mutex, WaitInfinite);
        taken = true;
    } else if (!taken && delay != 0) {
        const u32 start = Timer::GetTicksMs();
        u32 remaining = delay;
        for (;;) {
            const bool woken = m_condition.Wait(&m_mutex, remaining);
            // Tested even after a timeout, so units given at the last moment still count.
            if (m_value + n <= m_maxValue) {
                taken = true;
                break;
            }
            const u32 elapsed = Timer::GetTicksMs() - start;
            if (!woken || elapsed >= delay) break;
            // A wake-up that brought too few units continues with the time left: 100 ms with 30
            // gone waits 70 more.
            remaining = delay - elapsed;
        }
    }
    if (taken) m_value += n;
    m_mutex.Unlock();
    return taken;
}

bool Semaphore::TryAcquire() {
    if (m_maxValue <= 0) return false;
    m_mutex.DoLock();
    const bool fits = m_value + 1 <= m_maxValue;
    if (fits) m_value += 1;
    m_mutex.Unlock();
    return fits;
}

bool Semaphore::TryAcquireCancel() {
    // Giving back through -- also wakes waiters that found the unit taken.
    --*this;
    return true;
}

Waitable *Semaphore::CreateWaitableIncrement(int count) {
    return new SemaphoreWaitableIncrement(this, count);
}

SemaphoreWaitableIncrement::SemaphoreWaitableIncrement(Semaphore *semaphore, int count)
    : Waitable(true), m_semaphore(semaphore), m_count(count) {
    // Needs a semaphore built with multiWait; otherwise it has no handler list to join.
    m_semaphore->AddWaitHandler(OnSemaphoreChanged, this);
}

SemaphoreWaitableIncrement::~SemaphoreWaitableIncrement() {
    m_semaphore->RemoveWaitHandler(OnSemaphoreChanged, this);
}

void SemaphoreWaitableIncrement::OnSemaphoreChanged(void *self) {
    static_cast<SemaphoreWaitableIncrement *>(self)->CallWaitHandlers();
}

bool SemaphoreWaitableIncrement::TryAcquire() {
    if (m_count > m_semaphore->m_maxValue) return false;
    m_semaphore->m_mutex.DoLock();
    const bool fits = m_semaphore->m_value + m_count <= m_semaphore->m_maxValue;
    if (fits) m_semaphore->m_value += m_count;
    m_semaphore->m_mutex.Unlock();
    return fits;
}

} // namespace Ostra
