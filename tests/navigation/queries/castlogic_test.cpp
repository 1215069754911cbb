// The ray casts, disk cast, nearest border and inside position under a traverse logic that refuses
// triangles, against the default logic's instances, and the border walk around a vertex.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/diskcastqueryimpl.h"
#include "wendralruntime/queries/insideposfromoutsideposqueryimpl.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <memory>

using namespace Ostra;
using navtest::At;
using navtest::FakeNavTagTest;
using navtest::Px;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicOf<FakeNavTagTest>;
using FakeLogicThroughPointer = wendral_plugin::NavCostMapTraverseLogicThroughPointerOf<FakeNavTagTest>;
constexpr u32 Refused = FakeNavTagTest::Refused;

class CastLogicTest : public navtest::LogicMeshTest {
protected:
    // The user data is an untyped pointer, so the caller must pass what the query's logic expects:
    // the data itself for FakeLogic, a pointer to a pointer for FakeLogicThroughPointer. It must
    // stay alive until the query has run.
    template <typename Query> Ptr<Query> Make(void *userData) {
        Ptr<Query> q;
        q.Adopt(new Query());
        q->BindToDatabase(database.get());
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetTraverseLogicUserData(userData);
        return q;
    }
    // The move is relative to the start, not an end position. The output mode is set before the
    // query runs, since it decides what the run records.
    template <typename Query>
    Ptr<Query> Ray(const Vec3f &start, const Vec2f &move, void *userData, u32 mode = 0) {
        Ptr<Query> q = Make<Query>(userData);
        q->Initialize(start, move);
        q->SetDynamicOutputMode(mode);
        q->PerformQuery();
        return q;
    }
    // The radius is fixed at 1, which the expected arrival positions below rely on. The fixture's
    // data is passed under the default logic too.
    template <typename Query> Ptr<Query> Disk(const Vec3f &start, const Vec2f &direction, float distance) {
        Ptr<Query> q = Make<Query>(&data);
        q->Initialize(start, 1.0f, direction, distance);
        q->PerformQuery();
        return q;
    }
};

TEST_F(CastLogicTest, ARefusedTriangleStopsTheRayOnlyUnderALogicThatTestsIt) {
    const struct {
        u32 lower, upper;
        u32 result, byDefault;
    } cases[] = {
        {1, 1, 9, 9},
        {Refused, 1, 3, 9},  // the start triangle
        {1, Refused, 10, 9}, // the next one: a collision on the diagonal
    };
    navtest::TestMesh mesh;
    // Each case gets its own square two cells further on, at 64 pixels per case, so the squares do
    // not touch and one activated mesh serves all three.
    for (u32 i = 0; i < 3; ++i)
        TaggedSquare(mesh, cases[i].lower, cases[i].upper, i32(2 * i));
    Activate(mesh);
    for (u32 i = 0; i < 3; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper);
        // From (24, 8) in the lower triangle the ray runs to (8, 24) in the upper one and crosses
        // the diagonal halfway, at (16, 16). Expected results are 9 for arrival, 3 for a refused
        // start and 10 for a collision.
        const Vec3f start = At(float(64 * i) + 24, 8);
        const Vec2f move{-16 * Px, 16 * Px};
        // The pointer variant receives the address of the first entry and finds the same data one
        // step further, so its results must equal those of the direct logic.
        wendral_plugin::NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
        Ptr<RayCastQuery<FakeLogic>> ray = Ray<RayCastQuery<FakeLogic>>(start, move, &data);
        EXPECT_EQ(ray->GetResult(), c.result);
        EXPECT_EQ(Ray<RayCastQuery<FakeLogicThroughPointer>>(start, move, record)->GetResult(), c.result);
        EXPECT_EQ(Ray<RayCastQuery<>>(start, move, &data)->GetResult(), c.byDefault);
        if (c.result == 10) {
            Vec3f a, b;
            ray->GetCollisionNavHalfEdgePtr().GetRawPtr().GetVerticesPos3f(a, b);
            // Equal differences in x and y mean a side of slope 1, which in this square is only
            // the diagonal. The hit lies 8 pixels to the left of the start.
            EXPECT_NEAR(a.x - b.x, a.y - b.y, 1e-3f); // the diagonal
            EXPECT_NEAR(ray->GetCollisionPos().x, start.x - 8 * Px, 1e-3f);
        }
        // The same segment is given by its end points here, and a refused triangle must lead to
        // the same result codes.
        Ptr<RayCastOnSegmentQuery<FakeLogic>> onSegment = Make<RayCastOnSegmentQuery<FakeLogic>>(&data);
        onSegment->Initialize(start, NavTrianglePtr(), start, At(float(64 * i) + 8, 24), 100.0f);
        onSegment->PerformQuery();
        EXPECT_EQ(onSegment->GetResult(), c.result == 9 ? 9u : c.result);
    }
}

