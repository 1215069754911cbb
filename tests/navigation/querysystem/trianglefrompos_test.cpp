/*
 * Exercises locating a navigation triangle from a position, alone or starting from a seed
 * triangle, on small meshes built in memory from shapes given in pixels. The base fixture
 * activates a mesh in the database, and Locate binds, initialises and performs one shared query,
 * whose result must be released before the database goes. Further tests check how QueryUtils
 * reuses handles, how a query is recorded in a blob and rebuilt from one, and how segments keep a
 * margin from border edges. The margin tests count in integer coordinates, 128 to a pixel, rather
 * than in world units.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/trianglefromposqueryblob.h"
#include "wendralruntime/queries/trianglefromposandtriangleseedquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/queries/utils/checkmargin.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// A pixel is 1.28 world units (0.01 per coordinate, 128 coordinates per pixel); a cell 32 pixels.
Vec3f AtPixel(float px, float py, float z) {
    return Vec3f{px * 1.28f, py * 1.28f, z};
}

class TriangleFromPosTest : public navtest::DatabaseTest {
protected:
    // Builds and activates the mesh; the image must outlive the database's use of it.
    void Activate(const navtest::TestMesh &mesh) {
        images.push_back(mesh.Build());
        ASSERT_NE(navtest::InsertActiveElement(*database, images.back()), nullptr) << Logged();
    }
    std::string Logged() const {
        std::string all;
        for (const auto &line : log.seen)
            all += line.second;
        return all;
    }
    // Initialize is called each time because a query runs once per initialisation; this lets the
    // tests reuse one query. The range is set only for a non-negative rangeAbove, otherwise the
    // defaults stay, 0.5 above and 2.3 below, as the blob test reads them.
    i32 Locate(const Vec3f &position, u32 mode = 0, float rangeAbove = -1.0f, float rangeBelow = -1.0f) {
        query.BindToDatabase(database.get());
        query.Initialize(position);
        query.SetAltitudeMode(mode);
        if (rangeAbove >= 0.0f) query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
        query.PerformQuery();
        return query.GetResult();
    }
    void TearDown() override {
        query.BindToDatabase(nullptr); // lets go of the result before the database goes
        DatabaseTest::TearDown();
    }

    std::vector<navtest::BlobImage> images;
    TriangleFromPosQuery query;
};

TEST_F(TriangleFromPosTest, APointOnASharedEdgeBelongsToOneTriangle) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4); // triangle 0 below the diagonal, 1 above
    Activate(mesh);
    // The diagonal runs from (0, 0) to (4, 4). A side at the high x of a triangle belongs to it
    // and one at its low x does not: (2, 2) is on the right side of triangle 1 and on the left
    // side of triangle 0, so 1 takes it and exactly one triangle matches.
    const struct {
        float px, py;
        u16 triangle;
    } cases[] = {{2, 2, 1}, {3, 1, 0}, {1, 3, 1}, {4, 2, 0} /* right side: x belongs to the left */};
    for (const auto &c : cases) {
        ASSERT_EQ(Locate(AtPixel(c.px, c.py, 0.0f)), TriangleFromPosResult_TriangleFound)
            << c.px << "," << c.py;
        EXPECT_EQ(query.GetResultTrianglePtr().GetTriangleIndex(), c.triangle) << c.px << "," << c.py;
        EXPECT_EQ(query.GetResultAltitude(), 0.0f);
    }
    EXPECT_EQ(Locate(AtPixel(0, 2, 0.0f)), TriangleFromPosResult_NoTriangleFound); // left side
    EXPECT_EQ(Locate(AtPixel(2, 4, 0.0f)), TriangleFromPosResult_NoTriangleFound); // top side
    // Four hits and two misses: a search that finds nothing is counted too.
    EXPECT_EQ(database->m_queryStatistics.callCount[QueryType_TriangleFromPos], 6u);
}

