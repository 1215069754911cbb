#include "foundation/os/critical_section.h"

namespace tarrowen::os {

void initialize_critical_section(CriticalSection &cs, u32 spin_count) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs.spin_count = spin_count;
}

void delete_critical_section(CriticalSection &cs) {
    pthread_mutex_destroy(&cs.mutex);
}

void enter_critical_section(CriticalSection &cs) {
    if (pthread_mutex_trylock(&cs.mutex) == 0) return;
    // Reads the lock word only while it is held, so that the waiting threads do not take the
    // holder's cache line away from it; tries again once it reads free.
    for (u32 round = 0; round < cs.spin_count; ++round) {
        if (__atomic_load_n(&cs.mutex.__data.__lock, __ATOMIC_RELAXED) == 0 &&
            pthread_mutex_trylock(&cs.mutex) == 0)
            return;
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&cs.mutex);
}

bool try_enter_critical_section(CriticalSection &cs) {
    return pthread_mutex_trylock(&cs.mutex) == 0;
}

void leave_critical_section(CriticalSection &cs) {
    pthread_mutex_unlock(&cs.mutex);
}

} // namespace tarrowen::os
