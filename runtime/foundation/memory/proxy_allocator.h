#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// An anonymous stack object that forwards to another allocator, in practice the calling thread's
// arena: handing a proxy to a container makes the container's memory come from the arena.
class ProxyAllocator : public Allocator {
public:
    explicit ProxyAllocator(Allocator &wrapped)
        : Allocator(nullptr, wrapped.thread_safety), wrapped(&wrapped) {}

    MemoryBlock allocate(u64 size, u32 alignment) override { return wrapped->allocate(size, alignment); }
    u64 deallocate(void *p) override { return wrapped->deallocate(p); }
    u64 allocated_size(void *p) override { return wrapped->allocated_size(p); }
    u64 total_size() override { return wrapped->total_size(); }
    void append_backing_allocators(Array<Allocator *> &out) override;
    bool is_temporary() override { return true; }

    Allocator *wrapped;
};

} // namespace tarrowen
