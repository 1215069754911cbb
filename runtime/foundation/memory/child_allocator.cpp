/*
 * Passes requests through to the backing allocator and keeps a running byte total from the sizes
 * that allocator reports.
 */
#include "foundation/memory/child_allocator.h"

#include "foundation/collection/array.h"

namespace tarrowen {

ChildAllocator::ChildAllocator(const char *name_, Allocator &backing_, u32 thread_safety_)
    : Allocator(name_, thread_safety_), backing(&backing_), allocated(0) {}

ChildAllocator::~ChildAllocator() {}

MemoryBlock ChildAllocator::allocate(u64 size, u32 alignment) {
    if (size == 0) return {nullptr, 0};
    MemoryBlock block = backing->allocate(size, alignment);
    // Adds the reported size, not the requested one, because deallocate subtracts a reported size
    // too. Relaxed order is enough: the counter guards no other data.
    allocated.fetch_add(block.size, std::memory_order_relaxed);
    return block;
}

u64 ChildAllocator::deallocate(void *p) {
    u64 freed = backing->deallocate(p);
    allocated.fetch_sub(freed, std::memory_order_relaxed);
    return freed;
}

void ChildAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

} // namespace tarrowen