TEST_F(TriangleFromPosTest, TheFloorBoxIsOpenOnItsLowXSideOnly) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(4, 4, 12, 12);
    Activate(mesh);
    // Narrow the stored box inside the triangles so that its sides can be told apart from theirs.
    NavFloorBlob &blob = const_cast<NavFloorBlob &>(*navtest::ActiveFloor(*database, {0, 0})->m_navFloorBlob);
    blob.m_box[0] = 6;
    blob.m_box[1] = 6;
    EXPECT_EQ(Locate(AtPixel(6, 9, 0.0f)), TriangleFromPosResult_NoTriangleFound);
    EXPECT_EQ(Locate(Vec3f{6 * 1.28f + 0.01f, 9 * 1.28f, 0.0f}), TriangleFromPosResult_TriangleFound);
    EXPECT_EQ(Locate(AtPixel(9, 6, 0.0f)), TriangleFromPosResult_TriangleFound);
    EXPECT_EQ(Locate(Vec3f{9 * 1.28f, 6 * 1.28f - 0.01f, 0.0f}), TriangleFromPosResult_NoTriangleFound);
}

TEST_F(TriangleFromPosTest, OverlappingFloorsAreChosenByAltitudeMode) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 8, 8);
    navtest::TestFloor &upper = mesh.AddFloor(0, 0);
    upper.altitude = 3.0f;
    upper.AddSquare(0, 0, 8, 8);
    Activate(mesh);
    NavFloor *lower = navtest::ActiveFloor(*database, {0, 0}, 0);
    NavFloor *higher = navtest::ActiveFloor(*database, {0, 0}, 1);
    // The floors lie at 0 and 3, and the ranges are 5.0 above and 5.5 below the position. From 8.0
    // the upper floor is 5.0 below and in range; from 8.6 it is 5.6 below and out; from -5.5 the
    // lower floor is 5.5 above, past the 5.0.
    const struct {
        float z;
        u32 mode;
        NavFloor *expected; // null: none
        float altitude;
    } cases[] = {
        {2.0f, TriangleFromPosAltitudeMode_Closest, higher, 3.0f},
        {2.0f, TriangleFromPosAltitudeMode_AtOrBelow, lower, 0.0f}, // the closer one is above
        {1.0f, TriangleFromPosAltitudeMode_AtOrAbove, higher, 3.0f},
        {1.5f, TriangleFromPosAltitudeMode_Closest, lower, 0.0f}, // a tie keeps the first floor
        {8.0f, TriangleFromPosAltitudeMode_Closest, higher, 3.0f},
        {8.6f, TriangleFromPosAltitudeMode_Closest, nullptr, 0.0f},  // more than range below above both
        {-5.5f, TriangleFromPosAltitudeMode_Closest, nullptr, 0.0f}, // more than range above below both
    };
    for (const auto &c : cases) {
        const i32 result = Locate(AtPixel(5, 2, c.z), c.mode, 5.0f, 5.5f);
        if (!c.expected) {
            EXPECT_EQ(result, TriangleFromPosResult_NoTriangleFound) << c.z;
            continue;
        }
        ASSERT_EQ(result, TriangleFromPosResult_TriangleFound) << c.z << " mode " << c.mode;
        EXPECT_EQ(query.GetResultTrianglePtr().GetNavFloor(), c.expected) << c.z << " mode " << c.mode;
        EXPECT_EQ(query.GetResultAltitude(), c.altitude);
    }
}

TEST_F(TriangleFromPosTest, PositionsOutsideTheGridOrNotNumbersFindNothing) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    Activate(mesh);
    const float inf = INFINITY;
    // The square fills its cell, so (5, 5) fails only for its altitude, and (100, 5) fails because
    // it lies in cell 2, 100 / 40.96 = 2.44. The huge values have cell numbers beyond 32 bits,
    // -1e15 / 40.96 being about -2.4e13; converting a float to an integer type that cannot hold it
    // is undefined in C++, so such values must be ruled out first.
    const Vec3f positions[] = {{NAN, 5, 0},    {5, inf, 0}, {-inf, 5, 0}, {1e30f, 5, 0},
                               {5, -1e15f, 0}, {100, 5, 0}, {5, 5, NAN}};
    for (const Vec3f &p : positions)
        EXPECT_EQ(Locate(p), TriangleFromPosResult_NoTriangleFound) << p.x << "," << p.y << "," << p.z;
}

