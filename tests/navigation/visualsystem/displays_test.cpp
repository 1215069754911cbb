/*
 * Feeds small hand-made data to the navigation displays and checks the triangles, line colours and
 * coordinates that reach a recording geometry. Each test fills plain arrays, points the fields of
 * a display at them and calls navtest::Draw, which hands back the recorded geometry. The displays
 * are given addresses, so the data has to outlive the draw. Lines are told apart by colour alone,
 * which is why the tests count them per colour.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordinggeometry.h"

#include "wendralruntime/visualsystem/abstractgraphdisplay.h"
#include "wendralruntime/visualsystem/navcelldisplay.h"
#include "wendralruntime/visualsystem/navgraphdisplay.h"

#include <cmath>

using namespace Ostra;

namespace {

using DisplaysTest = navtest::BaseSystemTest;

// The unit square as two triangles sharing the edge 0-2 (listed by both), outer edges of type 0.
struct SquareFloor {
    const u8 coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float altitudes[4] = {0, 0, 0, 0};
    const u16 triangles[6] = {0, 1, 2, 0, 2, 3};
    // The type sits in the top three bits. Entry i is the edge that starts at corner i % 3 of
    // triangle i / 3, so entries 2 and 3 are both the edge 0-2 with type 4, and entry 5 is 3-0
    // with type 6.
    const u32 edges[6] = {0, 0, 4u << 29, 4u << 29, 0, 6u << 29};
    const u16 tags[2] = {0, 1};
    const VisualColor tagColors[2] = {VisualColor(10, 20, 30, 0), VisualColor(40, 50, 60, 0)};
    const u16 links[2] = {1, 2};
    // Built from the addresses of the arrays above, so a copy of this struct would still refer to
    // the arrays of the original.
    NavFloorDisplayData data{coords, altitudes, 4, triangles, edges, tags, tagColors, 2, links, 1};
};

u32 CountLines(const navtest::RecordingVisualGeometry &g, const VisualColor &color) {
    u32 n = 0;
    for (const VisualLineRecord &l : g.lines)
        n += l.m_color == color;
    return n;
}

} // namespace

TEST(NavFloorDisplay, SharedEdgeOnceAndLinksAtDetailTwo) {
    SquareFloor square;
    struct Case {
        u32 detail;
        // From detail 1 on, the six edge entries give 3 + 1 + 1 = 5 lines: three of type 0, the
        // 3-0 edge, and the 0-2 edge once although it is listed twice.
        u32 triangles, green, magenta, orange, cyan;
    } cases[] = {{0, 2, 0, 0, 0, 0}, {1, 2, 3, 1, 1, 0}, {2, 2, 3, 1, 1, 3}};
    for (const Case &c : cases) {
        NavFloorDisplay display;
        display.m_floor = &square.data;
        display.m_detailLevel = c.detail;
        display.m_integerFactor = 0.5f;
        display.m_cellSize = 256;
        display.m_cellPos[0] = 1;
        SCOPED_TRACE(c.detail);
        const auto g = navtest::Draw(display);
        ASSERT_EQ(g->triangles.size(), c.triangles);
        EXPECT_EQ(g->begun[0], 2u);
        // The second triangle has tag 1, whose colour is stored with alpha 0; it is drawn with
        // alpha 255.
        EXPECT_EQ(g->triangles[1].m_color, VisualColor(40, 50, 60, 255));
        // x = (cell 1 * 256 + 1 * 128) * 0.5.
        EXPECT_EQ(g->triangles[0].m_b.x, 192.0f);
        EXPECT_EQ(CountLines(*g, VisualColor(0, 0x64, 0)), c.green);
        EXPECT_EQ(CountLines(*g, VisualColor(0x8B, 0, 0x8B)), c.magenta);
        EXPECT_EQ(CountLines(*g, VisualColor(0xFF, 0x8C, 0)), c.orange);
        EXPECT_EQ(CountLines(*g, VisualColor(0, 0xFF, 0xFF)), c.cyan);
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
    const auto g = navtest::Draw(cell);
    EXPECT_EQ(g->triangles.size(), 2u); // the floor, drawn as a sub-builder
    // Entry 1 is the one unlinked edge of type 0, and a single missing link makes three red lines.
    ASSERT_EQ(CountLines(*g, VisualColor(0xFF, 0, 0)), 3u);
    for (const VisualLineRecord &l : g->lines) {
        if (l.m_color == VisualColor(0xFF, 0, 0)) {
            EXPECT_FLOAT_EQ(l.m_end.z, 1.2f);
        }
    }
}

TEST_F(DisplaysTest, GraphDrawsTwoWayEdgesOnceAndRefusesAnUnloadedGraph) {
    const Vec3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    const u8 types[3] = {0, 1, 2};
    // 0 <-> 1 two-way, 1 -> 2 one-way with coinciding ends.
    const u32 start[4] = {0, 1, 3, 3};
    // The neighbours of node i are the entries from start[i] up to, but not including, start[i +
    // 1]: node 1 has 0 and 2, node 2 has none because both its bounds are 3.
    const u32 neighbours[3] = {1, 0, 2};
    NavGraphDisplayData graph{positions, types, 3, start, neighbours, false};

    NavGraphDisplay low;
    low.m_graph = &graph;
    low.m_detailLevel = 0;
    const auto lowDrawn = navtest::Draw(low);
    // Three points of 12 triangles each, then two shapes for the two-way edge and one more.
    EXPECT_EQ(lowDrawn->triangles.size(), 3u * 12 + 2 + 1);

    NavGraphDisplay high;
    high.m_graph = &graph;
    high.m_detailLevel = 1;
    const auto highDrawn = navtest::Draw(high);
    // Points; a segment box and two arrows for the two-way edge, one arrow for the other.
    EXPECT_EQ(highDrawn->triangles.size(), 3u * 12 + 12 + 3 * 18);

    // The display reads the flag through its pointer when it draws: the same arrays now give no
    // triangle and a log message.
    graph.unloaded = true;
    NavGraphDisplay unloaded;
    unloaded.m_graph = &graph;
    EXPECT_TRUE(navtest::Draw(unloaded)->triangles.empty());
    EXPECT_TRUE(log.Saw("You Cannot call this function if graph has been unloaded ["));
}

TEST(AbstractGraphDisplay, TrianglePointsBackAcrossTheBoundary) {
    const AbstractGraphDisplayNode nodes[2] = {{{0, 0, 0}, CardinalDirection_PlusX, true},
                                               {{0, 0, 0}, CardinalDirection_MinusY, false}};
    AbstractGraphDisplay display;
    display.m_nodes = nodes;
    display.m_nodeCount = 2;
    const auto g = navtest::Draw(display);
    ASSERT_EQ(g->triangles.size(), 2u);
    const VisualTriangleRecord &t = g->triangles[0];
    EXPECT_EQ(t.m_color, VisualColor(0, 0xFF, 0));
    EXPECT_EQ(t.m_b.x, 2.0f);
    EXPECT_EQ(t.m_c.x, 2.0f);
    // The two far corners lie 2 out along +X and 2 apart in y; the absolute value leaves open
    // which of them comes first.
    EXPECT_EQ(std::fabs(t.m_b.y - t.m_c.y), 2.0f);
    EXPECT_EQ(g->triangles[1].m_color, VisualColor(0xFF, 0xA5, 0));
    EXPECT_EQ(g->triangles[1].m_b.y, -2.0f);
}
