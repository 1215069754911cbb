/*
 * Checks that a point finds its triangle in each database it is bound to, and that the floors'
 * lists of located points stay in step with those results. The fixture owns the world, its
 * databases, the binding and the points. A test first activates a mesh, then makes a point and
 * moves it with UpdateSpatialization. It then compares the point's record for a database with
 * m_locatedObjects of the floor found there. Query counters and update stamps show whether a point
 * was really searched for or its old record was kept.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

using navtest::At;

// A world of two databases, each made active over its own test mesh, and points bound to both.
class SpatializedPointTest : public navtest::BaseSystemTest {
protected:
    // The world comes first because each database takes a pointer to it. Databases join the
    // binding in index order, so record i of a point belongs to databases[i], which the tests rely
    // on.
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<World>();
        for (u32 i = 0; i < 2; ++i) {
            databases.push_back(std::make_unique<Database>(world.get(), i));
            world->AddDatabase(databases.back().get());
        }
        binding.Adopt(new DatabaseBinding());
        for (auto &d : databases)
            binding->AddDatabase(d.get());
    }
    // Points go first: a point that is destroyed takes itself off its floors' lists, so the floors
    // must still exist. The databases follow while their world is alive. The images stay until the
    // fixture itself is destroyed.
    void TearDown() override {
        points.clear();
        binding.Reset();
        databases.clear();
        world.reset();
        BaseSystemTest::TearDown();
    }
    // Two cells side by side, each one square floor: triangle 0 below its diagonal, 1 above.
    void Activate(Database &database, bool withMesh = true) {
        // The metrics are set even without a mesh, so a position still maps to a cell but no floor
        // is there to be found.
        database.SetupGenMetrics(navtest::TestMesh().parameters);
        if (!withMesh) return;
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        mesh.AddFloor(1, 0).AddSquare(0, 0, 32, 32);
        images.push_back(mesh.Build());
        ASSERT_NE(navtest::InsertActiveElement(database, images.back()), nullptr);
        navtest::LinkActiveFloors(database);
    }
    // The returned pointer is borrowed: points holds the reference, so it is valid until points is
    // cleared.
    SpatializedPoint *NewPoint(u32 type = SpatializedPointObjectType_Bot) {
        Ptr<SpatializedPoint> p;
        p.Adopt(new SpatializedPoint());
        SpatializedPointConfig config;
        config.InitFromBot(binding.Get(), this, 0.0f);
        // The bot setup above is the default, and a box obstacle overwrites it with sub-index 2.
        // Any other type passed in still gives a bot.
        if (type == SpatializedPointObjectType_BoxObstacle)
            config.InitFromBoxObstacle(binding.Get(), this, 2, 0.0f);
        p->InitFromConfig(config);
        points.push_back(p);
        return p.Get();
    }
    NavFloor *Floor(u32 db, i32 cellX) { return navtest::ActiveFloor(*databases[db], CellPos{cellX, 0}); }
    bool Lists(NavFloor *floor, SpatializedPoint *p) {
        for (SpatializedPoint *q : floor->m_locatedObjects)
            if (q == p) return true;
        return false;
    }
    // Counts walks from a known triangle together with searches from a bare position, so an
    // unchanged sum means that neither ran.
    u32 Queries(u32 db) {
        const QueryStatistics &s = databases[db]->m_queryStatistics;
        return s.callCount[QueryType_RayCanGo] + s.callCount[QueryType_TriangleFromPos];
    }

    std::unique_ptr<World> world;
    std::vector<std::unique_ptr<Database>> databases;
    Ptr<DatabaseBinding> binding;
    std::vector<navtest::BlobImage> images;
    std::vector<Ptr<SpatializedPoint>> points;
};

TEST(SpatializedPointTypeTest, NamesOfTheObjectTypes) {
    const char *names[] = {"Undefined",       "Bot",    "CylinderObstacle", "BoxObstacle",
                           "PointOfInterest", "Unknown"};
    for (u32 t = 0; t < 6; ++t)
        EXPECT_STREQ(GetSpatializedPointObjectTypeName(t), names[t]) << t;
    // The largest value shows that everything past the named types gets the fallback, not just the
    // next number, 5.
    EXPECT_STREQ(GetSpatializedPointObjectTypeName(0xFFFFFFFF), "Unknown");
}

TEST_F(SpatializedPointTest, ANewPointHasNoRecordsUntilItIsBound) {
    Ptr<SpatializedPoint> fresh;
    fresh.Adopt(new SpatializedPoint());
    // The point's own flag starts set, yet no database needs an update, because there are no
    // records that could be out of date.
    EXPECT_TRUE(fresh->GetNeedsUpdate());
    EXPECT_EQ(fresh->GetResults(), nullptr);
    EXPECT_FALSE(fresh->NeedsUpdateForAnyDatabase());
    EXPECT_FALSE(fresh->GetNavTrianglePtr(databases[0].get()).IsValid());

    SpatializedPoint *p = NewPoint(SpatializedPointObjectType_BoxObstacle);
    EXPECT_EQ(p->GetObjectType(), u32(SpatializedPointObjectType_BoxObstacle));
    EXPECT_EQ(p->GetSubIndex(), 2u);
    ASSERT_EQ(p->GetResultCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_FALSE(p->GetResult(i).m_triangle.IsValid());
        // This stamp marks a record that was never computed, which is why both databases still ask
        // for an update.
        EXPECT_EQ(p->GetResult(i).m_stamp, 0xFFFFFFFFu);
    }
    EXPECT_TRUE(p->NeedsUpdateForAnyDatabase());
}

TEST_F(SpatializedPointTest, TrianglesPerDatabaseAndStampsPerDatabase) {
    Activate(*databases[0]);
    Activate(*databases[1]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    EXPECT_FALSE(p->GetNeedsUpdate());
    for (u32 i = 0; i < 2; ++i) {
        const NavTrianglePtr t = p->GetNavTrianglePtr(databases[i].get());
        EXPECT_EQ(t.GetNavFloor(), Floor(i, 0)) << i;
        EXPECT_EQ(t.GetTriangleIndex(), 0) << i;
        EXPECT_TRUE(Lists(Floor(i, 0), p)) << i;
        EXPECT_FALSE(p->NeedsUpdate(i)) << i;
    }

    // A database of the world outside the point's binding.
    Database outside(world.get(), 2);
    EXPECT_FALSE(p->GetNavTrianglePtr(&outside).IsValid());

    // Raising the stamp by hand acts as a mesh change. Staleness is judged per record against its
    // own database, so record 0 stays current.
    databases[1]->m_updateStamp += 1;
    EXPECT_FALSE(p->NeedsUpdate(0));
    EXPECT_TRUE(p->NeedsUpdate(1));
    EXPECT_TRUE(p->NeedsUpdateForAnyDatabase());
}

TEST_F(SpatializedPointTest, ClearingAResultLeavesTheListOfAFloorThatLeftItsCell) {
    Activate(*databases[0]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    NavFloor *floor = Floor(0, 0);
    ASSERT_TRUE(Lists(floor, p));

    const u16 floorIdx = floor->m_floorIdx;
    floor->m_floorIdx = 0xFFFF; // out of its cell: its list is no longer the point's to edit
    p->ClearResult(0);
    EXPECT_TRUE(Lists(floor, p));
    EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid());
    floor->m_floorIdx = floorIdx;
    // ClearResult left the old entry behind, so it is removed by hand. Otherwise the checks below
    // could be seeing that entry instead of the one the next update makes.
    floor->m_locatedObjects.Clear();

    p->UpdateSpatialization(At(8, 5));
    ASSERT_TRUE(Lists(floor, p));
    p->ClearResult(0);
    EXPECT_FALSE(Lists(floor, p));
    EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid());
}

TEST_F(SpatializedPointTest, ADeactivatedFloorInvalidatesItsPointsAndEmptiesItsList) {
    Activate(*databases[0]);
    Activate(*databases[1]);
    SpatializedPoint *a = NewPoint();
    SpatializedPoint *b = NewPoint();
    a->UpdateSpatialization(At(8, 4));
    // Pixel (4, 8) lies above the diagonal and (8, 4) below it, so the points are on different
    // triangles but share one floor list.
    b->UpdateSpatialization(At(4, 8));
    NavFloor *floor = Floor(0, 0);
    ASSERT_EQ(floor->m_locatedObjects.GetSize(), 2u);

    floor->OnDeactivate();
    EXPECT_TRUE(floor->m_locatedObjects.IsEmpty());
    for (SpatializedPoint *p : {a, b}) {
        EXPECT_TRUE(p->GetNeedsUpdate());
        EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid());
        EXPECT_TRUE(p->GetResult(1).m_triangle.IsValid()); // the other database keeps its floor
    }
}

TEST_F(SpatializedPointTest, APointThatGoesAwayLeavesItsFloors) {
    Activate(*databases[0]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    ASSERT_TRUE(Lists(Floor(0, 0), p));
    // This drops the last reference and p dangles from here on, so the check looks for an empty
    // list instead of searching for p.
    points.clear();
    EXPECT_TRUE(Floor(0, 0)->m_locatedObjects.IsEmpty());
}

TEST_F(SpatializedPointTest, AnUnmovedPointIsSearchedAgainOnlyAfterItsDatabaseChanged) {
    Activate(*databases[0]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    const u32 before = Queries(0);
    p->UpdateSpatialization(At(8, 4));
    EXPECT_EQ(Queries(0), before);

    databases[0]->m_updateStamp += 1;
    // Clears the flag left by the first update, so HasChanged below speaks only of the repeated
    // search, which finds the same triangle.
    p->ResetChanged();
    p->UpdateSpatialization(At(8, 4));
    // The earlier sum includes walks, so this holds only if the first update made none: one search
    // before, two now.
    EXPECT_EQ(databases[0]->m_queryStatistics.callCount[QueryType_TriangleFromPos], before + 1);
    EXPECT_EQ(p->GetResult(0).m_stamp, databases[0]->m_updateStamp);
    EXPECT_EQ(p->GetResult(0).m_triangle.m_navFloor, Floor(0, 0));
    EXPECT_FALSE(p->HasChanged());
}

TEST_F(SpatializedPointTest, WalkingAcrossACellBorderMovesThePointBetweenFloorLists) {
    Activate(*databases[0]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    p->ResetChanged();

    p->UpdateSpatialization(At(8.5f, 4)); // same triangle
    EXPECT_FALSE(p->HasChanged());
    p->UpdateSpatialization(At(4, 8)); // across the diagonal, same floor
    EXPECT_TRUE(p->HasChanged());
    EXPECT_EQ(p->GetResult(0).m_triangle.m_triangleIndex, 1u);

    p->ResetChanged();
    const u32 walks = databases[0]->m_queryStatistics.callCount[QueryType_RayCanGo];
    // A cell is 32 pixels wide, so x = 40 is pixel 8 of cell 1. One walk from the last triangle
    // gets there.
    p->UpdateSpatialization(At(40, 4));
    EXPECT_EQ(databases[0]->m_queryStatistics.callCount[QueryType_RayCanGo], walks + 1);
    EXPECT_TRUE(p->HasChanged());
    EXPECT_FALSE(Lists(Floor(0, 0), p));
    EXPECT_TRUE(Lists(Floor(0, 1), p));
    EXPECT_EQ(p->GetResult(0).m_triangle.m_navFloor, Floor(0, 1));
}

TEST_F(SpatializedPointTest, NoMeshAFailedSearchOrNoNumberGivesNone) {
    Activate(*databases[0]);
    Activate(*databases[1], false); // metrics, no mesh
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    EXPECT_TRUE(p->GetResult(0).m_triangle.IsValid());
    EXPECT_FALSE(p->GetResult(1).m_triangle.IsValid());
    // Finding nothing still stamps the record, so the empty answer counts as current until the
    // database changes.
    EXPECT_EQ(p->GetResult(1).m_stamp, databases[1]->m_updateStamp);

    // In turn: 50 units above the floor, pixel 200 in cell 6 where only cells 0 and 1 have floors,
    // and two positions that are not finite.
    const Vec3f away[] = {At(8, 4, 50.0f), At(200, 4), Vec3f{NAN, 1.0f, 0.0f}, Vec3f{INFINITY, 0.0f, 0.0f}};
    for (const Vec3f &to : away) {
        // Each round starts back on the floor. Without this, later rounds would begin with no
        // triangle to lose and could not show a change.
        p->UpdateSpatialization(At(8, 4));
        ASSERT_TRUE(Lists(Floor(0, 0), p));
        p->ResetChanged();
        p->UpdateSpatialization(to);
        EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid()) << to.x << "," << to.z;
        EXPECT_FALSE(Lists(Floor(0, 0), p));
        EXPECT_TRUE(p->HasChanged());
    }
}

TEST_F(SpatializedPointTest, ResultsComputedElsewhereAreAppliedWithTheSameListRules) {
    Activate(*databases[0]);
    Activate(*databases[1]);
    SpatializedPoint *p = NewPoint();
    p->UpdateSpatialization(At(8, 4));
    SpatializedPoint *scratch = NewPoint();
    // Starts from p's records but writes the outcome for both databases into scratch, leaving p
    // where it was until the results are applied.
    scratch->ComputeSpatialization(*p, At(40, 4), 0, 0.0f);
    EXPECT_TRUE(Floor(0, 1)->m_locatedObjects.IsEmpty()); // computing touches no list
    EXPECT_EQ(scratch->GetResult(1).m_triangle.m_navFloor, Floor(1, 1));

    p->ResetChanged();
    p->ApplySpatialization(At(40, 4), scratch->GetResults());
    EXPECT_TRUE(p->HasChanged());
    EXPECT_EQ(p->GetPosition().x, At(40, 4).x);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_FALSE(Lists(Floor(i, 0), p)) << i;
        EXPECT_TRUE(Lists(Floor(i, 1), p)) << i;
    }
    // The records name floors that do not list scratch, so they are dropped here, before its
    // destruction would try to leave those floors.
    scratch->ResetResults(); // its records never joined a list
}

} // namespace
