#pragma once

#include "foundation/thread/job_queue.h"

#include <atomic>

namespace tarrowen {

// A bounded work-stealing deque of job entries with one owner thread: the owner pushes and pops at
// the bottom (newest first) without a lock, other threads steal the oldest entry at the top with one
// compare-and-swap. Only the last entry is contended by the owner and the thieves.
//
// The slots are atomics so that a thief reading a slot that the owner is refilling after a wrap reads
// no torn entry it could act on: such a thief's compare-and-swap then fails and it drops what it read.
struct alignas(64) WorkDeque {
    enum : u32 { CAPACITY = 256 };

    WorkDeque() : top(0), bottom(0), owner(0) {}
    WorkDeque(const WorkDeque &) = delete;
    WorkDeque &operator=(const WorkDeque &) = delete;

    // Owner only: appends the entries in order; false (nothing pushed) when they do not all fit.
    bool push(const JobEntry *entries, u32 n) {
        const i64 b = bottom.load(std::memory_order_relaxed);
        const i64 t = top.load(std::memory_order_acquire);
        if (b - t + i64(n) > i64(CAPACITY)) return false;
        for (u32 i = 0; i < n; ++i)
            write(b + i, entries[i]);
        // Sequentially consistent: ordered before the pusher's look at the sleeping workers, and
        // it publishes the slots to the thieves.
        bottom.store(b + n, std::memory_order_seq_cst);
        return true;
    }

    // Owner only: takes the newest entry; false when empty or when a thief took the last one first.
    bool pop(JobEntry &out) {
        const i64 b = bottom.load(std::memory_order_relaxed) - 1;
        // Announce the take before looking at the top: a thief that has not yet moved the top sees
        // the lowered bottom, so at most one of the two gets the last entry.
        bottom.store(b, std::memory_order_seq_cst);
        i64 t = top.load(std::memory_order_seq_cst);
        if (t > b) {
            bottom.store(b + 1, std::memory_order_relaxed);
            return false;
        }
        out = read(b);
        if (t < b) return true;
        const bool won =
            top.compare_exchange_strong(t, t + 1, std::memory_order_seq_cst, std::memory_order_relaxed);
        bottom.store(b + 1, std::memory_order_relaxed);
        return won;
    }

    // Owner only: pops up to `n` of the newest entries while they equal `entry` (same function and
    // argument); returns how many it took.
    u32 drop_newest(const JobEntry &entry, u32 n) {
        u32 dropped = 0;
        for (JobEntry e; dropped < n; ++dropped) {
            // Only the owner writes the slots, so the newest can be looked at before it is taken.
            const i64 b = bottom.load(std::memory_order_relaxed);
            if (b <= top.load(std::memory_order_relaxed)) break;
            const JobEntry newest = read(b - 1);
            if (newest.function != entry.function || newest.argument != entry.argument || !pop(e)) break;
        }
        return dropped;
    }

    // Any thread: takes the oldest entry; false when empty or when another thread took it first.
    bool steal(JobEntry &out) {
        i64 t = top.load(std::memory_order_seq_cst);
        const i64 b = bottom.load(std::memory_order_seq_cst);
        if (t >= b) return false;
        const JobEntry e = read(t);
        if (!top.compare_exchange_strong(t, t + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            return false;
        out = e;
        return true;
    }

    // A look without taking: an entry may be pushed or taken at this moment.
    bool looks_empty(std::memory_order order = std::memory_order_relaxed) const {
        return bottom.load(order) <= top.load(order);
    }

    struct Slot {
        std::atomic<void (*)(void *)> function;
        std::atomic<void *> argument;
        std::atomic<const char *> name;
    };

    void write(i64 index, const JobEntry &e) {
        Slot &s = slots[u64(index) & (CAPACITY - 1)];
        s.function.store(e.function, std::memory_order_relaxed);
        s.argument.store(e.argument, std::memory_order_relaxed);
        s.name.store(e.name, std::memory_order_relaxed);
    }
    JobEntry read(i64 index) const {
        const Slot &s = slots[u64(index) & (CAPACITY - 1)];
        return {s.function.load(std::memory_order_relaxed), s.argument.load(std::memory_order_relaxed),
                s.name.load(std::memory_order_relaxed)};
    }

    // Both ends on one line: a thread looking for work reads them together.
    std::atomic<i64> top;    // oldest entry; moved by thieves and by the owner taking the last entry
    std::atomic<i64> bottom; // one past the newest; written by the owner only
    // The thread that owns the deque: 0 while none has claimed it (only the deques of threads other
    // than the workers are claimed).
    std::atomic<u32> owner;
    alignas(64) Slot slots[CAPACITY];
};

} // namespace tarrowen
