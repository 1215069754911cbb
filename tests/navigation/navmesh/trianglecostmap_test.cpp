/*
 * Exercises a map of per-triangle cost multipliers that is bound to a database and sized to the
 * mesh cells under a box. Meshes are built, loaded and added to a real database, so the map sees
 * floors appear and disappear as in normal use. A map must be bound before Resize, and triangles
 * outside its table read as 1. The database keeps a counted entry for each bound map, so the tests
 * unbind their stack-allocated maps before these go out of scope.
 */
#include "navigation/support/databasetest.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"

#include <list>
#include <vector>

using namespace Ostra;

namespace {

// Counts the database's calls; resizing is left to the test.
struct TestCostMap final : ITriangleCostMap {
    int recomputes = 0;
    // Does not call Resize, so after a mesh change the table stays stale until the test resizes
    // it, and that state can be examined.
    void recompute() override { ++recomputes; }
};

// One square floor (two triangles) per listed cell; cells are 40.96 world units wide.
class TriangleCostMapTest : public navtest::DatabaseTest {
protected:
    void TearDown() override {
        // The navigation data was added to the fixture's database, so these references are dropped
        // before the base class tears down.
        loaded.clear();
        DatabaseTest::TearDown();
    }
    NavData *Add(std::initializer_list<CellPos> cells, int trianglesPerFloor = 2) {
        navtest::TestMesh mesh;
        for (const CellPos &c : cells) {
            navtest::TestFloor &floor = mesh.AddFloor(c.x, c.y);
            // Covers the left half of the cell with two triangles. The optional second square
            // fills the right half and makes four, which gives a floor a different triangle count
            // in the same cell.
            floor.AddSquare(0, 0, 16, 32);
            if (trianglesPerFloor > 2) floor.AddSquare(16, 0, 32, 32);
        }
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        EXPECT_TRUE(navData->Init(database.get()));
        EXPECT_TRUE(navData->AddToDatabase());
        // Applies the pending addition at once, so that Triangle can find the new floors in the
        // active grid.
        database->UpdateNavDataImmediate();
        loaded.push_back(navData);
        return navData.Get();
    }
    NavTriangleRawPtr Triangle(CellPos cell, u32 t) {
        // Takes the first floor of the cell, so the cell must be loaded. The result is a raw
        // pointer and must be fetched again after the floor is replaced.
        return NavTriangleRawPtr{database->m_activeNavFloorGrid->GetCollection(cell)->Get(0), t};
    }
    static Box3f Box(float x0, float y0, float x1, float y1) {
        return Box3f{{x0, y0, -1.0f}, {x1, y1, 1.0f}};
    }

