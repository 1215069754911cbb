// The ray-can-go queries under traverse logics that test something, the monodirectional margin and
// the on-segment query.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::FakeNavTagTest;
using navtest::TriangleIndices;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicOf<FakeNavTagTest>;
using FakeLogicThroughPointer = wendral_plugin::NavCostMapTraverseLogicThroughPointerOf<FakeNavTagTest>;

// Records what it is asked, triangle by triangle, with or without a multiplier; accepts all.
struct RecordingLogic : SimpleTraverseLogic {
    using Calls = std::vector<std::pair<u32, bool>>;
    // userData must point at a Calls that is alive for the whole run. The bool tells whether the
    // caller asked for a multiplier, which is how the monodirectional test below separates the
    // walk's questions from the margin's.
    static bool CanTraverseTriangle(void *userData, const NavTriangleRawPtr &triangle,
                                    float *costMultiplier) {
        static_cast<Calls *>(userData)->emplace_back(triangle.m_triangleIndex, costMultiplier != nullptr);
        return true;
    }
    static bool CanTraverseNavGraphEdge(void *, const NavGraphEdgeRawPtr &, float *) { return true; }
};

class RayCanGoLogicTest : public navtest::LogicMeshTest {
protected:
    // The query comes back prepared but not performed, so a test can still set modes or exchange
    // the user data, a plain pointer that has to outlive PerformQuery.
    template <typename Query> Ptr<Query> Make(const Vec3f &start, const Vec3f &dest, void *userData) {
        Ptr<Query> q;
        q.Adopt(new Query());
        q->BindToDatabase(database.get());
        q->Initialize(start, dest);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetTraverseLogicUserData(userData);
        return q;
    }
    // Only the result code survives; tests that read a cost or an output keep the query from Make
    // instead. In these tests 9 is an arrival, 3 a refused start triangle and 4 a refusal further
    // on.
    template <typename Query>
    u32 Run(const Vec3f &start, const Vec3f &dest, void *userData, u32 costMode = 0) {
        Ptr<Query> q = Make<Query>(start, dest, userData);
        q->SetComputeCostMode(costMode);
        q->PerformQuery();
        return q->GetResult();
    }
};

TEST_F(RayCanGoLogicTest, CostWeighsEachStretchByItsTrianglesMultiplier) {
    // Triangle 0 weighs 1 and triangle 1 weighs 2. The ray from (24, 8) to (8, 24) meets the
    // diagonal half way, at (16, 16), so its cost is 0.5 * 1 + 0.5 * 2 = 1.5 times its length.
    TaggedSquare(1, 2);
    // From triangle 0 into 1, crossing the diagonal at mid-length.
    const Vec3f start = At(24, 8), dest = At(8, 24);
    Ptr<RayCanGoQuery<FakeLogic>> q = Make<RayCanGoQuery<FakeLogic>>(start, dest, &data);
    q->SetComputeCostMode(1);
    q->SetDynamicOutputMode(QueryDynamicOutputMode_CostMultiplierSubsegments);
    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 9u);
    const float length = std::hypot(dest.x - start.x, dest.y - start.y);
    EXPECT_NEAR(q->GetCost(), 1.5f * length, 1e-4f);
    const QueryDynamicOutput *out = q->GetDynamicOutput();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->m_costMultiplierSubsegments.GetCount(), 2u);
    // The stretches come in walking order, and the second starts at the very x where the first
    // ends, hence the exact comparison below.
    const CostMultiplierSubsegment &first = out->m_costMultiplierSubsegments[0];
    const CostMultiplierSubsegment &second = out->m_costMultiplierSubsegments[1];
    EXPECT_EQ(first.m_costMultiplier, 1.0f);
    EXPECT_EQ(second.m_costMultiplier, 2.0f);
    EXPECT_NEAR(first.m_end.x, At(16, 16).x, 1e-4f);
    EXPECT_EQ(second.m_start.x, first.m_end.x);
    EXPECT_EQ(second.m_end.x, dest.x);

    // The default logic weighs nothing: the plain length, one stretch.
    Ptr<RayCanGoQuery<>> plain = Make<RayCanGoQuery<>>(start, dest, &data);
    plain->SetComputeCostMode(1);
    plain->SetDynamicOutputMode(QueryDynamicOutputMode_CostMultiplierSubsegments);
    plain->PerformQuery();
    EXPECT_NEAR(plain->GetCost(), length, 1e-4f);
    EXPECT_EQ(plain->GetDynamicOutput()->m_costMultiplierSubsegments.GetCount(), 1u);
}

