/*
 * Rounds each request up to whole 2 MiB blocks and serves single-block requests from a free list
 * before asking the page allocator. Only sizes over one block are recorded in the map, so on free
 * an address missing from it is taken as a single block and goes onto the list. One mutex guards
 * both containers, and calls to the page allocator run outside it.
 */
#include "foundation/memory/large_page_allocator.h"

#include "foundation/memory/page_allocator.h"

namespace tarrowen {

LargePageAllocator::LargePageAllocator(const char *name_, PageAllocator &page_allocator_,
                                       Allocator &list_allocator)
    : Allocator(name_, 1), free_blocks(list_allocator), large_blocks(list_allocator),
      page_allocator(&page_allocator_), mutex(4000), blocks_obtained(0) {}

LargePageAllocator::~LargePageAllocator() {
    // The page allocator uncharges and releases: the same steps as giving a block to the system.
    for (void *block : free_blocks)
        page_allocator->deallocate(block);
    for (auto &entry : large_blocks)
        page_allocator->deallocate(reinterpret_cast<void *>(entry.key));
}

MemoryBlock LargePageAllocator::allocate(u64 size, u32) {
    // Rounds up to whole blocks: 1 byte gives 2 MiB, 3 MiB gives 4 MiB. Zero stays zero here and
    // is raised to one block below.
    u64 rounded = (size + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
    if (rounded == 0) rounded = BLOCK_SIZE;
    if (rounded == BLOCK_SIZE) {
        ScopedLock lock(mutex);
        if (!free_blocks.empty()) {
            void *block = free_blocks.back();
            free_blocks.pop_back();
            return {block, BLOCK_SIZE};
        }
    }
    void *block = page_allocator->allocate_vmemory(rounded, PageAllocator::LARGE_UNITS);
    blocks_obtained.fetch_add(1, std::memory_order_relaxed);
    if (rounded > BLOCK_SIZE) {
        ScopedLock lock(mutex);
        large_blocks[u64(block)] = rounded;
    }
    return {block, rounded};
}

u64 LargePageAllocator::deallocate(void *p) {
    if (!p) return 0;
    u64 size;
    {
        ScopedLock lock(mutex);
        u32 i = large_blocks.find(u64(p));
        if (i == HASH_MAP_END) { // a 2 MiB block: kept for the next request
            free_blocks.push_back(p);
            return BLOCK_SIZE;
        }
        size = large_blocks.entries[i].value;
        // The entry must go before the block is released: once the address is free, another thread
        // may get it again and record a new size under the same key.
        large_blocks.remove(u64(p));
    }
    page_allocator->deallocate(p); // uncharges and releases it
    return size;
}

void LargePageAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(page_allocator);
}

} // namespace tarrowen