TEST_F(CastLogicTest, CostRunsFollowTheMultipliersFromTheStartTriangleOn) {
    // The lower triangle costs 3 and the upper 2, so the ray is split into two runs that meet on
    // the diagonal at (16, 16), 20.48 units along each axis.
    TaggedSquare(3, 2);
    const Vec3f start = At(24, 8);
    const Vec2f move{-16 * Px, 16 * Px};
    const u32 mode = QueryDynamicOutputMode_CostMultiplierSubsegments;
    Ptr<RayCastQuery<FakeLogic>> q = Ray<RayCastQuery<FakeLogic>>(start, move, &data, mode);
    ASSERT_EQ(q->GetResult(), 9u);
    const QueryDynamicOutput *out = q->GetDynamicOutput();
    ASSERT_EQ(out->m_costMultiplierSubsegments.GetCount(), 2u);
    EXPECT_EQ(out->m_costMultiplierSubsegments[0].m_costMultiplier, 3.0f);
    EXPECT_EQ(out->m_costMultiplierSubsegments[1].m_costMultiplier, 2.0f);
    EXPECT_NEAR(out->m_costMultiplierSubsegments[0].m_end.x, At(16, 16).x, 1e-3f);

    // The default logic gives both triangles multiplier 1, and equal neighbours form one run, so
    // crossing the diagonal adds nothing.
    Ptr<RayCastQuery<>> plain = Ray<RayCastQuery<>>(start, move, &data, mode);
    ASSERT_EQ(plain->GetDynamicOutput()->m_costMultiplierSubsegments.GetCount(), 1u);
    EXPECT_EQ(plain->GetDynamicOutput()->m_costMultiplierSubsegments[0].m_costMultiplier, 1.0f);
}

TEST_F(CastLogicTest, ARefusedTriangleBlocksTheDisk) {
    TaggedSquare(1, Refused);
    // Up from (30, 10): the disk touches the diagonal when its centre is sqrt(2) below y = 30.
    const Vec3f start{30.0f, 10.0f, 0.0f};
    Ptr<DiskCastQuery<FakeLogic>> blocked = Disk<DiskCastQuery<FakeLogic>>(start, Vec2f{0.0f, 1.0f}, 40.0f);
    ASSERT_EQ(blocked->GetResult(), 9u);
    // The centre at (30, y) is (30 - y) / sqrt(2) from the diagonal, which equals the radius 1 at
    // y = 28.586. A further 0.01 is kept as clearance, giving 28.576.
    EXPECT_NEAR(blocked->GetArrivalPos().y, 30.0f - std::sqrt(2.0f) - 0.01f, 2e-3f);
    Ptr<DiskCastQuery<>> free = Disk<DiskCastQuery<>>(start, Vec2f{0.0f, 1.0f}, 40.0f);
    ASSERT_EQ(free->GetResult(), 9u);
    // Without the refusal the disk goes on to the top of the square at 40.96 and stops at 40.96 -
    // 1 - 0.01 = 39.95, still short of the 40 units asked for.
    EXPECT_NEAR(free->GetArrivalPos().y, 32 * Px - 1.01f, 2e-3f);
    // A refused start.
    Ptr<DiskCastQuery<FakeLogic>> inside =
        Disk<DiskCastQuery<FakeLogic>>(Vec3f{10.0f, 30.0f, 0.0f}, Vec2f{1.0f, 0.0f}, 5.0f);
    EXPECT_EQ(inside->GetResult(), 3u);
}

