/*
 * A counting semaphore made of a pthread mutex and condition variable. The mutex guards the count,
 * while `open` is read atomically before the mutex is touched, because the mutex exists only
 * between create and close.
 */
#include "foundation/os/semaphore.h"

namespace tarrowen::os {

void create_semaphore(SemaphoreObject &semaphore, u32 initial_count, u32 maximum_count) {
    pthread_mutex_init(&semaphore.mutex, nullptr);
    init_monotonic_cond(semaphore.cond);
    semaphore.count = initial_count;
    semaphore.maximum = maximum_count;
    // Stored last with release order, so a thread that reads 1 also sees the initialised mutex,
    // condition and counts.
    __atomic_store_n(&semaphore.open, u8(1), __ATOMIC_RELEASE);
}

void close_semaphore(SemaphoreObject &semaphore) {
    if (!__atomic_load_n(&semaphore.open, __ATOMIC_ACQUIRE)) return;
    pthread_mutex_lock(&semaphore.mutex);
    __atomic_store_n(&semaphore.open, u8(0), __ATOMIC_RELEASE);
    pthread_mutex_unlock(&semaphore.mutex);
    pthread_cond_destroy(&semaphore.cond);
    pthread_mutex_destroy(&semaphore.mutex);
}

bool release_semaphore(SemaphoreObject &semaphore, u32 count, u32 *previous) {
    if (!__atomic_load_n(&semaphore.open, __ATOMIC_ACQUIRE)) return false;
    pthread_mutex_lock(&semaphore.mutex);
    const u32 before = semaphore.count;
    // Subtracting avoids the overflow that `before + count` could have. With a maximum of 5 and 3
    // held, up to 2 fit.
    const bool fits = count <= semaphore.maximum - before;
    if (fits) {
        semaphore.count = before + count;
        // One unit can satisfy only one waiter; several units may satisfy several.
        if (count == 1)
            pthread_cond_signal(&semaphore.cond);
        else
            pthread_cond_broadcast(&semaphore.cond);
    }
    pthread_mutex_unlock(&semaphore.mutex);
    if (fits && previous) *previous = before;
    return fits;
}

WaitResult wait_for_semaphore(SemaphoreObject &semaphore, u32 timeout_ms) {
    if (!__atomic_load_n(&semaphore.open, __ATOMIC_ACQUIRE)) return WAIT_FAILED;
    pthread_mutex_lock(&semaphore.mutex);
    wait_while_zero(semaphore.cond, semaphore.mutex, semaphore.count, timeout_ms);
    // A count still at 0 after the wait means the time ran out.
    const bool taken = semaphore.count != 0;
    if (taken) --semaphore.count;
    pthread_mutex_unlock(&semaphore.mutex);
    return taken ? WAIT_SIGNALED : WAIT_TIMEOUT;
}

} // namespace tarrowen::os
