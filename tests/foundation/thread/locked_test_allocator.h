#pragma once

#include "support/test_allocator.h"

#include <mutex>

namespace tarrowen::test {

// The counting test allocator behind a lock, for memory that threads take and give back concurrently.
class LockedTestAllocator : public Allocator {
public:
    LockedTestAllocator() : Allocator(nullptr, 1) {}

    MemoryBlock allocate(u64 size, u32 alignment) override {
        std::lock_guard<std::mutex> l(mutex);
        return inner.allocate(size, alignment);
    }
    u64 deallocate(void *p) override {
        std::lock_guard<std::mutex> l(mutex);
        return inner.deallocate(p);
    }
    u64 allocated_size(void *p) override {
        std::lock_guard<std::mutex> l(mutex);
        return inner.allocated_size(p);
    }
    size_t live_blocks() {
        std::lock_guard<std::mutex> l(mutex);
        return inner.blocks.size();
    }

    std::mutex mutex;
    TestAllocator inner;
};

} // namespace tarrowen::test
