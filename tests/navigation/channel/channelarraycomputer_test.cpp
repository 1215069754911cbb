/*
 * Runs the steps that turn a path into channels one at a time, on small hand-built inputs whose
 * results can be worked out by hand. GateAt and ChannelOf make the gates and channels, and Types
 * and ExpectAt compare what comes back. The static steps of ChannelArrayComputer are called
 * directly, while the gate passes change the channel held in a GateArrayComputer's m_channel.
 * Inserted gates shift the indices behind them, and the node counter carries over between appends,
 * so the order of calls inside a test matters. The last fixture loads a mesh and a graph into a
 * database, since its test needs a linked triangle.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/navdataupdatesteps.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testnavgraph.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/channel/diagonalstrip.h"
#include "wendralruntime/channel/gatearraycomputer.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

using ChannelArrayComputerTest = navtest::BaseSystemTest;

// A gate across a path running +x: left end at +y.
Gate GateAt(u32 type, float x, float halfWidth = 1.0f) {
    // A half width of 0 puts both ends on the path position, which is how the tests get a
    // zero-width gate. A half width of 0.004 leaves the ends 0.008 apart, which SmoothNarrowGates
    // collapses.
    Gate g;
    g.m_type = type;
    g.m_leftPos = {x, halfWidth, 0};
    g.m_pathPos = {x, 0, 0};
    g.m_rightPos = {x, -halfWidth, 0};
    return g;
}

// The two closing polylines differ in length, two points before and one after, so a test can tell
// by size which of them a split channel kept.
Ptr<Channel> ChannelOf(const std::vector<Gate> &gates) {
    Ptr<Channel> c;
    c.Adopt(new Channel());
    for (const Gate &g : gates)
        c->m_gates.PushBack(g);
    c->m_preChannelPolyline.PushBack({0, 1});
    c->m_preChannelPolyline.PushBack({-1, 0});
    c->m_postChannelPolyline.PushBack({9, 0});
    return c;
}

// Comparing the whole sequence checks the gate count and the order together.
std::vector<u32> Types(const Channel &c) {
    std::vector<u32> types;
    for (const Gate &g : c.m_gates)
        types.push_back(g.m_type);
    return types;
}

// Leaving z out still checks it, against 0.
void ExpectAt(const Vec3f &v, float x, float y, float z = 0.0f) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

} // namespace

// Corner i lies at x = 2i with radius 0.5, so neighbouring disks are 1 apart. The side picks the
// rotation: left gives CounterClockwise, right Clockwise, none undefined. The bubble type comes
// from the place in the strip: the first two are start bubbles, the last two end bubbles.
TEST_F(ChannelArrayComputerTest, BubblesFromTheDiagonalStrip) {
    DiagonalStrip strip;
    const u32 sides[] = {DiagonalStripCorner::Type_Left, DiagonalStripCorner::Type_Right,
                         DiagonalStripCorner::Type_None, DiagonalStripCorner::Type_Left,
                         DiagonalStripCorner::Type_Right};
    // Two apart: the disks keep their radii (touching ones would shrink to leave a tangent).
    for (u32 i = 0; i < 3; ++i)
        strip.PushCorner({2.0f * float(i), 0, 1}, sides[i], 0.5f);
    BubbleArray bubbles;
    EXPECT_TRUE(ChannelArrayComputer::BuildBubbleArray(strip, bubbles));
    // Three corners count as success with an empty array, so a caller cannot take true to mean
    // that there are bubbles.
    EXPECT_EQ(bubbles.GetCount(), 0u);
    // The strip keeps its first three corners, so i goes on from 3 to stay in step with the sides
    // table and the x positions.
    for (u32 i = 3; i < 5; ++i)
        strip.PushCorner({2.0f * float(i), 0, 1}, sides[i], 0.5f);
    EXPECT_TRUE(ChannelArrayComputer::BuildBubbleArray(strip, bubbles));
    ASSERT_EQ(bubbles.GetCount(), 5u);
    const u32 rotations[] = {CounterClockwise, Clockwise, UndefinedRotationDirection, CounterClockwise,
                             Clockwise};
    const u32 types[] = {StartBubble, StartBubble, IntermediaryBubble, EndBubble, EndBubble};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(bubbles[i].m_rotationDirection, rotations[i]);
        EXPECT_EQ(bubbles[i].m_type, types[i]);
        ExpectAt(bubbles[i].m_center, 2.0f * float(i), 0, 1);
        EXPECT_EQ(bubbles[i].m_radius, 0.5f);
    }
}

TEST_F(ChannelArrayComputerTest, RangesSeparateNavMeshRuns) {
    Ptr<Path> graphOnly = navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                            {PathEdgeType_OnNavGraph, PathEdgeType_OnNavGraph});
    EXPECT_EQ(ChannelArrayComputer::NextNonChannelRange(*graphOnly, 0), 2u); // end + 1 = node count: no run
    Ptr<Path> mixed =
        navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                          {PathEdgeType_OnNavGraph, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh,
                           PathEdgeType_OnNavGraph, PathEdgeType_OnNavMesh});
    // The calls alternate, each starting at the index the one before returned. With edges graph,
    // mesh, mesh, graph, mesh, NextNonChannelRange stops at the first mesh edge (1, then 4) and
    // NextChannelRange at the first edge after the run (3, then 5). The 5 is the edge count, so
    // the last run reaches the end of the path.
    EXPECT_EQ(ChannelArrayComputer::NextNonChannelRange(*mixed, 0), 1u);
    EXPECT_EQ(ChannelArrayComputer::NextChannelRange(*mixed, 1), 3u);
    EXPECT_EQ(ChannelArrayComputer::NextNonChannelRange(*mixed, 3), 4u);
    EXPECT_EQ(ChannelArrayComputer::NextChannelRange(*mixed, 4), 5u);
}

TEST_F(ChannelArrayComputerTest, NarrowGatesCollapseWithHalfWayGates) {
    // The gates are 1 apart, which leaves room for a half-way gate on both sides of the narrow
    // one: four gates become six.
    GateArrayComputer computer;
    computer.m_channel = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_SmallLeftTurn, 1),
                                    GateAt(GateType_SmallRightTurn, 2, 0.004f), GateAt(GateType_End, 3)});
    computer.SmoothNarrowGates();
    const Channel &c = *computer.m_channel;
    ASSERT_EQ(c.GetGateCount(), 6u);
    EXPECT_EQ(Types(c), (std::vector<u32>{GateType_Start, GateType_SmallLeftTurn, GateType_WidthAdjustment,
                                          GateType_SmallRightTurn, GateType_WidthAdjustment, GateType_End}));
    // The new ends are the means of the neighbours' ends, taken with the narrow gate already
    // collapsed: (1 + 0) / 2 = 0.5. Using its 0.004 instead would give 0.502, outside the
    // tolerance of ExpectAt.
    ExpectAt(c.GetGate(2).m_leftPos, 1.5f, 0.5f);
    ExpectAt(c.GetGate(2).m_rightPos, 1.5f, -0.5f);
    EXPECT_TRUE(c.GetGate(3).IsZeroWidth());
    ExpectAt(c.GetGate(3).m_leftPos, 2, 0);
    ExpectAt(c.GetGate(4).m_leftPos, 2.5f, 0.5f);
}

TEST_F(ChannelArrayComputerTest, NarrowGateWithoutRoomSpreadsBackwards) {
    GateArrayComputer computer;
    // Gate 1 lies 0.2 from the narrow gate: it collapses too, and the room before it takes the
    // half-way gate.
    computer.m_channel = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_SmallLeftTurn, 1.8f),
                                    GateAt(GateType_SmallRightTurn, 2, 0.004f), GateAt(GateType_End, 3)});
    computer.SmoothNarrowGates();
    EXPECT_EQ(Types(*computer.m_channel),
              (std::vector<u32>{GateType_Start, GateType_WidthAdjustment, GateType_SmallLeftTurn,
                                GateType_SmallRightTurn, GateType_WidthAdjustment, GateType_End}));
    // Index 2 is the former gate 1, moved up by the half-way gate put in before it.
    EXPECT_TRUE(computer.m_channel->GetGate(2).IsZeroWidth());
    // Half way between the Start gate at 0 and the collapsed gate at 1.8 is 0.9, and the half
    // width is again the mean of 1 and 0.
    ExpectAt(computer.m_channel->GetGate(1).m_leftPos, 0.9f, 0.5f);

    // Inside a turn the collapse runs back to the turn's start gate and no further.
    computer.m_channel = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_LeftTurnStart, 0.5f),
                                    GateAt(GateType_LeftTurnInterm, 1), GateAt(GateType_LeftTurnInterm, 1.5f),
                                    GateAt(GateType_LeftTurnEnd, 1.7f, 0.004f), GateAt(GateType_End, 3)});
    computer.SmoothNarrowGates();
    const Channel &c = *computer.m_channel;
    // Seven gates mean a single insertion, the one at index 5 between the turn's end and the End
    // gate. Nothing is put between the gates of the turn, so indices 1 to 4 still name the gates
    // as listed, and the turn start at 1 keeps its width.
    ASSERT_EQ(c.GetGateCount(), 7u);
    EXPECT_FALSE(c.GetGate(1).IsZeroWidth());
    EXPECT_TRUE(c.GetGate(2).IsZeroWidth());
    EXPECT_TRUE(c.GetGate(3).IsZeroWidth());
    EXPECT_TRUE(c.GetGate(4).IsZeroWidth());
    EXPECT_EQ(c.GetGate(5).m_type, u32(GateType_WidthAdjustment));
}

TEST_F(ChannelArrayComputerTest, CollapsedTurnStartPassesItsTypeOn) {
    // When a turn's start gate collapses, the next gate has to open the turn. An interim gate
    // becomes the new start, while an end gate has no other gate left to pair with and becomes a
    // small turn to the same side.
    struct Case {
        u32 start, next, expected;
    } cases[] = {
        {GateType_LeftTurnStart, GateType_LeftTurnInterm, GateType_LeftTurnStart},
        {GateType_LeftTurnStart, GateType_LeftTurnEnd, GateType_SmallLeftTurn},
        {GateType_RightTurnStart, GateType_RightTurnInterm, GateType_RightTurnStart},
        {GateType_RightTurnStart, GateType_RightTurnEnd, GateType_SmallRightTurn},
    };
    for (const Case &k : cases) {
        GateArrayComputer computer;
        // The turn start lies 0.1 after the narrow gate: no room for a half-way gate.
        computer.m_channel =
            ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_WidthAdjustment, 1, 0.004f),
                       GateAt(k.start, 1.1f), GateAt(k.next, 2), GateAt(GateType_End, 3)});
        computer.SmoothNarrowGates();
        const Channel &c = *computer.m_channel;
        // Two half-way gates come in, at x = 0.5 and x = 1.55. That moves the narrow gate to index
        // 2, the collapsed turn start to 3 and the gate that takes over its type to 5.
        ASSERT_EQ(c.GetGateCount(), 7u);
        EXPECT_TRUE(c.GetGate(3).IsZeroWidth());
        EXPECT_EQ(c.GetGate(5).m_type, k.expected);
        EXPECT_EQ(c.GetGate(4).m_type, u32(GateType_WidthAdjustment));
    }
}

TEST_F(ChannelArrayComputerTest, PathPositionsKeepAwayFromGateEnds) {
    // Each row is one gate with e = 0.15. In the second the width 0.2 is below 0.3, so the result
    // is the middle, with z = (1 + 3) / 2 = 2. In the third the path is 0.05 from the right end
    // and moves to -1 + 0.15 = -0.85. It takes that end's altitude of 4, not the 3.7 that
    // interpolating along the gate would give.
    struct Case {
        Vec3f left, path, right, expected;
    } cases[] = {
        {{1, 1, 2}, {0, 0, 0}, {1, 1, 2}, {1, 1, 2}},            // zero-width: the right end
        {{0, 0.1f, 1}, {0, 0.09f, 0}, {0, -0.1f, 3}, {0, 0, 2}}, // narrower than 2e: the middle
        {{0, 1, 0}, {0, -0.95f, 1}, {0, -1, 4}, {0, -0.85f, 4}}, // near the right end
        {{0, 1, 0}, {0, 0.9f, 1}, {0, -1, 4}, {0, 0.85f, 0}},    // near the left end
        {{0, 1, 0}, {0, 0.3f, 1}, {0, -1, 4}, {0, 0.3f, 1}},     // far enough
    };
    GateArrayComputer computer;
    // The list opens with the Start gate, so case i ends up as gate i + 1.
    std::vector<Gate> gates(1, GateAt(GateType_Start, -1, 0));
    for (const Case &k : cases) {
        Gate g;
        g.m_leftPos = k.left;
        g.m_pathPos = k.path;
        g.m_rightPos = k.right;
        gates.push_back(g);
    }
    gates.push_back(GateAt(GateType_End, 5, 0));
    computer.m_channel = ChannelOf(gates);
    computer.CentrePathPositions(0.01f); // e = 0.15
    const Channel &c = *computer.m_channel;
    for (u32 i = 0; i < 5; ++i) {
        // ExpectAt reports failures at its own lines, so the trace adds which case was being
        // checked.
        SCOPED_TRACE(i);
        ExpectAt(c.GetGate(i + 1).m_pathPos, cases[i].expected.x, cases[i].expected.y, cases[i].expected.z);
    }
    ExpectAt(c.GetGate(0).m_pathPos, -1, 0); // the extremity gates stay
    ExpectAt(c.GetGate(6).m_pathPos, 5, 0);
}

TEST_F(ChannelArrayComputerTest, ClampingGatesFollowTheBorders) {
    // The left end is moved out to y = 3, so the left border climbs from 1 to 3 over four units
    // while the right border stays at y = -1.
    Gate wide = GateAt(GateType_End, 4);
    wide.m_leftPos = {4, 3, 0};
    Ptr<Channel> c = ChannelOf({GateAt(GateType_Start, 0), wide});
    // A path of two nodes has no inner node to make a gate from, so the channel stays as it is,
    // even though the last node is not at the End gate.
    Ptr<Path> same = navtest::MakePath(nullptr, {{0, 0, 0}, {5, 5, 0}}, {PathEdgeType_OnNavMesh});
    EXPECT_TRUE(ChannelArrayComputer::AddClampingGates(*same, 0, *c));
    EXPECT_EQ(c->GetGateCount(), 2u);

    Ptr<Path> path = navtest::MakePath(nullptr, {{0, 0, 0}, {2, 0.5f, 7}, {4, 0, 0}},
                                       {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    EXPECT_TRUE(ChannelArrayComputer::AddClampingGates(*path, 0, *c));
    ASSERT_EQ(c->GetGateCount(), 3u);
    EXPECT_EQ(Types(*c), (std::vector<u32>{GateType_Start, GateType_ClampingAdjustment, GateType_End}));
    // At x = 2 the left border has reached 1 + 2 * 0.5 = 2 and the right one is still at -1. All
    // three points take the altitude 7 of the path node, although both neighbouring gates lie at
    // 0.
    ExpectAt(c->GetGate(1).m_leftPos, 2, 2, 7);
    ExpectAt(c->GetGate(1).m_rightPos, 2, -1, 7);
    ExpectAt(c->GetGate(1).m_pathPos, 2, 0.5f, 7);

    // Gates sharing their path position give no direction to cut across: u's ends stay.
    Ptr<Channel> folded = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_End, 0, 2)});
    Ptr<Path> detour = navtest::MakePath(nullptr, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
                                         {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    EXPECT_TRUE(ChannelArrayComputer::AddClampingGates(*detour, 0, *folded));
    ASSERT_EQ(folded->GetGateCount(), 3u);
    // The ends are those of the Start gate, with half width 1, not those of the End gate, with
    // half width 2.
    ExpectAt(folded->GetGate(1).m_leftPos, 0, 1);
    ExpectAt(folded->GetGate(1).m_rightPos, 0, -1);
}

TEST_F(ChannelArrayComputerTest, ZeroWidthGatesSplitTheChannel) {
    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    // The zero-width gate at index 2 cuts the channel in two and belongs to neither part. The
    // gates next to it, 1 and 3, become the End of the first part and the Start of the second.
    Ptr<Channel> c = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_SmallLeftTurn, 1),
                                GateAt(GateType_WidthAdjustment, 2, 0), GateAt(GateType_LeftTurnInterm, 3),
                                GateAt(GateType_LeftTurnEnd, 4), GateAt(GateType_End, 5)});
    ASSERT_TRUE(ChannelArrayComputer::SplitAtZeroWidthGates(*c, 10, *array));
    ASSERT_EQ(array->m_channels.GetSize(), 2u);
    const Channel &first = *array->m_channels[0], &second = *array->m_channels[1];
    EXPECT_EQ(Types(first), (std::vector<u32>{GateType_Start, GateType_End}));
    EXPECT_EQ(first.m_firstAggregatePathEdgeIdx, 10u);
    // The closing polyline of a cut has three points, with the position of the zero-width gate in
    // the middle.
    ASSERT_EQ(first.m_postChannelPolyline.GetSize(), 3u);
    EXPECT_EQ(first.m_postChannelPolyline[0].y, -1.0f); // the last gate's right end first
    EXPECT_EQ(first.m_postChannelPolyline[1].x, 2.0f);
    // The outer polylines pass on unchanged: the first part keeps the two points before the
    // channel, the second the one point after it.
    EXPECT_EQ(first.m_preChannelPolyline.GetSize(), 2u);
    // The interim gate of the left turn has become the Start gate, so the turn end behind it
    // stands alone and is retyped as a small left turn.
    EXPECT_EQ(Types(second), (std::vector<u32>{GateType_Start, GateType_SmallLeftTurn, GateType_End}));
    // The second part begins at gate 3, so its first edge index is 10 + 3 = 13. Miscounting the
    // dropped zero-width gate would shift the channel along the aggregate path.
    EXPECT_EQ(second.m_firstAggregatePathEdgeIdx, 13u);
    ASSERT_EQ(second.m_preChannelPolyline.GetSize(), 3u);
    EXPECT_EQ(second.m_preChannelPolyline[0].y, 1.0f); // the gate's left end first
    EXPECT_EQ(second.m_preChannelPolyline[1].x, 2.0f);
    EXPECT_EQ(second.m_postChannelPolyline.GetSize(), 1u);

    // A channel holding only its Start gate is dropped.
    array->m_channels.Clear();
    Ptr<Channel> early = ChannelOf({GateAt(GateType_Start, 0), GateAt(GateType_WidthAdjustment, 1, 0),
                                    GateAt(GateType_SmallLeftTurn, 2), GateAt(GateType_End, 3)});
    ASSERT_TRUE(ChannelArrayComputer::SplitAtZeroWidthGates(*early, 0, *array));
    ASSERT_EQ(array->m_channels.GetSize(), 1u);
    // The part that remains starts at gate 2 of the channel, which gives 0 + 2 even though it is
    // now the first in the array.
    EXPECT_EQ(array->m_channels[0]->m_firstAggregatePathEdgeIdx, 2u);

    Ptr<Channel> closed = ChannelOf(
        {GateAt(GateType_Start, 0), GateAt(GateType_WidthAdjustment, 1, 0), GateAt(GateType_End, 2)});
    // Here each side of the cut would hold a single gate, so no channel can be made and the split
    // fails. A channel that has just one gate to begin with is refused too.
    EXPECT_FALSE(ChannelArrayComputer::SplitAtZeroWidthGates(*closed, 0, *array));
    EXPECT_TRUE(log.Saw("gate type is EndGate."));
    EXPECT_FALSE(
        ChannelArrayComputer::SplitAtZeroWidthGates(*ChannelOf({GateAt(GateType_Start, 0)}), 0, *array));
}

TEST_F(ChannelArrayComputerTest, AggregatedPathCellBox) {
    DatabaseGenMetrics metrics;
    metrics.integerPrecision = 0.01f;
    metrics.cellSizeInPixel = 1;
    metrics.ComputeDerivedValues(); // cells of 128 coordinates
    const struct {
        // The margin is divided by the precision, so 0.5 becomes 50, and is capped at one cell:
        // 4.0 would be 400 but gives 128, as does infinity. NaN and negative margins count as 0.
        float margin;
        i32 expected;
    } margins[] = {{0.5f, 50}, {4.0f, 128}, {NAN, 0}, {-1.0f, 0}, {INFINITY, 128}};
    for (const auto &m : margins)
        EXPECT_EQ(ChannelArrayComputer::ComputeIntegerMargin(m.margin, metrics), m.expected) << m.margin;

    // The three calls grow the same box, so each check also relies on what the calls before it
    // added. With a margin of 10, coordinate 64 stays within its cell, 5 reaches the cell below
    // because 5 < 10, and 120 reaches the one above because 120 + 10 > 128.
    CellBox box;
    ChannelArrayComputer::WidenCellBoxForNode(box, {{0, 0}, {64, 64}}, 10, 128);
    EXPECT_EQ(box.m_countX, 1);
    ChannelArrayComputer::WidenCellBoxForNode(box, {{0, 0}, {5, 64}}, 10, 128); // near the low x side
    EXPECT_EQ(box.m_minX, -1);
    ChannelArrayComputer::WidenCellBoxForNode(box, {{0, 0}, {64, 120}}, 10, 128); // near the high y side
    EXPECT_EQ(box.m_maxY, 1);
    EXPECT_EQ(box.m_maxX, 0);

    Array<Vec2f> polyline;
    polyline.PushBack({0.5f, 0.5f});
    polyline.PushBack({2.0f, 0.6f});
    CellBox polylineBox;
    // Metrics that were not filled in are refused with a message. The same box is then used again
    // with valid metrics.
    EXPECT_FALSE(ChannelArrayComputer::ExtendCellBox(polyline, polylineBox, DatabaseGenMetrics()));
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
    EXPECT_TRUE(ChannelArrayComputer::ExtendCellBox(polyline, polylineBox, metrics));
    // With cells of 1.28, x = 0.5 falls in cell 0 and x = 2.0 in cell 1, while both y values fall
    // in row 0.
    EXPECT_EQ(polylineBox.m_minX, 0);
    EXPECT_EQ(polylineBox.m_maxX, 1);
    EXPECT_EQ(polylineBox.m_countY, 1);
}

TEST_F(ChannelArrayComputerTest, AggregatedPathFromRawRangesAndChannelPaths) {
    DatabaseGenMetrics metrics;
    metrics.integerPrecision = 0.01f;
    metrics.cellSizeInPixel = 1;
    metrics.ComputeDerivedValues(); // cells of 1.28
    // Graph edge, two navmesh edges, graph edge; the channel path bends once more between 1 and 3.
    Ptr<Path> raw = navtest::MakePath(
        nullptr, {{0, 0, 0}, {0.64f, 0.64f, 0}, {2, 0.6f, 0}, {3, 0.64f, 0}, {4, 0.6f, 0}},
        {PathEdgeType_OnNavGraph, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph});
    Ptr<Path> channelPath =
        navtest::MakePath(nullptr, {{0.64f, 0.64f, 0}, {1.5f, 0.1f, 0}, {2.2f, 0.64f, 0}, {3, 0.64f, 0}},
                          {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    raw->ComputeNodeIntegerPositionsAndCellBox(metrics);
    channelPath->ComputeNodeIntegerPositionsAndCellBox(metrics);
    channelPath->NodePosition(0).z = 9; // the raw path's node stays

    // The three pieces share their joining nodes: one, three and one edges make five edges and six
    // nodes.
    Ptr<Path> aggregated = Path::CreatePath(6);
    u32 counter = 0;
    // The range names edges, first and last included. The append writes both nodes of edge 0 but
    // moves the counter on by the edge count, so the counter points at the last node written and
    // the next piece joins there.
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 0, 0, *aggregated, counter));
    EXPECT_EQ(counter, 1u);
    ASSERT_TRUE(ChannelArrayComputer::AppendChannelPath(*channelPath, *aggregated, counter, NAN, metrics));
    EXPECT_EQ(counter, 4u);
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 3, 3, *aggregated, counter));
    EXPECT_EQ(counter, 5u);
    const float xs[] = {0, 0.64f, 1.5f, 2.2f, 3, 4};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(aggregated->GetNodePosition(i).x, xs[i]) << i;
    EXPECT_EQ(aggregated->GetNodePosition(1).z, 0.0f);
    // The node at x = 1.5 lies past 1.28, so it is in cell 1.
    EXPECT_EQ(aggregated->GetNodeIntegerPosition(2).m_cellPos.x, 1);
    const PathEdgeType types[] = {PathEdgeType_OnNavGraph, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh,
                                  PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(aggregated->GetEdgeType(i), types[i]) << i;
    // Only the channel path's nodes make the box: cells 0 to 2 in x, row 0; no margin.
    EXPECT_EQ(aggregated->GetCellBox().m_minX, 0);
    // The channel path ends at x = 3, in cell 2. The graph node at x = 4 lies in cell 3 and would
    // show here if raw nodes widened the box.
    EXPECT_EQ(aggregated->GetCellBox().m_maxX, 2);
    EXPECT_EQ(aggregated->GetCellBox().m_minY, 0);
    EXPECT_EQ(aggregated->GetCellBox().m_maxY, 0);

    // A margin of 0.2 takes the row below for the node at y = 0.1.
    Ptr<Path> widened = Path::CreatePath(4);
    counter = 0;
    // A margin of 0.2 is 20 coordinates and the node at y = 0.1 has coordinate 10, so it reaches
    // row -1. This path starts at counter 0 with no raw node before it, so the channel path's own
    // first node is written, altitude 9 included.
    ASSERT_TRUE(ChannelArrayComputer::AppendChannelPath(*channelPath, *widened, counter, 0.2f, metrics));
    EXPECT_EQ(widened->GetCellBox().m_minY, -1);
    EXPECT_EQ(widened->GetNodePosition(0).z, 9.0f);

    // No room left, or a range beyond the raw path.
    EXPECT_FALSE(ChannelArrayComputer::AppendChannelPath(*channelPath, *aggregated, counter = 3, 0, metrics));
    // From node 4 two more edges would need node 6, but the path ends at node 5. In the call
    // before, three edges from node 3 run past the end in the same way.
    EXPECT_FALSE(ChannelArrayComputer::AppendRawPathNodes(*raw, 2, 3, *aggregated, counter = 4));
    EXPECT_FALSE(ChannelArrayComputer::AppendRawPathNodes(*raw, 3, 4, *aggregated, counter = 0));
    // The refused call, which asked for edge 4 of a path whose edges end at 3, did not move the
    // counter.
    EXPECT_EQ(counter, 0u);
}

TEST_F(ChannelArrayComputerTest, GraphNodeAltitudeNeedsALoadedGraphLinkedToTheMesh) {
    navtest::TestNavGraph graph({{1}, {}});
    Ptr<Path> raw = navtest::MakePath(nullptr, {{0, 0, 5}, {1, 0, 6}}, {PathEdgeType_OnNavGraph});
    // Both nodes refer to their graph vertex, since the altitude lookup starts from that handle.
    // The last argument of AppendRawPathNodes asks for the lookup.
    for (u16 v = 0; v < 2; ++v) {
        raw->NodeNavGraphVertex(v).m_navGraph.Set(graph.graph);
        raw->NodeNavGraphVertex(v).m_vertexIndex = v;
    }
    Ptr<Path> aggregated = Path::CreatePath(2);
    u32 counter = 0;
    // Loaded but not on the mesh: the altitude stays.
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 0, 0, *aggregated, counter, true));
    EXPECT_EQ(aggregated->GetNodePosition(1).z, 6.0f);
    EXPECT_FALSE(log.Saw("You Cannot call this function if graph has been unloaded"));

    graph.Unload();
    // An unloaded graph does not make the append fail: the node keeps its own altitude, a message
    // is logged, and the vertex handle is still copied, as the last check shows.
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 0, 0, *aggregated, counter = 0, true));
    EXPECT_EQ(aggregated->GetNodePosition(0).z, 5.0f);
    EXPECT_TRUE(log.Saw("You Cannot call this function if graph has been unloaded"));
    EXPECT_EQ(aggregated->NodeNavGraphVertex(1).m_navGraph.Get(), graph.graph);
}

// One cell whose floor rises 4 across x; a graph vertex at its middle in x lies on it.
class ChannelArrayComputerLinkedGraphTest : public navtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database->m_updateProgress = &progress;
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        // Floor coordinates are steps of 1.28 in position, so x runs from 0 to 32 steps while z
        // rises from 0 to 4: the altitude at step x is x / 8.
        const u32 a = f.AddVertex(0, 0, 0), b = f.AddVertex(32, 0, 4), c = f.AddVertex(32, 32, 4),
                  d = f.AddVertex(0, 32, 0);
        f.AddTriangle(a, b, c);
        f.AddTriangle(a, c, d);
        LoadAndRequestAdd(mesh.BuildAggregateImage());
        NavGraphBlobBuilder builder;
        // Step 16 gives 16 / 8 = 2, so both vertices lie on the floor. The first, at (16, 8), is
        // on the side of the diagonal a-c that triangle a, b, c covers.
        builder.AddVertex({16 * 1.28f, 8 * 1.28f, 2});
        builder.AddVertex({16 * 1.28f, 24 * 1.28f, 2});
        builder.AddEdge(0, 1);
        Ptr<NavData> graphData;
        graphData.Adopt(new NavData());
        ASSERT_TRUE(graphData->AddNavGraph(builder));
        ASSERT_TRUE(graphData->Init(database.get()));
        ASSERT_TRUE(graphData->AddToDatabase());
        // The member graph is a plain pointer into this data, so the reference kept here has to
        // outlast SetUp.
        loadedNavData.push_back(graphData);
        // The graph is added before the update steps run, and the asserts below then confirm the
        // link to a triangle. A fatal failure in SetUp keeps the test body from running on an
        // unlinked graph.
        navtest::RunNavDataUpdateSteps(*database, progress);
        graph = graphData->m_navGraphs[0];
        ASSERT_TRUE(graph && graph->IsLoaded());
        ASSERT_TRUE(graph->GetLinkedTriangle(0).IsValid());
    }

    DatabaseUpdateProgress progress;
    NavGraph *graph = nullptr;
};

TEST_F(ChannelArrayComputerLinkedGraphTest, GraphNodeTakesTheLinkedTriangleAltitudeOnlyWhenAsked) {
    // The node sits a little off the vertex, higher up the slope, at a wrong altitude.
    Ptr<Path> raw = navtest::MakePath(nullptr, {{24 * 1.28f, 8 * 1.28f, 9}, {16 * 1.28f, 24 * 1.28f, 9}},
                                      {PathEdgeType_OnNavGraph});
    // Node 1 gets no handle although it stands exactly at the second vertex, which shows that the
    // lookup goes by handle and not by position.
    raw->NodeNavGraphVertex(0).m_navGraph.Set(graph);
    raw->NodeNavGraphVertex(0).m_vertexIndex = 0;
    Ptr<Path> aggregated = Path::CreatePath(2);
    u32 counter = 0;
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 0, 0, *aggregated, counter));
    // Without the last argument the altitude is left alone, even though the graph is loaded and
    // linked.
    EXPECT_EQ(aggregated->GetNodePosition(0).z, 9.0f);
    ASSERT_TRUE(ChannelArrayComputer::AppendRawPathNodes(*raw, 0, 0, *aggregated, counter = 0, true));
    // The altitude is that of the linked triangle at the node's own position, 24 / 8 = 3, not the
    // vertex's 2.
    EXPECT_NEAR(aggregated->GetNodePosition(0).z, 3.0f, 1e-4f);
    EXPECT_EQ(aggregated->GetNodePosition(1).z, 9.0f); // no vertex handle
}
