#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"
#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/utils/disktraversal.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

// Stands in for the disk walks: reports the chosen collision point or failure code.
class FakeDiskTraversal final : public IDiskTraversal {
public:
    void TraverseDisk(const DiskTraversalInput &input, DiskTraversalOutput &output) override {
        ++calls;
        output = answer;
        lastInput = input;
    }
    void TraverseSweptDisk(const DiskTraversalInput &input, DiskTraversalOutput &output) override {
        TraverseDisk(input, output);
    }
    void CollideAt(const Vec3f &pos) {
        answer.m_collision = true;
        answer.m_collisionPos = pos;
    }
    void Fail(u32 code) {
        answer.m_failed = true;
        answer.m_failureCode = code;
    }

    DiskTraversalOutput answer;
    DiskTraversalInput lastInput;
    int calls = 0;
};

class DiskQueryTest : public navtest::RayMeshTest {
protected:
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh); // 40.96 on a side
        Activate(mesh);
    }
    Ptr<DiskCastQuery<>> Cast(const Vec3f &start, float radius, const Vec2f &direction, float distance,
                              float safety = 0.01f) {
        Ptr<DiskCastQuery<>> q;
        q.Adopt(new DiskCastQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, radius, direction, distance);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetSafetyDist(safety);
        q->SetDiskTraversal(&traversal);
        q->PerformQuery();
        return q;
    }
    Ptr<DiskCollisionQuery<>> Collide(const Vec3f &center, float radius) {
        Ptr<DiskCollisionQuery<>> q;
        q.Adopt(new DiskCollisionQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(center, radius);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetDiskTraversal(&traversal);
        q->PerformQuery();
        return q;
    }

    FakeDiskTraversal traversal;
};

TEST_F(DiskQueryTest, TraversalFailureCodesBecomeResults) {
    struct Case {
        u32 code, cast, collision;
    };
    for (const Case &c : {Case{0, 7, 6}, Case{1, 6, 5}, Case{2, 6, 5}, Case{3, 6, 5}, Case{4, 7, 6}}) {
        EXPECT_EQ(BaseDiskCastQuery::GetResultFromTraversalResult(c.code), c.cast) << c.code;
        EXPECT_EQ(BaseDiskCollisionQuery::GetResultFromTraversalResult(c.code), c.collision) << c.code;
    }
    EXPECT_TRUE(log.Saw("Unknown error in the traversal ["));

    traversal.Fail(2);
    EXPECT_EQ(Cast(At(10, 16), 1.0f, Vec2f{1.0f, 0.0f}, 5.0f)->GetResult(), 6u);
    EXPECT_EQ(Collide(At(10, 16), 1.0f)->GetResult(), 5u);
    traversal.Fail(4);
    EXPECT_EQ(Cast(At(10, 16), 1.0f, Vec2f{1.0f, 0.0f}, 5.0f)->GetResult(), 7u);
    EXPECT_EQ(Collide(At(10, 16), 1.0f)->GetResult(), 6u);
}

TEST_F(DiskQueryTest, DiskCastFreeDistance) {
    const Vec3f start{8.0f, 20.0f, 0.0f};
    const Vec2f east{1.0f, 0.0f};

    Ptr<DiskCastQuery<>> open = Cast(start, 1.0f, east, 5.0f);
    ASSERT_EQ(open->GetResult(), 8u);
    EXPECT_NEAR(open->GetArrivalPos().x, 13.0f, 1e-4f);
    EXPECT_TRUE(open->GetArrivalTrianglePtr().IsValid());
    EXPECT_EQ(traversal.lastInput.m_distance, 5.0f);

    // A free distance equal to the distance is an arrival.
    traversal.CollideAt(Vec3f{13.0f, 20.0f, 0.0f});
    EXPECT_EQ(Cast(start, 1.0f, east, 4.0f, 0.0f)->GetResult(), 8u);

    // The centre stops at t - safety - sqrt(r^2 - e^2).
    traversal.CollideAt(Vec3f{15.0f, 20.5f, 0.0f});
    Ptr<DiskCastQuery<>> hit = Cast(start, 1.0f, east, 10.0f);
    ASSERT_EQ(hit->GetResult(), 9u);
    EXPECT_NEAR(hit->GetArrivalPos().x, 8.0f + 7.0f - 0.01f - std::sqrt(0.75f), 1e-4f);
    EXPECT_FLOAT_EQ(hit->GetCollisionPos().y, 20.5f);

    // A touch off the line farther than the radius (rounding) counts the root as 0, never NaN.
    traversal.CollideAt(Vec3f{11.0f, 21.5f, 0.0f});
    Ptr<DiskCastQuery<>> aside = Cast(start, 1.0f, east, 10.0f);
    ASSERT_EQ(aside->GetResult(), 9u);
    EXPECT_NEAR(aside->GetArrivalPos().x, 8.0f + 3.0f - 0.01f, 1e-4f);
}

