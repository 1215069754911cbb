/*
 * Tests a query that walks in a straight line from triangle to triangle and tells whether the
 * destination can be reached. The fixture's Query and Run set up the walk on small square or strip
 * meshes, activated in a database first. Results are compared as plain numbers: 0 not initialized,
 * 1 ready, 2 no start triangle, 4 stopped by a collision, 5 a border within the margin, 6 a wrong
 * arrival altitude, 7 out of working memory, 9 arrived. Other tests call the helpers beneath the
 * query directly: the choice of exit edge, the closing of subsegments and the search for a
 * position near a collision.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Ostra;

namespace {

using navtest::At;
using navtest::TriangleIndices;

class RayCanGoTest : public navtest::RayMeshTest {
protected:
    // The setters run after Initialize and before PerformQuery. The range of 0.5 above and below
    // is what the altitude test relies on; a test that needs another range sets it again on the
    // returned query.
    Ptr<RayCanGoQuery<>> Query(const Vec3f &start, const Vec3f &dest, u32 outputMode = 0,
                               u32 marginMode = 0) {
        Ptr<RayCanGoQuery<>> q;
        q.Adopt(new RayCanGoQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, dest);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetDynamicOutputMode(outputMode);
        q->SetMarginMode(marginMode);
        return q;
    }
    // For tests that need just the result code. No dynamic output is requested, so this cannot
    // show which triangles were crossed.
    u32 Run(const Vec3f &start, const Vec3f &dest, u32 marginMode = 0) {
        Ptr<RayCanGoQuery<>> q = Query(start, dest, 0, marginMode);
        q->PerformQuery();
        return q->GetResult();
    }
};

TEST(RayQueryUtilsTest, ExitHalfEdgeFollowsTheVertexRulesExactlyAtAnyScale) {
    // The vertices run counterclockwise. Half-edge 0 goes from Q0 to Q1 along the bottom, 1 from
    // Q1 to Q2 along the hypotenuse and 2 from Q2 back to Q0. A line through a vertex leaves by
    // the half-edge ending there, so Q1 gives 0, Q2 gives 1 and Q0 gives 2.
    const CoordPos64 q[3] = {{0, 0}, {10, 0}, {0, 10}};
    const struct {
        CoordPos64 s, d;
        u32 exit;
    } cases[] = {
        {{2, 2}, {3, 3}, 1},  // through the hypotenuse
        {{2, 2}, {10, 0}, 0}, // through Q1: the half-edge that ends there
        {{2, 2}, {0, 10}, 1}, // through Q2
        {{2, 2}, {0, 0}, 2},  // through Q0
        {{2, 2}, {2, 2}, 2},  // no length
        {{2, 2}, {2, -5}, 0}, // straight down
        {{2, 2}, {-5, 2}, 2}, // straight left
    };
    for (const auto &c : cases)
        EXPECT_EQ(RayQueryUtils::GetExitHalfEdge(q, c.s, c.d), c.exit) << c.d.x << "," << c.d.y;

    // The same lines with destinations 2^40 times farther: 64-bit products would overflow.
    const i64 far = i64(1) << 40;
    for (const auto &c : cases) {
        // Stretching the direction leaves the line unchanged, so the expected exits stay the same.
        // From (2, 2), the target (3, 3) becomes 2 + 2^40 on both axes, and the case without
        // length keeps its zero direction.
        const CoordPos64 d{c.s.x + (c.d.x - c.s.x) * far, c.s.y + (c.d.y - c.s.y) * far};
        EXPECT_EQ(RayQueryUtils::GetExitHalfEdge(q, c.s, d), c.exit) << c.d.x << "," << c.d.y;
    }
}

TEST_F(RayCanGoTest, MarginTableAndBordersWithinTheMargin) {
    // Indexed by margin mode, in integer coordinates of 0.01 world units, so mode 3 is 45
    // coordinates or 0.45 units. The order is not ascending, and modes 0 and 7 both give no
    // margin.
    const u32 expected[] = {0, 10, 15, 45, 35, 30, 10, 0};
    for (u32 mode = 0; mode < 8; ++mode)
        EXPECT_EQ(BaseRayCanGoQuery::GetMarginInCoord(mode), expected[mode]) << mode;

    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // Along the south border, 40 coordinates inside it.
    const Vec3f start{5.0f, 0.40f, 0.0f}, dest{30.0f, 0.40f, 0.0f};
    // The line runs 40 coordinates from the border. A margin of 35 leaves it clear, while 45
    // reaches past the border and ends the query with 5. At y = 20 the same margin of 45 is no
    // obstacle.
    EXPECT_EQ(Run(start, dest, 0), 9u);
    EXPECT_EQ(Run(start, dest, 4), 9u); // 35
    EXPECT_EQ(Run(start, dest, 3), 5u); // 45
    EXPECT_EQ(Run(Vec3f{5.0f, 20.0f, 0.0f}, Vec3f{30.0f, 20.0f, 0.0f}, 3), 9u);
}

TEST_F(RayCanGoTest, OneTriangleWalkAndItsCost) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // Both ends lie below the cell's diagonal, so the walk never leaves triangle 0 and the arrival
    // triangle equals the start triangle.
    const Vec3f start = At(20, 5), dest = At(25, 6, 0.2f);
    Ptr<RayCanGoQuery<>> q = Query(start, dest, QueryDynamicOutputMode_Triangles);
    q->SetComputeCostMode(1);
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 9u);
    EXPECT_EQ(TriangleIndices(q->GetDynamicOutput()), std::vector<u32>{0});
    EXPECT_EQ(q->GetArrivalTrianglePtr(), q->GetStartTrianglePtr());
    // The cost is the length in three dimensions, with the destination's height as it was given:
    // the 0.2 counts even though it lies above the floor.
    const float dx = dest.x - start.x, dy = dest.y - start.y, dz = dest.z - start.z;
    EXPECT_FLOAT_EQ(q->GetCost(), std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The arrival test against the triangle's plane at the destination.
TEST_F(RayCanGoTest, ArrivalAltitudeWithinTheRange) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // The range includes its bounds: 0.5 is accepted and 0.5001 is not, the same above and below.
    // As 0.5 is exact in binary, the comparison at the limit does not depend on rounding.
    const struct {
        float z;
        u32 result;
    } cases[] = {{0.5f, 9}, {0.5001f, 6}, {-0.5f, 9}, {-0.5001f, 6}};
    for (const auto &c : cases)
        EXPECT_EQ(Run(At(20, 5), At(5, 20, c.z)), c.result) << c.z;
}

TEST_F(RayCanGoTest, CollisionsStopTheWalkWithTheTrianglesCrossedSoFar) {
    navtest::TestMesh mesh;
    SquareCell(mesh); // no neighbour to the east: its links lead nowhere
    navtest::TestFloor &walled = SquareCell(mesh, 0, 1);
    // The first two arguments are the y range and the last two the x range, in pixels within the
    // cell. Here y stays at 32 while x runs from 0 to 32.
    walled.MarkObstacle(32, 32, 0, 32); // the north side of the cell above
    Activate(mesh);

    Ptr<RayCanGoQuery<>> east = Query(At(5, 30), At(60, 30), QueryDynamicOutputMode_Triangles);
    east->PerformQuery();
    EXPECT_EQ(east->GetResult(), 4u);
    // The start at (5, 30) lies above the diagonal, in triangle 1. The line crosses into triangle
    // 0 and stops at the east side, x = 32. Both triangles are reported, but there is no arrival
    // triangle.
    EXPECT_EQ(TriangleIndices(east->GetDynamicOutput()), (std::vector<u32>{1, 0}));
    EXPECT_FALSE(east->GetArrivalTrianglePtr().IsValid());

    EXPECT_EQ(Run(At(5, 5), At(5, 60)), 9u); // into the cell above through a linked edge
    // The cell above covers y from 32 to 64, with its wall at 64. A destination at 60 stops short
    // of the wall, while one at 70 has to cross it.
    EXPECT_EQ(Run(At(5, 5), At(5, 70)), 4u); // and through its wall
    EXPECT_EQ(Run(At(5, 5), At(5, -2)), 4u); // a destination off the mesh lies behind a border
}

TEST_F(RayCanGoTest, ADestinationOnASharedEdgeBelongsToOneTriangle) {
    navtest::TestMesh mesh;
    SquareCell(mesh); // triangle 0 below the diagonal, 1 above; 1's diagonal points to +x
    Activate(mesh);
    // The two starts lie on opposite sides of the diagonal that contains (16, 16). The walk from
    // triangle 0 has to cross over and the one from triangle 1 must stay, so the arrival triangle
    // does not depend on the side the ray comes from.
    for (const Vec3f &start : {At(20, 5), At(5, 20)}) {
        Ptr<RayCanGoQuery<>> q = Query(start, At(16, 16));
        q->PerformQuery();
        EXPECT_EQ(q->GetResult(), 9u);
        EXPECT_EQ(q->GetArrivalTrianglePtr().GetTriangleIndex(), 1u);
    }
}

TEST_F(RayCanGoTest, MisuseAndMissingMeshEndWithoutAStart) {
    // No navigation mesh yet.
    EXPECT_EQ(Run(At(5, 5), At(6, 6)), 2u);
    // No database at all: reported, and never read.
    Ptr<RayCanGoQuery<>> q;
    q.Adopt(new RayCanGoQuery<>());
    // Binding to null logs the first message and Initialize the second. PerformQuery then ends
    // with 2, the same code as a start with no mesh under it.
    q->BindToDatabase(nullptr);
    q->Initialize(At(5, 5), At(6, 6));
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 2u);
    EXPECT_TRUE(log.Saw("The database you are bounding the query to is not valid."));
    EXPECT_TRUE(log.Saw("This query must have been bound to a valid Database before calling Initialize"));

    // Performing again, or without Initialize, changes nothing.
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Ptr<RayCanGoQuery<>> done = Query(At(20, 5), At(5, 20));
    done->PerformQuery();
    ASSERT_EQ(done->GetResult(), 9u);
    const NavTrianglePtr arrival = done->GetArrivalTrianglePtr();
    // A finished query keeps its result and arrival triangle when performed again. A query that is
    // bound but not initialized stays at 0, so PerformQuery acts only after Initialize.
    done->PerformQuery();
    EXPECT_EQ(done->GetResult(), 9u);
    EXPECT_EQ(done->GetArrivalTrianglePtr(), arrival);
    Ptr<RayCanGoQuery<>> bound;
    bound.Adopt(new RayCanGoQuery<>());
    bound->BindToDatabase(database.get());
    bound->PerformQuery();
    EXPECT_EQ(bound->GetResult(), 0u);
}

TEST_F(RayCanGoTest, LackOfWorkingMemoryKeepsWhatWasCollected) {
    // Twelve cells of 64 thin triangles in a row: 768 crossings.
    navtest::TestMesh mesh;
    StripCells(mesh, 12);
    Activate(mesh);
    const Vec3f start = At(0.5f, 0.25f), dest = At(12 * 32 - 0.5f, 0.25f);
    const u32 mode = QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_HalfEdges;
    // A limit of 16384 bytes, with buffers starting at 64. Requesting both triangles and
    // half-edges makes two outputs grow along the walk, so the limit is met well before the far
    // end.
    WorkingMemory small(16384, 64);
    Ptr<RayCanGoQuery<>> q = Query(start, dest, mode);
    q->PerformQuery(&small);
    EXPECT_EQ(q->GetResult(), 7u);
    EXPECT_TRUE(log.Saw("This query reached the maximum size of working memory ["));
    const std::vector<u32> crossed = TriangleIndices(q->GetDynamicOutput());
    // Stops the test before crossed[0] is read from an empty list. The checks after it show that
    // what was kept begins at the start triangle and is shorter than the complete walk.
    ASSERT_FALSE(crossed.empty());
    EXPECT_LT(crossed.size(), 767u);
    EXPECT_EQ(crossed[0], 0u);

    Ptr<RayCanGoQuery<>> enough = Query(start, dest, mode);
    enough->PerformQuery();
    EXPECT_EQ(enough->GetResult(), 9u);
    // Not the first square's upper triangle.
    EXPECT_EQ(TriangleIndices(enough->GetDynamicOutput()).size(), 767u);
}

// NavTag sub-segments: cell 0's two triangles, then the cell above, each with its NavTag.
TEST_F(RayCanGoTest, NavTagSubsegmentsOpenWhereTheNavTagChanges) {
    const struct {
        bool diagonalTagged; // the two triangles of cell 0 carry different NavTags (type 6 between them)
        u32 neighbourTag;    // the NavTag value of the cell above
        u32 subsegments;
    } cases[] = {{false, 9, 1}, {true, 9, 2}, {false, 8, 2}, {true, 8, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.diagonalTagged << " " << c.neighbourTag);
        // A case needs an empty database, so the fixture is rebuilt by hand. The images of the
        // previous case are dropped only after TearDown has released what was loaded from them.
        // The framework's own TearDown then pairs with the last SetUp.
        TearDown();
        SetUp();
        images.clear();
        navtest::TestMesh mesh;
        navtest::TestFloor &first = SquareCell(mesh);
        first.navTags = {{7}, {9}};
        // These are indices into navTags, one per triangle: tagged, triangle 0 has value 7 and
        // triangle 1 has 9; untagged, both have 9. With a neighbour of 8, the tagged walk reads 7,
        // 9, 8 and gives three subsegments. With a neighbour of 9 it reads 7, 9, 9 and gives two,
        // although the index of that tag differs between the floors.
        first.triangleNavTags = {u16(c.diagonalTagged ? 0 : 1), 1};
        navtest::TestFloor &second = SquareCell(mesh, 0, 1);
        second.navTags = {{c.neighbourTag}};
        Activate(mesh);
        // Triangle 0, across the diagonal into 1, then north into the cell above.
        const Vec3f start = At(20, 5), dest = At(5, 40);
        Ptr<RayCanGoQuery<>> q = Query(start, dest, QueryDynamicOutputMode_NavTagSubsegments);
        q->PerformQuery();
        ASSERT_EQ(q->GetResult(), 9u);
        const QueryDynamicOutput *out = q->GetDynamicOutput();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->m_navTagSubsegments.GetCount(), c.subsegments);
        EXPECT_EQ(out->m_navTagSubsegments[0].m_start.x, start.x);
        EXPECT_EQ(out->m_navTagSubsegments[c.subsegments - 1].m_end.y, dest.y);
        // A subsegment starts exactly where the one before it ended, so together they cover the
        // walk from start to destination without gaps.
        for (u32 i = 1; i < c.subsegments; ++i)
            EXPECT_EQ(out->m_navTagSubsegments[i].m_start.x, out->m_navTagSubsegments[i - 1].m_end.x);
    }
}

// A cost multiplier kept while only the NavTag changes still closes the cost stretch there.
TEST_F(RayCanGoTest, ANavTagChangeClosesTheCostSubsegment) {
    navtest::TestMesh mesh;
    navtest::TestFloor &f = SquareCell(mesh);
    f.navTags = {{1}, {2}};
    f.triangleNavTags = {0, 1};
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    ASSERT_NE(floor, nullptr);

    Ptr<QueryDynamicOutput> output;
    QueryDynamicOutputCollector collector(&output);
    const u32 mode =
        QueryDynamicOutputMode_NavTagSubsegments | QueryDynamicOutputMode_CostMultiplierSubsegments;
    ASSERT_TRUE(collector.Init(&database->m_workingMemory, mode));
    const Vec3f start = At(20, 5), dest = At(5, 20);
    // The ray is driven by hand, without a query. The open subsegments must therefore be filled in
    // first, as if the walk had begun in triangle 0 at start with a multiplier of 2.
    RayQueryUtils ray(start, dest, nullptr, &collector, mode, 2.0f, 1);
    RayOpenSubsegments open;
    open.m_navTag.m_triangle = NavTrianglePtr(floor, 0);
    open.m_navTag.m_start = start;
    open.m_costMultiplier.m_start = start;
    open.m_costMultiplier.m_costMultiplier = 2.0f;
    // Triangle 1's half-edge on the diagonal (a -> c) is its first.
    const NavHalfEdgeRawPtr entry(floor, 3);
    float cost = 0.0f;
    ASSERT_TRUE(ray.OnCrossTriangle(entry, open, 2.0f, true, cost));
    ASSERT_EQ(collector.m_navTagSubsegments.GetCount(), 1u);
    ASSERT_EQ(collector.m_costMultiplierSubsegments.GetCount(), 1u);
    // The ray from (20, 5) to (5, 20) follows x + y = 25 and meets the diagonal x = y at (12.5,
    // 12.5). Both stretches are closed there and reopened from the same point, and the cost is
    // twice the distance travelled up to it.
    const Vec3f crossing = collector.m_navTagSubsegments[0].m_end;
    EXPECT_NEAR(crossing.x, At(12.5f, 12.5f).x, 1e-4f);
    EXPECT_EQ(collector.m_costMultiplierSubsegments[0].m_end.x, crossing.x);
    EXPECT_EQ(open.m_costMultiplier.m_start.x, crossing.x);
    EXPECT_EQ(open.m_navTag.m_triangle.GetTriangleIndex(), 1u);
    const float travelled = std::hypot(crossing.x - start.x, crossing.y - start.y);
    EXPECT_NEAR(cost, 2.0f * travelled, 1e-4f);

    // Unchanged NavTag and multiplier: nothing closes.
    ASSERT_TRUE(ray.OnCrossTriangle(NavHalfEdgeRawPtr(floor, 3), open, 2.0f, false, cost));
    EXPECT_EQ(collector.m_costMultiplierSubsegments.GetCount(), 1u);
}

TEST_F(RayCanGoTest, ValidPositionNextToACollisionPoint) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    // The null last argument leaves out any dynamic output. The position search needs just the
    // database and its working memory.
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    const NavHalfEdgeRawPtr south(floor, 0); // (0, 0) -> (32, 0) of triangle 0

    WorldIntegerPos found;
    NavTrianglePtr triangle;
    ASSERT_TRUE(utils.FindValidPositionNearIntersection(Vec3f{10.0f, 0.0f, 0.0f}, south, found, triangle));
    // (0, 0) and (1, 0) lie on the border; (1, 1) is the first inside.
    EXPECT_EQ(found, (WorldIntegerPos{{0, 0}, {1001, 1}}));
    EXPECT_EQ(triangle.GetTriangleIndex(), 0u);

    // On the diagonal of triangle 0 (c -> a), (1, 1) is on the line; the other triangle is reached
    // through the seed search when the candidate lies across.
    const NavHalfEdgeRawPtr diagonal(floor, 2);
    ASSERT_TRUE(
        utils.FindValidPositionNearIntersection(Vec3f{10.0f, 10.0f, 0.0f}, diagonal, found, triangle));
    // The hit itself, (1000, 1000), lies on the diagonal. The next candidate, (1001, 1000), has x
    // greater than y and so falls strictly inside triangle 0, before (1, 1) is tried.
    EXPECT_EQ(found, (WorldIntegerPos{{0, 0}, {1001, 1000}}));
    EXPECT_EQ(triangle.GetTriangleIndex(), 0u);

    // Far on the outer side of the half-edge: no candidate is inside.
    EXPECT_FALSE(utils.FindValidPositionNearIntersection(Vec3f{10.0f, -5.0f, 0.0f}, south, found, triangle));
}

TEST_F(RayCanGoTest, ALongWalkOverThreeHundredCellsIsDecidedExactly) {
    navtest::TestMesh mesh;
    for (i32 x = 0; x < 300; ++x) {
        navtest::TestFloor &f = SquareCell(mesh, x, 0);
        // The wall stands at x = 200 * 32 = 6400 pixels. The first walk ends at 6388, just short
        // of it, the second has to cross it, and the third starts at 6433, beyond it.
        if (x == 200) f.MarkObstacle(0, 32, 0, 0); // its west side
    }
    Activate(mesh);
    // The line rises by one pixel over 6387, a slope so slight that an error adding up from cell
    // to cell could shift the crossings.
    EXPECT_EQ(Run(At(1, 16), At(199 * 32 + 20, 17)), 9u);
    EXPECT_EQ(Run(At(1, 16), At(299 * 32 + 20, 17)), 4u);
    EXPECT_EQ(Run(At(201 * 32 + 1, 16), At(299 * 32 + 20, 3)), 9u);
}

TEST_F(RayCanGoTest, QueryBlobRecordsTheInputsAndTheResultOncePerformed) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // Each input gets a value unlike what the fixture's Query sets by default, so that one lost on
    // the way through the blob would show in the copy.
    Ptr<RayCanGoQuery<>> q = Query(At(20, 5), At(5, 20), QueryDynamicOutputMode_Triangles, 3);
    q->SetComputeCostMode(1);
    q->SetPositionSpatializationRange(0.25f, 0.75f);
    q->SetQueryId(42);

    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1538u);
    EXPECT_EQ(handler->GetBlobTypeVersion(), 1u);
    q->BuildQueryBlob(handler.Get());
    auto *blob = static_cast<RayCanGoQueryBlob *>(handler->GetBlob());
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_queryId, 42u);
    EXPECT_EQ(blob->m_results.GetCount(), 0u);
    // Margin mode 3 is 45 coordinates, written to the blob as 0.45 world units. The inputs are
    // recorded before the query runs, while the list of results is still empty.
    EXPECT_FLOAT_EQ(blob->m_marginInWorld, 0.45f);

    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 9u);
    // The blob has to be built again, since the first one recorded the query before it ran.
    // Letting go of the handler makes the old blob pointer unusable, so it is fetched anew below.
    handler.Reset();
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    blob = static_cast<RayCanGoQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    const RayCanGoQueryResultBlob &result = blob->m_results.GetValues()[0];
    EXPECT_EQ(result.m_result, 9u);
    // The destination (5, 20) lies above the diagonal, in triangle 1.
    EXPECT_EQ(result.m_arrivalTriangle.m_triangleIdx, 1u);
    EXPECT_EQ(result.m_dynamicOutputs.GetCount(), 1u);

    // Two swaps give back every byte; the swapped blob is refused by the reader.
    const u32 size = handler->GetDeepSize();
    // The swap works in place on the blob, so the native bytes are copied first. The comparison
    // after the second swap needs them.
    std::vector<u8> before(reinterpret_cast<u8 *>(blob), reinterpret_cast<u8 *>(blob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(before.data(), blob, size), 0);
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), blob, size), 0);

    Ptr<RayCanGoQuery<>> copy;
    copy.Adopt(new RayCanGoQuery<>());
    // The inputs are read even without a world, as the id shows, but the query stays at 0 because
    // it has no database to run on. The same object is then filled again with a world and becomes
    // ready, at 1.
    copy->InitFromQueryBlob(nullptr, blob, size);
    EXPECT_EQ(copy->GetResult(), 0u); // no world: no database
    EXPECT_EQ(copy->GetQueryId(), 42u);
    World world;
    world.AddDatabase(database.get());
    copy->InitFromQueryBlob(&world, blob, size);
    EXPECT_EQ(copy->GetResult(), 1u);
    EXPECT_EQ(copy->GetRangeAbove(), 0.25f);
    EXPECT_EQ(copy->GetRangeBelow(), 0.75f);
    EXPECT_EQ(copy->GetMarginMode(), 3u);
    EXPECT_EQ(copy->GetDynamicOutputMode(), u32(QueryDynamicOutputMode_Triangles));
    EXPECT_EQ(copy->GetComputeCostMode(), 1u);
    copy->PerformQuery();
    EXPECT_EQ(copy->GetResult(), 9u);
    // An equal cost shows that the restored cost mode and end points lead to the same walk as the
    // original query.
    EXPECT_FLOAT_EQ(copy->GetCost(), q->GetCost());
    // A cut blob is refused before anything is read.
    Ptr<RayCanGoQuery<>> refused;
    refused.Adopt(new RayCanGoQuery<>());
    // One byte less than the blob's deep size is enough for a refusal. The id stays at 0 and the
    // refusal is logged.
    refused->InitFromQueryBlob(nullptr, blob, size - 1);
    EXPECT_EQ(refused->GetQueryId(), 0u);
    EXPECT_TRUE(log.Saw("RayCanGoQueryBlob refused"));
}

} // namespace
