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
    pthread_mutex_lock(&cs.mutex);
}

bool try_enter_critical_section(CriticalSection &cs) {
    return pthread_mutex_trylock(&cs.mutex) == 0;
}

void leave_critical_section(CriticalSection &cs) {
    pthread_mutex_unlock(&cs.mutex);
}

} // namespace tarrowen::os
