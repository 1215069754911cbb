#pragma once

#include "foundation/memory/allocator.h"

#include <atomic>

namespace tarrowen {

// Whole runs of committed pages straight from the system, with a count of the bytes out. Needs no
// lock: the system calls are thread-safe and the total changes only by atomic additions (heaps
// charge their committed pages to it too).
class PageAllocator : public Allocator {
public:
    enum : u32 { LARGE_UNITS = 1 }; // allocate_vmemory flag: round to 2 MiB instead of the page size
    enum : u64 { LARGE_UNIT_SIZE = 0x200000 };

    explicit PageAllocator(const char *name);

    // Reserves and commits size rounded up to the unit; an out-of-memory report when refused.
    void *allocate_vmemory(u64 size, u32 flags);

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return total.load(std::memory_order_relaxed); }

    struct Range {
        u64 start;
        u64 size;
    };
    // The first free range below 4 GiB that holds `wanted` bytes, else the largest one found there,
    // aligned to `granularity`; {0, 0} when there is none.
    static Range find_free_range(u64 wanted, u64 granularity);

    u32 page_size;   // larger of the system page size and the allocation granularity
    u32 granularity; // the system allocation granularity
    std::atomic<u64> total;
};

// The system's text for an error code, in a buffer of the calling thread that the thread's next
// call overwrites; empty when the system has none.
const char *system_error_text(i32 code);

} // namespace tarrowen