TEST_F(CastLogicTest, AnEdgeIntoARefusedTriangleIsABorderOnlyForTheLogicThatRefusesIt) {
    TaggedSquare(1, Refused);
    // The point is 1 below the diagonal, so its foot there is (29.5, 29.5), about 0.71 away. The
    // square's outer sides are more than 10 units off.
    const Vec3f below{30.0f, 29.0f, 0.0f};
    Ptr<NearestBorderHalfEdgeFromPosQuery<FakeLogic>> q =
        Make<NearestBorderHalfEdgeFromPosQuery<FakeLogic>>(&data);
    q->Initialize(below);
    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 4u);
    EXPECT_NEAR(q->GetNearestPos().x, 29.5f, 1e-2f);
    EXPECT_NEAR(q->GetNearestPos().y, 29.5f, 1e-2f);
    // Along the border of triangle 0: the bottom side after the diagonal, the right side before it.
    Vec3f a, b;
    q->GetNextHalfEdgePtrAlongBorder().GetRawPtr().GetVerticesPos3f(a, b);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    q->GetPrevHalfEdgePtrAlongBorder().GetRawPtr().GetVerticesPos3f(a, b);
    EXPECT_EQ(a.x, 32 * Px);
    EXPECT_EQ(b.x, 32 * Px);

    Ptr<NearestBorderHalfEdgeFromPosQuery<>> plain = Make<NearestBorderHalfEdgeFromPosQuery<>>(&data);
    plain->Initialize(below);
    plain->PerformQuery();
    // With the diagonal open, the same point yields 2 instead of 4, the result that came with a
    // border above.
    EXPECT_EQ(plain->GetResult(), 2u);

    // From inside the refused triangle, the inside position lies just below the diagonal.
    Ptr<InsidePosFromOutsidePosQuery<FakeLogic>> inside =
        Make<InsidePosFromOutsidePosQuery<FakeLogic>>(&data);
    inside->Initialize(Vec3f{29.0f, 30.0f, 0.0f});
    inside->PerformQuery();
    ASSERT_EQ(inside->GetResult(), 4u);
    // The foot on the diagonal is moved 0.05 at right angles into triangle 0, which is 0.035 on
    // each axis: about (29.535, 29.465).
    EXPECT_NEAR(inside->GetInsidePos().x, 29.5f + 0.05f * std::sqrt(0.5f), 2e-2f);
    EXPECT_NEAR(inside->GetInsidePos().y, 29.5f - 0.05f * std::sqrt(0.5f), 2e-2f);
    EXPECT_LT(inside->GetInsidePos().y, inside->GetInsidePos().x);
    EXPECT_EQ(inside->GetInsidePosTrianglePtr().GetTriangleIndex(), 0u);

    // The same through the query utilities, as a path request fixes its ends.
    QueryUtils utils(database.get(), &database->m_workingMemory, &data);
    Vec3f insidePos;
    NavTrianglePtr insideTriangle;
    ASSERT_TRUE(utils.ComputeInsidePosFromOutsidePos<FakeLogic>(Vec3f{29.0f, 30.0f, 0.0f}, 0.5f, 0.5f, -2.0f,
                                                                0.1f, insidePos, insideTriangle));
    // This call asks for a distance of 0.1, which moves x up and y down by 0.0707 each, so they
    // differ by 0.1414.
    EXPECT_NEAR(insidePos.x - insidePos.y, 0.1f * std::sqrt(2.0f), 2e-2f);
}

// Four squares around the vertex (16, 16): no border turns around it.
TEST_F(CastLogicTest, TheBorderWalkStopsAroundAVertexWithoutBorder) {
    navtest::TestMesh mesh;
    navtest::TestFloor &f = mesh.AddFloor(0, 0);
    // The four squares fill the cell, so each side meeting at the centre has a triangle on both
    // sides.
    for (int x : {0, 16})
        for (int y : {0, 16})
            f.AddSquare(x, y, x + 16, y + 16);
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, {0, 0});
    const Vec3f centre = At(16, 16);
    u32 checked = 0;
    // Half-edges ending at the centre are tried forwards and those starting there backwards,
    // because each walk turns around that end. Both must give up with an invalid half-edge rather
    // than circle for ever.
    for (u32 h = 0; h < floor->m_navFloorBlob->GetHalfEdgeCount(); ++h) {
        const NavHalfEdgeRawPtr edge(floor, h);
        Vec3f a, b;
        edge.GetVerticesPos3f(a, b);
        // The comparison is exact. If no vertex matched, the loop would test nothing, which the
        // count after it catches.
        if (b.x == centre.x && b.y == centre.y) {
            EXPECT_FALSE(edge.GetNextBorderHalfEdge<DefaultTraverseLogic>(nullptr).IsValid());
            ++checked;
        }
        if (a.x == centre.x && a.y == centre.y) {
            EXPECT_FALSE(edge.GetPrevBorderHalfEdge<DefaultTraverseLogic>(nullptr).IsValid());
        }
    }
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(log.Saw("This function must not be called with an invalid instance of NavHalfEdgeId ["));
}

} // namespace
