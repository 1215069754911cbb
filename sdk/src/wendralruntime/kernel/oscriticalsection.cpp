#include "wendralruntime/kernel/oscriticalsection.h"

namespace Ostra::Os {

void InitCriticalSection(CriticalSection &cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CriticalSection &cs) {
    pthread_mutex_destroy(&cs.mutex);
}

void EnterCriticalSection(CriticalSection &cs) {
    if (pthread_mutex_trylock(&cs.mutex) == 0) return;
    // Reads the lock word while it is held, so that the waiting threads leave the holder's cache
    // line alone; tries again once it reads free.
    for (int round = 0; round < 4000; ++round) {
        if (__atomic_load_n(&cs.mutex.__data.__lock, __ATOMIC_RELAXED) == 0 &&
            pthread_mutex_trylock(&cs.mutex) == 0)
            return;
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&cs.mutex);
}

bool TryEnterCriticalSection(CriticalSection &cs) {
    return pthread_mutex_trylock(&cs.mutex) == 0;
}

void LeaveCriticalSection(CriticalSection &cs) {
    pthread_mutex_unlock(&cs.mutex);
}

} // namespace Ostra::Os
