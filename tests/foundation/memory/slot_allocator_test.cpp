/*
 * Follows slots from request to backing memory and back. A request is rounded up to a size class,
 * the class serves it from a 16384-byte block, and blocks are cut from pages taken from the
 * backing allocator, four to a page of 65536 bytes. Emptied blocks return to a pool shared by the
 * classes and emptied pages to the backing allocator, but some of both are kept back, so the tests
 * call trim() before they expect no page to be held. The last two tests use a TestAllocator as
 * backing to count what is taken from it.
 */
#include "foundation/collection/array.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace tarrowen;

namespace {

struct SlotAllocatorTest : ::testing::Test {
    PageAllocator pages{"slot_test_pages"};
    // Declared after pages and so destroyed before it, while the page allocator can still take
    // pages back.
    SlotAllocator slots{"slot_test", pages, 65536};

    SlotAllocator::SizeClass &eight() { return slots.classes[0]; }
};

u64 offset_in_page(void *p) {
    return u64(p) % 65536;
}

} // namespace

TEST_F(SlotAllocatorTest, RequestsGoToTheFirstClassThatHoldsThemAligned) {
    struct Case {
        // The expected slot is the first class that holds the size and is a multiple of the
        // alignment: 12 bytes fit a 12-byte slot at alignment 4 but need 16 at alignment 8. Size 0
        // gets the smallest slot, and alignment 0 asks for none.
        u64 size;
        u32 alignment;
        u64 slot;
    } cases[] = {{13, 4, 16},     {13, 8, 16},      {17, 8, 24}, {100, 64, 128}, {0, 4, 8},
                 {1, 1, 8},       {12, 4, 12},      {12, 8, 16}, {200, 32, 224}, {600, 256, 768},
                 {1000, 8, 1024}, {1024, 16, 1024}, {20, 0, 20}};
    for (const Case &c : cases) {
        MemoryBlock b = slots.allocate(c.size, c.alignment);
        EXPECT_EQ(b.size, c.slot) << c.size << "@" << c.alignment;
        // Alignment 0 would make the remainder below a division by zero.
        if (c.alignment) {
            EXPECT_EQ(u64(b.pointer) % c.alignment, 0u) << c.size << "@" << c.alignment;
        }
        EXPECT_EQ(slots.allocated_size(b.pointer), c.slot);
        EXPECT_EQ(slots.deallocate(b.pointer), c.slot);
    }
    slots.trim();
    EXPECT_EQ(slots.pages_held, 0u);
    EXPECT_EQ(slots.deallocate(nullptr), 0u);
}

TEST_F(SlotAllocatorTest, RequestsNoClassHoldsAreReported) {
    void *live = slots.allocate_pointer(8, 8); // so that the report shows a total
    // The first case is one byte over the largest class; the second fits by size, but no class
    // satisfies its alignment.
    struct Case {
        u64 size;
        u32 alignment;
        const char *message;
    } cases[] = {{1025, 4, "SlotAllocator `slot_test` failed allocating 1025 bytes, total 65536"},
                 {8, 2048, "SlotAllocator `slot_test` failed allocating 8 bytes, total 65536"}};
    for (const Case &c : cases) {
        // A new capture for each case keeps the count of reports at one.
        test::CrashCapture capture;
        EXPECT_EQ(capture.exit_code_of([&] { slots.allocate(c.size, c.alignment); }), EXIT_CODE_CRASH);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].kind, CRASH_KIND_FATAL);
        EXPECT_EQ(capture.reports[0].message, c.message);
        EXPECT_NE(capture.reports[0].details.find("in function `tarrowen::SlotAllocator::alloc`"),
                  std::string::npos);
    }
    slots.deallocate(live);
}

TEST_F(SlotAllocatorTest, FirstSlotTakesAPageAndTrimmingReturnsItOnceFreed) {
    void *p = slots.allocate_pointer(8, 8);
    EXPECT_EQ(slots.pages_held, 1u);
    EXPECT_EQ(slots.total_size(), 65536u);
    EXPECT_EQ(pages.total_size(), 65536u);
    EXPECT_EQ(offset_in_page(p), 3 * 16384u); // the page's highest block is taken first
    // 2038 slots of 8 bytes take 16304 of the block's 16384 bytes; the other 80 are not handed
    // out.
    EXPECT_EQ(eight().total_slots, 2038u);
    EXPECT_EQ(slots.used_size(), 8u);

    EXPECT_EQ(slots.deallocate(p), 8u);
    EXPECT_EQ(slots.pages_held, 1u) << "the class keeps its last block";
    EXPECT_EQ(slots.used_size(), 0u);
    slots.trim();
    EXPECT_EQ(slots.pages_held, 0u);
    EXPECT_EQ(slots.total_size(), 0u);
    EXPECT_EQ(pages.total_size(), 0u);
    // No block of a returned page may stay listed here, or a later request would be served from
    // released memory.
    EXPECT_EQ(slots.spare_blocks, nullptr);
    EXPECT_EQ(eight().total_slots, 0u);
}

