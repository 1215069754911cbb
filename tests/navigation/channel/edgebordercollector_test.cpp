#include "navigation/queries/raymesh.h"

#include "wendralruntime/channel/edgebordercollector.h"

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

using EdgeBorderCollectorTest = navtest::BaseSystemTest;

struct Span {
    float t0, t1, cross0, cross1;
    bool halfEdge;
};

std::vector<Span> Spans(const BorderIntervalList &list) {
    std::vector<Span> out;
    for (const BorderIntervalNode *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next) {
        const BorderInterval &i = n->m_value;
        out.push_back({i.m_tStart, i.m_tEnd, i.m_crossStart, i.m_crossEnd, i.HasHalfEdge()});
    }
    return out;
}

// Edge (0, 0) -> (10, 0), corridor 2 wide on the left and 3 on the right, square gates.
void InitSquare(EdgeBorderCollector &c) {
    ASSERT_TRUE(
        c.InitializeQuad(0.01f, {0, 0, 0}, {10, 0, 0}, {0, 2, 0}, {10, 2, 0}, {0, -3, 0}, {10, -3, 0}));
}

// A half-edge index without a floor: stored like any border, but its owner is gone.
const NavHalfEdgePtr Border(nullptr, 7);

} // namespace

TEST_F(EdgeBorderCollectorTest, SegmentsOfTheSquareCorridor) {
    struct Case {
        const char *what;
        std::vector<std::pair<Vec3f, Vec3f>> segments; // inserted in order
        u32 lastResult;
        std::vector<Span> left, right;
    };
    const std::vector<Span> limitLeft = {{0, 1, 20, 20, false}}, limitRight = {{0, 1, -30, -30, false}};
    const std::vector<Case> cases = {
        {"no border", {}, 1, limitLeft, limitRight},
        {"shorter than 0.0001 along the sweep", {{{5, 1, 0}, {5.000005f, 1, 0}}}, 1, limitLeft, limitRight},
        {"across the sweep", {{{5, 0.5f, 0}, {5, 1.5f, 0}}}, 1, limitLeft, limitRight},
        {"outside the corridor", {{{2, 2.5f, 0}, {8, 2.5f, 0}}}, 1, limitLeft, limitRight},
        {"left, middle",
         {{{2, 1, 0}, {8, 1, 0}}},
         1,
         {{0, 0.2f, 20, 20, false}, {0.2f, 0.8f, 10, 10, true}, {0.8f, 1, 20, 20, false}},
         {{0, 0.2f, -30, -30, false}, {0.2f, 0.8f, -30, -30, false}, {0.8f, 1, -30, -30, false}}},
        {"behind a stored border",
         {{{2, 1, 0}, {8, 1, 0}}, {{3, 1.5f, 0}, {7, 1.5f, 0}}},
         1,
         {{0, 0.2f, 20, 20, false}, {0.2f, 0.8f, 10, 10, true}, {0.8f, 1, 20, 20, false}},
         {{0, 0.2f, -30, -30, false}, {0.2f, 0.8f, -30, -30, false}, {0.8f, 1, -30, -30, false}}},
        {"clipped by the corridor, nearer over part of a stored border",
         {{{-5, -2, 0}, {15, -2, 0}}, {{4, -1, 0}, {6, -2.5f, 0}}},
         1,
         {{0, 0.4f, 20, 20, false}, {0.4f, 0.5333333f, 20, 20, false}, {0.5333333f, 1, 20, 20, false}},
         {{0, 0.4f, -20, -20, true}, {0.4f, 0.5333333f, -10, -20, true}, {0.5333333f, 1, -20, -20, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EdgeBorderCollector collector;
        InitSquare(collector);
        u32 result = 1;
        for (const auto &s : c.segments)
            result = collector.AddBorderSegment(s.first, s.second, Border, false);
        EXPECT_EQ(result, c.lastResult);
        for (int side = 0; side < 2; ++side) {
            const std::vector<Span> got =
                Spans(side ? collector.m_rightIntervals : collector.m_leftIntervals);
            const std::vector<Span> &want = side ? c.right : c.left;
            ASSERT_EQ(got.size(), want.size()) << "side " << side;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].t0, want[i].t0, 1e-5f) << side << " " << i;
                EXPECT_NEAR(got[i].t1, want[i].t1, 1e-5f) << side << " " << i;
                EXPECT_NEAR(got[i].cross0, want[i].cross0, 1e-3f) << side << " " << i;
                EXPECT_NEAR(got[i].cross1, want[i].cross1, 1e-3f) << side << " " << i;
                EXPECT_EQ(got[i].halfEdge, want[i].halfEdge) << side << " " << i;
            }
        }
    }
}

