#pragma once

#include "foundation/types.h"

#include <atomic>

namespace tarrowen {

struct ThreadCache;

// An allocator whose small blocks go through per-thread caches: a block freed on any thread waits
// in that thread's cache and serves its next allocations of the same class, and misses and
// overflows move batches under one lock. The owner keeps the list of caches attached to it; every
// change to that list holds the owner's lock.
class ThreadCacheOwner {
public:
    virtual void lock_caches() = 0;
    virtual void unlock_caches() = 0;
    // Gives up to `count` blocks of list `index` back to the allocator; the lock is held.
    virtual void release_cached(ThreadCache &cache, u32 index, u32 count) = 0;
    // Gives back the page runs the cache holds (see ThreadCache::runs); the lock is held.
    virtual void release_runs(ThreadCache &) {}

    ThreadCache *thread_caches = nullptr; // under the lock
    // The `lent` of the caches unlinked so far, under the lock.
    i64 retired_lent = 0;
    // The entry its caches take in every thread's ThreadCaches, so that a look-up is one compare:
    // given by the first attach (under the lock), unique among the owners alive, free again once the
    // owner is destroyed. NO_SLOT until then, and while every entry has an owner.
    enum : u32 { NO_SLOT = ~0u };
    std::atomic<u32> thread_slot{NO_SLOT};

protected:
    ~ThreadCacheOwner() = default;
};

// One thread's lists of waiting blocks for one owner, by size class.
struct ThreadCache {
    enum : u32 {
        CLASSES = 61,
        CLASS_BYTES = 32768, // bytes of one size a list holds before half goes back
        LARGE_CLASS_BYTES = 1048576,
    };
    // Its entry in the thread's ThreadCaches::owners, set when the cache is first attached.
    std::atomic<ThreadCacheOwner *> *owner;
    std::atomic<u64> bytes; // block bytes waiting; written by the owning thread only
    // Bytes the thread took from the owner (less what it gave back) on a path the owner counts per
    // thread instead of in one shared counter; written by the owning thread only.
    std::atomic<i64> lent;
    // The owner's list of caches, under the owner's lock.
    ThreadCache *next;
    ThreadCache *previous;
    void *lists[CLASSES];
    u16 counts[CLASSES];
    // Freed runs of whole pages an owner keeps for this thread's next page blocks, oldest first.
    struct Run {
        void *pointer;
        u64 size;
    };
    enum : u32 { RUNS = 16 };
    Run runs[RUNS];
    u32 run_count;
    std::atomic<u64> run_bytes; // written by the owning thread only
};

// How many blocks of `size` a list holds before half of them go back. Lists of blocks above 2 KiB
// hold up to LARGE_CLASS_BYTES, by fours at least: with a quarter of that, threads that take and
// give back blocks of a few KiB met the lock every few blocks. A thread holds what it gave back and
// has not taken again, up to 1 MiB of each class.
constexpr u32 thread_cache_limit(u64 size) {
    if (size > 2048) {
        u64 n = ThreadCache::LARGE_CLASS_BYTES / size;
        return n < 4 ? 4 : u32(n);
    }
    u64 n = ThreadCache::CLASS_BYTES / size;
    return n < 16 ? 16 : n > 256 ? 256 : u32(n);
}

// One thread's caches, entry i for the owner whose thread_slot is i (up to THREAD_OWNERS owners
// alive at once; past that an owner is served under its lock). The global hierarchy alone has ten
// owners (five generic allocators and their heaps). Plain thread-local data, so the fast path needs
// no guard; a second thread-local object flushes them when the thread exits.
struct ThreadCaches {
    enum : u32 { THREAD_OWNERS = 16 };
    enum : u8 { FRESH, ACTIVE, GONE };
    // Each entry's owner: null while the thread has not used it, and once the owner is destroyed
    // or the thread has left.
    std::atomic<ThreadCacheOwner *> owners[THREAD_OWNERS];
    ThreadCache caches[THREAD_OWNERS];
    u8 state;
};

extern thread_local constinit ThreadCaches thread_caches;

ThreadCache *attach_thread_cache(ThreadCacheOwner *owner);

// This thread's cache for `owner`; null when it has none.
inline ThreadCache *attached_thread_cache(ThreadCacheOwner *owner) {
    ThreadCaches &t = thread_caches;
    u32 i = owner->thread_slot.load(std::memory_order_relaxed);
    if (i < ThreadCaches::THREAD_OWNERS && t.owners[i].load(std::memory_order_relaxed) == owner)
        return &t.caches[i];
    return nullptr;
}

// This thread's cache for `owner`, attached on first use; null when the thread has no room for it
// or is exiting.
inline ThreadCache *find_thread_cache(ThreadCacheOwner *owner) {
    if (ThreadCache *c = attached_thread_cache(owner)) return c;
    return attach_thread_cache(owner);
}

// Links a block into list `index`, counting `size` bytes.
inline void thread_cache_link(ThreadCache &c, u32 index, void *p, u64 size) {
    void *head = c.lists[index];
    __builtin_memcpy(p, &head, sizeof head); // small slots are only 4-byte aligned
    c.lists[index] = p;
    ++c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
}

// Unlinks the head of a non-empty list `index`, uncounting `size` bytes.
inline void *thread_cache_unlink(ThreadCache &c, u32 index, u64 size) {
    void *p = c.lists[index];
    __builtin_memcpy(&c.lists[index], p, sizeof p);
    --c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
    return p;
}

// The smallest run that holds `size` bytes and is at most `largest`; run_count when none is.
inline u32 thread_cache_best_run(const ThreadCache &c, u64 size, u64 largest) {
    u32 best = c.run_count;
    for (u32 i = 0; i < c.run_count; ++i) {
        u64 run = c.runs[i].size;
        if (run >= size && run <= largest && (best == c.run_count || run < c.runs[best].size)) best = i;
    }
    return best;
}

inline void thread_cache_keep_run(ThreadCache &c, void *p, u64 size) {
    c.runs[c.run_count++] = {p, size};
    c.run_bytes.store(c.run_bytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
}

// Takes run `i` out of the cache (the oldest is 0).
inline ThreadCache::Run thread_cache_take_run(ThreadCache &c, u32 i) {
    ThreadCache::Run run = c.runs[i];
    for (u32 k = i + 1; k < c.run_count; ++k)
        c.runs[k - 1] = c.runs[k];
    --c.run_count;
    c.run_bytes.store(c.run_bytes.load(std::memory_order_relaxed) - run.size, std::memory_order_relaxed);
    return run;
}

// Gives back every block of this thread's cache for `owner` (taking the owner's lock).
void flush_thread_cache(ThreadCacheOwner *owner);
// Gives back and forgets every thread's cache of an owner that is being destroyed.
void detach_thread_caches(ThreadCacheOwner *owner);
// Block bytes waiting in all threads' caches of `owner`; the owner's lock must be held.
u64 thread_cached_bytes(const ThreadCacheOwner *owner);

// Counts `bytes` (negative when given back) as lent by `owner` to the calling thread.
inline void thread_cache_lend(ThreadCache &c, i64 bytes) {
    c.lent.store(c.lent.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}
// The `lent` of all threads' caches of `owner`, the departed ones' included; the lock must be held.
i64 thread_lent_bytes(const ThreadCacheOwner *owner);

} // namespace tarrowen
