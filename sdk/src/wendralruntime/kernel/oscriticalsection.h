#pragma once

#include <pthread.h>

namespace Ostra::Os {

// A lock the owning thread may enter again, like the critical sections the library was written
// against. Linux has no spin count knob on mutexes; the adaptive kernel path does the spinning.
struct CriticalSection {
    pthread_mutex_t mutex;
};

void InitCriticalSection(CriticalSection &cs);
void DeleteCriticalSection(CriticalSection &cs);
void EnterCriticalSection(CriticalSection &cs);
bool TryEnterCriticalSection(CriticalSection &cs);
void LeaveCriticalSection(CriticalSection &cs);

} // namespace Ostra::Os
