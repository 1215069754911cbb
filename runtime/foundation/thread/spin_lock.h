#pragma once

#include "foundation/os/thread.h"

#include <atomic>

namespace tarrowen {

// A lock word held only for a few instructions: 0 free, 1 taken. Waiters read it until it looks free
// before they try to take it, so that they do not keep stealing its cache line from the holder.
inline void spin_lock(std::atomic<u32> &lock) {
    while (lock.load(std::memory_order_relaxed) != 0 || lock.exchange(1, std::memory_order_acquire) != 0)
        os::cpu_pause();
}

inline void spin_unlock(std::atomic<u32> &lock) {
    lock.store(0, std::memory_order_release);
}

} // namespace tarrowen
