/*
 * Forwards to a backing allocator under a mutex, raising the alignment where needed and keeping a
 * running byte count.
 */
#include "foundation/memory/aligned_allocator.h"

#include "foundation/collection/array.h"

namespace tarrowen {

AlignedAllocator::AlignedAllocator(const char *name_, Allocator &backing_, u32 minimum_alignment_)
    : Allocator(name_, 1), backing(&backing_), minimum_alignment(minimum_alignment_), bytes_out(0) {}

MemoryBlock AlignedAllocator::allocate(u64 size, u32 alignment) {
    // Leaves the backing allocator untouched; deallocate accepts the resulting null.
    if (size == 0) return {nullptr, 0};
    ScopedLock lock(mutex);
    MemoryBlock block =
        backing->allocate(size, alignment > minimum_alignment ? alignment : minimum_alignment);
    // Adds the size the backing allocator reports, not the requested one, to match what deallocate
    // subtracts.
    bytes_out += block.size;
    return block;
}

u64 AlignedAllocator::deallocate(void *p) {
    if (!p) return 0;
    ScopedLock lock(mutex);
    u64 freed = backing->deallocate(p);
    bytes_out -= freed;
    return freed;
}

void AlignedAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

} // namespace tarrowen
