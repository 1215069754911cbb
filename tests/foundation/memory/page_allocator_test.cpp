/*
 * Checks the page allocator's rounding, byte accounting and failure report, then its search for
 * free address ranges below 4 GiB. The search test reserves that space itself through HeldRanges,
 * so that the outcome depends on a hole it has shaped and not on what the process has mapped.
 */
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/virtual_memory.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <vector>

using namespace tarrowen;

namespace {
const u64 PAGE_MIB = 1ull << 20;
const u64 GRANULE = os::ALLOCATION_GRANULARITY;
} // namespace

TEST(PageAllocator, BlocksAreWholeGranulesAndTotalFollowsThem) {
    PageAllocator pages("test_pages");
    EXPECT_EQ(pages.page_size, 65536u);
    EXPECT_EQ(pages.granularity, 65536u);

    MemoryBlock block = pages.allocate(1, 4);
    ASSERT_NE(block.pointer, nullptr);
    EXPECT_EQ(u64(block.pointer) % GRANULE, 0u);
    EXPECT_EQ(block.size, 65536u);
    EXPECT_EQ(pages.total_size(), 65536u);
    EXPECT_EQ(pages.used_size(), 65536u);
    EXPECT_EQ(pages.allocated_size(block.pointer), 65536u);
    // Writing the last byte shows that the whole granule is committed, not just the one byte
    // requested.
    static_cast<char *>(block.pointer)[65535] = 1;

    // In large units the same rounding works in steps of 2 MiB, so 100 bytes count as 2 MiB.
    void *large = pages.allocate_vmemory(100, PageAllocator::LARGE_UNITS);
    EXPECT_EQ(pages.total_size(), 65536u + 2 * PAGE_MIB);
    EXPECT_EQ(pages.deallocate(large), 2 * PAGE_MIB);

    EXPECT_EQ(pages.deallocate(block.pointer), 65536u);
    EXPECT_EQ(pages.total_size(), 0u);
    EXPECT_EQ(pages.deallocate(nullptr), 0u);
}

TEST(PageAllocator, RefusedCommitIsReportedWithTheSystemError) {
    test::CrashCapture capture;
    PageAllocator pages("test_pages");
    // Far beyond the address space; the low 32 bits of the rounded size are 65536.
    EXPECT_EQ(capture.exit_code_of([&] { pages.allocate((1ull << 50) + 1, 16); }), EXIT_CODE_CRASH);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].kind, CRASH_KIND_FATAL);
    EXPECT_EQ(capture.reports[0].message,
              "Page allocator 'test_pages' failed allocating 65536 bytes, total 0, "
              "last error: `Cannot allocate memory`, error code: 12");
    EXPECT_NE(capture.reports[0].details.find("in function `tarrowen::PageAllocator::allocate_vmemory`"),
              std::string::npos);
    EXPECT_EQ(pages.total_size(), 0u);
}

TEST(PageAllocator, SystemErrorText) {
    EXPECT_STREQ(system_error_text(12), "Cannot allocate memory");
    // An unknown code yields an empty string, not a null pointer.
    EXPECT_STREQ(system_error_text(987654), "");
}

// Reservations that shape the address space for a test, released however the test ends.
struct HeldRanges {
    std::vector<u64> bases;
    bool hold(u64 start, u64 size) {
        // An empty gap beside the hole needs no reservation and leaves nothing to release.
        if (!size) return true;
        if (!os::reserve_memory_at(reinterpret_cast<void *>(start), size)) return false;
        bases.push_back(start);
        return true;
    }
    // The start must be a base that hold() recorded, since erase needs a valid element.
    void release(u64 start) {
        os::release_memory(reinterpret_cast<void *>(start));
        bases.erase(std::find(bases.begin(), bases.end(), start));
    }
    ~HeldRanges() {
        for (u64 base : bases)
            os::release_memory(reinterpret_cast<void *>(base));
    }
};

// Takes every free range below 4 GiB, then opens one 700 MiB hole that starts 64 KiB past a 2 MiB
// boundary: the search must fall back to that hole, aligned to the granularity asked for, and a heap
// placed below 4 GiB must shrink its reservation to it.
TEST(PageAllocator, FreeRangeBelow4GiBFallsBackToTheLargestRange) {
    HeldRanges held;
    PageAllocator::Range largest = {0, 0};
    for (;;) {
        // No range can meet this size, so each call falls back to the largest one left; holding it
        // makes the next call find another, until none remains.
        PageAllocator::Range r = PageAllocator::find_free_range(~0ull, GRANULE);
        if (!r.size) break;
        ASSERT_LT(r.start + r.size, 1ull << 32);
        ASSERT_TRUE(held.hold(r.start, r.size));
        if (r.size > largest.size) largest = r;
    }
    EXPECT_EQ(PageAllocator::find_free_range(GRANULE, GRANULE).size, 0u);

    const u64 HOLE = 700 * PAGE_MIB;
    // The hole starts at most 2 MiB + 64 KiB into the range, so 704 MiB leaves room for it and
    // keeps the size of the upper part below from wrapping.
    if (largest.size < HOLE + 4 * PAGE_MIB) GTEST_SKIP() << "no free range of 704 MiB below 4 GiB";
    // With a range starting at 0x10000 this gives 0x200000 + 0x10000 = 0x210000.
    u64 hole = (largest.start + 2 * PAGE_MIB) / (2 * PAGE_MIB) * (2 * PAGE_MIB) + GRANULE;
    held.release(largest.start);
    ASSERT_TRUE(held.hold(largest.start, hole - largest.start));
    ASSERT_TRUE(held.hold(hole + HOLE, largest.start + largest.size - hole - HOLE));

    PageAllocator::Range r = PageAllocator::find_free_range(1ull << 30, GRANULE);
    EXPECT_EQ(r.start, hole);
    EXPECT_EQ(r.size, HOLE);
    r = PageAllocator::find_free_range(1ull << 30, 2 * PAGE_MIB);
    // The next 2 MiB boundary lies 2 MiB - 64 KiB into the hole. From there 698 MiB + 64 KiB
    // remain, and the size is cut to whole 2 MiB units, 698 MiB.
    EXPECT_EQ(r.start, hole - GRANULE + 2 * PAGE_MIB);
    EXPECT_EQ(r.size, HOLE - 2 * PAGE_MIB);

    PageAllocator pages("test_pages");
    HeapAllocator heap("lua_test_heap", pages, 0, 1ull << 30, HeapAllocator::BELOW_4GB);
    EXPECT_EQ(heap.base, hole);
    EXPECT_EQ(heap.reserved, HOLE);
    EXPECT_NE(heap.allocate(1000, 16).pointer, nullptr);
}
