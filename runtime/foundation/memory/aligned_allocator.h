#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// A named, locked allocator that raises every alignment to a minimum (16 for SIMD data) and counts
// the bytes it has out.
class AlignedAllocator : public Allocator {
public:
    AlignedAllocator(const char *name, Allocator &backing, u32 minimum_alignment);

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override { return backing->allocated_size(p); }
    u64 total_size() override { return bytes_out; }
    void append_backing_allocators(Array<Allocator *> &out) override;

    Allocator *backing;
    u32 minimum_alignment;
    u64 bytes_out;
    Mutex mutex;
};

} // namespace tarrowen