TEST_F(TriangleFromPosTest, PerformingRunsOncePerInitializeAndNeedsABoundDatabaseWithAMesh) {
    // No database: only reported, and performing finds nothing without touching one.
    TriangleFromPosQuery unbound;
    unbound.Initialize(AtPixel(1, 1, 0));
    EXPECT_TRUE(log.Saw("This query must have been bound to a valid Database before calling Initialize"));
    EXPECT_EQ(unbound.PerformQueryBlocking(), 1u);
    EXPECT_EQ(unbound.GetResult(), TriangleFromPosResult_NoTriangleFound);
    // The status is Done even though nothing could be searched, so a caller that polls it does not
    // wait for ever.
    EXPECT_EQ(unbound.GetProcessStatus(), QueryProcessStatus_Done);

    // A database without navigation mesh.
    EXPECT_EQ(Locate(AtPixel(1, 1, 0)), TriangleFromPosResult_NoTriangleFound);
    EXPECT_EQ(database->m_queryStatistics.callCount[QueryType_TriangleFromPos], 0u);

    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4);
    Activate(mesh);
    TriangleFromPosQuery fresh;
    fresh.BindToDatabase(database.get());
    fresh.PerformQuery(); // not initialised
    EXPECT_EQ(fresh.GetResult(), TriangleFromPosResult_NotInitialized);

    ASSERT_EQ(Locate(AtPixel(1, 0.5f, 0)), TriangleFromPosResult_TriangleFound);
    // Cleared by hand as a marker: a second run would fill the triangle in again.
    query.ResultTrianglePtr().Invalidate();
    query.PerformQuery(); // performed already: nothing changes
    EXPECT_EQ(query.GetResultTrianglePtr().GetNavFloor(), nullptr);
    // Only the one Locate on the mesh counted; the uninitialised run and the repeated one did not.
    EXPECT_EQ(database->m_queryStatistics.callCount[QueryType_TriangleFromPos], 1u);
}

TEST_F(TriangleFromPosTest, WithoutAFreeWorkingBufferTheQueryLacksWorkingMemory) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4);
    Activate(mesh);
    WorkingMemory &memory = database->m_workingMemory;
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        memory.TakeFreeBuffer();
    EXPECT_EQ(Locate(AtPixel(1, 1, 0)), TriangleFromPosResult_LackOfWorkingMemory);
    EXPECT_TRUE(log.Saw("This query reached the maximum size of working memory"));
    // Buffer 12 is now the only free one, so the query has to use it, and taking 12 again below
    // shows that it was returned.
    memory.GiveBackBuffer(12);
    EXPECT_EQ(Locate(AtPixel(1, 1, 0)), TriangleFromPosResult_TriangleFound);
    EXPECT_EQ(memory.TakeFreeBuffer(), 12u); // given back after the run
}

