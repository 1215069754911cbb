#pragma once

#include "foundation/memory/allocator.h"
#include "foundation/memory/thread_cache.h"
#include "foundation/os/critical_section.h"

namespace tarrowen {

class PageAllocator;
struct Mspace;

// The general-purpose allocator for blocks of any size: one private mspace over a contiguous range of
// address space that is reserved once (with free address space after it, which growth past the
// reservation extends into) and committed in steps as the mspace grows, its pages charged
// to the backing page allocator. Every block lies in [base, base + committed), so ownership can be
// told by address. A heap may also live in a fixed buffer, which it never grows.
//
// A thread-safe heap over pages serves small blocks through per-thread caches (thread_cache.h):
// a block freed on any thread waits in that thread's cache and serves its next allocations, and
// misses and overflows move batches under one lock; blocks up to 1 MiB freed on a thread wait in
// its cache's runs too, for the next request they hold. Waiting blocks still count as allocated to
// the mspace, but not in used_size.
class HeapAllocator : public Allocator, public ThreadCacheOwner {
public:
    enum : u32 {
        COMMIT_LARGE_UNITS = 1, // commit in 2 MiB units instead of the page size
        BELOW_4GB = 2,          // place the reservation in free address space below 4 GiB
    };
    enum : u64 { STATE_SIZE = 1040 }; // the mspace state and its top footer, counted as used

    HeapAllocator(const char *name, PageAllocator &backing, u32 thread_safety, u64 reserve_size, u32 flags);
    // Always thread-safe.
    HeapAllocator(const char *name, void *buffer, u64 size);
    ~HeapAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return committed; }
    u64 used_size() override;
    void append_backing_allocators(Array<Allocator *> &out) override;
    void lock() override;
    // Returns null on failure without reporting it.
    void *locked_allocate(u64 size, u32 alignment) override;
    u64 locked_deallocate(void *p) override;
    void unlock() override;

    void lock_caches() override { lock(); }
    void unlock_caches() override { unlock(); }
    void release_cached(ThreadCache &cache, u32 index, u32 count) override;
    void release_runs(ThreadCache &cache) override;

    // The mspace's growth callbacks, with the meaning of sbrk, mmap and munmap. morecore returns the
    // old top or MORECORE_FAILURE; mmap is reached only when growing failed and reports it.
    void *morecore(i64 increment);
    void *mmap(u64 size);
    i32 munmap(void *p, u64 size);

    // Read on every call from every thread (base and reserved by the generic allocator's every
    // free): kept a cache line apart from the lock and the counts the lock's holder writes.
    PageAllocator *backing;            // null over a fixed buffer
    os::CriticalSection *lock_pointer; // null when thread_safety is 0
    Mspace *mspace;
    u32 flags;
    u32 granularity; // commit unit
    bool caching;    // small blocks go through per-thread caches
    u64 cache_key;   // marks a block that waits in a cache
    u64 base;
    u64 reserved;
    char apart[64];
    u64 top; // end of the memory handed to the mspace; 0 over a fixed buffer
    u64 committed;
    os::CriticalSection critical_section;
    u64 allocated; // sum over live blocks of usable size + 8
    u64 peak;

private:
    MemoryBlock allocate_unlocked(u64 size, u32 alignment);
    u64 deallocate_unlocked(void *p, u64 usable);
    MemoryBlock refill_and_allocate(ThreadCache &cache, u32 index);
    MemoryBlock allocate_after_flush(u64 size, u32 alignment);
};

} // namespace tarrowen