TEST_F(DiskQueryTest, DiskCastCannotMoveOrEndsUnexpectedly) {
    const Vec3f start{8.0f, 20.0f, 0.0f};
    const Vec2f east{1.0f, 0.0f};
    for (u32 mode : {0u, 1u}) {
        traversal.CollideAt(Vec3f{8.5f, 20.0f, 0.0f}); // nearer than the radius
        Ptr<DiskCastQuery<>> q;
        q.Adopt(new DiskCastQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(start, 1.0f, east, 5.0f);
        q->SetStartOverlapMode(mode);
        q->SetDiskTraversal(&traversal);
        q->PerformQuery();
        ASSERT_EQ(q->GetResult(), 4u) << mode;
        EXPECT_EQ(q->GetArrivalPos().x, start.x);
        EXPECT_TRUE(q->GetArrivalTrianglePtr() == q->GetStartTrianglePtr());
    }
    traversal.CollideAt(Vec3f{9.005f, 20.0f, 0.0f}); // free distance below zero
    EXPECT_EQ(Cast(start, 1.0f, east, 5.0f)->GetResult(), 4u);

    // The walk saw nothing, yet the mesh ends before the distance: the centre's ray does not arrive.
    traversal.answer = DiskTraversalOutput();
    EXPECT_EQ(Cast(start, 1.0f, east, 50.0f)->GetResult(), 5u);
    EXPECT_TRUE(log.Saw("Unexpected error in DiskCastQuery ["));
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
        if (c.direction.x == 1.0f && c.distance > 0.0f) {
            EXPECT_EQ(Collide(c.start, c.radius)->GetResult(), 2u) << c.what;
        }
    }
    EXPECT_EQ(traversal.calls, 0);

    Ptr<DiskCastQuery<>> cast;
    cast.Adopt(new DiskCastQuery<>());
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

TEST_F(DiskQueryTest, DiskCollisionReportsWhatTheWalkFound) {
    EXPECT_EQ(Collide(At(16, 16), 2.0f)->GetResult(), 7u);
    EXPECT_EQ(traversal.lastInput.m_radius, 2.0f);
    traversal.CollideAt(At(16, 17.5f));
    EXPECT_EQ(Collide(At(16, 16), 2.0f)->GetResult(), 4u);
}

// Both blobs: no result record until performed, the inputs restored from the blob, a byte-order
// round trip, and a cut blob refused.
TEST_F(DiskQueryTest, QueryBlobs) {
    World world;
    world.AddDatabase(database.get());
    Ptr<DiskCastQuery<>> cast;
    cast.Adopt(new DiskCastQuery<>());
    cast->BindToDatabase(database.get());
    cast->Initialize(Vec3f{8.0f, 20.0f, 0.0f}, 1.0f, Vec2f{1.0f, 0.0f}, 5.0f);
    cast->SetPositionSpatializationRange(0.25f, 0.75f);
    cast->SetDiskTraversal(&traversal);
    Ptr<BlobHandler> handler;
    cast->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1541u);
    cast->BuildQueryBlob(handler.Get());
    auto *castBlob = static_cast<DiskCastQueryBlob *>(handler->GetBlob());
    EXPECT_EQ(castBlob->m_results.GetCount(), 0u);
    EXPECT_EQ(castBlob->m_safetyDistance, 0.01f);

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
    handler.Reset();
    cast->CreateQueryBlobHandler(handler);
    cast->BuildQueryBlob(handler.Get());
    castBlob = static_cast<DiskCastQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(castBlob->m_results.GetCount(), 1u);
    EXPECT_EQ(castBlob->m_results.GetValues()[0].m_result, 8u);
    u32 size = handler->GetDeepSize();
    std::vector<u8> before(reinterpret_cast<u8 *>(castBlob), reinterpret_cast<u8 *>(castBlob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), castBlob, size), 0);
    copy->InitFromQueryBlob(&world, castBlob, size - 4);
    EXPECT_TRUE(log.Saw("DiskCastQueryBlob refused"));

    Ptr<DiskCollisionQuery<>> collision;
    collision.Adopt(new DiskCollisionQuery<>());
    collision->BindToDatabase(database.get());
    collision->Initialize(At(16, 16), 2.0f);
    collision->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles);
    collision->SetDiskTraversal(&traversal);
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
    collisionCopy->InitFromQueryBlob(&world, collisionBlob, 40);
    EXPECT_TRUE(log.Saw("DiskCollisionQueryBlob refused"));
}

} // namespace
