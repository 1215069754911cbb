/*
 * Passes requests on to the backing allocator and keeps a running byte total.
 */
#include "application/unit/physics_data_allocator.h"

#include "foundation/collection/array.h"

namespace tarrowen {

PhysicsDataAllocator::PhysicsDataAllocator(Allocator &backing)
    : Allocator("physics_data", backing.thread_safety), backing(&backing), total(0) {}

MemoryBlock PhysicsDataAllocator::allocate(u64 size, u32 alignment) {
    if (size == 0) return {nullptr, 0};
    // The total is also 0 once everything has been freed, so the next block is aligned again.
    if (total == 0 && alignment < 128) alignment = 128;
    MemoryBlock block = backing->allocate(size, alignment);
    // A block that reports no size is counted by the requested one.
    if (block.pointer) total += block.size ? block.size : size;
    return block;
}

u64 PhysicsDataAllocator::deallocate(void *p) {
    if (!p) return 0;
    const u64 freed = backing->deallocate(p);
    total -= freed;
    return freed;
}

void PhysicsDataAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

} // namespace tarrowen
