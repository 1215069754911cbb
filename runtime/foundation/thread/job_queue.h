#pragma once

#include "foundation/collection/array.h"
#include "foundation/os/thread.h"
#include "foundation/thread/spin_lock.h"

#include <atomic>

namespace tarrowen {

// One unit of queued work: function(argument) runs on whichever thread takes the entry.
struct JobEntry {
    void (*function)(void *argument);
    void *argument;
    const char *name; // for diagnostics only
};

// A growable ring of job entries behind a spin lock, which is held only for copying the 24-byte
// entries in or out. On its own cache line, so that the pool's two queues do not slow each other
// down.
struct alignas(64) JobQueue {
    explicit JobQueue(Allocator &a) : slots(a), head(0), count(0), lock(0) {}
    JobQueue(const JobQueue &) = delete;
    JobQueue &operator=(const JobQueue &) = delete;

    void acquire() { spin_lock(lock); }
    void release() { spin_unlock(lock); }
    // As acquire, but gives up (false) once the queue is seen empty while the lock is taken: when
    // several threads go for the last entry, the losers need not each take the lock in turn only to
    // find nothing, which would hold up the pusher and the winner.
    bool acquire_unless_emptied() {
        for (u32 backoff = 1;
             lock.load(std::memory_order_relaxed) != 0 || lock.exchange(1, std::memory_order_acquire) != 0;) {
            for (u32 i = 0; i < backoff; ++i)
                os::cpu_pause();
            if (backoff < 64) backoff *= 2;
            if (looks_empty()) return false;
        }
        return true;
    }

    // With the lock held: appends the entries in order. A ring too small for them doubles (to at
    // least 16 slots) as often as needed and keeps its order.
    void push(const JobEntry *entries, u32 n);
    // With the lock held; false when empty.
    bool pop(JobEntry &out);
    // With the lock held: removes up to `n` of the newest entries while they equal `entry`.
    u32 drop_newest(const JobEntry &entry, u32 n);

    // A look without the lock: a pusher may be adding an entry at this moment. A worker about to
    // sleep looks in sequentially consistent order (see ThreadPool::run_worker).
    bool looks_empty(std::memory_order order = std::memory_order_relaxed) const {
        return count.load(order) == 0;
    }
    // Takes the oldest entry under the lock; false when there was none.
    bool take(JobEntry &out) {
        if (looks_empty() || !acquire_unless_emptied()) return false;
        const bool taken = pop(out);
        release();
        return taken;
    }

    Array<JobEntry> slots; // size is the ring length, always 0 or a power of two
    u32 head;              // oldest entry
    std::atomic<u32> count;
    std::atomic<u32> lock; // 0 free, 1 taken
};

} // namespace tarrowen