    // Holds the bytes handed to LoadFromMemory. A list leaves earlier vectors where they are when
    // another is added.
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
};

constexpr const char *OutsideWarning =
    "The triangle you want to the a costMultiplier to doesn not belong to the volume used for initializing "
    "the CostMap";

TEST_F(TriangleCostMapTest, ResizeHoldsTheCoveredCellsAtOneAndOthersReadOne) {
    Add({{0, 0}, {1, 0}, {3, 0}});
    TestCostMap map;
    map.BindToDatabase(database.get());
    // Box corners are divided by the cell width and rounded down: 50 / 40.96 is 1.22, so cell 1,
    // and 10 / 40.96 gives row 0.
    ASSERT_TRUE(map.Resize(Box(1, 1, 50, 10))); // cells (0, 0) and (1, 0)
    EXPECT_EQ(map.GetCellBox().m_minX, 0);
    EXPECT_EQ(map.GetCellBox().m_maxX, 1);
    EXPECT_EQ(map.GetCellBox().m_countY, 1);

    map.SetCostMultiplier(Triangle({1, 0}, 1), 3.0f);
    EXPECT_EQ(map.GetCostMultiplier(Triangle({1, 0}, 1)), 3.0f);
    EXPECT_EQ(map.GetCostMultiplier(Triangle({1, 0}, 0)), 1.0f);
    EXPECT_EQ(map.GetCostMultiplier(Triangle({0, 0}, 1)), 1.0f);

    // Cell (3, 0) lies outside: it reads 1 and cannot be written.
    EXPECT_FALSE(log.Saw(OutsideWarning));
    map.SetCostMultiplier(Triangle({3, 0}, 0), 7.0f);
    EXPECT_TRUE(log.Saw(OutsideWarning));
    EXPECT_EQ(map.GetCostMultiplier(Triangle({3, 0}, 0)), 1.0f);
    EXPECT_EQ(map.GetCostMultiplier(NavTriangleRawPtr{}), 1.0f);

    // A resize starts over at 1, the block reused.
    ASSERT_TRUE(map.Resize(Box(1, 1, 50, 10)));
    EXPECT_EQ(map.GetCostMultiplier(Triangle({1, 0}, 1)), 1.0f);
    map.Clear();
    EXPECT_TRUE(map.GetCellBox().IsEmpty());
    // The map is a local variable, and the database would be left pointing at it after the test
    // returned.
    map.UnbindFromDatabase();
}

TEST_F(TriangleCostMapTest, ResizeFailuresLeaveTheMapAsItWas) {
    TestCostMap map;
    EXPECT_FALSE(map.Resize(Box(1, 1, 2, 2)));
    EXPECT_TRUE(log.Saw("You have to bing your TriangleCostMap to a Database before resizing it ["));
    map.BindToDatabase(database.get());
    EXPECT_FALSE(map.Resize(Box(1, 1, 2, 2))); // no mesh yet

    Add({{0, 0}});
    ASSERT_TRUE(map.Resize(Box(1, 1, 2, 2)));
    map.SetCostMultiplier(Triangle({0, 0}, 0), 4.0f);
    const float nan = __builtin_nanf("");
    // In turn: cells (2, 2) to (4, 4) without mesh, cells left of the mesh, a NaN bound, and a
    // minimum x above the maximum. The multiplier of 4 must survive each refusal, so the old table
    // may not be touched before the new box is accepted.
    for (const Box3f &box :
         {Box(100, 100, 200, 200), Box(-200, 1, -100, 2), Box(nan, 1, 2, 2), Box(50, 1, 2, 2)}) {
        EXPECT_FALSE(map.Resize(box));
        EXPECT_EQ(map.GetCostMultiplier(Triangle({0, 0}, 0)), 4.0f);
    }
    map.UnbindFromDatabase();
}

TEST_F(TriangleCostMapTest, BindingKeepsOneCountedEntryPerMap) {
    Database other;
    TestCostMap a, b;
    a.BindToDatabase(nullptr);
    EXPECT_TRUE(log.Saw("You provided a null pointer to database. ["));
    a.BindToDatabase(database.get());
    b.BindToDatabase(database.get());
    // One count from construction and one held by the database.
    EXPECT_EQ(a.GetRefCount(), 2);
    a.BindToDatabase(database.get());
    EXPECT_TRUE(log.Saw("This triangleCostMap is already bound to this Database ["));
    ASSERT_EQ(database->m_triangleCostMaps.GetSize(), 2u);

    // Moving a to another database leaves b in the freed slot.
    a.BindToDatabase(&other);
    ASSERT_EQ(database->m_triangleCostMaps.GetSize(), 1u);
    EXPECT_EQ(database->m_triangleCostMaps[0], &b);
    EXPECT_EQ(b.GetIndexInDatabase(), 0);
    EXPECT_EQ(a.GetDatabase(), &other);
    EXPECT_EQ(a.GetIndexInDatabase(), 0);
    // Still 2: the old database released its reference and the new one took its own.
    EXPECT_EQ(a.GetRefCount(), 2);

    b.UnbindFromDatabase();
    EXPECT_EQ(b.GetRefCount(), 1);
    EXPECT_EQ(b.GetIndexInDatabase(), -1);
    EXPECT_TRUE(database->m_triangleCostMaps.IsEmpty());
    // A database going away unbinds what is left.
    Database *gone = new Database();
    b.BindToDatabase(gone);
    delete gone;
    EXPECT_EQ(b.GetDatabase(), nullptr);
    EXPECT_EQ(b.GetRefCount(), 1);
    a.UnbindFromDatabase();
}

TEST_F(TriangleCostMapTest, MeshChangesUnderTheBoxNotifyAndNewFloorsReadOneUntilResized) {
    NavData *first = Add({{0, 0}, {3, 3}});
    TestCostMap corner, away;
    corner.BindToDatabase(database.get());
    away.BindToDatabase(database.get());
    ASSERT_TRUE(corner.Resize(Box(1, 1, 130, 130))); // cells (0, 0) to (3, 3)
    ASSERT_TRUE(away.Resize(Box(90, 90, 130, 130))); // cells (2, 2) to (3, 3)
    corner.SetCostMultiplier(Triangle({0, 0}, 0), 5.0f);

    // New floors in cell (0, 0): the stale table no longer matches them.
    first->RemoveFromDatabase();
    database->UpdateNavDataImmediate();
    Add({{0, 0}}, 4);
    // One call per update that touches the box, not per cell: the removal took away both (0, 0)
    // and (3, 3) yet counts once, and the addition is the second.
    EXPECT_EQ(corner.recomputes, 2);
    EXPECT_EQ(away.recomputes, 1); // the removal of cell (3, 3)
    // Triangle 0 must not show the old 5, and triangle 3 lies past the end of the old two-triangle
    // entry.
    for (u32 t : {0u, 3u})
        EXPECT_EQ(corner.GetCostMultiplier(Triangle({0, 0}, t)), 1.0f);
    // The cell is inside the box, but its new floor has no place in the table until the next
    // Resize, so the write is refused.
    corner.SetCostMultiplier(Triangle({0, 0}, 3), 2.0f);
    EXPECT_TRUE(log.Saw(OutsideWarning));

    ASSERT_TRUE(corner.Resize(Box(1, 1, 130, 130)));
    corner.SetCostMultiplier(Triangle({0, 0}, 3), 2.0f);
    EXPECT_EQ(corner.GetCostMultiplier(Triangle({0, 0}, 3)), 2.0f);
    corner.UnbindFromDatabase();
    away.UnbindFromDatabase();
}

} // namespace
