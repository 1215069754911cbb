#pragma once

// For fuzz targets: a malloc allocator that traps on any single allocation above a limit (an
// allocation the input cannot back) and counts live blocks, so that a target can check for leaks.

#include "foundation/memory/allocator.h"

#include <cstdlib>

namespace tarrowen::test {

class BoundedAllocator : public Allocator {
public:
    explicit BoundedAllocator(u64 limit) : Allocator(nullptr, 1), limit(limit) {}
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (size > limit) __builtin_trap();
        void *p = nullptr;
        if (posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment, size ? size : 1))
            abort();
        ++live;
        return {p, size};
    }
    u64 deallocate(void *p) override {
        if (!p) return 0;
        --live;
        free(p);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }

    u64 limit;
    long live = 0;
};

} // namespace tarrowen::test
