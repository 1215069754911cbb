/*
 * Builds a manual-reset event from a mutex, a condition variable and a flag, and a mutex object
 * from either a recursive pthread mutex or a semaphore. Waiters test the event's flag under the
 * same mutex that setters hold, so a signal cannot slip in between the test and the sleep. Init
 * must come before the other calls on an object, and Delete after them.
 */
#include "wendralruntime/kernel/ossync.h"

#include <cerrno>
#include <ctime>

namespace Ostra::Os {

timespec DeadlineAfter(u32 delayMs) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += delayMs / 1000;
    t.tv_nsec += long(delayMs % 1000) * 1000000;
    // Carries overflow into the seconds: 1500 ms after 10.7 s gives 11 s and 1200000000 ns, which
    // becomes 12.2 s.
    if (t.tv_nsec >= 1000000000) {
        t.tv_nsec -= 1000000000;
        ++t.tv_sec;
    }
    return t;
}

void InitEvent(ManualEvent &e) {
    pthread_mutex_init(&e.mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock DeadlineAfter reads; by default a condition variable measures deadlines
    // on the realtime clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&e.cond, &attr);
    pthread_condattr_destroy(&attr);
    e.signaled = false;
}

void DeleteEvent(ManualEvent &e) {
    pthread_cond_destroy(&e.cond);
    pthread_mutex_destroy(&e.mutex);
}

void SetEvent(ManualEvent &e) {
    pthread_mutex_lock(&e.mutex);
    e.signaled = true;
    pthread_cond_broadcast(&e.cond);
    pthread_mutex_unlock(&e.mutex);
}

void ResetEvent(ManualEvent &e) {
    pthread_mutex_lock(&e.mutex);
    e.signaled = false;
    pthread_mutex_unlock(&e.mutex);
}

bool WaitEvent(ManualEvent &e, u32 delayMs) {
    pthread_mutex_lock(&e.mutex);
    if (delayMs == WaitInfinite) {
        while (!e.signaled)
            pthread_cond_wait(&e.cond, &e.mutex);
    } else if (!e.signaled && delayMs != 0) {
        const timespec deadline = DeadlineAfter(delayMs);
        // Loops because a wait may wake without a signal. The deadline is absolute, so repeated
        // waits do not extend the delay.
        while (!e.signaled && pthread_cond_timedwait(&e.cond, &e.mutex, &deadline) != ETIMEDOUT) {
        }
    }
    const bool signaled = e.signaled;
    pthread_mutex_unlock(&e.mutex);
    return signaled;
}

void InitMutexObject(MutexObject &m, bool recursive) {
    m.recursive = recursive;
    if (recursive) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m.mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    } else {
        sem_init(&m.semaphore, 0, 1);
    }
}

void DeleteMutexObject(MutexObject &m) {
    if (m.recursive)
        pthread_mutex_destroy(&m.mutex);
    else
        sem_destroy(&m.semaphore);
}

bool TakeMutexObject(MutexObject &m, bool wait) {
    if (m.recursive) return (wait ? pthread_mutex_lock(&m.mutex) : pthread_mutex_trylock(&m.mutex)) == 0;
    if (!wait) return sem_trywait(&m.semaphore) == 0;
    // A signal handler can interrupt sem_wait with EINTR; the wait then starts over, while other
    // errors fail.
    while (sem_wait(&m.semaphore) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool ReleaseMutexObject(MutexObject &m) {
    if (m.recursive) return pthread_mutex_unlock(&m.mutex) == 0;
    return sem_post(&m.semaphore) == 0;
}

} // namespace Ostra::Os
