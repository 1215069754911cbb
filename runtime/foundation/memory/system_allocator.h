#pragma once

#include "foundation/memory/allocator.h"

#include <atomic>

namespace tarrowen {

// Blocks from the C runtime heap. Each carries an 8-byte header right before the pointer:
// {u32 offset from the C runtime block to the pointer, u32 size asked for}.
class SystemAllocator : public Allocator {
public:
    explicit SystemAllocator(const char *name) : Allocator(name, 1), total(0) {}

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return total.load(std::memory_order_relaxed); }

    std::atomic<u64> total;
};

} // namespace tarrowen
