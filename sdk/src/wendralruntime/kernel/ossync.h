#pragma once

#include "wendralruntime/base/types.h"

#include <pthread.h>
#include <semaphore.h>

namespace Ostra::Os {

// A manual-reset event: stays signalled until reset.
struct ManualEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signaled;
};
void InitEvent(ManualEvent &e);
void DeleteEvent(ManualEvent &e);
void SetEvent(ManualEvent &e);
void ResetEvent(ManualEvent &e);
// True when signalled within the delay (WaitInfinite: no limit).
bool WaitEvent(ManualEvent &e, u32 delayMs);

// The operating-system object of a mutex: a recursive lock, or a counting semaphore of one unit
// (which any thread may give back) for a non-recursive mutex.
struct MutexObject {
    bool recursive;
    pthread_mutex_t mutex;
    sem_t semaphore;
};
void InitMutexObject(MutexObject &m, bool recursive);
void DeleteMutexObject(MutexObject &m);
bool TakeMutexObject(MutexObject &m, bool wait);
bool ReleaseMutexObject(MutexObject &m);

// Absolute CLOCK_MONOTONIC time a delay from now, for timed waits.
struct timespec DeadlineAfter(u32 delayMs);

} // namespace Ostra::Os
