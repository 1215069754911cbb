#pragma once

#include "foundation/collection/hash_map.h"
#include "foundation/memory/thread_cache.h"
#include "foundation/thread/mutex.h"

#include <atomic>

namespace tarrowen {

class HeapAllocator;
class PageAllocator;
class SlotAllocator;

// The engine's default allocator: routes small requests to a slot allocator, requests that waste
// little of whole pages to a page allocator and the rest to a heap. The allocators below rely on
// its lock.
//
// Slots go through per-thread caches (thread_cache.h): a slot freed on any thread waits in that
// thread's cache for its next request of the same class, and misses and overflows move batches
// under one lock. `total` counts what left the lock, waiting slots included; `handed_out` and
// `used_size` leave the waiting slots out.
//
// A thread-safe heap is reached without the lock: its own lock and thread caches serve it, so that
// threads taking mid-sized blocks do not queue behind each other here. Over an unlocked heap every
// heap call holds the lock.
//
// Freed page blocks up to PAGE_RUN_LIMIT bytes stay committed and serve the next page request
// they hold with at most half to spare (the smallest such run), so that a block that comes and
// goes costs no system call and no page faults: first in the freeing thread's cache (ThreadCache
// runs, no lock), then, once that is full, in a shared cache (at most PAGE_CACHE_BYTES) under the
// lock. They count in `total_size`, not in `used_size`. The page blocks out are found in maps
// split by address, each under a lock of its own, so that threads' page blocks pass each other;
// each map has its first table from the start, so that used_size does not follow where pages lie.
class GenericAllocator : public Allocator, public ThreadCacheOwner {
public:
    GenericAllocator(const char *name, PageAllocator &page, HeapAllocator &heap, SlotAllocator &slot);
    ~GenericAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override;
    u64 used_size() override;
    void append_backing_allocators(Array<Allocator *> &out) override;

    void lock_caches() override { mutex.lock(); }
    void unlock_caches() override { mutex.unlock(); }
    void release_cached(ThreadCache &cache, u32 index, u32 count) override;
    void release_runs(ThreadCache &cache) override;

    enum : u64 { PAGE_RUN_LIMIT = 1 << 20, PAGE_CACHE_BYTES = 64 << 20, THREAD_RUN_BYTES = 8 << 20 };
    enum : u32 {
        PAGE_CACHE_ENTRIES = 128,
        PAGE_SHARDS = 8,
    }; // inline: every global allocator lives in the 32 KiB static block

    // Gives every cached page run back to the page allocator.
    void trim_page_cache();

    // The allocator that `allocate` picks for a request.
    Allocator &route(u64 size, u32 alignment) const;
    // The allocator that gave out `p`.
    Allocator &owner(void *p) const;
    // Bytes of the blocks callers hold.
    u64 handed_out();
    // Page blocks out, and their bytes.
    u64 page_block_count();
    u64 page_bytes_out();

    PageAllocator *page;
    HeapAllocator *heap;
    SlotAllocator *slot;
    bool heap_locked;    // the heap has a lock of its own: its blocks need none of ours
    u16 slot_limits[32]; // each slot class's thread_cache_limit, so that no call divides
    // Each slot class's size: the slot allocator's classes share lines with counts its every call
    // under the lock rewrites.
    u16 slot_sizes[32];
    // The blocks from the page allocator, address to size, split by address.
    struct PageShard {
        explicit PageShard(Allocator &a) : blocks(a) {}
        Mutex lock;
        HashMap<u64, u64> blocks;
        char apart[128 - sizeof(Mutex) - sizeof(HashMap<u64, u64>)]; // from the next shard's lock
    };
    // The fields above are read on every call: the shards' locks keep off their cache lines.
    char apart[64];
    PageShard page_shards[PAGE_SHARDS];
    // Under the lock; blocks of a locked heap and page blocks are counted per thread instead.
    u64 total;

    Mutex mutex;
    MemoryBlock page_cache[PAGE_CACHE_ENTRIES]; // freed page runs, oldest first
    u32 page_cache_count;
    // Atomically: the page blocks' and the cached runs' bytes, which change only when pages come
    // from the system or go back.
    u64 page_held;
    u64 shared_cache_bytes; // the shared cache's, under the lock

private:
    void count_lent_bytes(i64 bytes);
    PageShard &shard_of(u64 address) const;
    u64 page_block_size(u64 address) const;
    void add_page_block(MemoryBlock block);
    u64 remove_page_block(void *p);
    void release_pages(void *p);
    MemoryBlock refill_and_allocate(ThreadCache &cache, u32 index);
    MemoryBlock allocate_pages(u64 size);
    MemoryBlock take_page_run(u32 i);
    MemoryBlock take_thread_run(ThreadCache &cache, u32 i);
    void keep_thread_run(ThreadCache &cache, void *p, u64 size);
    u32 free_pages(void *p, u64 size, void **released);
};

} // namespace tarrowen
