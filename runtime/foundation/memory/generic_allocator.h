#pragma once

#include "foundation/collection/hash_set.h"

namespace tarrowen {

class HeapAllocator;
class PageAllocator;
class SlotAllocator;

// The engine's default allocator: routes small requests to a slot allocator, requests that waste
// little of whole pages to a page allocator and the rest to a heap. The allocators below rely on
// its lock.
class GenericAllocator : public Allocator {
public:
    GenericAllocator(const char *name, PageAllocator &page, HeapAllocator &heap, SlotAllocator &slot);
    ~GenericAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override;
    u64 used_size() override;
    void append_backing_allocators(Array<Allocator *> &out) override;

    // The allocator that `allocate` picks for a request.
    Allocator &route(u64 size, u32 alignment) const;
    // The allocator that gave out `p`.
    Allocator &owner(void *p) const;

    PageAllocator *page;
    HeapAllocator *heap;
    SlotAllocator *slot;
    HashSet<u64> page_blocks; // addresses of the blocks from the page allocator
    u64 total;
    u64 page_total;
    Mutex mutex;
};

} // namespace tarrowen
