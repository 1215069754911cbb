#pragma once

#include "support/test_allocator.h"

#include <vector>

namespace tarrowen::test {

// Remembers the order in which blocks come back.
class ReleaseOrderAllocator : public TestAllocator {
public:
    u64 deallocate(void *p) override {
        if (p) freed.push_back(p);
        return TestAllocator::deallocate(p);
    }
    std::vector<void *> freed;
};

} // namespace tarrowen::test
