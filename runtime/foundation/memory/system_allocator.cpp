/*
 * Over-allocates from `malloc`, moves the pointer up to the asked alignment and records the way
 * back in a header just below it. Freeing and size queries rely on that header alone, so they
 * accept only pointers that `allocate` here returned.
 */
#include "foundation/memory/system_allocator.h"

#include "foundation/utility/error_handler.h"

#include <cstdlib>

namespace tarrowen {

namespace {

struct BlockHeader {
    u32 offset; // from the C runtime block to the pointer
    u32 size;
};

BlockHeader &malloc_header_of(void *p) {
    return static_cast<BlockHeader *>(p)[-1];
}

} // namespace

MemoryBlock SystemAllocator::allocate(u64 size, u32 alignment) {
    char *start = static_cast<char *>(malloc(size + sizeof(BlockHeader) + alignment));
    if (!start) {
        out_of_memory(__FILE__, __LINE__, "tarrowen::SystemAllocator::alloc",
                      "SystemAllocator failed to allocate memory. size: %#zx, align: %u", size_t(size),
                      alignment);
    }
    // Room for the header comes first, then rounding up, which needs a power-of-two alignment:
    // start 0x1010 with alignment 32 gives 0x1020 and an offset of 16.
    u64 aligned = (u64(start) + sizeof(BlockHeader) + alignment - 1) & ~u64(alignment - 1);
    char *p = reinterpret_cast<char *>(aligned);
    malloc_header_of(p) = {u32(p - start), u32(size)};
    total.fetch_add(size, std::memory_order_relaxed);
    return {p, size};
}

u64 SystemAllocator::deallocate(void *p) {
    if (!p) return 0;
    // Copied out, because the header lies inside the block that `free` takes away.
    BlockHeader header = malloc_header_of(p);
    total.fetch_sub(header.size, std::memory_order_relaxed);
    free(static_cast<char *>(p) - header.offset);
    return header.size;
}

u64 SystemAllocator::allocated_size(void *p) {
    return malloc_header_of(p).size;
}

} // namespace tarrowen
