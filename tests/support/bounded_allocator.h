#pragma once

// For fuzz targets: a malloc allocator that traps on any single allocation above a limit (an
// allocation the input cannot back) and tracks its live blocks, so that a target can check for
// leaks, and free what a fatal path left behind.

#include "foundation/memory/allocator.h"

#include <cstdlib>
#include <set>

namespace tarrowen::test {

class BoundedAllocator : public Allocator {
public:
    explicit BoundedAllocator(u64 limit = ~u64(0)) : Allocator(nullptr, 1), limit(limit) {}
    ~BoundedAllocator() override { free_all(); }
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (size > limit) __builtin_trap();
        void *p = nullptr;
        if (posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment, size ? size : 1))
            abort();
        blocks.insert(p);
        ++live;
        return {p, size};
    }
    u64 deallocate(void *p) override {
        if (!p) return 0;
        if (!blocks.erase(p)) __builtin_trap(); // not ours, or freed twice
        --live;
        free(p);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }
    void free_all() {
        for (void *p : blocks)
            free(p);
        blocks.clear();
        live = 0;
    }

    u64 limit;
    long live = 0;
    std::set<void *> blocks;
};

} // namespace tarrowen::test
