#pragma once

// An engine allocator over the C library's heap, for benchmarks that set our containers beside
// reference libraries which allocate with malloc.
#include "foundation/memory/allocator.h"

#include <cstdlib>

namespace bench_support {

class MallocAllocator : public tarrowen::Allocator {
public:
    MallocAllocator() : Allocator(nullptr, 1) {}
    tarrowen::MemoryBlock allocate(tarrowen::u64 size, tarrowen::u32 alignment) override {
        void *p = nullptr;
        if (posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) != 0) return {nullptr, 0};
        return {p, 0};
    }
    tarrowen::u64 deallocate(void *p) override {
        free(p);
        return 0;
    }
    tarrowen::u64 allocated_size(void *) override { return 0; }
};

} // namespace bench_support
