#pragma once

#include "foundation/types.h"

#include <pthread.h>

namespace tarrowen::os {

// A recursive lock that the owning thread may enter again. A thread that finds it taken watches it
// for up to `spin_count` rounds before it sleeps: the allocators hold their locks for a few hundred
// cycles, and a sleep and a wake-up cost far more than that.
struct CriticalSection {
    pthread_mutex_t mutex;
    u32 spin_count;
};

void initialize_critical_section(CriticalSection &cs, u32 spin_count);
void delete_critical_section(CriticalSection &cs);
void enter_critical_section(CriticalSection &cs);
bool try_enter_critical_section(CriticalSection &cs);
void leave_critical_section(CriticalSection &cs);

} // namespace tarrowen::os
