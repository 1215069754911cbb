#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// Scratch memory of a resource context: every block is remembered, so what the context's records
// point to lives exactly until the context is emptied after the render thread ran it.
class ResourceContextAllocator : public Allocator {
public:
    explicit ResourceContextAllocator(Allocator &backing);
    ~ResourceContextAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override { return backing->allocated_size(p); }
    // What the blocks hold plus the list's own room.
    u64 total_size() override { return allocated + 8 * u64(blocks.capacity()); }
    void append_backing_allocators(Array<Allocator *> &out) override {
        backing->append_backing_allocators(out);
    }

    // Frees every block in allocation order; the running total drops with them.
    void empty();

    Allocator *backing;
    Array<void *> blocks; // in allocation order
    u64 allocated;
};

} // namespace tarrowen
