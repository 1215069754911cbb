/*
 * Passes requests to the backing allocator and lists the returned pointers, so that empty can free
 * what is left.
 */
#include "engine/renderer/resources/resource_context_allocator.h"

namespace tarrowen {

ResourceContextAllocator::ResourceContextAllocator(Allocator &backing_)
    : Allocator("resource_context_allocator", 0), backing(&backing_), blocks(backing_), allocated(0) {}

ResourceContextAllocator::~ResourceContextAllocator() {
    empty();
}

MemoryBlock ResourceContextAllocator::allocate(u64 size, u32 alignment) {
    MemoryBlock block = backing->allocate(size, alignment);
    blocks.push_back(block.pointer);
    allocated += block.size;
    return block;
}

u64 ResourceContextAllocator::deallocate(void *p) {
    if (!p) return 0;
    // The pointer has to leave the list, or empty would free it a second time. The search is
    // linear in the number of live blocks.
    for (void *&b : blocks)
        if (b == p) {
            blocks.erase(&b);
            break;
        }
    const u64 freed = backing->deallocate(p);
    allocated -= freed;
    return freed;
}

void ResourceContextAllocator::empty() {
    for (void *b : blocks)
        allocated -= backing->deallocate(b);
    blocks.resize(0);
}

} // namespace tarrowen
