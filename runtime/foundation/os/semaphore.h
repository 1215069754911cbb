#pragma once

#include "foundation/os/event.h"

namespace tarrowen::os {

// A counting semaphore: a wait takes one unit, blocking while the count is 0; a release adds units
// up to the maximum. The object must not move while open.
struct SemaphoreObject {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    u32 count;
    u32 maximum;
    u8 open;
};

void create_semaphore(SemaphoreObject &semaphore, u32 initial_count, u32 maximum_count);
void close_semaphore(SemaphoreObject &semaphore);

// Adds `count` units; false, changing nothing, when that would pass the maximum or the semaphore is
// closed. `previous` (may be null) receives the count before the release.
bool release_semaphore(SemaphoreObject &semaphore, u32 count, u32 *previous);

WaitResult wait_for_semaphore(SemaphoreObject &semaphore, u32 timeout_ms);

} // namespace tarrowen::os
