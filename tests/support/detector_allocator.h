#pragma once

#include "foundation/thread/deadlock_detector.h"
#include "support/test_allocator.h"

namespace tarrowen::test {

// The allocator to make the process-wide deadlock detector from: its first block is the detector,
// the one thing made from it, so a test can read the detector's pause count.
struct DetectorAllocator : TestAllocator {
    MemoryBlock allocate(u64 size, u32 alignment) override {
        MemoryBlock b = TestAllocator::allocate(size, alignment);
        if (!first) first = b.pointer;
        return b;
    }
    DeadlockDetector *detector() const { return static_cast<DeadlockDetector *>(first); }
    void *first = nullptr;
};

} // namespace tarrowen::test
