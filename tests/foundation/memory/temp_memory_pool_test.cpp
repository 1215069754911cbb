/*
 * Checks TempMemoryPool directly, with no allocator in front. A caller opens a frame, passes its
 * id with each allocation and closes it at the end. Frames can share a block, which stays in the
 * pool's list while an open frame needs it. Of the released blocks one is kept in free_blocks for
 * reuse, and the others go back to the backing allocator.
 */
#include "foundation/memory/temp_memory_pool.h"
#include "support/test_allocator.h"

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

struct PoolFixture : ::testing::Test {
    // The pool's lists use a separate allocator, so backing.blocks counts memory blocks alone.
    // Both must be declared before pool, which is built from them.
    TestAllocator backing, arrays;
    TempMemoryPool pool{backing, 4096, arrays};
};

} // namespace

TEST_F(PoolFixture, InnerFrameKeepsTheBlocksOfTheOuterFrame) {
    u32 outer = pool.begin_frame();
    char *a = static_cast<char *>(pool.allocate(1000, 4, outer));
    u32 inner = pool.begin_frame();
    char *b = static_cast<char *>(pool.allocate(1000, 16, inner)); // shares the outer frame's block
    EXPECT_EQ(b, a + 1008);
    pool.end_frame(inner);
    ASSERT_EQ(pool.blocks.size(), 1u);
    // Closing the inner frame does not rewind the shared block: 1000 bytes, 8 of padding and
    // another 1000 still count as used.
    EXPECT_EQ(pool.used_bytes(), 2008u);

    inner = pool.begin_frame();
    pool.allocate(4000, 4, inner); // does not fit: a second block
    ASSERT_EQ(pool.blocks.size(), 2u);
    pool.end_frame(inner);
    EXPECT_EQ(pool.blocks.size(), 1u);
    EXPECT_EQ(pool.free_blocks.size(), 1u);

    pool.end_frame(outer);
    EXPECT_TRUE(pool.blocks.empty());
    EXPECT_EQ(pool.free_blocks.size(), 1u); // one block kept, the other went back
    EXPECT_EQ(backing.blocks.size(), 1u);
    EXPECT_EQ(pool.total_bytes(), 4096u);
    EXPECT_EQ(pool.used_bytes(), 0u);
}

TEST_F(PoolFixture, FramesMayCloseOutOfOrder) {
    u32 a = pool.begin_frame();
    pool.allocate(3000, 4, a);
    u32 b = pool.begin_frame();
    void *p = pool.allocate(3000, 4, b);
    pool.end_frame(a); // b still uses the top block
    ASSERT_EQ(pool.open_frames.size(), 1u);
    EXPECT_EQ(pool.open_frames[0], b);
    // The block of a stays too, although its frame is closed, because it lies below one that b
    // still uses.
    EXPECT_EQ(pool.blocks.size(), 2u);
    EXPECT_EQ(reinterpret_cast<void *>(pool.blocks.back().pointer), p);
    pool.end_frame(b);
    EXPECT_TRUE(pool.blocks.empty());
}

TEST_F(PoolFixture, LargeBlockIsKeptAndReusedWhenItFits) {
    u32 f = pool.begin_frame();
    void *big = pool.allocate(10000, 4, f);
    // A request above the 4096 block size gets a block as large as it needs.
    EXPECT_EQ(pool.blocks[0].size, 10000u);
    pool.end_frame(f);
    ASSERT_EQ(pool.free_blocks.size(), 1u);

    f = pool.begin_frame();
    EXPECT_EQ(pool.allocate(5000, 4, f), big);
    pool.end_frame(f);
    f = pool.begin_frame();
    pool.allocate(20000, 4, f); // the kept block is too small: a new one
    EXPECT_NE(reinterpret_cast<void *>(pool.blocks[0].pointer), big);
    pool.end_frame(f);
    EXPECT_EQ(backing.blocks.size(), 1u);
}

TEST_F(PoolFixture, FrameIdsWrapAndStillOrderTheBlocks) {
    pool.next_frame_id = 0xFFFFFFFE;
    u32 outer = pool.begin_frame();
    u32 inner = pool.begin_frame();
    EXPECT_EQ(outer, 0xFFFFFFFEu);
    EXPECT_EQ(inner, 0u);
    // A plain comparison would put 0 before 0xFFFFFFFE, and closing a frame would then pick the
    // wrong blocks.
    EXPECT_TRUE(temp_frame_is_later(inner, outer));
    EXPECT_FALSE(temp_frame_is_later(outer, inner));

    pool.allocate(100, 4, outer);
    // 100 + 4000 bytes do not fit in 4096, so the inner frame gets a second block, which must go
    // while the first stays.
    pool.allocate(4000, 4, inner);
    pool.end_frame(inner);
    EXPECT_EQ(pool.blocks.size(), 1u);
    pool.end_frame(outer);
    EXPECT_TRUE(pool.blocks.empty());
}
