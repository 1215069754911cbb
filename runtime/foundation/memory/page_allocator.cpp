/*
 * Hands out memory as whole reservations from the operating system and keeps a running count of
 * the bytes. Allocation adds the rounded size to the count; freeing asks the system for the
 * reservation's size and subtracts that, so no size is stored per block. The search for address
 * space below 4 GiB only queries regions and reserves nothing.
 */
#include "foundation/memory/page_allocator.h"

#include "foundation/os/virtual_memory.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

namespace {
u64 round_up(u64 size, u64 unit) {
    // Division rather than a mask, so the unit need not be a power of two: 4097 with unit 4096
    // gives 8192.
    return (size + unit - 1) / unit * unit;
}
} // namespace

PageAllocator::PageAllocator(const char *name_) : Allocator(name_, 1), total(0) {
    granularity = u32(os::ALLOCATION_GRANULARITY);
    page_size = u32(os::VIRTUAL_PAGE_SIZE > os::ALLOCATION_GRANULARITY ? os::VIRTUAL_PAGE_SIZE
                                                                       : os::ALLOCATION_GRANULARITY);
}

void *PageAllocator::allocate_vmemory(u64 size, u32 flags) {
    u64 unit = (flags & LARGE_UNITS) ? u64(LARGE_UNIT_SIZE) : u64(page_size);
    // A zero request still gets a page: the system refuses empty reservations.
    size = round_up(size ? size : 1, unit);
    void *p = os::allocate_memory(size);
    // Read straight after the allocation, before another system call can replace the code.
    i32 error = os::last_error();
    if (!p) {
        out_of_memory(
            __FILE__, __LINE__, "tarrowen::PageAllocator::allocate_vmemory",
            "Page allocator '%s' failed allocating %u bytes, total %u, last error: `%s`, error code: %d",
            name ? name : "", u32(size), u32(total_size()), system_error_text(error), error);
    }
    total.fetch_add(size, std::memory_order_relaxed);
    return p;
}

MemoryBlock PageAllocator::allocate(u64 size, u32) {
    // Rounded here too so that the returned block reports its real size; the second rounding in
    // allocate_vmemory changes nothing.
    size = round_up(size ? size : 1, page_size);
    return {allocate_vmemory(size, 0), size};
}

u64 PageAllocator::deallocate(void *p) {
    if (!p) return 0;
    // The size must be read before the release, while the reservation still exists.
    u64 size = allocated_size(p);
    total.fetch_sub(size, std::memory_order_relaxed);
    os::release_memory(p);
    return size;
}

// Blocks are whole committed reservations, so the run of pages that starts at a block and shares
// its state is the reservation itself.
u64 PageAllocator::allocated_size(void *p) {
    return os::reserved_size(p);
}

PageAllocator::Range PageAllocator::find_free_range(u64 wanted, u64 granularity) {
    const u64 LIMIT = 0xFFFFFFFF;
    Range best = {0, 0};
    for (u64 address = granularity; address < LIMIT;) {
        os::MemoryRegion region;
        if (!os::query_region(round_up(address, granularity), region)) {
            address += granularity;
            continue;
        }
        if (region.free) {
            Range candidate = {region.base, region.size < LIMIT ? region.size : LIMIT};
            if (candidate.start + candidate.size > LIMIT)
                candidate.size = candidate.start < LIMIT ? LIMIT - candidate.start : 0;
            if (candidate.size > best.size) {
                best = candidate;
                if (best.size >= wanted) break;
            }
        }
        address += region.size;
    }
    // Aligning the start costs bytes at the front: with granularity 0x10000, a range at 0x12000 of
    // 0x30000 bytes loses 0xE000 and becomes 0x20000 bytes at 0x20000.
    u64 start = round_up(best.start, granularity);
    u64 cut = start - best.start;
    u64 size = cut < best.size ? (best.size - cut) / granularity * granularity : 0;
    return size ? Range{start, size} : Range{0, 0};
}

const char *system_error_text(i32 code) {
    static thread_local char text[256];
    os::error_text(code, text, sizeof text);
    return text;
}

} // namespace tarrowen
