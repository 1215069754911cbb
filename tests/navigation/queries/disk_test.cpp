/*
 * Checks disk casts and disk collision queries against small hand-built meshes, from result codes
 * and arrival positions to the blobs that save and restore a query. The fixture activates a
 * one-cell square mesh before each test, and two helpers bind, initialise, configure and perform a
 * query in one go, so most checks read a finished query. Tests that need a narrow shape activate
 * another mesh in a different cell. The blob test drives the queries by hand, because it must look
 * at them both before and after they are performed.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"
#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

class DiskQueryTest : public navtest::RayMeshTest {
protected:
    // The base set-up has to run first, since Activate and the helpers rely on what the base
    // fixture provides, such as the database. The mesh can be a local because nothing here uses it
    // after Activate.
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh); // 40.96 on a side
        Activate(mesh);
    }
    // The default overlap mode 1 lets a disk that already touches a wall narrow its sweep and move
    // on; with 0 it stays where it is. Output mode 0 suits callers that don't read visited
    // triangles. Both are set before PerformQuery because they steer the search. The direction is
    // passed on as given, so callers supply a unit vector unless a bad one is the point of the
    // test.
    Ptr<DiskCastQuery<>> Cast(const Vec3f &start, float radius, const Vec2f &direction, float distance,
                              u32 overlapMode = 1, u32 outputMode = 0) {
        Ptr<DiskCastQuery<>> q;
        q.Adopt(new DiskCastQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, radius, direction, distance);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetStartOverlapMode(overlapMode);
        q->SetDynamicOutputMode(outputMode);
        q->PerformQuery();
        return q;
    }
    // Takes no direction, distance or overlap mode: a collision query tests the disk where it
    // stands. The ranges match those in Cast, so both helpers look for the start triangle within
    // the same height band.
    Ptr<DiskCollisionQuery<>> Collide(const Vec3f &center, float radius) {
        Ptr<DiskCollisionQuery<>> q;
        q.Adopt(new DiskCollisionQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(center, radius);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->PerformQuery();
        return q;
    }
};

TEST_F(DiskQueryTest, TraversalFailureCodesBecomeResults) {
    struct Case {
        u32 code, cast, collision;
    };
    // Codes 1 to 3 share one result, while 0 and 4 share another. In each row the cast result is
    // one higher than the collision result, so the two mappings can't be swapped for each other.
    for (const Case &c : {Case{0, 7, 6}, Case{1, 6, 5}, Case{2, 6, 5}, Case{3, 6, 5}, Case{4, 7, 6}}) {
        EXPECT_EQ(BaseDiskCastQuery::GetResultFromTraversalResult(c.code), c.cast) << c.code;
        EXPECT_EQ(BaseDiskCollisionQuery::GetResultFromTraversalResult(c.code), c.collision) << c.code;
    }
    // Checked once after the loop, so it shows that at least one of the codes was logged as
    // unknown, not which one.
    EXPECT_TRUE(log.Saw("Unknown error in the traversal ["));
}

// The square cell runs from 0 to 40.96 on both axes; its diagonal splits triangle 0 (below) from 1.
TEST_F(DiskQueryTest, DiskCastStopsTheCentreBeforeTheFirstBorderItWouldTouch) {
    const float side = 32 * Px, r = 1.0f;
    // Sine and cosine of the same angle, so the direction {c, s} has length 1 and distances along
    // it are true distances.
    const float angle = 0.5f, c = std::cos(angle), s = std::sin(angle);
    // A wall met at an angle: the centre reaches x = side - r after t, C is the wall's point there.
    const float t = (side - r - 20.0f) / c;
    const Vec3f contact{side, 10.0f + t * s, 0.0f};
    // Distance from the contact to the line the centre travels on. Here it comes to r * s, about
    // 0.479, which is less than r, so the disk does touch that point.
    const float e = std::fabs(c * (contact.y - 10.0f) - s * (contact.x - 20.0f));
    // Projects the contact onto the direction, then steps back by the half chord of the disk at
    // offset e and by the 0.01 safety distance. With these numbers that is 23.62 - 0.01 - 0.88,
    // about 22.73, which equals t - 0.01.
    const float angled = (contact.x - 20.0f) * c + (contact.y - 10.0f) * s - 0.01f - std::sqrt(r * r - e * e);
    struct Case {
        const char *what;
        Vec3f start;
        Vec2f direction;
        float distance;
        u32 result;
        // Distance the centre covers, not the disk's front edge. The perpendicular case gives
        // 40.96 - 30 - 1 - 0.01 = 9.95. The out-of-reach case asks for 9.46, so the front edge
        // ends 0.5 short of the wall and the full distance is kept.
        float travelled;
    } const cases[] = {
        {"open space", Vec3f{8.0f, 20.0f, 0.0f}, Vec2f{1.0f, 0.0f}, 5.0f, 8, 5.0f},
        {"perpendicular wall at L", Vec3f{30.0f, 20.0f, 0.0f}, Vec2f{1.0f, 0.0f}, 20.0f, 9,
         side - 30.0f - r - 0.01f},
        {"wall at an angle", Vec3f{20.0f, 10.0f, 0.0f}, Vec2f{c, s}, 30.0f, 9, angled},
        {"a wall just out of reach", Vec3f{30.0f, 20.0f, 0.0f}, Vec2f{1.0f, 0.0f}, side - 31.5f, 8,
         side - 31.5f},
    };
    for (const Case &k : cases) {
        Ptr<DiskCastQuery<>> q = Cast(k.start, r, k.direction, k.distance);
        // ASSERT rather than EXPECT, because the arrival checks below mean little once the result
        // is wrong.
        ASSERT_EQ(q->GetResult(), k.result) << k.what;
        EXPECT_NEAR(q->GetArrivalPos().x, k.start.x + k.direction.x * k.travelled, 2e-3f) << k.what;
        EXPECT_NEAR(q->GetArrivalPos().y, k.start.y + k.direction.y * k.travelled, 2e-3f) << k.what;
        EXPECT_TRUE(q->GetArrivalTrianglePtr().IsValid()) << k.what;
        // Ties the two outcomes to the half edge: a cast that ends with 9 names the border it met,
        // and one that ends with 8 leaves the pointer invalid.
        EXPECT_EQ(q->GetCollisionNavHalfEdgePtr().IsValid(), k.result == 9u) << k.what;
    }
    // The contact lies on the wall itself, at x = 40.96 and y of about 20.90, whereas the centre
    // stops about one radius away from it.
    Ptr<DiskCastQuery<>> angledCast = Cast(Vec3f{20.0f, 10.0f, 0.0f}, r, Vec2f{c, s}, 30.0f);
    EXPECT_NEAR(angledCast->GetCollisionPos().x, contact.x, 1e-3f);
    EXPECT_NEAR(angledCast->GetCollisionPos().y, contact.y, 1e-3f);
}

TEST_F(DiskQueryTest, VisitedTrianglesComeInTheOrderTheyArePopped) {
    // Up across the diagonal: the start triangle, then the one above it.
    Ptr<DiskCastQuery<>> q =
        Cast(Vec3f{20.0f, 15.0f, 0.0f}, 1.0f, Vec2f{0.0f, 1.0f}, 10.0f, 1, QueryDynamicOutputMode_Triangles);
    ASSERT_EQ(q->GetResult(), 8u);
    // The centre goes from (20, 15) to (20, 25) and crosses the diagonal y = x at y = 20.
    // Comparing whole vectors checks order and count, so a triangle listed twice would fail too.
    EXPECT_EQ(navtest::TriangleIndices(q->GetDynamicOutput()), (std::vector<u32>{0, 1}));
    // Away from the diagonal the sweep never reaches triangle 1.
    Ptr<DiskCastQuery<>> below =
        Cast(Vec3f{30.0f, 5.0f, 0.0f}, 1.0f, Vec2f{0.0f, 1.0f}, 5.0f, 1, QueryDynamicOutputMode_Triangles);
    // The centre ends at (30, 10), about 14 from the diagonal, far more than the radius of 1.
    EXPECT_EQ(navtest::TriangleIndices(below->GetDynamicOutput()), (std::vector<u32>{0}));
}

TEST_F(DiskQueryTest, ADiskThatStartsAgainstAWall) {
    const Vec2f east{1.0f, 0.0f};
    // 0.5 above the bottom wall, moving along it: the side rooms narrow the sweep, which moves on.
    const Vec3f along{20.0f, 0.5f, 0.0f};
    Ptr<DiskCastQuery<>> slide = Cast(along, 1.0f, east, 10.0f);
    ASSERT_EQ(slide->GetResult(), 8u);
    // The full 10 is covered, from x = 20 to x = 30, and y stays at 0.5 although the disk's lower
    // half hangs over the wall.
    EXPECT_NEAR(slide->GetArrivalPos().x, 30.0f, 1e-3f);
    EXPECT_NEAR(slide->GetArrivalPos().y, 0.5f, 1e-3f);
    // Touching the side wall at the start doesn't count as a collision as long as the sweep gets
    // through.
    EXPECT_FALSE(slide->GetCollisionNavHalfEdgePtr().IsValid());
    // Narrowed, it still meets the wall ahead: 1 before the right side, less the safety distance.
    Ptr<DiskCastQuery<>> ahead = Cast(along, 1.0f, east, 30.0f);
    ASSERT_EQ(ahead->GetResult(), 9u);
    // The wall ahead is still met at the full radius: 40.96 - 1 - 0.01 = 39.95, well short of the
    // requested x = 50.
    EXPECT_NEAR(ahead->GetArrivalPos().x, 32 * Px - 1.01f, 2e-3f);

    // Any other mode: no move.
    Ptr<DiskCastQuery<>> stuck = Cast(along, 1.0f, east, 10.0f, 0);
    ASSERT_EQ(stuck->GetResult(), 4u);
    // Exact comparison on purpose: a disk that doesn't move must return its start unchanged, not a
    // rounded neighbour.
    EXPECT_EQ(stuck->GetArrivalPos().x, along.x);
    EXPECT_TRUE(stuck->GetArrivalTrianglePtr() == stuck->GetStartTrianglePtr());

    // Wedged in the bottom-right corner: each side ray runs into a wall where it starts and its
    // arrival would lie behind it, so the disk cannot move.
    const Vec3f corner{32 * Px, 0.0f, 0.0f};
    // The direction has length 1 and points into the square, but its perpendiculars (0.8, 0.6) and
    // (-0.8, -0.6) leave through the right and bottom sides at once.
    Ptr<DiskCastQuery<>> wedged = Cast(corner, 1.0f, Vec2f{-0.6f, 0.8f}, 5.0f);
    ASSERT_EQ(wedged->GetResult(), 4u);
    EXPECT_EQ(wedged->GetArrivalPos().x, corner.x);
    EXPECT_EQ(wedged->GetArrivalPos().y, corner.y);

    // On the bottom side of a sliver, near its sharp end: the ray to the right meets the side where
    // it starts and finds no integer position inside next to it (5), so the disk stays, with that
    // ray's collision.
    navtest::TestMesh sliver;
    sliver.AddFloor(4, 0).AddTriangleAt(0, 0, 32, 0, 32, 1);
    Activate(sliver);
    // Puts the centre 0.16 from the sharp end, where the sliver is only 0.16 / 32 = 0.005 high.
    const Vec3f tip{4 * 32 * Px + 0.16f, 0.0f, 0.0f};
    Ptr<DiskCastQuery<>> pinned = Cast(tip, 1.0f, east, 5.0f);
    ASSERT_EQ(pinned->GetResult(), 4u);
    EXPECT_EQ(pinned->GetArrivalPos().x, tip.x);
    ASSERT_TRUE(pinned->GetCollisionNavHalfEdgePtr().IsValid());
    EXPECT_NEAR(pinned->GetCollisionPos().x, tip.x, 1e-3f);
    // The side lies on y = 0, and the collision point must be exactly on it, hence no tolerance.
    EXPECT_EQ(pinned->GetCollisionPos().y, 0.0f);

    // In a corridor narrower than the disk, the rooms to the walls narrow the sweep to the corridor:
    // the disk slides along it.
    navtest::TestMesh corridor;
    navtest::TestFloor &f = corridor.AddFloor(2, 0); // 5.12 wide, two cells right of the square
    // Squares one pixel wide and four high, side by side, so the sweep has to pass through many
    // shared edges. They are added before Activate, since f refers to a floor inside the mesh.
    for (int x = 0; x < 32; ++x)
        f.AddSquare(x, 0, x + 1, 4);
    Activate(corridor);
    // The centre line leaves 2.56 of room on each side, less than the radius of 3.
    Ptr<DiskCastQuery<>> narrow = Cast(Vec3f{90.0f, 2.56f, 0.0f}, 3.0f, east, 10.0f);
    ASSERT_EQ(narrow->GetResult(), 8u);
    EXPECT_NEAR(narrow->GetArrivalPos().x, 100.0f, 1e-3f);
}

TEST_F(DiskQueryTest, DiskInputsThatMeanNothingEndOffTheMesh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        Vec3f start;
        float radius;
        Vec2f direction;
        float distance;
    };
    const Case cases[] = {
        {"start not a number", Vec3f{nan, 20.0f, 0.0f}, 1.0f, Vec2f{1.0f, 0.0f}, 5.0f},
        {"negative radius", Vec3f{8.0f, 20.0f, 0.0f}, -1.0f, Vec2f{1.0f, 0.0f}, 5.0f},
        {"infinite radius", Vec3f{8.0f, 20.0f, 0.0f}, INFINITY, Vec2f{1.0f, 0.0f}, 5.0f},
        {"negative distance", Vec3f{8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{1.0f, 0.0f}, -5.0f},
        {"zero direction", Vec3f{8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{0.0f, 0.0f}, 5.0f},
        {"direction not a number", Vec3f{8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{nan, 0.0f}, 5.0f},
        {"start off the mesh", Vec3f{-8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{1.0f, 0.0f}, 5.0f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cast(c.start, c.radius, c.direction, c.distance)->GetResult(), 2u) << c.what;
        // A collision query takes neither direction nor distance, so only cases whose fault lies
        // in the start or the radius apply to it. The NaN direction drops out because NaN compares
        // unequal to 1.
        if (c.direction.x == 1.0f && c.distance > 0.0f) {
            EXPECT_EQ(Collide(c.start, c.radius)->GetResult(), 2u) << c.what;
        }
    }

    Ptr<DiskCastQuery<>> cast;
    cast.Adopt(new DiskCastQuery<>());
    // Initialize and PerformQuery must both cope with a null database and still end with a result.
    cast->BindToDatabase(nullptr);
    cast->Initialize(At(10, 16), 1.0f, Vec2f{1.0f, 0.0f}, 5.0f);
    cast->PerformQuery();
    EXPECT_EQ(cast->GetResult(), 2u);
    Ptr<DiskCollisionQuery<>> collision;
    collision.Adopt(new DiskCollisionQuery<>());
    collision->BindToDatabase(nullptr);
    collision->Initialize(At(10, 16), 1.0f);
    collision->PerformQuery();
    EXPECT_EQ(collision->GetResult(), 2u);
    EXPECT_EQ(cast->GetType(), 3u);
    EXPECT_EQ(collision->GetType(), 4u);
}

// Both blobs: no result record until performed, the inputs restored from the blob, a byte-order
// round trip, and a cut blob refused.
TEST_F(DiskQueryTest, QueryBlobs) {
    // Restored queries get their database through this world, not through BindToDatabase. Declared
    // first, it is destroyed after the queries that were restored from it.
    World world;
    world.AddDatabase(database.get());
    Ptr<DiskCastQuery<>> cast;
    cast.Adopt(new DiskCastQuery<>());
    cast->BindToDatabase(database.get());
    cast->Initialize(Vec3f{8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{1.0f, 0.0f}, 5.0f);
    cast->SetPositionSpatializationRange(0.25f, 0.75f);
    Ptr<BlobHandler> handler;
    cast->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1541u);
    cast->BuildQueryBlob(handler.Get());
    auto *castBlob = static_cast<DiskCastQueryBlob *>(handler->GetBlob());
    EXPECT_EQ(castBlob->m_results.GetCount(), 0u);
    EXPECT_EQ(castBlob->m_safetyDistance, 0.01f);

    // Differs from the default of 0.01, so the copy can only report 0.5 if it read the blob. The
    // unequal ranges above and below likewise reveal a swap.
    castBlob->m_safetyDistance = 0.5f;
    Ptr<DiskCastQuery<>> copy;
    copy.Adopt(new DiskCastQuery<>());
    copy->InitFromQueryBlob(&world, castBlob, handler->GetDeepSize());
    EXPECT_EQ(copy->GetSafetyDist(), 0.5f);
    EXPECT_EQ(copy->GetRangeAbove(), 0.25f);
    EXPECT_EQ(copy->GetRangeBelow(), 0.75f);
    EXPECT_EQ(copy->GetResult(), 1u);

    cast->PerformQuery();
    ASSERT_EQ(cast->GetResult(), 8u);
    // The first blob was built without a result, so a fresh handler is made for the performed
    // query and castBlob is fetched again from it.
    handler.Reset();
    cast->CreateQueryBlobHandler(handler);
    cast->BuildQueryBlob(handler.Get());
    castBlob = static_cast<DiskCastQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(castBlob->m_results.GetCount(), 1u);
    EXPECT_EQ(castBlob->m_results.GetValues()[0].m_result, 8u);
    u32 size = handler->GetDeepSize();
    // Snapshot taken before the swaps, which work in place. The size is also read beforehand,
    // while the blob is still in native order.
    std::vector<u8> before(reinterpret_cast<u8 *>(castBlob), reinterpret_cast<u8 *>(castBlob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), castBlob, size), 0);
    // The blob's content is intact and only the stated size is 4 bytes short, so it is the size
    // check that refuses it.
    copy->InitFromQueryBlob(&world, castBlob, size - 4);
    EXPECT_TRUE(log.Saw("DiskCastQueryBlob refused"));

    Ptr<DiskCollisionQuery<>> collision;
    collision.Adopt(new DiskCollisionQuery<>());
    collision->BindToDatabase(database.get());
    // The centre of the square, 20.48 from each side, so a radius of 2 reaches no border and the
    // query ends with 7.
    collision->Initialize(At(16, 16), 2.0f);
    collision->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles);
    handler.Reset();
    collision->CreateQueryBlobHandler(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1544u);
    collision->BuildQueryBlob(handler.Get());
    EXPECT_EQ(static_cast<DiskCollisionQueryBlob *>(handler->GetBlob())->m_results.GetCount(), 0u);
    collision->PerformQuery();
    ASSERT_EQ(collision->GetResult(), 7u);
    handler.Reset();
    collision->CreateQueryBlobHandler(handler);
    collision->BuildQueryBlob(handler.Get());
    auto *collisionBlob = static_cast<DiskCollisionQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(collisionBlob->m_results.GetCount(), 1u);
    EXPECT_EQ(collisionBlob->m_results.GetValues()[0].m_result, 7u);
    size = handler->GetDeepSize();
    before.assign(reinterpret_cast<u8 *>(collisionBlob), reinterpret_cast<u8 *>(collisionBlob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), collisionBlob, size), 0);
    Ptr<DiskCollisionQuery<>> collisionCopy;
    collisionCopy.Adopt(new DiskCollisionQuery<>());
    collisionCopy->InitFromQueryBlob(&world, collisionBlob, size);
    EXPECT_EQ(collisionCopy->GetDynamicOutputMode(), u32(QueryDynamicOutputMode_Triangles));
    EXPECT_EQ(collisionCopy->GetRadius(), 2.0f);
    // 40 bytes is less than the 44 that a collision blob takes even without a result record.
    collisionCopy->InitFromQueryBlob(&world, collisionBlob, 40);
    EXPECT_TRUE(log.Saw("DiskCollisionQueryBlob refused"));
}

} // namespace
