#pragma once

#include "foundation/memory/allocator.h"

#include <atomic>

namespace tarrowen {

// A named allocator that forwards to a backing allocator and counts the bytes it has out. Owners
// of long-lived objects (and plug-ins) each get one, made over their owner's allocator, so that the
// memory report shows who holds what. A request of 0 bytes gives an empty block.
class ChildAllocator : public Allocator {
public:
    ChildAllocator(const char *name, Allocator &backing, u32 thread_safety = 1);
    ~ChildAllocator() override;

    // Only while no block is out: later frees go to the new backing allocator.
    void set_backing(Allocator &a) { backing = &a; }

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override { return backing->allocated_size(p); }
    u64 total_size() override { return allocated.load(std::memory_order_relaxed); }
    void append_backing_allocators(Array<Allocator *> &out) override;

    Allocator *backing;
    std::atomic<u64> allocated;
};

} // namespace tarrowen
