#include "navigation/support/basesystemtest.h"

#include "wendralruntime/visualsystem/abstractgraphdisplay.h"
#include "wendralruntime/visualsystem/navcelldisplay.h"
#include "wendralruntime/visualsystem/navgraphdisplay.h"
#include "wendralruntime/visualsystem/segmentboxcorners.h"

#include <cmath>

using namespace Ostra;

namespace {

using DisplaysTest = navtest::BaseSystemTest;

// The unit square as two triangles sharing the edge 0-2 (listed by both), outer edges of type 0.
struct SquareFloor {
    const u8 coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float altitudes[4] = {0, 0, 0, 0};
    const u16 triangles[6] = {0, 1, 2, 0, 2, 3};
    const u32 edges[6] = {0, 0, 4u << 29, 4u << 29, 0, 6u << 29};
    const u32 tags[2] = {0, 1};
    const VisualColor tagColors[2] = {VisualColor(10, 20, 30, 0), VisualColor(40, 50, 60, 0)};
    const u16 links[2] = {1, 2};
    NavFloorDisplayData data{coords, altitudes, 4, triangles, edges, tags, tagColors, 2, links, 1};
};

void ExpectCountsMatchOutput(const IVisualGeometryBuilder &b) {
    EXPECT_EQ(b.m_opaqueTriangleVertexCount + b.m_transparentTriangleVertexCount,
              3 * b.m_triangles.GetSize());
    EXPECT_EQ(b.m_lineVertexCount, 2 * b.m_lines.GetSize());
}

u32 CountLines(const IVisualGeometryBuilder &b, const VisualColor &color) {
    u32 n = 0;
    for (const VisualLine &l : b.m_lines)
        n += l.color == color;
    return n;
}

} // namespace

TEST(SegmentBoxCorners, AroundAHorizontalSegment) {
    Vec3f c[8];
    ASSERT_TRUE(SegmentBoxCorners({0, 0, 0}, {2, 0, 0}, 0.5f, c));
    // Along x: one normal is horizontal (y), the other vertical.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(std::fabs(c[i].y), 0.5f);
        EXPECT_FLOAT_EQ(std::fabs(c[i].z), 0.5f);
    }
    EXPECT_EQ(c[0].x, 0.0f);
    EXPECT_EQ(c[2].x, 2.0f);
    EXPECT_FLOAT_EQ(c[0].z, -c[4].z);
    EXPECT_FLOAT_EQ(c[0].y, -c[1].y);

    ASSERT_TRUE(SegmentBoxCornersVertical({0, 0, 1}, {2, 0, 1}, 0.25f, 1.0f, 3.0f, c));
    EXPECT_FLOAT_EQ(c[0].z, 0.0f);
    EXPECT_FLOAT_EQ(c[4].z, 4.0f);
    EXPECT_FLOAT_EQ(std::fabs(c[1].y), 0.25f);
    EXPECT_FALSE(SegmentBoxCorners({1, 1, 1}, {1, 1, 1}, 0.5f, c));
}

TEST(NavFloorDisplay, SharedEdgeOnceAndLinksAtDetailTwo) {
    SquareFloor square;
    struct Case {
        i32 detail;
        u32 triangles, green, magenta, orange, cyan;
    } cases[] = {{0, 2, 0, 0, 0, 0}, {1, 2, 3, 1, 1, 0}, {2, 2, 3, 1, 1, 3}};
    for (const Case &c : cases) {
        NavFloorDisplay display;
        display.m_floor = &square.data;
        display.m_detailLevel = c.detail;
        display.m_integerFactor = 0.5f;
        display.m_cellSize = 256;
        display.m_cellPos[0] = 1;
        display.Build();
        SCOPED_TRACE(c.detail);
        ExpectCountsMatchOutput(display);
        EXPECT_EQ(display.m_opaqueTriangleVertexCount, 6u);
        ASSERT_EQ(display.m_triangles.GetSize(), c.triangles);
        EXPECT_EQ(display.m_triangles[1].color, VisualColor(40, 50, 60, 255));
        // x = (cell 1 * 256 + 1 * 128) * 0.5.
        EXPECT_EQ(display.m_triangles[0].b.x, 192.0f);
        EXPECT_EQ(CountLines(display, VisualColor(0, 0x64, 0)), c.green);
        EXPECT_EQ(CountLines(display, VisualColor(0x8B, 0, 0x8B)), c.magenta);
        EXPECT_EQ(CountLines(display, VisualColor(0xFF, 0x8C, 0)), c.orange);
        EXPECT_EQ(CountLines(display, VisualColor(0, 0xFF, 0xFF)), c.cyan);
    }
}