TEST_F(SlotAllocatorTest, BlockFullOpensASecondBlockAndFreedSlotsComeBackFirst) {
    std::vector<void *> ptrs;
    for (int i = 0; i < 2038; ++i)
        ptrs.push_back(slots.allocate_pointer(8, 8));
    EXPECT_EQ(eight().total_slots, 2038u);
    // A block with every slot out leaves the class's free list, which is what makes the next
    // request open another block.
    EXPECT_EQ(eight().free_blocks, nullptr);
    for (int i = 1; i < 2038; ++i) // the never-used slots go in address order
        ASSERT_EQ(static_cast<char *>(ptrs[i]) - static_cast<char *>(ptrs[i - 1]), 8);

    ptrs.push_back(slots.allocate_pointer(8, 8)); // the 2039th
    EXPECT_EQ(eight().total_slots, 4076u);
    // The second block is the next one down in the same page, so no further page is taken.
    EXPECT_EQ(offset_in_page(ptrs.back()), 2 * 16384u);
    EXPECT_EQ(slots.pages_held, 1u);

    // A slot freed while its block is live comes back at once, also across blocks.
    slots.deallocate(ptrs[100]);
    EXPECT_EQ(slots.allocate_pointer(8, 8), ptrs[100]);
    // Reuse is last in, first out: 5 is freed before 7, so 7 comes back first.
    slots.deallocate(ptrs[5]);
    slots.deallocate(ptrs[7]);
    EXPECT_EQ(slots.allocate_pointer(8, 4), ptrs[7]);
    EXPECT_EQ(slots.allocate_pointer(5, 4), ptrs[5]);
    EXPECT_EQ(slots.used_size(), 2039u * 8);

    for (void *p : ptrs)
        slots.deallocate(p);
    EXPECT_EQ(eight().live_slots, 0u);
    EXPECT_EQ(eight().total_slots, 2038u) << "one block kept, the other back in the pool";
    EXPECT_EQ(slots.used_size(), 0u);
    slots.trim();
    EXPECT_EQ(slots.pages_held, 0u);
}

TEST_F(SlotAllocatorTest, PageStaysUntilAllItsBlocksAreEmpty) {
    void *small = slots.allocate_pointer(8, 8);
    void *large = slots.allocate_pointer(1024, 8);
    // Dividing an address by 65536 identifies its page, and by 16384, further down, its block.
    EXPECT_EQ(u64(small) / 65536, u64(large) / 65536); // two blocks of one page
    EXPECT_EQ(slots.used_size(), 1032u);
    slots.deallocate(small);
    slots.trim(); // the 8-byte class gives its empty block back to the pool
    EXPECT_EQ(slots.pages_held, 1u);
    void *again = slots.allocate_pointer(100, 4); // reuses the released block
    // A block is not tied to its class: once back in the pool, the one that held 8-byte slots
    // serves a larger size.
    EXPECT_EQ(u64(again) / 16384, u64(small) / 16384);
    EXPECT_EQ(slots.pages_held, 1u);
    slots.deallocate(large);
    slots.deallocate(again);
    slots.trim();
    EXPECT_EQ(slots.pages_held, 0u);
    EXPECT_EQ(pages.total_size(), 0u);
}

