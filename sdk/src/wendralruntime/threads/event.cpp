/*
 * Keeps a flag under a mutex and wakes waiting threads through a condition variable. Registered
 * handlers are told as well, after the mutex is released, so none of them runs under it. A pulse
 * with nobody waiting stays set for the next Wait or commit to take.
 */
#include "wendralruntime/threads/event.h"

namespace Ostra {

Event::Event(bool setInitially, bool multiWait) : Waitable(multiWait), m_signaled(setInitially) {}

void Event::Signal(bool pulse) {
    m_mutex.DoLock();
    m_signaled = true;
    m_pulsed = pulse;
    m_condition.NotifyAll();
    HandlerArray *handlers = TakeHandlers();
    m_mutex.Unlock();
    CallAndRelease(handlers);
}

void Event::SetEvent() {
    Signal(false);
}

void Event::PulseEvent() {
    Signal(true);
}

void Event::ResetEvent() {
    m_mutex.DoLock();
    m_signaled = false;
    m_pulsed = false;
    m_mutex.Unlock();
}

bool Event::Wait(u32 delay) {
    m_mutex.DoLock();
    if (delay == WaitInfinite) {
        while (!m_signaled)
            m_condition.Wait(&m_mutex, WaitInfinite);
    } else if (delay != 0 && !m_signaled) {
        m_condition.Wait(&m_mutex, delay);
    }
    const bool result = m_signaled;
    if (m_pulsed) {
        // A pulse releases exactly one waiter: the first to read it.
        m_signaled = false;
        m_pulsed = false;
    }
    m_mutex.Unlock();
    return result;
}

// TryAcquire only reads the flag; a pulse is used up here, once the attempt has succeeded.
bool Event::TryAcquireCommit() {
    m_mutex.DoLock();
    if (m_pulsed) {
        m_signaled = false;
        m_pulsed = false;
    }
    m_mutex.Unlock();
    return true;
}

} // namespace Ostra
