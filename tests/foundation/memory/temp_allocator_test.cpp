/*
 * Checks that TempAllocator hands out its inline storage first and then memory from the shared
 * TempMemoryPool, and that going out of scope gives back just what it took. An allocator opens a
 * pool frame with its first allocation that reaches the pool. The tests therefore use inner scopes
 * and read the pool's block lists inside and after them.
 */
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/memory/temp_memory_pool.h"

#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

// The globals are set up and torn down around each test, as the block counts below start from an
// empty pool.
struct TempAllocatorFixture : ::testing::Test {
    void SetUp() override { memory_globals::init(); }
    void TearDown() override { memory_globals::shutdown(); }
    TempMemoryPool &pool() { return memory_globals::temp_memory_pool(); }
};

} // namespace

TEST_F(TempAllocatorFixture, InlineBufferFirstThenThePool) {
    {
        TempAllocator256 temp;
        char *a = static_cast<char *>(temp.allocate(100, 4).pointer);
        char *b = static_cast<char *>(temp.allocate(100, 4).pointer);
        // a and b take 200 of the 256 bytes; a third 100 would end at 300, so it goes to the pool.
        char *c = static_cast<char *>(temp.allocate(100, 4).pointer);
        EXPECT_EQ(a, temp.storage);
        EXPECT_EQ(b, temp.storage + 100);
        EXPECT_TRUE(c < temp.storage || c >= temp.storage + 256);
        ASSERT_EQ(pool().blocks.size(), 1u);
        EXPECT_EQ(reinterpret_cast<char *>(pool().blocks[0].pointer), c);
        EXPECT_EQ(temp.allocate(1, 1).size, 0u);
    }
    EXPECT_TRUE(pool().blocks.empty());
    EXPECT_TRUE(pool().open_frames.empty());

    TempAllocator512 temp;
    char *a = static_cast<char *>(temp.allocate(1, 1).pointer);
    char *b = static_cast<char *>(temp.allocate(1, 1).pointer);
    EXPECT_EQ(b, a + 4); // alignment is at least 4
    // Freeing a single block reports 0 bytes, as memory is released together when the allocator
    // goes.
    EXPECT_EQ(temp.deallocate(a), 0u);
}

TEST_F(TempAllocatorFixture, NestedAllocatorsReleaseOnlyTheirOwnBlocks) {
    u32 first_frame = pool().next_frame_id;
    { TempAllocator unused; }
    EXPECT_EQ(pool().next_frame_id, first_frame); // opened no frame

    u64 page = memory_globals::page_allocator().page_size;
    {
        TempAllocator outer;
        void *kept = outer.allocate(1000, 16).pointer;
        {
            TempAllocator inner;
            inner.allocate(100, 16);
            MemoryBlock big = inner.allocate(page + 1, 16); // a block of whole pages of its own
            EXPECT_EQ(big.size, 0u);
            // The 100 bytes went into the block that outer had already opened, so there are two
            // blocks and not three. The request for page + 1 bytes is rounded up to two pages.
            ASSERT_EQ(pool().blocks.size(), 2u);
            EXPECT_EQ(pool().blocks[1].size, 2 * page);
        }
        ASSERT_EQ(pool().blocks.size(), 1u);
        EXPECT_EQ(reinterpret_cast<void *>(pool().blocks[0].pointer), kept);
        EXPECT_EQ(pool().free_blocks.size(), 1u);
        // The total includes free blocks: one page in use by outer plus the two pages kept from
        // inner.
        EXPECT_EQ(pool().total_bytes(), 3 * page);
    }
    EXPECT_TRUE(pool().blocks.empty());
    EXPECT_EQ(pool().free_blocks.size(), 1u);
    EXPECT_EQ(pool().free_blocks[0].size, 2 * page); // the big block is kept, the other returned

    // The kept block serves the next request that fits it.
    u64 kept_block = pool().free_blocks[0].pointer;
    TempAllocator again;
    EXPECT_EQ(u64(again.allocate(100, 4).pointer), kept_block);
}

TEST_F(TempAllocatorFixture, FrameIdsContinueAcrossAllocatorsAndWrap) {
    pool().next_frame_id = 0xFFFFFFFE;
    TempAllocator a, b;
    a.allocate(8, 8);
    b.allocate(8, 8);
    EXPECT_EQ(a.frame, 0xFFFFFFFEu);
    // The id after 0xFFFFFFFE is 0, so 0xFFFFFFFF is skipped.
    EXPECT_EQ(b.frame, 0u);
    EXPECT_EQ(pool().next_frame_id, 1u);
}
