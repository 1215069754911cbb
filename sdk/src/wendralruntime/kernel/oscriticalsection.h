#pragma once

#include <pthread.h>

namespace Ostra::Os {

// A lock the owning thread may enter again, like the critical sections the library was written
// against. A thread that finds it taken watches it a while before it sleeps: the heaps hold their
// locks for a few hundred cycles, far less than a sleep and a wake-up cost.
struct CriticalSection {
    pthread_mutex_t mutex;
};

void InitCriticalSection(CriticalSection &cs);
void DeleteCriticalSection(CriticalSection &cs);
void EnterCriticalSection(CriticalSection &cs);
bool TryEnterCriticalSection(CriticalSection &cs);
void LeaveCriticalSection(CriticalSection &cs);

} // namespace Ostra::Os