TEST_F(RayCanGoLogicTest, RefusedTrianglesStopTheWalkAlikeInEveryInstance) {
    const u32 refused = FakeNavTagTest::Refused;
    // The on-segment query has its own column because it reports an arrival as 8, not 9; its
    // refusals use the same codes. The default logic ignores the tags and arrives in each case.
    const struct {
        u32 lower, upper;
        u32 result, onSegment, byDefault;
    } cases[] = {
        {1, 1, 9, 8, 9},
        {refused, 1, 3, 3, 9}, // the start triangle
        {1, refused, 4, 4, 9}, // the next one
    };
    // Each case in its own cell, two cells apart.
    navtest::TestMesh mesh;
    // A cell is 32 wide, so cell 2 * i begins at x = 64 * i, the offset the rays below add; the
    // third one starts at 128 + 24 = 152.
    for (u32 i = 0; i < 3; ++i)
        TaggedSquare(mesh, cases[i].lower, cases[i].upper, i32(2 * i));
    Activate(mesh);
    for (u32 i = 0; i < 3; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper);
        const float x = float(64 * i);
        const Vec3f start = At(x + 24, 8), dest = At(x + 8, 24);
        // The through-pointer logic takes one more level of indirection: its user data is an array
        // of pointers whose first entry is the data that the direct logic is given, so the two
        // arguments are not interchangeable.
        wendral_plugin::NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
        EXPECT_EQ(Run<RayCanGoQuery<FakeLogic>>(start, dest, &data), c.result);
        EXPECT_EQ(Run<RayCanGoQuery<FakeLogicThroughPointer>>(start, dest, record), c.result);
        EXPECT_EQ(Run<MonodirectionalRayCanGoQuery<FakeLogic>>(start, dest, &data), c.result);
        EXPECT_EQ(Run<RayCanGoQuery<>>(start, dest, &data), c.byDefault);

        Ptr<RayCanGoOnSegmentQuery<FakeLogic>> onSegment;
        onSegment.Adopt(new RayCanGoOnSegmentQuery<FakeLogic>());
        onSegment->BindToDatabase(database.get());
        // The empty triangle pointer leaves the query to find the start triangle from the
        // position. The segment has the same ends as the rays above, so the refusals can be
        // compared.
        onSegment->Initialize(start, NavTrianglePtr(), start, dest);
        onSegment->SetTraverseLogicUserData(&data);
        onSegment->PerformQuery();
        EXPECT_EQ(onSegment->GetResult(), c.onSegment);
    }
}

// The plug-in's own instances, their NavTag test accepting all: a cost map forbids triangle 1 for
// walks that weigh their triangles.
TEST_F(RayCanGoLogicTest, ThePlugInInstancesReadTheCostMapsAlike) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    maps.push_back(navtest::MakeCostMap(*database, {0, 0}));
    // Triangle 1 is entered after the diagonal, so the 0 shows as a stop on the way, 4, and not as
    // a refused start. ActiveFloor needs the mesh to be activated first.
    navtest::SetCostMapValue(*maps.back(), NavTriangleRawPtr{navtest::ActiveFloor(*database, {0, 0}), 1},
                             0.0f);
    const Vec3f start = At(24, 8), dest = At(8, 24);
    wendral_plugin::NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
    // In cost mode 0 the forbidden triangle is crossed and the result is 9; in mode 1 the same ray
    // stops with 4. Asking for a cost can therefore change whether a ray gets through.
    for (u32 costMode : {0u, 1u}) {
        const u32 expected = costMode == 1 ? 4u : 9u;
        EXPECT_EQ(Run<wendral_plugin::NavCostMapRayCanGoQuery>(start, dest, &data, costMode), expected);
        EXPECT_EQ(Run<wendral_plugin::NavCostMapRayCanGoQueryThroughPointer>(start, dest, record, costMode),
                  expected);
        EXPECT_EQ(Run<wendral_plugin::NavCostMapMonodirectionalRayCanGoQuery>(start, dest, &data, costMode),
                  expected);
    }
    // Without data nothing is refused.
    EXPECT_EQ(Run<wendral_plugin::NavCostMapRayCanGoQuery>(start, dest, nullptr, 1), 9u);
}

