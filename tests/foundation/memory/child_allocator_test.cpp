#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "support/test_allocator.h"

using namespace tarrowen;

TEST(ChildAllocator, ForwardsAndCountsWhatItHasOut) {
    test::TestAllocator backing(nullptr, 8);
    ChildAllocator child("child", backing);
    void *a = child.allocate_pointer(100, 16);
    void *b = child.allocate_pointer(20, 4);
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
