/*
 * Checks how an allocator that hands out memory in multiples of 2 MiB treats freed blocks: one of
 * exactly 2 MiB stays held for the next request, while a larger one returns to the page allocator
 * at once. Both tests watch pages.total_size(), which counts the kept blocks too.
 */
#include "foundation/memory/large_page_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "support/test_allocator.h"

using namespace tarrowen;

namespace {

struct LargePageFixture : ::testing::Test {
    enum : u64 { MiB = 0x100000 };
    PageAllocator pages{nullptr};
    tarrowen::test::TestAllocator lists;
};

} // namespace

TEST_F(LargePageFixture, FreedTwoMegabyteBlocksAreKeptForReuse) {
    {
        LargePageAllocator large("large", pages, lists);
        MemoryBlock a = large.allocate(100, 16);
        EXPECT_EQ(a.size, 2 * MiB);
        EXPECT_EQ(pages.total_size(), 2 * MiB);
        EXPECT_EQ(large.deallocate(a.pointer), 2 * MiB);
        EXPECT_EQ(pages.total_size(), 2 * MiB); // kept, not released

        MemoryBlock b = large.allocate(2 * MiB, 16);
        EXPECT_EQ(b.pointer, a.pointer);
        EXPECT_EQ(large.total_size(), 2 * MiB);
        // The one kept block is out again as b, so even a single byte needs a fresh 2 MiB block
        // and the total reaches 4 MiB.
        MemoryBlock c = large.allocate(1, 16);
        EXPECT_NE(c.pointer, a.pointer);
        EXPECT_EQ(large.total_size(), 4 * MiB);
        large.deallocate(b.pointer);
        large.deallocate(c.pointer);
        EXPECT_EQ(large.allocated_size(c.pointer), 2 * MiB);
    }
    EXPECT_EQ(pages.total_size(), 0u); // destruction releases the kept blocks
}

TEST_F(LargePageFixture, LargerBlocksGoBackToTheSystem) {
    LargePageAllocator large("large", pages, lists);
    // 5 MiB rounds up to 6 MiB, past the size that is kept.
    MemoryBlock a = large.allocate(5 * MiB, 16);
    EXPECT_EQ(a.size, 6 * MiB);
    EXPECT_EQ(pages.total_size(), 6 * MiB);
    EXPECT_EQ(large.deallocate(a.pointer), 6 * MiB);
    EXPECT_EQ(pages.total_size(), 0u);
    EXPECT_TRUE(large.free_blocks.empty());
    EXPECT_EQ(large.deallocate(nullptr), 0u);

    large.allocate(3 * MiB, 16); // still out at destruction: released then
}
