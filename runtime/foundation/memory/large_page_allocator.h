#pragma once

#include "foundation/collection/hash_map.h"

#include <atomic>

namespace tarrowen {

class PageAllocator;

// Deals in 2 MiB blocks from the page allocator and keeps every 2 MiB block it gets back for the
// next request, so the process holds the peak number of per-thread arena chunks. Larger blocks
// go back to the system when freed.
class LargePageAllocator : public Allocator {
public:
    enum : u64 { BLOCK_SIZE = 0x200000 };

    // `list_allocator` holds the free list and the large-block map.
    LargePageAllocator(const char *name, PageAllocator &page_allocator, Allocator &list_allocator);
    ~LargePageAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *) override { return BLOCK_SIZE; }
    u64 total_size() override { return BLOCK_SIZE * blocks_obtained.load(std::memory_order_relaxed); }
    void append_backing_allocators(Array<Allocator *> &out) override;

    Array<void *> free_blocks;
    HashMap<u64, u64> large_blocks; // address -> size of the blocks over 2 MiB that are out
    PageAllocator *page_allocator;
    Mutex mutex;
    std::atomic<u32> blocks_obtained; // never decreases
};

} // namespace tarrowen
