#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// A named allocator ("physics_data") over a unit resource's allocator, for what the resource makes
// when it comes online. It counts the bytes it has out; its first block is 128-byte aligned, as
// the physics library wants for the start of its data.
class PhysicsDataAllocator : public Allocator {
public:
    explicit PhysicsDataAllocator(Allocator &backing);

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override { return backing->allocated_size(p); }
    u64 total_size() override { return total; }
    void append_backing_allocators(Array<Allocator *> &out) override;

    Allocator *backing;
    u64 total;
};

} // namespace tarrowen
