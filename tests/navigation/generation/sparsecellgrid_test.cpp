/*
 * Checks a sparse grid of item pointers addressed by signed x and y. Reads of empty slots,
 * creation and plain storing are mixed on one grid to show which of them add to the item list. A
 * second grid starts near the largest positive index, so that later indices can be too far from
 * the first one.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/sparsecellgrid.h"

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
struct GridItem {
    int value = 0;
};
using SparseCellGridTest = BaseSystemTest;
} // namespace

TEST_F(SparseCellGridTest, ItemsAreReachableAtSignedIndicesAndListedInCreationOrder) {
    SparseCellGrid<GridItem> grid;
    GridItem fallback;
    grid.SetDefaultValue(&fallback);
    EXPECT_EQ(grid.Get(0, 0), &fallback);
    EXPECT_EQ(grid.Get(-5, 9), &fallback);

    GridItem *a = grid.GetOrCreate(-3, 5);
    GridItem *b = grid.GetOrCreate(2, -7);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(grid.Get(-3, 5), a);
    EXPECT_EQ(grid.Get(2, -7), b);
    // The scan reaches one cell beyond both items, so an item that also answers for a neighbouring
    // index shows up here.
    for (int x = -4; x <= 3; ++x)
        for (int y = -8; y <= 6; ++y)
            if (!(x == -3 && y == 5) && !(x == 2 && y == -7)) {
                EXPECT_EQ(grid.Get(x, y), &fallback) << x << ", " << y;
            }

    EXPECT_EQ(grid.GetOrCreate(-3, 5), a); // made once
    // Shares x = -3 with a but lies 105 rows lower; a and b must keep their places in the list.
    GridItem *c = grid.GetOrCreate(-3, -100);
    ASSERT_EQ(grid.GetItems().GetSize(), 3u);
    EXPECT_EQ(grid.GetItems()[0], a);
    EXPECT_EQ(grid.GetItems()[1], b);
    EXPECT_EQ(grid.GetItems()[2], c);

    // Set stores without listing; the item stays the caller's.
    GridItem mine;
    EXPECT_TRUE(grid.Set(10, 10, &mine));
    EXPECT_EQ(grid.Get(10, 10), &mine);
    EXPECT_EQ(grid.GetItems().GetSize(), 3u);
}

TEST_F(SparseCellGridTest, IndicesTooFarFromTheOriginAreRefused) {
    SparseCellGrid<GridItem> grid;
    ASSERT_NE(grid.GetOrCreate(0x7ffffffe, 0), nullptr);
    // 2^31 columns away: refused without an allocation, and nothing changes.
    EXPECT_EQ(grid.GetOrCreate(-0x7fffffff, 0), nullptr);
    EXPECT_TRUE(log.Saw("SparseCellGrid: index -2147483647"));
    // Here x is in reach and y alone is not.
    EXPECT_FALSE(grid.Set(0x7ffffffe, -0x7fffffff, nullptr));
    // No default value was set on this grid, so an empty slot reads as null.
    EXPECT_EQ(grid.Get(-0x7fffffff, 0), nullptr);
    EXPECT_EQ(grid.GetItems().GetSize(), 1u);
    // 2^24 slots below the origin is the first refused; nearer ones grow the array.
    EXPECT_EQ(grid.GetOrCreate(0x7ffffffe - (1 << 24) - 1, 3), nullptr);
    EXPECT_NE(grid.GetOrCreate(0x7ffffffe - 1000, 3), nullptr);
    EXPECT_EQ(grid.GetItems().GetSize(), 2u);
}
