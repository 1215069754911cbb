#pragma once

#include "foundation/types.h"

#include <pthread.h>

namespace tarrowen::os {

// A recursive lock that the owning thread may enter again. The spin count is kept as data: on
// Linux the mutex spins in the kernel's adaptive path, so it only documents the intent.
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