// Accepts everything, triangle 1 at a negative multiplier.
struct NegativeLogic : SimpleTraverseLogic {
    // costMultiplier is null when the caller wants only a yes or no, so it is checked before the
    // write. Triangles other than 1 keep the multiplier they came with.
    static bool CanTraverseTriangle(void *, const NavTriangleRawPtr &triangle, float *costMultiplier) {
        if (costMultiplier && triangle.m_triangleIndex == 1) *costMultiplier = -1.0f;
        return true;
    }
    static bool CanTraverseNavGraphEdge(void *, const NavGraphEdgeRawPtr &, float *) { return true; }
};

TEST_F(RayCanGoLogicTest, ANegativeMultiplierIsReportedAndTheWalkGoesOn) {
    TaggedSquare(1, 1);
    EXPECT_EQ(Run<RayCanGoQuery<NegativeLogic>>(At(24, 8), At(8, 24), nullptr, 1), 9u);
    EXPECT_TRUE(log.Saw("negative cost are not supported ["));
    // The cost-map logic refuses a triangle its NavTag test leaves below 0.
    navtest::TestMesh other;
    // Here the negative weight comes from the tag test and the logic itself answers no, so the
    // walk stops with 4 instead of going on. Cell 2 moves the ray by 64 in x.
    TaggedSquare(other, 1, FakeNavTagTest::Negative, 2);
    Activate(other);
    EXPECT_EQ(Run<RayCanGoQuery<FakeLogic>>(At(64 + 24, 8), At(64 + 8, 24), &data, 1), 4u);
}

TEST_F(RayCanGoLogicTest, MonodirectionalTestsTheEdgeTheRayDoesNotLeaveBy) {
    // One cell of squares one pixel wide and four high; the ray runs along their middle, so the
    // edges it leaves by are crossed and the others are the strip's far borders.
    navtest::TestMesh mesh;
    StripCells(mesh, 1);
    Activate(mesh);
    const Vec3f start = At(0.25f, 2), dest = At(10.75f, 2);
    const auto marginCalls = [&](auto query) {
        // The record is local to each run, which is why the queries are made with null user data
        // and get the real pointer here.
        RecordingLogic::Calls calls;
        query->SetTraverseLogicUserData(&calls);
        query->SetMarginMode(1);
        query->SetComputeCostMode(1); // the walk's own questions carry a multiplier
        query->PerformQuery();
        EXPECT_EQ(query->GetResult(), 9u);
        u32 count = 0;
        for (const auto &call : calls)
            count += call.second ? 0 : 1;
        return count;
    };
    // The exit of every entered triangle is within reach; the other edges never are.
    EXPECT_GT(marginCalls(Make<RayCanGoQuery<RecordingLogic>>(start, dest, nullptr)), 19u);
    EXPECT_EQ(marginCalls(Make<MonodirectionalRayCanGoQuery<RecordingLogic>>(start, dest, nullptr)), 0u);

    // Within the margin of the strip's top border: both refuse.
    const Vec3f high = At(0.25f, 3.95f), highDest = At(10.75f, 3.95f);
    // The strip is 4 high, so at y = 3.95 its border is 0.05 from the whole ray. The ray does not
    // leave by that edge, so the monodirectional query tests it as well.
    const auto resultWithMargin = [](auto query) {
        query->SetMarginMode(1);
        query->PerformQuery();
        return query->GetResult();
    };
    EXPECT_EQ(resultWithMargin(Make<RayCanGoQuery<>>(high, highDest, nullptr)), 5u);
    EXPECT_EQ(resultWithMargin(Make<MonodirectionalRayCanGoQuery<>>(high, highDest, nullptr)), 5u);
}

