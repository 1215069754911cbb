/*
 * Checks that a child allocator passes requests on to its backing allocator and keeps a running
 * total of the usable bytes it has out, which returns to zero once its blocks are freed.
 */
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "support/test_allocator.h"

using namespace tarrowen;

TEST(ChildAllocator, ForwardsAndCountsWhatItHasOut) {
    test::TestAllocator backing(nullptr, 8);
    ChildAllocator child("child", backing);
    void *a = child.allocate_pointer(100, 16);
    void *b = child.allocate_pointer(20, 4);
    // This backing reports 8 bytes more than requested for each block: 108 + 28 = 136.
    EXPECT_EQ(child.total_size(), 136u); // the usable sizes the backing allocator reported
    EXPECT_EQ(child.deallocate(a), 108u);
    EXPECT_EQ(child.total_size(), 28u);
    EXPECT_EQ(child.deallocate(nullptr), 0u);
    child.deallocate(b);
    EXPECT_EQ(child.total_size(), 0u);
    EXPECT_TRUE(backing.blocks.empty());

    Array<Allocator *> backers(backing);
    child.append_backing_allocators(backers);
    ASSERT_EQ(backers.size(), 1u);
    EXPECT_EQ(backers[0], &backing);
}

TEST(ChildAllocator, ZeroBytesGiveAnEmptyBlockAndTheBackingCanChange) {
    test::TestAllocator first, second;
    ChildAllocator child("child", first);
    MemoryBlock empty = child.allocate(0, 8);
    EXPECT_EQ(empty.pointer, nullptr);
    EXPECT_EQ(first.allocations, 0u);

    // Nothing is out at this point, so no block is freed through a backing it did not come from.
    child.set_backing(second);
    void *p = child.allocate_pointer(10, 8);
    EXPECT_EQ(second.blocks.count(p), 1u);
    EXPECT_EQ(child.deallocate(p), 10u);
    EXPECT_EQ(child.total_size(), 0u);
}
