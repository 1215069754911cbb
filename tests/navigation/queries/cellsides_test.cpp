/*
 * Checks the side masks of a cell fully covered by one square, and the grid lookup that returns
 * null beside it. Two tests of plain helpers follow that need no mesh: which cardinal directions
 * run along x, and how a time becomes a share of the total.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/math/cardinaldir.h"
#include "wendralruntime/navmesh/navcell.h"

using namespace Ostra;

namespace {

using CellSidesTest = navtest::RayMeshTest;

TEST_F(CellSidesTest, BoundarySidesOfACellAndTheCellAtAPosition) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    NavCellGrid &grid = *database->m_navCellGrid;
    NavCell *cell = grid.GetNavCellAtCellPos(CellPos{0, 0});
    ASSERT_NE(cell, nullptr);
    u8 mask = 0;
    cell->m_navCellBlob->GetBoundarySides(mask);
    EXPECT_EQ(mask, 0xF); // a square over the whole cell touches all four sides
    u8 floorMask = 0;
    cell->m_navCellBlob->GetFloorBoundarySides(0, floorMask);
    // The cell has a single floor, so the floor's mask and the cell's mask agree.
    EXPECT_EQ(floorMask, mask);
    // The argument is a bit mask, so the direction is shifted into place first.
    EXPECT_TRUE(cell->m_navCellBlob->HasBoundaryOnSides(1u << CardinalDir::North));
    EXPECT_EQ(grid.GetNavCellAtCellPos(CellPos{1, 0}), nullptr);
    EXPECT_EQ(grid.GetNavCellAtCellPos(CellPos{-1, 0}), nullptr);

    // Without content the mask stays 0, and even asking for all four sides finds none.
    const NavCellBlob empty{};
    u8 none = 0;
    empty.GetBoundarySides(none);
    EXPECT_EQ(none, 0);
    EXPECT_FALSE(empty.HasBoundaryOnSides(0xF));
}

TEST(CardinalDirTest, AlongXAndChannelStatsPercentages) {
    EXPECT_TRUE(CardinalDir::IsAlongXAxis(0));
    EXPECT_FALSE(CardinalDir::IsAlongXAxis(1));
    EXPECT_TRUE(CardinalDir::IsAlongXAxis(2));
    EXPECT_FALSE(CardinalDir::IsAlongXAxis(3));

    ChannelArrayComputerStats stats;
    EXPECT_EQ(stats.GetPercentage(3.0f), 0.0f); // nothing timed yet: no division by zero
    stats.m_stringPuller = 2.0f;
    stats.m_totalWithVisualDebug = 8.0f;
    // 2 of a total of 8 gives 100 * 2 / 8 = 25.
    EXPECT_EQ(stats.GetPercentage(stats.m_stringPuller), 25.0f);
    stats.Reset();
    EXPECT_EQ(stats.m_stringPuller, 0.0f);
    EXPECT_EQ(stats.m_totalWithVisualDebug, 0.0f);
}

} // namespace
