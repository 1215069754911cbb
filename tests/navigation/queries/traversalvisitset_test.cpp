#include "navigation/support/basesystemtest.h"

#include "wendralruntime/queries/utils/traversalvisitset.h"
#include "wendralruntime/querysystem/workingmemory.h"

using namespace Ostra;

namespace {

using TraversalVisitSetTest = navtest::BaseSystemTest;

CellBox Box(i32 minX, i32 minY, i32 maxX, i32 maxY) {
    return CellBox(minX, minY, maxX, maxY);
}

} // namespace

TEST_F(TraversalVisitSetTest, TrianglesAreMarkedPerCellInsideTheBoxOnly) {
    WorkingMemory memory;
    {
        TraversalVisitSet set;
        set.Init(&memory, Box(0, 0, 2, 1));
        set.SetGraphCount(2);
        ASSERT_TRUE(set.Clear());
        EXPECT_EQ(set.GetUsedWords(), 2u + 6u);

        EXPECT_FALSE(set.MarkTriangleVisited(CellPos{3, 0}, 0, 4)); // outside the box
        EXPECT_FALSE(set.IsTriangleVisited(CellPos{3, 0}, 0));
        EXPECT_EQ(set.GetUsedWords(), 8u);

        ASSERT_TRUE(set.MarkTriangleVisited(CellPos{1, 1}, 40, 70));
        const u32 afterFirst = set.GetUsedWords();
        EXPECT_GT(afterFirst, 8u); // the cell's bits, made on its first mark
        ASSERT_TRUE(set.MarkTriangleVisited(CellPos{1, 1}, 3, 70));
        EXPECT_EQ(set.GetUsedWords(), afterFirst); // and reused
        EXPECT_TRUE(set.IsTriangleVisited(CellPos{1, 1}, 40));
        EXPECT_TRUE(set.IsTriangleVisited(CellPos{1, 1}, 3));
        EXPECT_FALSE(set.IsTriangleVisited(CellPos{1, 1}, 4));
        EXPECT_FALSE(set.IsTriangleVisited(CellPos{0, 1}, 3)); // another cell

        // Enough cells to move the buffer: the marks survive its growth.
        for (i32 x = 0; x <= 2; ++x)
            for (i32 y = 0; y <= 1; ++y)
                if (x != 1 || y != 1) ASSERT_TRUE(set.MarkTriangleVisited(CellPos{x, y}, 1000, 2000));
        // Its bits were made for 70 triangles: a triangle past them cannot be marked.
        EXPECT_FALSE(set.MarkTriangleVisited(CellPos{1, 1}, 1000, 2000));
        EXPECT_TRUE(set.IsTriangleVisited(CellPos{1, 1}, 40));
        EXPECT_TRUE(set.IsTriangleVisited(CellPos{2, 0}, 1000));

        // Cleared again, nothing is visited and the areas are gone.
        ASSERT_TRUE(set.Clear());
        EXPECT_FALSE(set.IsTriangleVisited(CellPos{1, 1}, 40));
        EXPECT_EQ(set.GetUsedWords(), 8u);
    }
    // Every buffer is back: all of them can be taken again.
    u32 free = 0;
    std::vector<u32> taken;
    for (u32 index; (index = memory.TakeFreeBuffer()) != WorkingMemory::InvalidBufferIndex;)
        taken.push_back(index), ++free;
    for (u32 index : taken)
        memory.GiveBackBuffer(index);
    EXPECT_EQ(free, WorkingMemory::BufferCount);
}

TEST_F(TraversalVisitSetTest, WithoutAFreeBufferTheSetIsUnusable) {
    WorkingMemory memory;
    std::vector<u32> taken;
    for (u32 index; (index = memory.TakeFreeBuffer()) != WorkingMemory::InvalidBufferIndex;)
        taken.push_back(index);
    {
        TraversalVisitSet set;
        set.Init(&memory, Box(0, 0, 0, 0));
        EXPECT_FALSE(set.IsUsable());
        EXPECT_FALSE(set.Clear());
        EXPECT_FALSE(set.MarkTriangleVisited(CellPos{0, 0}, 0, 1));
        EXPECT_FALSE(set.IsTriangleVisited(CellPos{0, 0}, 0));
    }
    for (u32 index : taken)
        memory.GiveBackBuffer(index);
    // A buffer that cannot grow to the entries is given back by Clear.
    WorkingMemory small(64, 8);
    TraversalVisitSet set;
    set.Init(&small, Box(0, 0, 99, 99));
    EXPECT_FALSE(set.Clear());
    EXPECT_FALSE(set.IsUsable());
}