// Random traffic over every class against a model: no two live slots overlap, no slot's bytes change
// while it is live, and everything goes back to the page allocator at the end.
TEST_F(SlotAllocatorTest, RandomTrafficKeepsSlotsIntact) {
    struct Live {
        u64 size;
        u8 fill;
    };
    // Keyed by address, so that a new slot needs comparing only with its two neighbours to rule
    // out an overlap.
    std::map<u64, Live> live;
    std::mt19937 rng(7);
    u64 used = 0;
    auto check_and_free = [&](std::map<u64, Live>::iterator it) {
        const u8 *p = reinterpret_cast<const u8 *>(it->first);
        for (u64 i = 0; i < it->second.size; ++i)
            ASSERT_EQ(p[i], it->second.fill);
        used -= slots.deallocate(reinterpret_cast<void *>(it->first));
        live.erase(it);
    };
    for (int step = 0; step < 40000; ++step) {
        // Allocates in 55 of 100 steps below 3000 live slots and whenever none is live, so the
        // other branch never takes a remainder by zero.
        if (live.size() < 3000 && (rng() % 100 < 55 || live.empty())) {
            u64 size = 1 + rng() % 1024;
            u32 alignment = 1u << (rng() % 5);
            MemoryBlock b = slots.allocate(size, alignment);
            ASSERT_EQ(u64(b.pointer) % alignment, 0u);
            auto next = live.lower_bound(u64(b.pointer));
            if (next != live.end()) {
                ASSERT_LE(u64(b.pointer) + b.size, next->first);
            }
            if (next != live.begin()) {
                ASSERT_LE(std::prev(next)->first + std::prev(next)->second.size, u64(b.pointer));
            }
            u8 fill = u8(rng());
            memset(b.pointer, fill, b.size);
            // Records the slot's size, not the requested one, because the caller may use the whole
            // slot and all of it is filled and checked.
            live[u64(b.pointer)] = {b.size, fill};
            used += b.size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            check_and_free(it);
        }
        if (step % 5000 == 0) {
            ASSERT_EQ(slots.used_size(), used);
        }
    }
    while (!live.empty())
        check_and_free(live.begin());
    // At worst each class keeps its last block in a page of its own, on top of the empty pages the
    // pool may hold.
    EXPECT_LE(slots.pages_held, SlotAllocator::CLASS_COUNT + SlotAllocator::EMPTY_PAGE_LIMIT);
    slots.trim();
    EXPECT_EQ(slots.pages_held, 0u);
    EXPECT_EQ(pages.total_size(), 0u);
}

// Scopes that take small blocks and free them all must not go to the backing allocator each time.
TEST(SlotAllocator, EmptyPagesStayHeldUpToTheLimitUntilTrimmed) {
    test::TestAllocator backing;
    std::vector<void *> scope;
    {
        SlotAllocator slots(nullptr, backing, 65536);
        // Construction may already have called the backing allocator to probe it, so the count
        // starts from here.
        const u32 probes = backing.allocations;
        for (int cycle = 0; cycle < 50; ++cycle) {
            for (u32 i = 0; i < 32; ++i)
                scope.push_back(slots.allocate_pointer(8 + i * 24, 8));
            for (void *p : scope)
                slots.deallocate(p);
            scope.clear();
        }
        EXPECT_EQ(backing.allocations - probes, slots.pages_held) << "pages taken in the first cycle only";
        EXPECT_EQ(slots.used_size(), 0u);
        slots.trim();
        EXPECT_TRUE(backing.blocks.empty());

        // Ten pages of one class emptied: the class keeps its last block, the pool keeps four pages
        // without one, the rest go back at once.
        for (u32 i = 0; i < 40 * 2038; ++i)
            scope.push_back(slots.allocate_pointer(8, 8));
        // 40 full blocks at four to a page make ten pages.
        EXPECT_EQ(slots.pages_held, 10u);
        for (void *p : scope)
            slots.deallocate(p);
        EXPECT_EQ(slots.pages_held, 1u + SlotAllocator::EMPTY_PAGE_LIMIT);
        EXPECT_EQ(backing.blocks.size(), slots.pages_held);
        EXPECT_EQ(slots.total_size(), slots.pages_held * 65536u);

        // Held pages serve again before new ones are taken; the destructor returns what is empty.
        const u32 before = backing.allocations;
        scope.clear();
        // Five blocks' worth of slots fits easily in the held pages, which have four blocks each.
        for (u32 i = 0; i < 5 * 2038; ++i)
            scope.push_back(slots.allocate_pointer(8, 8));
        EXPECT_EQ(backing.allocations, before);
    }
    // These slots are still live when the allocator is destroyed, so their pages must still be in
    // the backing allocator, one entry for each distinct page.
    std::set<u64> live_pages;
    for (void *p : scope)
        live_pages.insert(u64(p) / 65536);
    EXPECT_EQ(backing.blocks.size(), live_pages.size()) << "pages with live slots are left to their owner";
    while (!backing.blocks.empty())
        backing.deallocate(backing.blocks.begin()->first);
}

TEST(SlotAllocator, ProbeRaisesThePageSizeToWhatTheBackingHandsOut) {
    test::TestAllocator backing(nullptr, 1000);
    SlotAllocator slots(nullptr, backing, 65536);
    // 66536 / 16384 is just over 4, so the page becomes five blocks, 5 * 16384 = 81920.
    EXPECT_EQ(slots.page_size, 81920u); // 66536 rounded up to whole blocks
    // The probe's own block has been given back, and no page is taken before the first request.
    EXPECT_TRUE(backing.blocks.empty());
    Array<Allocator *> backers(backing);
    slots.append_backing_allocators(backers);
    ASSERT_EQ(backers.size(), 1u);
    EXPECT_EQ(backers[0], &backing);
}
