#include "foundation/memory/generic_allocator.h"

#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"

namespace tarrowen {

GenericAllocator::GenericAllocator(const char *name_, PageAllocator &page_, HeapAllocator &heap_,
                                   SlotAllocator &slot_)
    : Allocator(name_, 1), page(&page_), heap(&heap_), slot(&slot_), page_blocks(heap_), total(0),
      page_total(0), mutex(4000) {}

// Blocks still out are not returned: the heap releases its reservation when it goes, and pages stay
// committed until the process ends.
GenericAllocator::~GenericAllocator() {}

Allocator &GenericAllocator::route(u64 size, u32 alignment) const {
    if (size < 1024 && alignment < 1024) return *slot;
    u64 waste = (size + page->page_size - 1) / page->page_size * page->page_size - size;
    if (waste < size / 10) return *page;
    return *heap;
}

Allocator &GenericAllocator::owner(void *p) const {
    u64 address = u64(p);
    if (address >= heap->base && address < heap->base + heap->committed) return *heap;
    // Page blocks start on page boundaries: most slots need no look-up.
    if ((address & (u64(page->page_size) - 1)) == 0 && page_blocks.find(address) != HASH_MAP_END) return *page;
    return *slot;
}

MemoryBlock GenericAllocator::allocate(u64 size, u32 alignment) {
    ScopedLock lock(mutex);
    Allocator &a = route(size, alignment);
    MemoryBlock block = a.allocate(size, alignment);
    if (&a == page) {
        page_blocks[u64(block.pointer)];
        page_total += block.size;
    }
    total += block.size;
    return block;
}

u64 GenericAllocator::deallocate(void *p) {
    if (!p) return 0;
    ScopedLock lock(mutex);
    Allocator &a = owner(p);
    u64 freed = a.deallocate(p);
    total -= freed;
    if (&a == page) {
        page_total -= freed;
        page_blocks.remove(u64(p));
    }
    return freed;
}

u64 GenericAllocator::allocated_size(void *p) {
    ScopedLock lock(mutex);
    return owner(p).allocated_size(p);
}

u64 GenericAllocator::total_size() {
    return heap->total_size() + slot->total_size() + page_total;
}

u64 GenericAllocator::used_size() {
    return heap->used_size() + slot->used_size() + page_total;
}

void GenericAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(slot);
    out.push_back(heap);
    out.push_back(page);
}

} // namespace tarrowen
