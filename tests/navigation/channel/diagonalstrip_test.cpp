/*
 * Tests the computer that turns a run of path edges into a strip of left and right corners with
 * radii. Advance moves through numbered states: an EdgeWork callback supplies the diagonals of an
 * edge, then the corner stages limit the radii by the opposite border and by neighbours on the
 * same side. One test runs this whole route in open space; others call single stages or set the
 * state and push corners by hand. The last test draws a strip through a recording manager.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/channel/diagonalstripdisplay.h"
#include "wendralruntime/channel/edgebordercollector.h"

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

using DiagonalStripTest = navtest::BaseSystemTest;
using C = DiagonalStripCorner;

constexpr float Eps = 1e-4f;

// The corners of each edge from a collector without any border: the corridor's own sides.
struct OpenSpaceWork : DiagonalStripComputer::EdgeWork {
    // The frame must be computed first, because its previous and new gates form the quad. The new
    // gate is also kept in m_endGate, as the repeated-node test does by hand before it asks for
    // the frame of the following edge.
    bool ComputeDiagonalsOfEdge(DiagonalStripComputer &c) override {
        c.ComputeEdgeFrame(c.m_currentEdgeIdx);
        const DiagonalStripEdgeFrame &f = c.m_frame;
        EdgeBorderCollector collector;
        collector.InitializeQuad(0.01f, f.m_start, f.m_end, f.m_previousGate.m_left, f.m_newGate.m_left,
                                 f.m_previousGate.m_right, f.m_newGate.m_right);
        c.m_endGate = f.m_newGate;
        return c.ComputeDiagonals(collector) != 0;
    }
};

// Reports success without adding corners, so the later stages see just what the test pushed.
struct NoWork : DiagonalStripComputer::EdgeWork {
    bool ComputeDiagonalsOfEdge(DiagonalStripComputer &) override { return true; }
};

void Push(DiagonalStrip &strip, float x, float y, u32 type, float radius = 0.0f) {
    strip.PushCorner(Vec3f{x, y, 0}, type, radius);
}

} // namespace

TEST_F(DiagonalStripTest, OneStraightEdgeInOpenSpace) {
    Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {10, 0, 0}}, {PathEdgeType_OnNavMesh});
    DiagonalStrip strip;
    DiagonalStripComputer computer;
    computer.m_radius = 0.5f;
    computer.Initialize(path.Get(), 0, 0, &strip);
    ChannelArrayComputerStats stats;
    OpenSpaceWork work;
    for (int i = 0; i < 10 && !computer.IsFinal(); ++i)
        computer.Advance(stats, work);
    ASSERT_EQ(computer.m_state, DiagonalStripComputer::State_Done);
    ASSERT_EQ(strip.GetCount(), 8u);
    // Half width is 1, twice the radius of 0.5. The start and end pairs sit on the path nodes with
    // radius 0, and the side corners are drawn in by 1 mm at either end of the edge, to x = 0.001
    // and 9.999.
    const struct {
        float x, y;
        u32 type;
        float radius;
    } expected[8] = {{0, 0, C::Type_Left, 0},         {0, 0, C::Type_Right, 0},
                     {0.001f, 1, C::Type_Left, 0.5f}, {0.001f, -1, C::Type_Right, 0.5f},
                     {9.999f, 1, C::Type_Left, 0.5f}, {9.999f, -1, C::Type_Right, 0.5f},
                     {10, 0, C::Type_Left, 0},        {10, 0, C::Type_Right, 0}};
    for (u32 i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(strip[i].m_position.x, expected[i].x, Eps);
        EXPECT_NEAR(strip[i].m_position.y, expected[i].y, Eps);
        EXPECT_EQ(strip[i].m_type, expected[i].type);
        EXPECT_NEAR(strip[i].m_radius, expected[i].radius, Eps);
    }
}

TEST_F(DiagonalStripTest, EdgeFrames) {
    struct Case {
        const char *what;
        std::vector<Vec3f> nodes;
        bool perpendicular;
        Vec3f left, right; // of the first edge's end gate; radius 0.5, half width 1
    };
    const float s = std::sqrt(0.5f);
    const float c15 = std::cos(0.2617994f), s15 = std::sin(0.2617994f);
    // The tested gate stands at the node (10, 0). A 5.7 degree turn still gets a gate square to
    // the edge. At 90 degrees left the inner corner (9, 1) is where the lines one unit left of
    // both edges meet, while the outer corner lies one unit out on the bisector, at (10.707,
    // -0.707). The right turn mirrors this.
    const std::vector<Case> cases = {
        {"slight turn", {{0, 0, 0}, {10, 0, 0}, {20, 1, 0}}, true, {10, 1, 0}, {10, -1, 0}},
        // The bisector of a 30 degree left turn leans back by 15 degrees.
        {"30 degrees",
         {{0, 0, 0}, {10, 0, 0}, {10 + 0.8660254f * 5, 2.5f, 0}},
         false,
         {10 - s15, c15, 0},
         {10 + s15, -c15, 0}},
        {"90 degrees", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false, {9, 1, 0}, {10 + s, -s, 0}},
        {"90 degrees right", {{0, 0, 0}, {10, 0, 0}, {10, -10, 0}}, false, {10 + s, s, 0}, {9, -1, 0}},
        {"repeated node next", {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}}, true, {10, 1, 0}, {10, -1, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<PathEdgeType> edges(k.nodes.size() - 1, PathEdgeType_OnNavMesh);
        Ptr<Path> path = navtest::MakePath(nullptr, k.nodes, edges);
        DiagonalStrip strip;
        DiagonalStripComputer computer;
        computer.m_radius = 0.5f;
        // The range has to take in the second edge, because the end gate of edge 0 is shaped by
        // the turn into edge 1.
        computer.Initialize(path.Get(), 0, u32(edges.size() - 1), &strip);
        computer.ComputeEdgeFrame(0);
        const DiagonalStripGate &g = computer.m_frame.m_newGate;
        EXPECT_EQ(g.m_perpendicular, k.perpendicular);
        EXPECT_NEAR(g.m_left.x, k.left.x, Eps);
        EXPECT_NEAR(g.m_left.y, k.left.y, Eps);
        EXPECT_NEAR(g.m_right.x, k.right.x, Eps);
        EXPECT_NEAR(g.m_right.y, k.right.y, Eps);
        // Initialize pushes no corners; computing the frame of the first edge does, and the gate
        // under test has not reached the strip yet.
        EXPECT_EQ(strip.GetCount(), 2u); // the two start corners
    }
}

TEST_F(DiagonalStripTest, RepeatedNodeKeepsTheDirectionWithoutLength) {
    Ptr<Path> path =
        navtest::MakePath(nullptr, {{0, 0, 0}, {0, 5, 0}, {0, 5, 0}, {3, 5, 0}},
                          {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    DiagonalStrip strip;
    DiagonalStripComputer computer;
    computer.m_radius = 0.5f;
    computer.Initialize(path.Get(), 0, 2, &strip);
    computer.ComputeEdgeFrame(0);
    computer.m_endGate = computer.m_frame.m_newGate;
    computer.ComputeEdgeFrame(1);
    const DiagonalStripEdgeFrame &f = computer.m_frame;
    EXPECT_FALSE(std::isnan(f.m_direction.x));
    // Edge 1 has no length to normalise, so it keeps the +y direction of edge 0 instead of
    // dividing by zero.
    EXPECT_NEAR(f.m_direction.y, 1.0f, Eps);
    EXPECT_EQ(f.m_length, 0.0f);
    // The gate stays square although the path turns right by 90 degrees after the repeated node.
    EXPECT_TRUE(f.m_newGate.m_perpendicular);

    // First edge of a run on a repeated node: +x, and the trims do not make the length negative.
    Ptr<Path> still = navtest::MakePath(nullptr, {{1, 1, 0}, {1, 1, 0}}, {PathEdgeType_OnNavMesh});
    computer.Initialize(still.Get(), 0, 0, &strip);
    computer.ComputeEdgeFrame(0);
    // The same computer last held +y, so this also shows that Initialize starts a run without the
    // direction of the earlier one.
    EXPECT_EQ(computer.m_frame.m_direction.x, 1.0f);
    EXPECT_EQ(computer.m_frame.m_length, 0.0f);
}

TEST_F(DiagonalStripTest, SameSidePushesNeedAMillimetre) {
    // The gaps lie either side of the 1 mm threshold: at 1.5 mm both left corners are kept, at 0.5
    // mm the second is dropped. ComputeDiagonals returns 1 in both cases, so dropping a corner is
    // no failure.
    for (const float gap : {0.0015f, 0.0005f}) {
        SCOPED_TRACE(gap);
        Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}}, {PathEdgeType_OnNavMesh});
        DiagonalStrip strip;
        DiagonalStripComputer computer;
        computer.Initialize(path.Get(), 0, 0, &strip);
        EdgeBorderCollector collector;
        // The left side is only `gap` long: its two ends are the left corners.
        ASSERT_TRUE(collector.InitializeQuad(0.01f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {gap, 1, 0}, {0, -1, 0},
                                             {1, -1, 0}));
        ASSERT_EQ(computer.ComputeDiagonals(collector), 1u);
        u32 lefts = 0;
        for (u32 i = 0; i < strip.GetCount(); ++i)
            lefts += strip[i].m_type == C::Type_Left;
        EXPECT_EQ(lefts, gap > 0.001f ? 2u : 1u);
    }
}

TEST_F(DiagonalStripTest, StatesOfTheCornerStages) {
    struct Case {
        u32 corners;
        std::vector<u32> states; // after each Advance from state 3
    };
    // 100 corners: five calls of 20 in ComputeMaxRadius, two of 50 in each neighbour pass.
    const std::vector<Case> cases = {
        {3, {10}},
        {4, {5, 7, 12}},
        {100, {4, 4, 4, 4, 4, 5, 6, 7, 8, 12}},
    };
    // With 4 corners a stage completes within one call, so states 4, 6 and 8 do not show. With 100
    // they do, as a stage then has corners left for the next call. Three corners are too few, and
    // the run ends in state 10.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.corners);
        Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}}, {PathEdgeType_OnNavMesh});
        DiagonalStrip strip;
        DiagonalStripComputer computer;
        computer.m_radius = 1.0f;
        computer.Initialize(path.Get(), 0, 0, &strip);
        for (u32 i = 0; i < k.corners; ++i)
            Push(strip, float(i / 2) * 10.0f, i % 2 ? -1.0f : 1.0f, i % 2 ? C::Type_Right : C::Type_Left,
                 1.0f);
        // Entering at this state skips the edge stages, so the hand-pushed corners are the whole
        // input.
        computer.m_state = DiagonalStripComputer::State_PrepareCorners;
        ChannelArrayComputerStats stats;
        NoWork work;
        std::vector<u32> states;
        for (int i = 0; i < 20 && !computer.IsFinal(); ++i) {
            computer.Advance(stats, work);
            states.push_back(computer.m_state);
        }
        EXPECT_EQ(states, k.states);
    }
    // An empty edge range fails at once.
    Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                       {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    DiagonalStrip strip;
    DiagonalStripComputer computer;
    computer.Initialize(path.Get(), 1, 0, &strip);
    ChannelArrayComputerStats stats;
    NoWork work;
    computer.Advance(stats, work);
    EXPECT_EQ(computer.m_state, DiagonalStripComputer::State_DiagonalsFailed);
    computer.Reset();
    EXPECT_EQ(computer.m_state, 0u);
    EXPECT_EQ(computer.m_strip, nullptr);
}

TEST_F(DiagonalStripTest, MaxRadiusFromTheNearestOppositeBorder) {
    Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {10, 0, 0}}, {PathEdgeType_OnNavMesh});
    DiagonalStrip strip;
    DiagonalStripComputer computer;
    computer.m_radius = 0.5f;
    computer.Initialize(path.Get(), 0, 0, &strip);
    Push(strip, 0, 0, C::Type_Left);
    Push(strip, 0, 0, C::Type_Right);
    Push(strip, 4, -0.5f, C::Type_Right, 0.5f);
    Push(strip, 5, 0.5f, C::Type_Left, 0.5f);
    Push(strip, 6, -0.5f, C::Type_Right, 0.5f);
    Push(strip, 10, 0, C::Type_Left);
    Push(strip, 10, 0, C::Type_Right);
    // Corner 3 at (5, 0.5) faces the right border between corners 2 and 4, which runs along y =
    // -0.5. The nearest point is (5, -0.5), 1.0 away, and the radius of 0.5 is cut to 0.49, a
    // centimetre under half that distance. The point found is stored in the corner.
    ASSERT_EQ(computer.ComputeMaxRadius(3), 1u);
    EXPECT_NEAR(strip[3].m_radius, 0.49f, Eps);
    EXPECT_TRUE(strip[3].m_hasNearestOpposite);
    EXPECT_NEAR(strip[3].m_nearestOpposite.x, 5.0f, Eps);
    EXPECT_NEAR(strip[3].m_nearestOpposite.y, -0.5f, Eps);

    // Extremity corners answer with their own position; the range is exclusive of farther points.
    Vec3f out;
    EXPECT_EQ(strip.ComputeNearestOpposite(1, 1.0f, out), u32(DiagonalStrip::Nearest_NotApplicable));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(strip.ComputeNearestOpposite(3, 0.9f, out), u32(DiagonalStrip::Nearest_NoneInRange));
}

TEST_F(DiagonalStripTest, NeighbourSmoothing) {
    struct Case {
        float small, large, configured, expected;
    };
    // Corners 2 and 3 are 1.0 apart, within the reach of 3 x 0.5 = 1.5 in the first two rows.
    // There a radius of 0.5 beside 0.1 may stay, but 0.8 is lowered to 0.55.
    const std::vector<Case> cases = {
        {0.1f, 0.5f, 0.5f, 0.5f},
        {0.1f, 0.8f, 0.5f, 0.55f},
        {0.1f, 0.8f, 0.3f, 0.8f}, // 1.0 apart is beyond 3 x 0.3: the pass ends there
    };
    for (const Case &k : cases) {
        DiagonalStrip strip;
        Push(strip, 0, 0, C::Type_Left);
        Push(strip, 0, 0, C::Type_Right);
        Push(strip, 1, 1, C::Type_Left, k.small);
        Push(strip, 2, 1, C::Type_Left, k.large);
        Push(strip, 3, 0, C::Type_Left);
        Push(strip, 3, 0, C::Type_Right);
        DiagonalStripComputer computer;
        computer.m_radius = k.configured;
        computer.m_strip = &strip;
        EXPECT_EQ(computer.ComputeNeighborForward(3), 1u);
        EXPECT_NEAR(strip[3].m_radius, k.expected, Eps);
        EXPECT_EQ(computer.ComputeNeighborBackward(2), 1u); // the smaller is untouched
        EXPECT_NEAR(strip[2].m_radius, k.small, Eps);
        EXPECT_EQ(computer.ComputeNeighborForward(0), 0u);
    }
}

TEST_F(DiagonalStripTest, CloseStrip) {
    Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {10, 0, 0}}, {PathEdgeType_OnNavMesh});
    DiagonalStrip strip;
    DiagonalStripComputer computer;
    computer.Initialize(path.Get(), 0, 0, &strip);
    // Both sides already end on the path's end: nothing is added.
    Push(strip, 10, 0, C::Type_Left);
    Push(strip, 10, 0, C::Type_Right);
    // Push goes straight to the strip and bypasses the computer, so its record of the last corner
    // on each side must be set by hand for CloseStrip to see both sides as finished.
    computer.m_lastLeftCorner = computer.m_lastRightCorner = Vec3f{10, 0, 0};
    computer.CloseStrip();
    EXPECT_EQ(strip.GetCount(), 2u);
    EXPECT_FALSE(log.Saw("Invalid diagonalStrip"));

    // Two left corners last: logged, and the computation goes on.
    strip.Clear();
    Push(strip, 9, 1, C::Type_Left);
    Push(strip, 10, 0, C::Type_Left);
    // The last-corner fields still hold the path's end, so nothing is added here either; the
    // complaint concerns the types of the last two corners.
    computer.CloseStrip();
    EXPECT_TRUE(log.Saw("Invalid diagonalStrip, twe two last gates should have different type."));
    EXPECT_EQ(strip.GetCount(), 2u);
}

TEST_F(DiagonalStripTest, DisplayKeepsItsEightListIds) {
    DiagonalStrip strip;
    Push(strip, 0, 0, C::Type_Left);
    Push(strip, 0, 0, C::Type_Right);
    Push(strip, 1, 1, C::Type_Left, 0.5f);
    Push(strip, 1, -1, C::Type_Right, 0.5f);
    Push(strip, 2, 0, C::Type_Left);
    Push(strip, 2, 0, C::Type_Right);
    navtest::RecordingDisplayListManager manager;
    DiagonalStripDisplayConfig config;
    // Owned by the caller and passed to both calls: the first fills in the ids and the second must
    // reuse them, or a redraw would leave another set of persistent lists behind.
    DiagonalStripDisplayListIds ids;
    strip.Display(&manager, config, ids);
    const std::vector<const navtest::CommittedList *> left = manager.Named("Result - Left");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->group, "DiagonalStrip");
    EXPECT_TRUE(left[0]->persistent);
    EXPECT_EQ(left[0]->shapes.size(), 2u);                               // corner 0 to 2, 2 to 4
    EXPECT_EQ(manager.Named("Result - CornerIdx")[0]->texts.size(), 5u); // corners 1 to 5
    EXPECT_EQ(manager.Named("Result - Interior")[0]->shapes.size(), 5u);
    const DiagonalStripDisplayListIds first = ids;
    for (i32 id : first.m_ids)
        EXPECT_NE(id, -1);
    strip.Display(&manager, config, ids);
    for (u32 l = 0; l < DiagonalStripDisplayListIds::Count; ++l)
        EXPECT_EQ(ids.m_ids[l], first.m_ids[l]);
}
