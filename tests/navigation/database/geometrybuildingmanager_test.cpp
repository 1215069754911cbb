/*
 * Tests how the geometry manager splits a database's display into square tiles, 5 by 5 cells at
 * first. Resizing the grid enlarges the tile box, invalidating a cell marks its tile dirty and
 * asks the factory for a geometry on first need, and BuildGeometry rebuilds dirty tiles or, when
 * passed true, clean ones as well. The tile size can change while the database is clear.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/fakegeometry.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"

#include <memory>

using namespace Ostra;

namespace {

class GeometryBuildingManagerTest : public navtest::DatabaseTest {
protected:
    DatabaseGeometryBuildingManager &manager() { return database->m_geometryBuildingManager; }
};

} // namespace

TEST_F(GeometryBuildingManagerTest, CellsFallInTilesByFloorDivision) {
    struct Row {
        CellPos cell, tile;
    };
    // With 5 cells per tile, -1 / 5 rounds down to -1 where C++ integer division would give 0, and
    // -6 goes to -2.
    const Row rows[] = {{{-1, 0}, {-1, 0}}, {{0, 0}, {0, 0}},     {{4, 4}, {0, 0}},
                        {{5, 0}, {1, 0}},   {{-5, -6}, {-1, -2}}, {{-6, 9}, {-2, 1}}};
    for (const Row &row : rows)
        EXPECT_EQ(manager().GetTileOfCell(row.cell), row.tile) << row.cell.x << "," << row.cell.y;
}

TEST_F(GeometryBuildingManagerTest, TilesFollowTheGridAndOnlyDirtyOnesAreRebuilt) {
    Ptr<navtest::FakeGeometryFactory> factory;
    factory.Adopt(new navtest::FakeGeometryFactory());
    {
        Ptr<navtest::RecordingVisualGeometry> single;
        single.Adopt(new navtest::RecordingVisualGeometry());
        manager().SetVisualGeometry(single.Get());
        manager().BuildGeometry(false);
        EXPECT_EQ(single->builds, 1);
        manager().SetVisualGeometryFactory(factory.Get());
        EXPECT_EQ(single->GetRefCount(), 1); // dropped
    }
    EXPECT_TRUE(manager().IsInTileMode());
    // The message must appear exactly once, so matches are counted instead of asking log.Saw.
    int warnings = 0;
    for (const auto &seen : log.seen)
        warnings += seen.second.find(
                        "switching to tile mode. the provided m_visualGeometry won't be built anymore") !=
                    std::string::npos;
    EXPECT_EQ(warnings, 1);

    database->SetupGenMetrics(navtest::TestMesh().parameters);
    database->m_navCellGrid->Resize(CellBox(-1, 0, 5, 4)); // tiles (-1..1) x (0..0)
    EXPECT_EQ(manager().GetTileBox().m_countX, 3);
    EXPECT_EQ(manager().GetTileBox().m_countY, 1);
    EXPECT_TRUE(factory->made.empty()); // made on first change only
    const Box2i before = manager().GetTileBox();
    database->m_navCellGrid->Resize(CellBox(0, 0, 1, 1)); // inside
    EXPECT_EQ(manager().GetTileBox().m_minX, before.m_minX);

    // Cells (4, 4) and (3, 1) both fall in tile (0, 0), so the factory is asked once.
    manager().InvalidateCell(CellPos{4, 4});
    manager().InvalidateCell(CellPos{3, 1});
    ASSERT_EQ(factory->made.size(), 1u);
    manager().BuildGeometry(false);
    navtest::RecordingVisualGeometry &tile = *factory->made[0];
    EXPECT_EQ(tile.builds, 1);
    manager().BuildGeometry(false);
    EXPECT_EQ(tile.builds, 1); // nothing dirty
    manager().BuildGeometry(true);
    EXPECT_EQ(tile.builds, 2);

    // A tile whose factory gives nothing is reported and skipped.
    factory->fail = true;
    log.seen.clear();
    // Cell 5 is the first of tile 1, which has no geometry yet, so the failing factory is asked
    // for one.
    manager().InvalidateCell(CellPos{5, 0});
    EXPECT_TRUE(
        log.Saw("Failed to create an IVisualGeometry from the IVisualGeometryFactory. A portion of the "
                "Database won't be displayed."));
    manager().BuildGeometry(false);
    // 99 / 5 gives tile 19, outside the box of -1 to 1, and the call is reported.
    manager().InvalidateCell(CellPos{99, 0});
    EXPECT_TRUE(log.Saw("The tile box has not been enlarged enough"));

    manager().SetTileSize(8);
    EXPECT_TRUE(log.Saw("tile size can be changed only when the database is clear"));
    EXPECT_EQ(manager().GetTileSize(), 5);
    database->Clear();
    EXPECT_EQ(factory->releases, 1);
    EXPECT_EQ(tile.GetRefCount(), 1); // only the factory's list holds it
    // Accepted now that Clear has removed the tiles; with tiles in place, a new size would make
    // them stand for other cells.
    manager().SetTileSize(8);
    EXPECT_EQ(manager().GetTileSize(), 8);
    // factory is local, so the manager is told to drop it before the test ends.
    manager().SetVisualGeometryFactory(nullptr);
}