TEST_F(TriangleFromPosTest, AValidHandleIsKeptWithoutLookingAtThePosition) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4);
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);

    NavTrianglePtr kept(floor, 0);
    WorldIntegerPos integerPos;
    // A valid handle wins over the position, but the integer position is still filled in: pixel
    // (1, 3) is (128, 384) at 128 coordinates per pixel.
    EXPECT_TRUE(utils.FindTriangleFromPositionIfNotValid(kept, AtPixel(1, 3, 0), 1.0f, 1.0f, integerPos));
    EXPECT_EQ(kept.GetTriangleIndex(), 0u); // the position lies in triangle 1
    EXPECT_EQ(integerPos.m_posInCell, (CoordPos{128, 384}));

    NavTrianglePtr none;
    EXPECT_TRUE(utils.FindTriangleFromPositionIfNotValid(none, AtPixel(1, 3, 0), 1.0f, 1.0f));
    EXPECT_EQ(none.GetTriangleIndex(), 1u);
    EXPECT_EQ(none.GetNavFloor(), floor);

    NavTrianglePtr inactive(floor, 0);
    floor->m_activeIdx = 0xFFFF; // not active: located again
    // This overload has the integer position before the ranges; it still holds that of pixel (1,
    // 3) from the first call.
    EXPECT_TRUE(utils.FindTriangleFromPositionIfNotValid(inactive, AtPixel(1, 3, 0), integerPos, 1.0f, 1.0f));
    EXPECT_EQ(inactive.GetTriangleIndex(), 1u);
    floor->m_activeIdx = 0;

    NavTrianglePtr lost;
    EXPECT_FALSE(utils.FindTriangleFromPositionIfNotValid(lost, AtPixel(20, 20, 0), 1.0f, 1.0f, integerPos));
    EXPECT_EQ(lost.GetNavFloor(), nullptr);
    EXPECT_EQ(lost.GetTriangleIndex(), NavTrianglePtr::InvalidIndex);
    // Pixel (20, 20) is inside cell (0, 0) but off the square; a failed search still leaves the
    // integer position invalid, with INT_MAX as its cell.
    EXPECT_EQ(integerPos.m_cellPos.x, INT_MAX);
}

TEST_F(TriangleFromPosTest, TheBlobRecordsTheInputsAndOneResultOncePerformedAndSwapsBack) {
    navtest::TestMesh mesh;
    navtest::TestFloor &floor = mesh.AddFloor(0, 0);
    // Triangle 0 has the empty tag and triangle 1 the tag with words 7 and 9, so the recorded
    // words show which triangle's tag was read.
    floor.navTags = {{}, {7, 9}};
    floor.AddSquare(0, 0, 4, 4);
    floor.triangleNavTags = {0, 1};
    Activate(mesh);
    // Makes a new handler from the query's present state. Pointers into a handler's blob are good
    // only while that handler lives, hence one named handler per recording.
    auto record = [](TriangleFromPosQuery &q) {
        Ptr<BlobHandler> handler;
        q.CreateQueryBlobHandler(handler);
        q.BuildQueryBlob(handler.Get());
        return handler;
    };
    query.BindToDatabase(database.get());
    query.SetQueryId(77);
    query.Initialize(AtPixel(1, 3, 0.25f));
    Ptr<BlobHandler> before = record(query);
    const auto *blob = static_cast<const TriangleFromPosQueryBlob *>(before->GetBlob());
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_queryId, 77u);
    EXPECT_EQ(blob->m_inputPos.z, 0.25f);
    EXPECT_EQ(blob->m_rangeAbove, 0.5f);
    EXPECT_EQ(blob->m_rangeBelow, 2.3f);
    // The inputs are recorded even before the run, but a result exists only after it.
    EXPECT_EQ(blob->m_results.GetCount(), 0u);

    query.PerformQuery();
    Ptr<BlobHandler> found = record(query);
    blob = static_cast<const TriangleFromPosQueryBlob *>(found->GetBlob());
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    const TriangleFromPosQueryResultBlob &result = blob->m_results.GetValues()[0];
    EXPECT_EQ(result.m_result, u32(TriangleFromPosResult_TriangleFound));
    EXPECT_EQ(result.m_altitude, 0.0f);
    const QueryTriangleBlob &t = result.m_triangle;
    EXPECT_EQ(t.m_noTriangle, 0u);
    EXPECT_EQ(t.m_triangleIdx, 1u);
    EXPECT_EQ(t.m_floorIdx, 0u);
    EXPECT_EQ(t.m_cellX, 0);
    EXPECT_EQ(t.m_vertices[1].x, 4 * 1.28f);
    ASSERT_EQ(t.m_navTag.m_words.GetCount(), 2u);
    EXPECT_EQ(t.m_navTag.m_words.GetValues()[1], 9u);

    // Two swaps restore the bytes.
    std::vector<u8> original(static_cast<const u8 *>(found->GetBlob()),
                             static_cast<const u8 *>(found->GetBlob()) + found->GetDeepSize());
    // The bytes are swapped in place, so the references taken above must not be read until the
    // second swap. The first swap has to change something, or the round trip would prove nothing.
    ASSERT_TRUE(found->SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(found->GetBlob(), original.data(), original.size()), 0);
    ASSERT_TRUE(found->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(found->GetBlob(), original.data(), original.size()), 0);

    // Not found: one record with the no-triangle values.
    ASSERT_EQ(Locate(AtPixel(20, 20, 0)), TriangleFromPosResult_NoTriangleFound);
    Ptr<BlobHandler> missing = record(query);
    blob = static_cast<const TriangleFromPosQueryBlob *>(missing->GetBlob());
    // The same query has now run twice; the recording holds only its latest result.
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    const QueryTriangleBlob &none = blob->m_results.GetValues()[0].m_triangle;
    const QueryTriangleBlob fresh;
    EXPECT_EQ(none.m_noTriangle, 1u);
    EXPECT_EQ(none.m_floorIdx, 0xFFFFFFFFu);
    EXPECT_EQ(none.m_triangleIdx, 0xFFFFu);
    EXPECT_EQ(std::memcmp(none.m_vertices, fresh.m_vertices, sizeof(fresh.m_vertices)), 0);
    EXPECT_EQ(none.m_navTag.m_words.GetCount(), 0u);
}

