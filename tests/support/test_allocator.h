#pragma once

#include "foundation/memory/allocator.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace tarrowen::test {

// A malloc-backed allocator that counts what it hands out. `slack` extra usable bytes are added
// to every block, to see callers use the reported size.
class TestAllocator : public Allocator {
public:
    explicit TestAllocator(const char *name = nullptr, u64 slack = 0) : Allocator(name, 1), slack(slack) {}
    ~TestAllocator() override {}

    MemoryBlock allocate(u64 size, u32 alignment) override {
        void *p = nullptr;
        u64 usable = size + slack;
        if (posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment,
                           usable ? usable : 1) != 0)
            return {nullptr, 0};
        blocks[p] = usable;
        ++allocations;
        last_alignment = alignment;
        return {p, usable};
    }
    u64 deallocate(void *p) override {
        if (!p) return 0;
        u64 size = blocks.at(p);
        blocks.erase(p);
        free(p);
        return size;
    }
    u64 allocated_size(void *p) override { return blocks.at(p); }
    u64 total_size() override {
        u64 t = 0;
        for (auto &b : blocks)
            t += b.second;
        return t;
    }

    std::map<void *, u64> blocks;
    u64 slack;
    u32 allocations = 0;
    u32 last_alignment = 0;
};

} // namespace tarrowen::test