TEST_F(EdgeBorderCollectorTest, SweepParameterFollowsObliqueGatesAndRangesSnapWithinTolerance) {
    EdgeBorderCollector c;
    // Both gates square: rho = 0 and every sweep line is parallel to the gates.
    InitSquare(c);
    EXPECT_EQ(c.m_rho, 0.0f);
    EXPECT_FLOAT_EQ(c.GetRangeTolerance(), 0.001f);
    EXPECT_FLOAT_EQ(c.m_extension.x, 0.45f);

    // Gates leaning apart: start gate through (-1, 2), end gate through (11, 2).
    ASSERT_TRUE(
        c.InitializeQuad(0.01f, {0, 0, 0}, {10, 0, 0}, {-1, 2, 0}, {11, 2, 0}, {1, -2, 0}, {9, -2, 0}));
    EXPECT_FLOAT_EQ(c.m_rho, -0.2f);
    EXPECT_EQ(c.ParameterOfPoint({-0.5f, 1, 0}), 0.0f); // on the start gate
    EXPECT_FLOAT_EQ(c.ParameterOfPoint({10.5f, 1, 0}), 1.0f);
    EXPECT_FLOAT_EQ(c.ParameterOfPoint({4, 0, 0}), 0.4f);
    EXPECT_EQ(c.ParameterOfPoint({-3, 0, 0}), 0.0f); // before the start: 0, after the end: 1
    EXPECT_EQ(c.ParameterOfPoint({13, 0, 0}), 1.0f);
    Vec3f p;
    ASSERT_TRUE(c.PointAtParameter({-1, 1, 0}, {12, 1, 0}, 0.25f, p));
    EXPECT_FLOAT_EQ(c.ParameterOfPoint(p), 0.25f);
    ASSERT_TRUE(c.PointAtParameter({3.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, 0.7f, p)); // a point is itself
    EXPECT_EQ(p.x, 3.5f);

    // A border ending within the tolerance of the corridor's end is carried to it along its own
    // line: made parallel to the edge at its nearest cross, a sloping wall would narrow the whole
    // corridor to that cross.
    EdgeBorderCollector s;
    ASSERT_TRUE(
        s.InitializeQuad(0.01f, {0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}, {0.5f, 1, 0}, {0, -1, 0}, {0.5f, -1, 0}));
    EXPECT_FLOAT_EQ(s.GetRangeTolerance(), 0.02f);
    EXPECT_EQ(s.AddBorderSegment({0.1f, 0.6f, 0}, {0.495f, 0.5f, 0}, Border, false), 1u);
    const std::vector<Span> left = Spans(s.m_leftIntervals);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NEAR(left[1].t0, 0.2f, 1e-6f);
    EXPECT_EQ(left[1].t1, 1.0f);
    EXPECT_FLOAT_EQ(left[1].cross0, 0.3f);
    EXPECT_NEAR(left[1].cross1, 0.5f * (0.5f - 0.1f * 0.005f / 0.395f), 1e-5f);
    EXPECT_EQ(Spans(s.m_rightIntervals).size(), 2u);
}

TEST_F(EdgeBorderCollectorTest, CollapsedSidesAreOnePointUntilABorderIsFound) {
    // Right side collapsed onto (5, -4): the corridor is a triangle.
    EdgeBorderCollector right;
    ASSERT_TRUE(
        right.InitializeRightCollapsed(0.01f, {0, 0, 0}, {10, 0, 0}, {0, 2, 0}, {10, 2, 0}, {5, -4, 0}));
    EXPECT_EQ(right.m_shapeKind, u32(EdgeBorderCollector::Shape_RightCollapsed));
    EXPECT_EQ(right.AddBorderSegment({1, -1, 0}, {9, -1, 0}, Border, true), 1u); // the side is a limit
    EXPECT_EQ(right.AddBorderSegment({1, -1, 0}, {9, -1, 0}, Border, false), 1u);
    std::vector<Span> spans = Spans(right.m_rightIntervals);
    ASSERT_EQ(spans.size(), 3u); // clipped by the triangle to x in [2.5, 7.5]
    EXPECT_NEAR(spans[1].t0, 0.25f, 1e-6f);
    EXPECT_NEAR(spans[1].t1, 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(spans[1].cross0, -10.0f);
    EXPECT_FLOAT_EQ(spans[0].cross0, -40.0f);
    EXPECT_EQ(right.m_rightIntervals.GetFirst()->m_value.m_startPos.x, 5.0f);
    EXPECT_EQ(right.m_rightIntervals.GetFirst()->m_value.m_endPos.x, 5.0f);

    // Left side collapsed onto (5, 4): both gate lines run through it.
    EdgeBorderCollector left;
    ASSERT_TRUE(
        left.InitializeLeftCollapsed(0.01f, {0, 0, 0}, {10, 0, 0}, {5, 4, 0}, {0, -2, 0}, {10, -2, 0}));
    EXPECT_FLOAT_EQ(left.m_rho, 1.0f);
    EXPECT_EQ(left.AddBorderSegment({1, 1, 0}, {9, 1, 0}, Border, false), 1u);
    spans = Spans(left.m_leftIntervals);
    ASSERT_EQ(spans.size(), 3u); // x in [2.5, 7.5]
    EXPECT_NEAR(spans[1].t0, 1.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(spans[1].t1, 5.0f / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(spans[1].cross1, 10.0f);
    EXPECT_EQ(Spans(left.m_rightIntervals).size(), 3u);
}

// A raw path that touches a door's jamb ends its piece on a gate whose left end is the path point
// itself: the gate's line runs through its right end, and the piece's borders are collected.
TEST_F(EdgeBorderCollectorTest, AGateWithoutALeftHalfTakesItsLineFromItsRightEnd) {
    EdgeBorderCollector c;
    ASSERT_TRUE(c.InitializeRightCollapsed(0.01f, {0, 0, 0}, {1, 0, 0}, {0, 3, 0}, {1, 0, 0}, {0, -3, 0}));
    EXPECT_FLOAT_EQ(c.ParameterOfPoint({0.5f, -1.5f, 0}), 1.0f); // on the end gate's line
    EXPECT_EQ(c.AddBorderSegment({0.2f, -1, 0}, {0.4f, -1, 0}, Border, false), 1u);
    const std::vector<Span> spans = Spans(c.m_rightIntervals);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_TRUE(spans[1].halfEdge);
    EXPECT_FLOAT_EQ(spans[1].cross0, -1.0f);
    // A start gate alike.
    EdgeBorderCollector d;
    ASSERT_TRUE(d.InitializeQuad(0.01f, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 3, 0}, {0, -3, 0}, {1, -3, 0}));
    EXPECT_FLOAT_EQ(d.ParameterOfPoint({0.5f, -1, 0}), 0.5f);
}

TEST_F(EdgeBorderCollectorTest, CorridorsWithoutASweepInsertNothing) {
    EdgeBorderCollector c;
    // No 2D length.
    EXPECT_FALSE(c.InitializeQuad(0.01f, {1, 1, 0}, {1, 1, 5}, {0, 2, 0}, {0, 2, 5}, {2, 0, 0}, {2, 0, 5}));
    EXPECT_EQ(c.AddBorderSegment({0, 1.5f, 0}, {2, 1.5f, 0}, Border, false), 0u);
    EXPECT_EQ(Spans(c.m_leftIntervals).size(), 1u);
    // An end gate along the edge.
    EXPECT_FALSE(
        c.InitializeQuad(0.01f, {0, 0, 0}, {10, 0, 0}, {0, 2, 0}, {12, 0, 0}, {0, -2, 0}, {8, 0, 0}));
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.AddBorderSegment({2, 1, 0}, {8, 1, 0}, Border, false), 0u);
    EXPECT_EQ(c.AddBorderSegment({2, 1, 0}, {8, 1, 0}, Border, true), 0u);
    const std::vector<Span> spans = Spans(c.m_leftIntervals);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FALSE(std::isnan(spans[0].cross0));

    c.Clear();
    EXPECT_TRUE(c.m_leftIntervals.IsEmpty());
    EXPECT_EQ(c.m_pool.GetChunkCount(), 0u);
}

// The test mode against navmesh half-edges of a square floor whose bottom side runs along y = 0.
class EdgeBorderTestModeTest : public navtest::RayMeshTest {};

TEST_F(EdgeBorderTestModeTest, AHalfEdgeMattersWhenItCrossesTheEdgeOrIsNearerThanALiveBorder) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    NavFloor *floor = navtest::ActiveFloor(*database, CellPos{0, 0});
    ASSERT_NE(floor, nullptr);
    NavHalfEdgeRawPtr bottom;
    for (u32 h = 0; h < 6 && !bottom.IsValid(); ++h) {
        Vec3f a, b;
        NavHalfEdgeRawPtr(floor, h).GetVerticesPos3f(a, b);
        if (a.y == 0.0f && b.y == 0.0f) bottom = NavHalfEdgeRawPtr(floor, h);
    }
    ASSERT_TRUE(bottom.IsValid());

    EdgeBorderCollector c;
    ASSERT_TRUE(
        c.InitializeQuad(0.01f, {5, 3, 0}, {35, 3, 0}, {5, 6, 0}, {35, 6, 0}, {5, -2, 0}, {35, -2, 0}));
    EXPECT_EQ(c.AddBorderHalfEdge(bottom, true), 1u); // only the corridor's limit on that side yet
    EXPECT_EQ(c.AddBorderHalfEdge(bottom, false), 1u);
    const BorderInterval &stored = c.m_rightIntervals.GetFirst()->m_value;
    ASSERT_EQ(c.m_rightIntervals.GetCount(), 1u);
    EXPECT_EQ(stored.m_halfEdge.GetNavFloor(), floor);
    EXPECT_FLOAT_EQ(stored.m_crossStart, -90.0f);
    EXPECT_EQ(c.m_leftIntervals.GetCount(), 1u);

    const NavHalfEdgePtr other(floor, 1);
    struct Case {
        const char *what;
        Vec3f a, b;
        u32 result;
    } cases[] = {
        {"behind the stored border", {10, -1, 0}, {20, -1, 0}, 0},
        {"nearer than the stored border", {10, 1, 0}, {20, 1.5f, 0}, 1},
        {"crossing the edge", {20, -1, 0}, {21, 4, 0}, 1},
        {"outside the corridor", {10, -5, 0}, {20, -5, 0}, 0},
        {"on the left, where the corridor is the limit", {10, 5, 0}, {20, 5, 0}, 1},
    };
    for (const Case &k : cases)
        EXPECT_EQ(c.AddBorderSegment(k.a, k.b, other, true), k.result) << k.what;
    EXPECT_EQ(c.m_rightIntervals.GetCount(), 1u); // the test mode stores nothing
}
