/*
 * Casts rays over small hand-built meshes and checks the result code, the collision and the
 * arrival. The fixture's two helpers build, bind, set up and perform a query, so most tests just
 * read a finished one; those on null databases, scarce memory and blobs go through the steps
 * themselves. A mesh has to be activated before a cast, as the queries work on the database. In
 * these tests 9 is an arrival, 10 a stop at a border, 4 no move, 5 no valid position, 6 lack of
 * memory, 7 too great a span and 2 refused input.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/raycastqueryblob.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::TriangleIndices;

namespace {

class RayCastTest : public navtest::RayMeshTest {
protected:
    // move is a displacement in the plane, not a destination. The modes are set before
    // PerformQuery because they decide what it collects.
    Ptr<RayCastQuery<>> Cast(const Vec3f &start, const Vec2f &move, u32 outputMode = 0) {
        Ptr<RayCastQuery<>> q;
        q.Adopt(new RayCastQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, move);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetDynamicOutputMode(outputMode);
        q->PerformQuery();
        return q;
    }
    // The start triangle is left to be found from the position. The ray ends at maxDistance or at
    // the segment's end, whichever comes first.
    Ptr<RayCastOnSegmentQuery<>> OnSegment(const Vec3f &start, const Vec3f &segmentStart,
                                           const Vec3f &segmentEnd, float maxDistance) {
        Ptr<RayCastOnSegmentQuery<>> q;
        q.Adopt(new RayCastOnSegmentQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, NavTrianglePtr(), segmentStart, segmentEnd, maxDistance);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->PerformQuery();
        return q;
    }
};

TEST(RayCastCollinearRule, CollisionPointOnAnEdgeAlongTheRay) {
    // With the ray on the edge's own line there is no single crossing, so the point is chosen by
    // order along the line. From 15 towards -20, B at 10 is met before A at 0.
    const CoordPos64 a{0, 0}, b{10, 0};
    const struct {
        CoordPos64 s, d, p;
    } cases[] = {
        {{4, 0}, {7, 0}, {7, 0}},   // inside, heading for B, short of it: the destination
        {{4, 0}, {12, 0}, {10, 0}}, // past B
        {{4, 0}, {1, 0}, {1, 0}},   // heading for A, short of it
        {{4, 0}, {-3, 0}, {0, 0}},  // past A
        {{-2, 0}, {20, 0}, {0, 0}}, // outside: the nearer end
        {{15, 0}, {-20, 0}, {10, 0}}, {{0, 0}, {5, 0}, {0, 0}}, // on A: A
    };
    for (const auto &c : cases) {
        CoordPos64 p;
        ComputeCollisionPosOnCollinearEdge(a, b, c.s, c.d, p);
        EXPECT_EQ(p, c.p) << c.s.x << " -> " << c.d.x;
    }
}

TEST_F(RayCastTest, NoMoveOrAMoveInsideTheStartTriangle) {
    navtest::TestMesh mesh;
    navtest::TestFloor &f = mesh.AddFloor(0, 0); // rising by one unit from x = 0 to x = 32
    const u32 a = f.AddVertex(0, 0, 0.0f), b = f.AddVertex(32, 0, 1.0f), c = f.AddVertex(32, 32, 1.0f),
              d = f.AddVertex(0, 32, 0.0f);
    f.AddTriangle(a, b, c);
    f.AddTriangle(a, c, d);
    Activate(mesh);
    // At x = 20 the floor is 20 / 32 = 0.625 high; a start at 0.6 shows which of the two heights
    // an arrival carries.
    const Vec3f start = At(20, 5, 0.6f);
    // A coordinate is 0.01 wide, so the move of 0.004 ends on the start's own integer position and
    // counts as no move: z stays the caller's 0.6, though x still gains the 0.004.
    for (const Vec2f &move : {Vec2f{0.0f, 0.0f}, Vec2f{0.004f, -0.004f}}) {
        Ptr<RayCastQuery<>> q = Cast(start, move, QueryDynamicOutputMode_Triangles);
        EXPECT_EQ(q->GetResult(), 9u);
        EXPECT_EQ(q->GetArrivalPos().z, start.z);
        EXPECT_EQ(q->GetArrivalPos().x, start.x + move.x);
        EXPECT_EQ(q->GetArrivalTrianglePtr(), q->GetStartTrianglePtr());
        EXPECT_EQ(q->GetArrivalIntegerPos(), q->GetStartIntegerPos());
        EXPECT_EQ(TriangleIndices(q->GetDynamicOutput()), std::vector<u32>{0});
    }
    // A real move to (22, 6), still inside triangle 0. The height is now read from the floor, 22 /
    // 32 = 0.6875, and no longer kept from the start.
    Ptr<RayCastQuery<>> inside = Cast(start, Vec2f{2 * navtest::Px, navtest::Px});
    EXPECT_EQ(inside->GetResult(), 9u);
    EXPECT_NEAR(inside->GetArrivalPos().z, 22.0f / 32.0f, 1e-5f);
    EXPECT_EQ(inside->GetArrivalTrianglePtr().GetTriangleIndex(), 0u);
}

// With 4096 coordinates a cell, 255 cells between start and destination make a span of 2^20.
TEST_F(RayCastTest, StartAndDestinationTooFarApart) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const Vec3f start = At(16, 16);
    const float cell = 32 * navtest::Px;
    // A move of 255 cells touches cells 0 to 255, and 256 * 4096 = 2^20 reaches the limit. A move
    // of 254 gives 255 * 4096 = 1044480 and is walked, up to the border of the only cell.
    Ptr<RayCastQuery<>> far = Cast(start, Vec2f{255 * cell, 0.0f});
    EXPECT_EQ(far->GetResult(), 7u);
    EXPECT_TRUE(
        log.Saw("startPos and destPos are too far from each other, overflow may occur during computation, "
                "result may be incoherent ["));
    EXPECT_EQ(Cast(start, Vec2f{254 * cell, 0.0f})->GetResult(), 10u);

    const Vec3f end255 = At(16 + 255 * 32, 16), end254 = At(16 + 254 * 32, 16);
    // The segment's ends are measured, not the distance asked for: 10 units would stay inside the
    // cell, yet the longer segment is refused. With the shorter one the ray arrives, as the border
    // is 16 * 1.28 = 20.48 away.
    EXPECT_EQ(OnSegment(start, start, end255, 10.0f)->GetResult(), 7u);
    EXPECT_EQ(OnSegment(start, start, end254, 10.0f)->GetResult(), 9u);
}

TEST_F(RayCastTest, AWallAheadStopsTheRayWithAnArrivalInside) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Ptr<RayCastQuery<>> q = Cast(At(5, 20), Vec2f{60.0f, 0.0f}, QueryDynamicOutputMode_Triangles);
    ASSERT_EQ(q->GetResult(), 10u);
    EXPECT_FLOAT_EQ(q->GetCollisionPos().x, 40.96f);
    EXPECT_NEAR(q->GetCollisionPos().y, At(5, 20).y, 0.01f);
    // The collision lies on the border, but the arrival has to be inside the triangle, so it stops
    // short of 40.96 by less than two coordinates.
    EXPECT_LT(q->GetArrivalPos().x, 40.96f);
    EXPECT_GT(q->GetArrivalPos().x, 40.94f);
    const NavHalfEdgePtr &wall = q->GetCollisionNavHalfEdgePtr();
    EXPECT_EQ(wall.GetHalfEdgeIndex(), 1u); // triangle 0's east side
    EXPECT_EQ(q->GetArrivalTrianglePtr().GetTriangleIndex(), 0u);
    // Entered triangle 0 across the diagonal; the arrival there is not listed twice.
    EXPECT_EQ(TriangleIndices(q->GetDynamicOutput()), (std::vector<u32>{1, 0}));
}

// Rays from just below the border diagonal of a lone triangle that meet it within a few
// coordinates: where the position found next to the collision lies behind the start, the ray does
// not move at all.
TEST_F(RayCastTest, AValidPositionBehindTheStartMeansNoMove) {
    navtest::TestMesh mesh;
    // Half-edge 2 runs from the third corner, (32, 32), back to the first. It is the diagonal, a
    // border since no triangle lies behind it.
    mesh.AddFloor(0, 0).AddTriangleAt(0, 0, 32, 0, 32, 32);
    Activate(mesh);
    const Vec3f start{20.00f, 19.99f, 0.0f}; // one coordinate below the diagonal
    u32 stopped = 0;
    for (int mx = -4; mx <= 4; ++mx)
        for (int my = 1; my <= 3; ++my) {
            Ptr<RayCastQuery<>> q = Cast(start, Vec2f{0.01f * float(mx), 0.01f * float(my)});
            const u32 result = q->GetResult();
            EXPECT_TRUE(result == 4 || result == 9 || result == 10) << mx << " " << my << ": " << result;
            if (result != 4) continue;
            ++stopped;
            // A ray that does not move reports its start unchanged as float, integer and triangle,
            // but still names the half-edge it met.
            EXPECT_EQ(q->GetArrivalPos().x, start.x);
            EXPECT_EQ(q->GetArrivalPos().y, start.y);
            EXPECT_EQ(q->GetArrivalIntegerPos(), q->GetStartIntegerPos());
            EXPECT_EQ(q->GetArrivalTrianglePtr(), q->GetStartTrianglePtr());
            EXPECT_EQ(q->GetCollisionNavHalfEdgePtr().GetHalfEdgeIndex(), 2u);
        }
    EXPECT_GT(stopped, 0u);
    // From (2000, 1999) to (1997, 2000) the ray meets the diagonal at (1999.25, 1999.25), less
    // than one coordinate from its start.
    EXPECT_EQ(Cast(start, Vec2f{-0.03f, 0.01f})->GetResult(), 4u);
}

// A ray into the sharp tip of a sliver under the north side of the cell: no integer position next
// to the tip is inside the sliver, and the cells beyond hold nothing.
TEST_F(RayCastTest, NoValidPositionNextToTheCollision) {
    navtest::TestMesh mesh;
    navtest::TestFloor &f = mesh.AddFloor(0, 0);
    // One pixel high at x = 0, narrowing to a point at (32, 32). At x = 2048 it spans y from 4032
    // to 4096; the ray starts in the middle, at 4064, and climbs 32 over the remaining 2048, right
    // into the corner.
    f.AddTriangleAt(0, 31, 32, 32, 0, 32);
    Activate(mesh);
    // From (2048, 4064) through the tip (4096, 4096).
    Ptr<RayCastQuery<>> q = Cast(Vec3f{20.48f, 40.64f, 0.0f}, Vec2f{40.96f, 0.64f});
    ASSERT_EQ(q->GetResult(), 5u);
    // With no valid position the arrival is the collision point itself and has no triangle, so a
    // caller has to check the triangle pointer before going on from there.
    EXPECT_EQ(q->GetArrivalPos().x, q->GetCollisionPos().x);
    EXPECT_EQ(q->GetArrivalPos().y, q->GetCollisionPos().y);
    EXPECT_FLOAT_EQ(q->GetCollisionPos().x, 40.96f);
    EXPECT_FLOAT_EQ(q->GetCollisionPos().y, 40.96f);
    EXPECT_FALSE(q->GetArrivalTrianglePtr().IsValid());
}

TEST_F(RayCastTest, MisuseAndInputsThatAreNotNumbers) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN makes ordinary comparisons false, so a plain range check can miss it. The bad value is
    // put in turn in the start, the move, the distance and the segment.
    EXPECT_EQ(Cast(Vec3f{nan, 1.0f, 0.0f}, Vec2f{1.0f, 0.0f})->GetResult(), 2u);
    EXPECT_EQ(Cast(At(5, 5), Vec2f{inf, 0.0f})->GetResult(), 2u);
    EXPECT_EQ(OnSegment(At(5, 5), At(5, 5), At(9, 9), nan)->GetResult(), 2u);
    EXPECT_EQ(OnSegment(At(5, 5), Vec3f{inf, 0.0f, 0.0f}, At(9, 9), 1.0f)->GetResult(), 2u);

    Ptr<RayCastQuery<>> unbound;
    unbound.Adopt(new RayCastQuery<>());
    unbound->BindToDatabase(nullptr);
    unbound->Initialize(At(5, 5), Vec2f{1.0f, 0.0f});
    unbound->PerformQuery();
    EXPECT_EQ(unbound->GetResult(), 2u);
    Ptr<RayCastOnSegmentQuery<>> unboundOnSegment;
    unboundOnSegment.Adopt(new RayCastOnSegmentQuery<>());
    unboundOnSegment->BindToDatabase(nullptr);
    unboundOnSegment->Initialize(At(5, 5), NavTrianglePtr(), At(5, 5), At(9, 9), 1.0f);
    unboundOnSegment->PerformQuery();
    EXPECT_EQ(unboundOnSegment->GetResult(), 2u);
    EXPECT_EQ(unboundOnSegment->GetType(), 17u);
}

TEST_F(RayCastTest, LackOfWorkingMemoryKeepsWhatWasCollected) {
    navtest::TestMesh mesh;
    StripCells(mesh, 12);
    Activate(mesh);
    WorkingMemory small(16384, 64);
    Ptr<RayCastQuery<>> q;
    q.Adopt(new RayCastQuery<>());
    q->BindToDatabase(database.get());
    q->Initialize(At(0.5f, 0.25f), Vec2f{(12 * 32 - 1) * navtest::Px, 0.0f});
    q->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_HalfEdges);
    q->PerformQuery(&small);
    EXPECT_EQ(q->GetResult(), 6u);
    EXPECT_TRUE(log.Saw("This query reached the maximum size of working memory ["));
    // The triangles passed before the limit stay in the output, so only the result code tells that
    // the list is incomplete.
    EXPECT_FALSE(TriangleIndices(q->GetDynamicOutput()).empty());
}

TEST_F(RayCastTest, OnSegmentTheRayKeepsToTheSegment) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    SquareCell(mesh, 1, 0);
    Activate(mesh);
    // A distance past the segment's end arrives at the end.
    const Vec3f from = At(2, 16), to = At(30, 16);
    Ptr<RayCastOnSegmentQuery<>> past = OnSegment(from, from, to, 100.0f);
    // The segment is 28 * 1.28 = 35.84 long, so the distance of 100 is cut down to its end.
    ASSERT_EQ(past->GetResult(), 9u);
    EXPECT_EQ(past->GetArrivalPos().x, to.x);

    // A segment without length: the ray stays where it starts.
    Ptr<RayCastOnSegmentQuery<>> still = OnSegment(At(10, 5), At(3, 3), At(3, 3), 5.0f);
    // Such a segment gives no direction, so the distance of 5 is not travelled, and this still
    // counts as an arrival.
    EXPECT_EQ(still->GetResult(), 9u);
    EXPECT_EQ(still->GetArrivalPos().x, At(10, 5).x);

    // Started between the ends of a slanted segment, the ray follows the segment's own line to its
    // end, whatever its start rounds to.
    const Vec3f s{1.013f, 2.017f, 0.0f}, e{75.29f, 37.11f, 0.0f};
    // About (38.1515, 19.5635), between whole coordinates of 0.01, so the rounded start can lie
    // off the line. The exact comparison with the rounded end below would show a drift of one
    // coordinate.
    const Vec3f middle{(s.x + e.x) / 2, (s.y + e.y) / 2, 0.0f};
    Ptr<RayCastOnSegmentQuery<>> follow = OnSegment(middle, s, e, 1000.0f);
    ASSERT_EQ(follow->GetResult(), 9u);
    WorldIntegerPos end;
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(e, end);
    EXPECT_EQ(follow->GetArrivalIntegerPos(), end);

    // Into the east border of cell 1: the collision lies on the segment's line.
    Ptr<RayCastOnSegmentQuery<>> blocked = OnSegment(At(2, 16), At(2, 16), At(100, 16), 1000.0f);
    ASSERT_EQ(blocked->GetResult(), 10u);
    EXPECT_FLOAT_EQ(blocked->GetCollisionPos().x, 2 * 40.96f);
    EXPECT_FLOAT_EQ(blocked->GetCollisionPos().y, At(2, 16).y);
}

TEST_F(RayCastTest, QueryBlobRecordsTheInputsAndTheResultOncePerformed) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    World world;
    // The copy further down is never bound by hand; it gets its database through this world.
    world.AddDatabase(database.get());
    Ptr<RayCastQuery<>> q;
    q.Adopt(new RayCastQuery<>());
    q->BindToDatabase(database.get());
    q->Initialize(At(5, 20), Vec2f{60.0f, 1.0f});
    // Two different values, so that above and below exchanged in the blob would show.
    q->SetPositionSpatializationRange(0.25f, 0.75f);
    q->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles);
    q->SetQueryId(7);

    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1539u);
    EXPECT_EQ(handler->GetBlobTypeVersion(), 0u);
    q->BuildQueryBlob(handler.Get());
    EXPECT_EQ(static_cast<RayCastQueryBlob *>(handler->GetBlob())->m_results.GetCount(), 0u);

    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 10u);
    handler.Reset();
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    auto *blob = static_cast<RayCastQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    const RayCastQueryResultBlob &result = blob->m_results.GetValues()[0];
    EXPECT_EQ(result.m_result, 10u);
    EXPECT_EQ(result.m_collisionHalfEdge.m_halfEdgeIdx, 1u);
    EXPECT_EQ(result.m_collisionHalfEdge.m_noHalfEdge, 0u);
    EXPECT_FLOAT_EQ(result.m_collisionHalfEdge.m_start.x, 40.96f);
    EXPECT_EQ(result.m_dynamicOutputs.GetCount(), 1u);
    const QueryHalfEdgeBlob empty;
    EXPECT_EQ(empty.m_halfEdgeIdx, 0x3FFFu);
    EXPECT_EQ(empty.m_noHalfEdge, 1u);

    const u32 size = handler->GetDeepSize();
    // SwapBlob changes the bytes in place, so they are kept for comparison. The swap back must
    // restore each of them and leaves the blob in native order for the copy below.
    const std::vector<u8> before(reinterpret_cast<u8 *>(blob), reinterpret_cast<u8 *>(blob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(before.data(), blob, size), 0);
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), blob, size), 0);

    Ptr<RayCastQuery<>> copy;
    copy.Adopt(new RayCastQuery<>());
    copy->InitFromQueryBlob(&world, blob, size);
    EXPECT_EQ(copy->GetQueryId(), 7u);
    // The recorded 10 is not carried over: the copy holds the inputs, reports 1 until performed
    // and then finds 10 by itself.
    EXPECT_EQ(copy->GetResult(), 1u);
    EXPECT_EQ(copy->GetRangeAbove(), 0.25f);
    EXPECT_EQ(copy->GetRangeBelow(), 0.75f);
    EXPECT_EQ(copy->GetDynamicOutputMode(), u32(QueryDynamicOutputMode_Triangles));
    EXPECT_EQ(copy->GetMaxMove2D().y, 1.0f);
    copy->PerformQuery();
    EXPECT_EQ(copy->GetResult(), 10u);

    Ptr<RayCastQuery<>> refused;
    refused.Adopt(new RayCastQuery<>());
    // The same intact blob with its size given 4 bytes short: that alone is reason to refuse, and
    // the id stays 0 instead of 7.
    refused->InitFromQueryBlob(&world, blob, size - 4);
    EXPECT_EQ(refused->GetQueryId(), 0u);
    EXPECT_TRUE(log.Saw("RayCastQueryBlob refused"));
}

} // namespace
