/*
 * Checks the query that finds the point of the navigation mesh border nearest a position, along
 * with the border half-edges before and after it. A query is bound to a database, given a
 * position, optionally an altitude range and a horizontal tolerance, and then performed; its
 * results are read from the same object. Result 0 is seen before performing, 2 when no border is
 * kept and 4 when one is. Positions are written in pixels through At, 1.28 world units each, and
 * the tests search small meshes activated in the fixture's database.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/queries/blobs/nearestborderhalfedgefromposqueryblob.h"
#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

using NearestBorderQuery = NearestBorderHalfEdgeFromPosQuery<>;

// The cell has no neighbour, so all four of its sides are border and form one closed loop; the
// expected next and previous half-edges rely on that.
class NearestBorderTest : public navtest::RayMeshTest {
protected:
    // One square cell: its border runs counter-clockwise from (0, 0) through (32, 0) and (32, 32).
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh);
        Activate(mesh);
    }
    // Binding gives the query a tolerance of 2, so another value has to be set after
    // BindToDatabase. A negative argument leaves the 2 in place, while zero and infinity are
    // passed on.
    Ptr<NearestBorderQuery> Find(const Vec3f &pos, float tolerance = -1.0f) {
        Ptr<NearestBorderQuery> q;
        q.Adopt(new NearestBorderQuery());
        q->BindToDatabase(database.get());
        q->Initialize(pos);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        if (tolerance >= 0.0f) q->SetHorizontalTolerance(tolerance);
        q->PerformQuery();
        return q;
    }
    // Start and end are not interchangeable: a half-edge running the other way fails. Altitude is
    // not compared. A failed ASSERT_TRUE leaves only this helper, so the calling test carries on
    // with its next check.
    static void ExpectEnds(NavHalfEdgePtr &h, const Vec3f &start, const Vec3f &end) {
        ASSERT_TRUE(h.IsValid());
        Vec3f s, e;
        h.GetRawPtr().GetVerticesPos3f(s, e);
        EXPECT_FLOAT_EQ(s.x, start.x);
        EXPECT_FLOAT_EQ(s.y, start.y);
        EXPECT_FLOAT_EQ(e.x, end.x);
        EXPECT_FLOAT_EQ(e.y, end.y);
    }
};

TEST_F(NearestBorderTest, NearestPointAndTheBorderAroundIt) {
    Ptr<NearestBorderQuery> q = Find(At(-1, 16)); // 1.28 left of the left side
    ASSERT_EQ(q->GetResult(), 4u);
    EXPECT_FLOAT_EQ(q->GetNearestPos().x, 0.0f);
    EXPECT_FLOAT_EQ(q->GetNearestPos().y, 16 * Px);
    EXPECT_NEAR(q->GetSquareDistanceToNearestBorder(), Px * Px, 1e-4f);
    // Along the directed border the next half-edge starts where the nearest one ends, at (0, 0),
    // and the previous one ends where it starts, at (0, 32).
    ExpectEnds(q->GetNearestHalfEdgePtrOnBorder(), At(0, 32), At(0, 0));
    ExpectEnds(q->GetNextHalfEdgePtrAlongBorder(), At(0, 0), At(32, 0));
    ExpectEnds(q->GetPrevHalfEdgePtrAlongBorder(), At(32, 32), At(0, 32));
    // A cell side is 32 pixels of 128 integer units, 4096 in all. Pixel 16 is therefore unit 2048,
    // and the left side is unit 0 exactly.
    const CoordPos64 nearest = ToCoordPos64(q->GetNearestIntegerPos(), 32 * 128);
    EXPECT_EQ(nearest.x, 0);
    EXPECT_EQ(nearest.y, 16 * 128);

    // From inside, the nearest side wins.
    Ptr<NearestBorderQuery> inside = Find(At(31, 20));
    // The right side is 1 pixel away and the next closest, the top, is 12, so only the right side
    // falls within the default tolerance of 2 world units.
    ASSERT_EQ(inside->GetResult(), 4u);
    EXPECT_FLOAT_EQ(inside->GetNearestPos().x, 32 * Px);
    EXPECT_FLOAT_EQ(inside->GetNearestPos().y, 20 * Px);
}

TEST_F(NearestBorderTest, SquareAndRangeLimitTheSearch) {
    struct Case {
        const char *what;
        Vec3f pos;
        float tolerance; // negative: the binding's
        u32 result;
    };
    // The tolerance is half the side of a square, compared in world units. At -1.6 pixels the left
    // side is 2.048 away, just over the default 2; at -1.5 it is 1.92, just inside. At -3 it is
    // 3.84, which a tolerance of 4 takes in. The altitude cases miss by 0.1, as Find allows 0.5 up
    // and down. Unusable input, a NaN position or an infinite tolerance, has to end as "nothing
    // found".
    const Case cases[] = {
        {"outside the bound square of half side 2", At(-1.6f, 16), -1.0f, 2},
        {"inside it", At(-1.5f, 16), -1.0f, 4},
        {"a wider square", At(-3, 16), 4.0f, 4},
        {"corner outside the square though within its radius", At(-1.2f, -1.2f), 1.5f, 2},
        {"above the range", At(-1, 16, 0.6f), -1.0f, 2},
        {"below the range", At(-1, 16, -0.6f), -1.0f, 2},
        {"far from every cell", At(-200, 16), -1.0f, 2},
        {"not a number", Vec3f{std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f}, -1.0f, 2},
        {"infinite tolerance", At(-1, 16), INFINITY, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Find(c.pos, c.tolerance)->GetResult(), c.result) << c.what;
}

TEST_F(NearestBorderTest, ToleranceIsSetByBindingAndMisuseEndsWithoutABorder) {
    Ptr<NearestBorderQuery> q;
    q.Adopt(new NearestBorderQuery());
    EXPECT_EQ(q->GetHorizontalTolerance(), 0.0f);
    EXPECT_EQ(q->GetType(), 10u);
    q->BindToDatabase(database.get());
    EXPECT_EQ(q->GetHorizontalTolerance(), 2.0f);
    EXPECT_EQ(q->GetResult(), 0u);

    // Performing without a database must still finish, with the same result as a search that finds
    // nothing.
    Ptr<NearestBorderQuery> unbound;
    unbound.Adopt(new NearestBorderQuery());
    unbound->BindToDatabase(nullptr);
    unbound->Initialize(At(-1, 16));
    unbound->PerformQuery();
    EXPECT_EQ(unbound->GetResult(), 2u);
}

TEST_F(NearestBorderTest, QueryBlobRecordsThreeHalfEdgesOncePerformed) {
    World world;
    world.AddDatabase(database.get());
    Ptr<NearestBorderQuery> q;
    q.Adopt(new NearestBorderQuery());
    q->BindToDatabase(database.get());
    q->Initialize(At(-1, 16));
    // The sign is kept in the query and in its blob, and the search still succeeds with it; only a
    // query initialised from the blob turns it positive.
    q->SetHorizontalTolerance(-3.0f);
    q->SetQueryId(5);
    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1549u);
    // Before the query is performed the blob holds its inputs but no result record, so the count
    // is 0.
    q->BuildQueryBlob(handler.Get());
    EXPECT_EQ(static_cast<NearestBorderHalfEdgeFromPosQueryBlob *>(handler->GetBlob())->m_results.GetCount(),
              0u);

    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 4u);
    // The first blob was built without results, so a new handler is created to hold the performed
    // query.
    handler.Reset();
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    auto *blob = static_cast<NearestBorderHalfEdgeFromPosQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    const NearestBorderResultRecord &r = blob->m_results.GetValues()[0];
    EXPECT_EQ(r.m_result, 4u);
    for (const QueryHalfEdgeBlob *h : {&r.m_nearestHalfEdge, &r.m_nextHalfEdge, &r.m_prevHalfEdge})
        EXPECT_EQ(h->m_noHalfEdge, 0u);
    // The next half-edge is the bottom side, from (0, 0) to (32, 0), so its end shows that the
    // record kept the direction.
    EXPECT_FLOAT_EQ(r.m_nextHalfEdge.m_end.x, 32 * Px);
    EXPECT_FLOAT_EQ(r.m_nearestPos.y, 16 * Px);

    const u32 size = handler->GetDeepSize();
    // SwapBlob works in place on the memory that blob points to, so the bytes are copied first.
    // One swap must change them and the swap back must restore every byte; the blob is then in
    // native order again for the queries below.
    const std::vector<u8> before(reinterpret_cast<u8 *>(blob), reinterpret_cast<u8 *>(blob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(before.data(), blob, size), 0);
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), blob, size), 0);

    Ptr<NearestBorderQuery> copy;
    copy.Adopt(new NearestBorderQuery());
    // This query is never bound by hand: it finds its database through the world, which is why the
    // database was added to the world above.
    copy->InitFromQueryBlob(&world, blob, size);
    EXPECT_EQ(copy->GetQueryId(), 5u);
    EXPECT_EQ(copy->GetHorizontalTolerance(), 3.0f); // the blob's -3, made positive
    copy->PerformQuery();
    EXPECT_EQ(copy->GetResult(), 4u);

    Ptr<NearestBorderQuery> refused;
    refused.Adopt(new NearestBorderQuery());
    // Four bytes short of the real size, the blob is turned down before anything is read into the
    // query, so the id stays 0 instead of becoming 5.
    refused->InitFromQueryBlob(&world, blob, size - 4);
    EXPECT_EQ(refused->GetQueryId(), 0u);
    EXPECT_TRUE(log.Saw("NearestBorderHalfEdgeFromPosQueryBlob refused"));
}

} // namespace

namespace {

using NearestBorderAcrossCellsTest = navtest::RayMeshTest;

// Unlike Find above, this sets the tolerance in every case, so a negative value would reach the
// query.
Ptr<NearestBorderQuery> FindIn(Database *database, const Vec3f &pos, float tolerance) {
    Ptr<NearestBorderQuery> q;
    q.Adopt(new NearestBorderQuery());
    q->BindToDatabase(database);
    q->Initialize(pos);
    q->SetPositionSpatializationRange(0.5f, 0.5f);
    q->SetHorizontalTolerance(tolerance);
    q->PerformQuery();
    return q;
}

TEST_F(NearestBorderAcrossCellsTest, OfTwoBordersAtTheSameDistanceTheFirstInSearchOrderIsKept) {
    navtest::TestMesh mesh;
    StripCells(mesh, 1); // 5.12 high
    Activate(mesh);
    Ptr<NearestBorderQuery> q = FindIn(database.get(), At(16.5f, 2), 3.0f);
    ASSERT_EQ(q->GetResult(), 4u);
    // Both the bottom and the top side are 2.56 away at x = 16.5; the lower half-edge index is the
    // first met.
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    // 0xFFFF marks "none found yet". The loop then keeps the lowest matching index, without
    // assuming whether the bottom or the top side comes first.
    u32 first = 0xFFFF;
    for (u32 h = 0; h < floor->m_navFloorBlob->GetHalfEdgeCount(); ++h) {
        Vec3f a, b;
        NavHalfEdgeRawPtr(floor, h).GetVerticesPos3f(a, b);
        // The product is negative only when the two ends lie strictly on opposite sides of x =
        // 16.5, so an edge that merely touches that x does not count.
        const bool spans = (a.x - 16.5f * Px) * (b.x - 16.5f * Px) < 0.0f;
        if (spans && a.y == b.y && (a.y == 0.0f || a.y == 4 * Px) && first == 0xFFFF) first = h;
    }
    EXPECT_EQ(q->GetNearestHalfEdgePtrOnBorder().GetHalfEdgeIndex(), first);
}

// A border of slope -1/2 that meets the square around the position only at its corner: its point
// nearest the position lies outside the square, so it is not kept until the square grows.
TEST_F(NearestBorderAcrossCellsTest, AnEdgeThatOnlyGrazesTheSquareIsNotKept) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddTriangleAt(16, 10, 28, 28, 4, 16);
    Activate(mesh);
    // In pixels, the edge from (4, 16) to (16, 10) passes through (12, 12), the corner of the
    // square of half side 2. Its point nearest (10, 10) is (11.2, 12.4), 2.4 away in y: outside
    // that square, but inside the one of half side 3.
    EXPECT_EQ(FindIn(database.get(), At(10, 10), 2 * Px)->GetResult(), 2u);
    Ptr<NearestBorderQuery> q = FindIn(database.get(), At(10, 10), 3 * Px);
    ASSERT_EQ(q->GetResult(), 4u);
    // A + (B - A) x c / L with A = (512, 2048), B = (2048, 1280), c / L = 0.6, each truncated.
    const CoordPos64 nearest = ToCoordPos64(q->GetNearestIntegerPos(), 32 * 128);
    // 0.6 x 1536 = 921.6 becomes 921 and 0.6 x 768 = 460.8 becomes 460. The world position follows
    // from the truncated integer, 1433 x 0.01 = 14.33, not from the exact 14.336.
    EXPECT_EQ(nearest.x, 512 + 921);
    EXPECT_EQ(nearest.y, 2048 - 460);
    EXPECT_FLOAT_EQ(q->GetNearestPos().x, 1433 * 0.01f);
}

TEST_F(NearestBorderAcrossCellsTest, ALinkBetweenCellsIsNoBorder) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    SquareCell(mesh, 1, 0);
    Activate(mesh);
    auto find = [this](const Vec3f &pos) {
        Ptr<NearestBorderQuery> q;
        q.Adopt(new NearestBorderQuery());
        q->BindToDatabase(database.get());
        q->Initialize(pos);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->PerformQuery();
        return q;
    };
    // The shared side is only 0.64 away, well within the tolerance of 2, so a result of 2 shows
    // that linked half-edges are skipped. One pixel above the bottom, that side is 1.28 away and
    // is found instead.
    EXPECT_EQ(find(At(32.5f, 16))->GetResult(), 2u); // only the linked side within the square
    Ptr<NearestBorderQuery> bottom = find(At(32.5f, 1));
    ASSERT_EQ(bottom->GetResult(), 4u);
    EXPECT_FLOAT_EQ(bottom->GetNearestPos().y, 0.0f);
    EXPECT_FLOAT_EQ(bottom->GetNearestPos().x, 32.5f * Px);
}

} // namespace