TEST_F(TriangleFromPosTest, MadeAgainFromItsBlobThroughTheWorldsDatabases) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4);
    Activate(mesh);
    navtest::TestWorld world;
    world.world.AddDatabase(database.get());

    TriangleFromPosQueryBlob blob;
    blob.m_queryId = 5;
    blob.m_inputPos = AtPixel(3, 1, 0.0f);
    blob.m_altitudeMode = 1;
    // The position lies exactly at the floor's altitude, so a range of 0 above still accepts it.
    blob.m_rangeAbove = 0.0f;
    blob.m_rangeBelow = 0.75f;
    TriangleFromPosQuery made;
    made.InitFromQueryBlob(&world.world, &blob, sizeof(blob));
    EXPECT_EQ(made.GetQueryId(), 5u);
    EXPECT_EQ(made.GetResult(), TriangleFromPosResult_NotProcessed);
    EXPECT_EQ(made.GetAltitudeMode(), 1u);
    EXPECT_EQ(made.GetRangeBelow(), 0.75f);
    made.PerformQuery();
    EXPECT_EQ(made.GetResult(), TriangleFromPosResult_TriangleFound);
    made.BindToDatabase(nullptr);

    blob.m_databaseIdx = 1; // past the world's databases
    TriangleFromPosQuery orphan;
    orphan.InitFromQueryBlob(&world.world, &blob, sizeof(blob));
    EXPECT_TRUE(log.Saw("The database you are bounding the query to is not valid."));
    EXPECT_EQ(orphan.GetResult(), TriangleFromPosResult_NotInitialized);
    orphan.PerformQuery();
    EXPECT_EQ(orphan.GetResult(), TriangleFromPosResult_NotInitialized);

    // A blob whose results array points past its bytes, or that is cut short, is refused.
    blob.m_databaseIdx = 0;
    blob.m_results.m_count = 1;
    blob.m_results.m_offset = 4;
    TriangleFromPosQuery refused;
    refused.InitFromQueryBlob(&world.world, &blob, sizeof(blob));
    EXPECT_TRUE(log.Saw("TriangleFromPosQueryBlob refused"));
    // A refused blob leaves the query without a database, so nothing of it is half applied to the
    // binding.
    EXPECT_EQ(refused.GetDatabase(), nullptr);
    refused.InitFromQueryBlob(&world.world, &blob, sizeof(blob) - 1);
    EXPECT_EQ(refused.GetDatabase(), nullptr);
}

