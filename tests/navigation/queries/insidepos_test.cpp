/*
 * Checks the search that takes a position beside the mesh and returns one slightly inside it,
 * either nearest or along a given direction. Two Run overloads bind, initialise and perform a
 * query, and the one with a direction selects the directed search. The tests compare the inside
 * position with values worked out from the 40.96 square, then cover inputs that find nothing. The
 * last test takes a query through its blob and performs the restored copy.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/queries/blobs/insideposfromoutsideposqueryblob.h"
#include "wendralruntime/queries/insideposfromoutsideposquery.h"
#include "wendralruntime/querysystem/queryprofilinghook.h"
#include "wendralruntime/world/world.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

using InsidePosQuery = InsidePosFromOutsidePosQuery<>;

class InsidePosTest : public navtest::RayMeshTest {
protected:
    // Called by each test instead of from SetUp, because one test first needs a database with no
    // mesh.
    void SquareMesh() {
        navtest::TestMesh mesh;
        SquareCell(mesh);
        Activate(mesh);
    }
    // Leaves the horizontal tolerance at its default. The tests show that it reaches a border 1.28
    // away but not one 3.84 away.
    Ptr<InsidePosQuery> Run(const Vec3f &outside) {
        Ptr<InsidePosQuery> q;
        q.Adopt(new InsidePosQuery());
        q->BindToDatabase(database.get());
        q->Initialize(outside);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->PerformQuery();
        return q;
    }
    // The search directed along `direction`.
    Ptr<InsidePosQuery> Run(const Vec3f &outside, const Vec2f &direction, float tolerance = 2.0f) {
        // The direction goes in through Initialize, which also sets the direction mode, so no
        // separate switch is needed.
        Ptr<InsidePosQuery> q;
        q.Adopt(new InsidePosQuery());
        q->BindToDatabase(database.get());
        q->Initialize(outside, direction);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetHorizontalTolerance(tolerance);
        q->PerformQuery();
        return q;
    }
};

// Records the scopes it is told of, opened as "+name" and closed as "-".
struct RecordingProfiler final : QueryProfilingHook {
    void BeginScope(const char *name) override { events.push_back(std::string("+") + name); }
    void EndScope() override { events.push_back("-"); }
    std::vector<std::string> events;
};

TEST_F(InsidePosTest, StraightBorderGivesThePointStraightIn) {
    SquareMesh();
    RecordingProfiler profiler;
    // Installed after the mesh is active, so that the events come from the query's run alone.
    QueryProfilingHook::Install(&profiler);
    Ptr<InsidePosQuery> q = Run(At(-1, 16));
    // Removed before the first ASSERT, which returns from the test when it fails and would leave
    // the hook pointing at a destroyed local.
    QueryProfilingHook::Install(nullptr);
    EXPECT_EQ(profiler.events, (std::vector<std::string>{"+Navigation InsidePosFromOutsidePosQuery", "-"}));
    ASSERT_EQ(q->GetResult(), 4u);
    // 0.05 is the default distance from border to inside position. The y stays at 16 * 1.28 =
    // 20.48, as the left side is vertical.
    EXPECT_NEAR(q->GetInsidePos().x, 0.05f, 1e-3f);
    EXPECT_NEAR(q->GetInsidePos().y, 16 * Px, 1e-3f);
    EXPECT_TRUE(q->GetInsidePosTrianglePtr().IsValid());
}

TEST_F(InsidePosTest, ConvexCornerGivesThePointInsideBothBorderLines) {
    SquareMesh();
    // The nearest border point lies 0.02 from the top-left corner, nearer than the corner point's
    // projection (0.05): the corner point is taken.
    Ptr<InsidePosQuery> q = Run(Vec3f{-1.0f, 32 * Px - 0.02f, 0.0f});
    ASSERT_EQ(q->GetResult(), 4u);
    EXPECT_NEAR(q->GetInsidePos().x, 0.05f, 1e-4f);
    // Going straight in from the nearest border point would give y = 40.94, only 0.02 from the top
    // side. The corner point (0.05, 40.91) keeps 0.05 from both.
    EXPECT_NEAR(q->GetInsidePos().y, 32 * Px - 0.05f, 1e-4f);
    EXPECT_TRUE(q->GetInsidePosTrianglePtr().IsValid());
    EXPECT_NE(q->GetInsideIntegerPos(), InvalidWorldIntegerPos);
}

TEST_F(InsidePosTest, TheDirectedSearchKeepsWhereTheDirectionCrossesTheBorder) {
    SquareMesh();
    // From 1.28 left of the left side, heading right and up at a slope of 1/2: the border is
    // crossed 0.64 above the nearest point, and the inside position lies straight in from there.
    const Vec3f outside = At(-1, 16);
    // Length of (1, 0.5); dividing by it gives a unit direction with the same slope.
    const float n = std::sqrt(1.25f);
    Ptr<InsidePosQuery> q = Run(outside, Vec2f{1.0f / n, 0.5f / n});
    ASSERT_EQ(q->GetResult(), 4u);
    EXPECT_NEAR(q->GetInsidePos().x, 0.05f, 1e-3f);
    // The direction rises 0.5 * 1.28 = 0.64 by the time it reaches the left side, so y is about
    // 21.12 and not the 20.48 of the undirected search.
    EXPECT_NEAR(q->GetInsidePos().y, outside.y + 0.64f, 1e-2f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        Vec2f direction;
        float tolerance;
    } const cases[] = {
        {"pointing away, crossing nothing", Vec2f{-1.0f, 0.0f}, 2.0f},
        {"no direction", Vec2f{0.0f, 0.0f}, 2.0f},
        {"a direction that is not a number", Vec2f{nan, 0.0f}, 2.0f},
        {"an infinite direction", Vec2f{INFINITY, 0.0f}, 2.0f},
        {"a segment end past every integer coordinate", Vec2f{1.0f, 0.0f}, 1e30f},
    };
    // The undirected search succeeds from this same position, so a 3 here comes from the direction
    // or the tolerance. The 1e30 case is a finite float, so a check for infinity alone wouldn't
    // catch it.
    for (const Case &c : cases)
        EXPECT_EQ(Run(outside, c.direction, c.tolerance)->GetResult(), 3u) << c.what;
}

TEST_F(InsidePosTest, NothingToFindGivesNoInsidePos) {
    // No mesh at all, then a border too far, then misuse and positions that are not numbers.
    EXPECT_EQ(Run(At(-1, 16))->GetResult(), 3u);
    SquareMesh();
    // 3 * 1.28 = 3.84 from the left side, beyond the default tolerance.
    EXPECT_EQ(Run(At(-3, 16))->GetResult(), 3u);
    EXPECT_EQ(Run(Vec3f{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f})->GetResult(), 3u);
    Ptr<InsidePosQuery> unbound;
    unbound.Adopt(new InsidePosQuery());
    unbound->BindToDatabase(nullptr);
    unbound->Initialize(At(-1, 16));
    // Has to end with a result although there is no database to search.
    unbound->PerformQuery();
    EXPECT_EQ(unbound->GetResult(), 3u);
    EXPECT_EQ(unbound->GetType(), 14u);
}

TEST_F(InsidePosTest, BindingKeepsTheDirectionModeAndTheBlobRestoresTheSearch) {
    SquareMesh();
    World world;
    world.AddDatabase(database.get());
    Ptr<InsidePosQuery> q;
    q.Adopt(new InsidePosQuery());
    q->BindToDatabase(database.get());
    q->Initialize(At(-1, 16), Vec2f{1.0f, 0.0f});
    // Binding again keeps the mode but resets the direction to FLT_MAX, so a directed query needs
    // Initialize after each binding.
    q->BindToDatabase(database.get());
    EXPECT_EQ(q->GetDirectionMode(), 1u);
    EXPECT_EQ(q->GetDirection().x, FLT_MAX);
    q->Initialize(At(-1, 16));
    EXPECT_EQ(q->GetDirectionMode(), 0u);
    // Negative values go in here and their magnitudes, 2.5 and 0.1, are read back from the copy
    // below.
    q->SetHorizontalTolerance(-2.5f);
    q->SetDistanceToInsidePos(-0.1f);
    q->SetQueryId(3);

    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1548u);
    q->BuildQueryBlob(handler.Get());
    auto *blob = static_cast<InsidePosFromOutsidePosQueryBlob *>(handler->GetBlob());
    EXPECT_EQ(blob->m_results.GetCount(), 0u);
    // FLT_MAX marks an undirected search in the blob.
    EXPECT_EQ(blob->m_direction.x, FLT_MAX);
    const u32 size = handler->GetDeepSize();

    Ptr<InsidePosQuery> copy;
    copy.Adopt(new InsidePosQuery());
    copy->InitFromQueryBlob(&world, blob, size);
    EXPECT_EQ(copy->GetQueryId(), 3u);
    EXPECT_EQ(copy->GetDirectionMode(), 0u);
    EXPECT_EQ(copy->GetHorizontalTolerance(), 2.5f);
    EXPECT_EQ(copy->GetDistanceToInsidePos(), 0.1f);
    // The copy was never bound by hand, so this also shows that it found its database through the
    // world.
    copy->PerformQuery();
    ASSERT_EQ(copy->GetResult(), 4u);
    // 0.1 instead of the default 0.05: the restored distance is used by the search, not just
    // stored.
    EXPECT_NEAR(copy->GetInsidePos().x, 0.1f, 1e-3f);

    handler.Reset();
    copy->CreateQueryBlobHandler(handler);
    copy->BuildQueryBlob(handler.Get());
    blob = static_cast<InsidePosFromOutsidePosQueryBlob *>(handler->GetBlob());
    ASSERT_EQ(blob->m_results.GetCount(), 1u);
    EXPECT_EQ(blob->m_results.GetValues()[0].m_result, 4u);
    const u32 full = handler->GetDeepSize();
    // Copies the bytes first, as both swaps change the blob in place and the pair must restore it
    // exactly.
    const std::vector<u8> before(reinterpret_cast<u8 *>(blob), reinterpret_cast<u8 *>(blob) + full);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), blob, full), 0);

    // A directed blob comes back directed; a cut one is refused.
    blob->m_direction = Vec2f{0.0f, 1.0f};
    Ptr<InsidePosQuery> directed;
    directed.Adopt(new InsidePosQuery());
    // Only m_direction was changed in the blob, so the mode is derived from the direction: FLT_MAX
    // gave 0 above, and a finite vector gives 1.
    directed->InitFromQueryBlob(&world, blob, full);
    EXPECT_EQ(directed->GetDirectionMode(), 1u);
    directed->InitFromQueryBlob(&world, blob, full - 4);
    EXPECT_TRUE(log.Saw("InsidePosFromOutsidePosQueryBlob refused"));
}

} // namespace
