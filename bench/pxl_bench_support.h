#pragma once

// What the physics-layer benchmarks share: a plain allocator and a silent error callback.
#include "pxl/pxl.h"

#include <cstdlib>

namespace pxl_bench {

class Malloc : public physx::PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override { std::free(p); }
};

class Quiet : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char *, const char *, int) override {}
};

} // namespace pxl_bench