// A square floor (4, 4)-(12, 12) away from the cell's sides: its outline is all border.
class BorderMarginTest : public TriangleFromPosTest {
protected:
    void SetUp() override {
        TriangleFromPosTest::SetUp();
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(4, 4, 12, 12);
        Activate(mesh);
        floor = navtest::ActiveFloor(*database, {0, 0});
    }
    // Starts the traversal at h and returns whether the segment in context keeps its margin. The
    // context is changed on the way, so the tests make a new one for each segment.
    bool CheckMargin(const NavHalfEdgeRawPtr &h, RayCanGoMarginContext &context) {
        return QueryUtils(database.get(), &database->m_workingMemory, nullptr)
            .CheckMargin<DefaultTraverseLogic>(h, context);
    }
    NavFloor *floor = nullptr;
};

TEST_F(BorderMarginTest, ShortSegmentsNearTheEdgeAndFarBordersPassWhileACrossedBorderDoesNot) {
    const NavHalfEdgeRawPtr bottom(floor, 0); // (4, 4) -> (12, 4), a border
    // The third side of triangle 0, shared with triangle 1: not a border, so crossing it is
    // allowed and leads on to the other triangle's sides.
    const NavHalfEdgeRawPtr diagonal(floor, 2);
    // The square spans 512 to 1536 and the margin m is 128. An end within m of the edge is first
    // moved inwards by 2m = 256. From (700, 576), 64 above the border, a length of 512 is used up
    // by the two cuts and passes; 530 leaves 18 that is still near and fails. The last segment is
    // at about y = 570 where x = 1536, some 56 units from the border's corner, though both its
    // ends are more than m away.
    const struct {
        NavHalfEdgeRawPtr edge;
        CoordPos64 a, b;
        bool clear;
    } cases[] = {
        {bottom, {1024, 576}, {1024, 776}, true},      // starts 64 from the border, 200 long: too short
        {bottom, {1024, 0}, {1024, 1024}, false},      // the border crosses its middle
        {bottom, {1024, 1000}, {1200, 1000}, true},    // far from the border
        {diagonal, {900, 1100}, {1100, 900}, true},    // crosses the diagonal far from the borders
        {diagonal, {1200, 1520}, {1520, 1250}, false}, // crosses it near the top border around its start
        {diagonal, {1000, 1000}, {1001, 1001}, true},  // no longer than 2m from within m of it
        {bottom, {700, 576}, {1212, 576}, true},       // both ends within m of it, 4m long
        {bottom, {700, 576}, {1230, 576}, false},      // a little longer: what is left stays near
        {bottom, {1024, 641}, {1100, 641}, true},      // one beyond the margin, beside it
        {bottom, {300, 643}, {1800, 643}, true},       // beyond it along the whole border
        {bottom, {300, 900}, {1800, 500}, false},      // passes within it past the border's end
    };
    for (const auto &c : cases) {
        RayCanGoMarginContext context(c.a, c.b, 128);
        EXPECT_EQ(CheckMargin(c.edge, context), c.clear)
            << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
    }
}

TEST_F(BorderMarginTest, FartherHoldsOnlyBeyondTheMarginWhetherOrNotTheBoxesOverlap) {
    const NavHalfEdgeRawPtr bottom(floor, 0); // (512, 512) -> (1536, 512)
    // IsFarther takes the squared margin and compares strictly: (100, 100) off the corner gives
    // 20000 against 16384 and holds, while (90, 90) gives 16200 and does not. In both cases the
    // boxes are nearer than the margin on each axis, so the exact distance has to decide.
    const struct {
        CoordPos64 a, b;
        bool farther;
    } cases[] = {
        {{1024, 640}, {1100, 640}, false}, // exactly the margin above
        {{1024, 641}, {1100, 641}, true},  // one more
        {{383, 400}, {383, 600}, true},    // left of the start by 129, beside it in y
        {{384, 400}, {384, 600}, false},   // left by 128
        {{1636, 412}, {1736, 312}, true},  // off the end corner by (100, 100): boxes within the margin
        {{1626, 422}, {1736, 312}, false}, // by (90, 90): 127.3
        {{0, 0}, {2000, 2000}, false},     // crosses it
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarginTest::IsFarther(bottom, c.a, c.b, 128 * 128), c.farther)
            << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
}

