/*
 * Implements events as a flag guarded by a mutex, with a condition variable to sleep on. Setting
 * changes the flag and wakes waiters; a wait sleeps until the flag is non-zero, then takes it or
 * reports a time-out. The `open` byte is read without the mutex, so that calls on a closed event
 * return before touching it.
 */
#include "foundation/os/event.h"

#include <cerrno>
#include <ctime>

namespace tarrowen::os {

static timespec deadline_after(u32 timeout_ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeout_ms / 1000;
    t.tv_nsec += long(timeout_ms % 1000) * 1000000L;
    // One carry is enough, as both parts are below a second. At 10.7 s, a time-out of 2500 ms
    // gives 12 s and 1200000000 ns, which becomes 13.2 s.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

void init_monotonic_cond(pthread_cond_t &cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
}

// Returns nothing about the outcome: the caller looks at `value` again while it still holds the
// mutex.
void wait_while_zero(pthread_cond_t &cond, pthread_mutex_t &mutex, const u32 &value, u32 timeout_ms) {
    if (value != 0 || timeout_ms == 0) return;
    if (timeout_ms == WAIT_INFINITE) {
        while (value == 0)
            pthread_cond_wait(&cond, &mutex);
        return;
    }
    // Computed once, so spurious wake-ups in the loop do not lengthen the wait.
    const timespec deadline = deadline_after(timeout_ms);
    while (value == 0)
        if (pthread_cond_timedwait(&cond, &mutex, &deadline) == ETIMEDOUT) return;
}

void create_event(EventObject &event, bool manual_reset, bool initially_set) {
    pthread_mutex_init(&event.mutex, nullptr);
    init_monotonic_cond(event.cond);
    event.manual_reset = manual_reset;
    event.signalled = initially_set;
    // Stored last with release order: a thread that sees 1 also sees the initialised mutex and
    // condition.
    __atomic_store_n(&event.open, u8(1), __ATOMIC_RELEASE);
}

// No thread may still be waiting when this runs, since the condition and mutex are destroyed.
// Closing again afterwards does nothing.
void close_event(EventObject &event) {
    if (!event_is_open(event)) return;
    pthread_mutex_lock(&event.mutex);
    __atomic_store_n(&event.open, u8(0), __ATOMIC_RELEASE);
    pthread_mutex_unlock(&event.mutex);
    pthread_cond_destroy(&event.cond);
    pthread_mutex_destroy(&event.mutex);
}

bool event_is_open(const EventObject &event) {
    return __atomic_load_n(&event.open, __ATOMIC_ACQUIRE) != 0;
}

u32 set_event(EventObject &event) {
    if (!event_is_open(event)) return EBADF;
    pthread_mutex_lock(&event.mutex);
    event.signalled = 1;
    // A manual-reset event releases every waiter, an auto-reset one only the waiter that takes it.
    if (event.manual_reset)
        pthread_cond_broadcast(&event.cond);
    else
        pthread_cond_signal(&event.cond);
    pthread_mutex_unlock(&event.mutex);
    return 0;
}

u32 reset_event(EventObject &event) {
    if (!event_is_open(event)) return EBADF;
    pthread_mutex_lock(&event.mutex);
    event.signalled = 0;
    pthread_mutex_unlock(&event.mutex);
    return 0;
}

WaitResult wait_for_event(EventObject &event, u32 timeout_ms) {
    if (!event_is_open(event)) return WAIT_FAILED;
    pthread_mutex_lock(&event.mutex);
    wait_while_zero(event.cond, event.mutex, event.signalled, timeout_ms);
    // The flag decides, not the way the wait ended, so a set that arrives just as the time runs
    // out still counts.
    const bool taken = event.signalled != 0;
    if (taken && !event.manual_reset) event.signalled = 0;
    pthread_mutex_unlock(&event.mutex);
    return taken ? WAIT_SIGNALED : WAIT_TIMEOUT;
}

} // namespace tarrowen::os
