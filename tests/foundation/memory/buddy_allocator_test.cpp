/*
 * Checks where a buddy allocator places its blocks, how it rounds sizes, how freed blocks merge
 * and what a move leaves behind. Each test runs it over a byte vector and compares its counters
 * and tree geometry with figures worked out by hand. Free blocks are counted by walking the
 * allocator's own lists, whose links lie inside the free memory.
 */
#include "foundation/memory/buddy_allocator.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;

namespace {

// How many free blocks each level's list holds.
std::vector<int> free_list_lengths(BuddyAllocator &b) {
    std::vector<int> lengths;
    // Level 0 is the whole tree and each further level halves the block size, so in a 16384-byte
    // tree entry 4 counts 1024-byte blocks.
    for (u32 level = 0; level < b.level_count; ++level) {
        int n = 0;
        for (char *block = b.free_lists[level]; block; block = *reinterpret_cast<char **>(block))
            ++n;
        lengths.push_back(n);
    }
    return lengths;
}

} // namespace

TEST(BuddyAllocator, TreeEndsWithTheRegionAndItsHeadIsReserved) {
    std::vector<char> region(10000);
    BuddyAllocator buddy(64, region.data(), region.size());
    // The tree spans 256 * 64 = 16384 bytes and starts 6400 before the region, so it ends at
    // region offset 9984 and the last 16 bytes stay unused.
    EXPECT_EQ(buddy.leaf_count, 256u);
    EXPECT_EQ(buddy.level_count, 9u);
    EXPECT_EQ(buddy.tree_base, region.data() - 6400);
    EXPECT_EQ(buddy.total_size(), 10000u);
    EXPECT_EQ(buddy.used_size(), 0u);

    // 156 leaves, of which the first 102 cover the part before the region and the state map.
    std::vector<char *> leaves;
    while (char *p = static_cast<char *>(buddy.allocate(64, 4).pointer))
        leaves.push_back(p);
    ASSERT_EQ(leaves.size(), 154u);
    EXPECT_EQ(leaves.front(), region.data() + 128);
    for (char *p : leaves)
        EXPECT_TRUE(p >= region.data() + 128 && p + 64 <= region.data() + 9984);
    EXPECT_EQ(buddy.used_size(), 154u * 64);
    EXPECT_EQ(buddy.allocate(1, 4).pointer, nullptr);
    EXPECT_EQ(buddy.used_size(), 154u * 64);

    // Freed in any order, the leaves merge back into the fewest, largest blocks.
    for (size_t i = 0; i < leaves.size(); i += 2)
        EXPECT_EQ(buddy.deallocate(leaves[i]), 64u);
    for (size_t i = 1; i < leaves.size(); i += 2)
        buddy.deallocate(leaves[i]);
    EXPECT_EQ(buddy.used_size(), 0u);
    // Free tree offsets [6528, 16384): 128 + 512 + 1024 + 8192 bytes.
    EXPECT_EQ(free_list_lengths(buddy), (std::vector<int>{0, 1, 0, 0, 1, 1, 0, 1, 0}));
}

TEST(BuddyAllocator, BlockSizeIsTheSmallestPowerOfTwoMultipleOfTheLeaf) {
    std::vector<char> region(8192);
    BuddyAllocator buddy(128, region.data(), region.size());
    struct Case {
        u64 size, block;
    } cases[] = {{1, 128}, {128, 128}, {129, 256}, {700, 1024}, {2048, 2048}};
    // Blocks stay allocated across iterations; together they take 3584 of the 8192 bytes.
    for (const Case &c : cases) {
        MemoryBlock m = buddy.allocate(c.size, 16);
        ASSERT_NE(m.pointer, nullptr) << c.size;
        EXPECT_EQ(m.size, c.block) << c.size;
        EXPECT_EQ(buddy.allocated_size(m.pointer), c.block) << c.size;
        // Alignment is measured from the tree's start, as the vector's address need not be a
        // multiple of the block size.
        EXPECT_EQ((static_cast<char *>(m.pointer) - buddy.tree_base) % c.block, 0) << c.size;
    }
    EXPECT_EQ(buddy.allocate(8193, 16).pointer, nullptr);
    EXPECT_EQ(buddy.deallocate(nullptr), 0u);
}

TEST(BuddyAllocator, MoveTakesOverTheState) {
    std::vector<char> region(4096);
    BuddyAllocator a(64, region.data(), region.size());
    void *p = a.allocate(100, 4).pointer;
    BuddyAllocator b;
    b = static_cast<BuddyAllocator &&>(a);
    EXPECT_EQ(a.total_size(), 0u);
    EXPECT_EQ(a.allocate(64, 4).pointer, nullptr);
    // The region stays put, so p, rounded from 100 to 128 bytes, can be freed through b.
    EXPECT_EQ(b.used_size(), 128u);
    EXPECT_EQ(b.deallocate(p), 128u);
}