TEST_F(BorderMarginTest, TheInwardOffsetIsComputedOnceAndKept) {
    // Starts within the margin of the diagonal, long enough to be shortened.
    RayCanGoMarginContext context({1024, 1010}, {1024, 1400}, 16);
    CheckMargin(NavHalfEdgeRawPtr(floor, 2), context);
    // The start is 14 / sqrt(2), about 9.9, from the diagonal and so within 16. The segment runs
    // straight up, so the inward step of 2 * 16 = 32 is wholly in y.
    EXPECT_EQ(context.m_endOffset[0], 0);
    EXPECT_EQ(context.m_endOffset[1], 32);
}

using SeedQueryTest = TriangleFromPosTest;

TEST_F(SeedQueryTest, OnlyTrianglesAroundTheSeedInThePositionsCellQualify) {
    // A west square touching the east cell's square along x = 32 pixels; a lone triangle elsewhere.
    navtest::TestMesh mesh;
    // Cells are 32 pixels wide, so this square ends at its cell's side where the east one begins;
    // the lone triangle lies between y = 36 and 42.
    mesh.AddFloor(0, 0).AddSquare(24, 0, 32, 8);
    mesh.AddFloor(1, 0).AddSquare(0, 0, 8, 8);
    navtest::TestFloor &lone = mesh.AddFloor(0, 1);
    lone.AddTriangleAt(4, 4, 12, 4, 8, 10);
    Activate(mesh);
    // Joins the floors across the cell side, so that the walk around the seed can pass from the
    // west floor to the east one.
    navtest::LinkActiveFloors(*database);
    NavFloor *west = navtest::ActiveFloor(*database, {0, 0});
    NavFloor *east = navtest::ActiveFloor(*database, {1, 0});
    NavFloor *alone = navtest::ActiveFloor(*database, {0, 1});

    TriangleFromPosAndTriangleSeedQuery seed;
    auto run = [&](const NavTrianglePtr &from, const Vec3f &position) {
        seed.BindToDatabase(database.get());
        seed.Initialize(from, position);
        seed.PerformQuery();
        return seed.GetResult();
    };
    // In the east cell, across the seed's corner.
    EXPECT_EQ(run({west, 0}, AtPixel(36, 2, 0)), TriangleFromSeedResult_TriangleFound);
    EXPECT_EQ(seed.GetResultTrianglePtr().GetNavFloor(), east);
    // East triangle 1 is the one across the seed's side; triangle 0 touches the seed only at (32,
    // 0), so the search goes around the corners and not just across the sides.
    EXPECT_EQ(seed.GetResultTrianglePtr().GetTriangleIndex(), 0u);
    // In the west cell where the east triangles would lie in their own cell's coordinates.
    EXPECT_EQ(run({west, 0}, AtPixel(4, 2, 0)), TriangleFromSeedResult_NoTriangleFound);
    EXPECT_EQ(run({west, 0}, AtPixel(25, 7, 0)), TriangleFromSeedResult_TriangleFound);
    EXPECT_EQ(seed.GetResultTrianglePtr().GetNavFloor(), west);
    EXPECT_EQ(seed.GetResultTrianglePtr().GetTriangleIndex(), 1u);
    // The seed itself is not tested.
    EXPECT_EQ(run({alone, 0}, AtPixel(8, 38, 0)), TriangleFromSeedResult_NoTriangleFound);
    EXPECT_EQ(run({alone, NavTrianglePtr::InvalidIndex}, AtPixel(8, 38, 0)),
              TriangleFromSeedResult_InvalidSeed);
    EXPECT_EQ(database->m_queryStatistics.callCount[QueryType_TriangleFromPosAndTriangleSeed], 5u);
    seed.BindToDatabase(nullptr);
}