TEST(NavCellDisplay, MissingLinksAreRedAboveTheEdge) {
    SquareFloor square;
    const u8 linked[6] = {1, 0, 1, 1, 1, 0}; // 1-2 (type 0) missing; 3-0 is type 6, never drawn
    NavCellDisplay cell;
    cell.m_floorDisplay.m_floor = &square.data;
    cell.m_floorDisplay.m_cellSize = 256;
    cell.m_edgeLinked = linked;
    cell.m_detailLevel = 2;
    cell.Build();
    ExpectCountsMatchOutput(cell);
    ASSERT_EQ(CountLines(cell, VisualColor(0xFF, 0, 0)), 3u);
    for (const VisualLine &l : cell.m_lines) {
        if (l.color == VisualColor(0xFF, 0, 0)) {
            EXPECT_FLOAT_EQ(l.b.z, 1.2f);
        }
    }
}

TEST_F(DisplaysTest, GraphDrawsTwoWayEdgesOnceAndRefusesAnUnloadedGraph) {
    const Vec3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    const u8 types[3] = {0, 1, 2};
    // 0 <-> 1 two-way, 1 -> 2 one-way with coinciding ends.
    const u32 start[4] = {0, 1, 3, 3};
    const u32 neighbours[3] = {1, 0, 2};
    NavGraphDisplayData graph{positions, types, 3, start, neighbours, false};

    NavGraphDisplay low;
    low.m_graph = &graph;
    low.m_detailLevel = 0;
    low.Build();
    ExpectCountsMatchOutput(low);
    // Three markers of two triangles each, then two shapes for the two-way edge and one more.
    EXPECT_EQ(low.m_triangles.GetSize(), 3u * 2 + 2 + 1);

    NavGraphDisplay high;
    high.m_graph = &graph;
    high.m_detailLevel = 1;
    high.Build();
    ExpectCountsMatchOutput(high);
    EXPECT_GT(high.m_triangles.GetSize(), low.m_triangles.GetSize());

    graph.unloaded = true;
    NavGraphDisplay unloaded;
    unloaded.m_graph = &graph;
    unloaded.Build();
    EXPECT_TRUE(unloaded.m_triangles.IsEmpty());
    EXPECT_TRUE(log.Saw("You Cannot call this function if graph has been unloaded ["));
}

TEST(AbstractGraphDisplay, TrianglePointsBackAcrossTheBoundary) {
    const AbstractGraphDisplayNode nodes[2] = {{{0, 0, 0}, CardinalDirection_PlusX, true},
                                               {{0, 0, 0}, CardinalDirection_MinusY, false}};
    AbstractGraphDisplay display;
    display.m_nodes = nodes;
    display.m_nodeCount = 2;
    display.Build();
    ASSERT_EQ(display.m_triangles.GetSize(), 2u);
    const VisualTriangle &t = display.m_triangles[0];
    EXPECT_EQ(t.color, VisualColor(0, 0xFF, 0));
    EXPECT_EQ(t.b.x, 2.0f);
    EXPECT_EQ(t.c.x, 2.0f);
    EXPECT_EQ(std::fabs(t.b.y - t.c.y), 2.0f);
    EXPECT_EQ(display.m_triangles[1].color, VisualColor(0xFF, 0xA5, 0));
    EXPECT_EQ(display.m_triangles[1].b.y, -2.0f);
}