TEST_F(RayCanGoLogicTest, OnSegmentWalksFromTheStartTriangleAlongTheSegmentsLine) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    // The segment crosses the diagonal at (16, 16); the start position lies past it, in triangle 1.
    const Vec3f segmentStart = At(2, 16), segmentEnd = At(30, 16), startPos = At(10, 16);
    const auto run = [&](const NavTrianglePtr &startTriangle, float endZ, u32 mode = 0) {
        Ptr<RayCanGoOnSegmentQuery<>> q;
        q.Adopt(new RayCanGoOnSegmentQuery<>());
        q->BindToDatabase(database.get());
        q->Initialize(startPos, startTriangle, segmentStart, Vec3f{segmentEnd.x, segmentEnd.y, endZ});
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetComputeCostMode(1);
        q->SetDynamicOutputMode(mode | QueryDynamicOutputMode_Triangles);
        q->PerformQuery();
        return q;
    };
    Ptr<RayCanGoOnSegmentQuery<>> located = run(NavTrianglePtr(), 0.0f);
    EXPECT_EQ(located->GetResult(), 8u);
    // At y = 16 the start, x = 10, is left of the diagonal, so triangle 1 comes first and 0
    // second. The cost below covers 30 - 10 = 20 pixels, not the segment's 28.
    EXPECT_EQ(TriangleIndices(located->GetDynamicOutput()), (std::vector<u32>{1, 0}));
    EXPECT_EQ(located->GetArrivalTrianglePtr().GetTriangleIndex(), 0u);
    EXPECT_NEAR(located->GetCost(), segmentEnd.x - startPos.x, 1e-4f); // from the start position

    // A valid start triangle is kept, wherever the position lies.
    Ptr<RayCanGoOnSegmentQuery<>> kept = run(NavTrianglePtr(floor, 0), 0.0f);
    // The position lies in triangle 1, yet the walk begins in the triangle given and lists it
    // alone: the caller's triangle wins over the position.
    EXPECT_EQ(kept->GetResult(), 8u);
    EXPECT_EQ(TriangleIndices(kept->GetDynamicOutput()), std::vector<u32>{0});

    EXPECT_EQ(run(NavTrianglePtr(), 0.6f)->GetResult(), 5u); // the end above the tolerance
}

TEST_F(RayCanGoLogicTest, OnSegmentRunsOutOfWorkingMemoryAlongALongStrip) {
    navtest::TestMesh strip;
    StripCells(strip, 12);
    Activate(strip);
    const Vec3f a = At(0.5f, 0.25f), b = At(12 * 32 - 0.5f, 0.25f);
    // Too little for two lists that grow along 12 cells, so the query ends with 6. It is declared
    // before the query and is therefore destroyed after it.
    WorkingMemory small(16384, 64);
    Ptr<RayCanGoOnSegmentQuery<>> q;
    q.Adopt(new RayCanGoOnSegmentQuery<>());
    q->BindToDatabase(database.get());
    q->Initialize(a, NavTrianglePtr(), a, b);
    q->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_HalfEdges);
    q->PerformQuery(&small);
    EXPECT_EQ(q->GetResult(), 6u);
    EXPECT_TRUE(log.Saw("This query reached the maximum size of working memory ["));
}

TEST_F(RayCanGoLogicTest, MarginModesPastTheTableAreRefused) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Ptr<RayCanGoQuery<>> q = Make<RayCanGoQuery<>>(At(20, 5), At(5, 20), nullptr);
    q->SetMarginMode(3);
    // 3 is accepted and 7 is not; a refused value leaves the earlier one standing.
    q->SetMarginMode(7);
    EXPECT_EQ(q->GetMarginMode(), 3u);
    EXPECT_TRUE(log.Saw("Margin mode 7 is not a margin mode"));

    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    q->SetQueryId(5);
    q->BuildQueryBlob(handler.Get());
    auto *blob = static_cast<RayCanGoQueryBlob *>(handler->GetBlob());
    // Written straight into the blob, past the check in SetMarginMode, so loading has to do its
    // own.
    blob->m_marginMode = 9;
    Ptr<RayCanGoQuery<>> copy;
    copy.Adopt(new RayCanGoQuery<>());
    copy->InitFromQueryBlob(world.get(), blob, handler->GetDeepSize());
    EXPECT_TRUE(log.Saw("RayCanGoQueryBlob refused: margin mode 9"));
    // The blob is refused whole: its id, 5, is not taken over either, and the copy stays unbound.
    EXPECT_EQ(copy->GetQueryId(), 0u);
    EXPECT_EQ(copy->GetDatabase(), nullptr);
}

} // namespace