TEST_F(SeedQueryTest, AnUnloadedSeedIsReleased) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 4, 4);
    Activate(mesh);
    navtest::TestFloor f;
    f.AddTriangleAt(4, 4, 12, 4, 8, 10);
    navtest::BlobImage blob = navtest::TestMesh::BuildFloor(f, 32);
    NavFloor *unloaded = navtest::CreateRuntimeFloor(blob, *database);
    unloaded->ReleaseMemory();

    TriangleFromPosAndTriangleSeedQuery seed;
    seed.BindToDatabase(database.get());
    seed.Initialize(NavTrianglePtr(unloaded, 0), AtPixel(8, 6, 0));
    // One reference from the creation and one held by the query; the temporary handle has already
    // given its own back.
    EXPECT_EQ(unloaded->m_refCount.load(), 2);
    seed.PerformQuery();
    EXPECT_EQ(seed.GetResult(), TriangleFromSeedResult_InvalidSeed);
    EXPECT_EQ(seed.GetSeedTrianglePtr().GetNavFloor(), nullptr);
    // On finding the seed unloaded the run drops it, so the query no longer keeps an unusable
    // floor alive.
    EXPECT_EQ(unloaded->m_refCount.load(), 1);
    unloaded->Release();
}

TEST_F(SeedQueryTest, OfStackedTrianglesTheFirstInTurningOrderWins) {
    // The seed (8,0),(8,8),(0,8) meets a lower floor across its east side and an upper floor across
    // its north side; both hold the triangle (8,8),(16,0),(16,16), at different altitudes.
    navtest::TestMesh mesh;
    // Both candidates touch the seed only at the corner (8, 8) and are reached by turning around
    // it, through one side or the other.
    navtest::TestFloor &seedFloor = mesh.AddFloor(0, 0);
    seedFloor.AddTriangleAt(8, 0, 8, 8, 0, 8);
    // Marks a side that joins another floor; the lower and upper floors mark the same two sides in
    // the opposite direction.
    seedFloor.MarkFloorBoundary(8, 0, 8, 8);
    seedFloor.MarkFloorBoundary(8, 8, 0, 8);
    navtest::TestFloor &lower = mesh.AddFloor(0, 0);
    lower.AddTriangleAt(8, 8, 8, 0, 16, 0);
    lower.AddTriangleAt(8, 8, 16, 0, 16, 16);
    lower.MarkFloorBoundary(8, 8, 8, 0);
    navtest::TestFloor &upper = mesh.AddFloor(0, 0);
    upper.altitude = 4.0f;
    upper.AddTriangleAt(0, 8, 8, 8, 16, 16);
    upper.AddTriangleAt(8, 8, 16, 0, 16, 16);
    upper.MarkFloorBoundary(0, 8, 8, 8);
    Activate(mesh);
    navtest::LinkActiveFloors(*database);

    TriangleFromPosAndTriangleSeedQuery seed;
    seed.BindToDatabase(database.get());
    // At altitude 10 the upper floor, at 4, is closer than the lower one, at 0, yet the lower is
    // found: the order around the corner decides and altitude does not.
    seed.Initialize(NavTrianglePtr(navtest::ActiveFloor(*database, {0, 0}, 0), 0), AtPixel(13, 8, 10.0f));
    seed.PerformQuery();
    ASSERT_EQ(seed.GetResult(), TriangleFromSeedResult_TriangleFound);
    EXPECT_EQ(seed.GetResultTrianglePtr().GetNavFloor(), navtest::ActiveFloor(*database, {0, 0}, 1));
    EXPECT_EQ(seed.GetResultTrianglePtr().GetTriangleIndex(), 1u);
    seed.BindToDatabase(nullptr);
}

} // namespace
