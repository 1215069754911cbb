#pragma once

#include "wendralruntime/base/types.h"

#include <pthread.h>

namespace Ostra::Os {

// Starts a joinable thread; false when the system refuses.
bool CreateThread(pthread_t &handle, uptr stackSize, void *(*routine)(void *), void *argument);
// Gives a thread's resources back to the system once it ends (the thread may be the caller).
void ReleaseThreadHandle(pthread_t handle);
void SetCurrentThreadAffinity(u32 mask);
// Linux lets an unprivileged thread lower its priority only: higher ones stay normal.
void SetCurrentThreadNiceness(int nice);
void SetThreadName(pthread_t handle, const char *name);
u32 CurrentThreadId();
int ProcessorCount();
void SleepMilliseconds(u32 ms);

} // namespace Ostra::Os
