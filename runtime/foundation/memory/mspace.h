#pragma once

#include "foundation/types.h"

namespace tarrowen {

class HeapAllocator;

// The malloc space under a HeapAllocator (see mspace.cpp). It takes every byte of its memory
// through its heap's growth callbacks and keeps its own state at the start of that memory.
struct Mspace;

enum : u64 {
    MSPACE_ALIGNMENT = 16,
    MSPACE_CHUNK_OVERHEAD = 8,
    MSPACE_MIN_CHUNK_SIZE = 32,
    MSPACE_GRANULARITY = 0x200000, // growth and trimming go in whole units of this
    MORECORE_FAILURE = ~0ull,      // what a failed growth callback returns, as sbrk does
};

// Starts empty and grows through heap->morecore; null when the first growth fails.
Mspace *create_mspace(HeapAllocator *heap);
// Lives inside [base, base + size) and never grows; null when the buffer is too small.
Mspace *create_mspace_with_base(void *base, u64 size, HeapAllocator *heap);
// The memory stays where it is: the heap owns it.
void destroy_mspace(Mspace *m);

void *mspace_malloc(Mspace *m, u64 bytes);
// `alignment` is a power of two of at least 32.
void *mspace_memalign(Mspace *m, u64 alignment, u64 bytes);
void mspace_free(Mspace *m, void *p);
// Usable bytes of a chunk in use, 0 for a chunk that is not in use. The chunk's head word sits right
// before the block: its size (a multiple of 16) and bit 1 set while the chunk is in use.
inline u64 mspace_usable_size(const void *p) {
    u64 head = static_cast<const u64 *>(p)[-1];
    u64 size = head & ~u64(7);
    return (head & 2) && size >= MSPACE_MIN_CHUNK_SIZE ? size - MSPACE_CHUNK_OVERHEAD : 0;
}

} // namespace tarrowen
