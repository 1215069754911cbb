/*
 * Checks the graph of borders that is built from a cell's raster, and the simplification of its
 * polylines. The tests paint a small raster, from spans, from quads or pixel by pixel, build the
 * graph and then inspect edges, vertices, contours, polygons and segments. Other tests cover the
 * blob written to disk, random geometry, inconsistent links and refused allocations. The
 * simplifier tests skip the build and run on polylines made by hand, with a graph serving only as
 * node storage. Positions are relative to the output box, which begins one pixel before the cell.
 */
#include "navigation/support/countingheap.h"
#include "navigation/support/navrasterfixture.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/boundary/boundarygraphblob.h"
#include "wendralgeneration/boundary/boundarysimplifier.h"
#include "wendralruntime/blob/blobhandler.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

using namespace Ostra;
using navtest::NavRasterInput;
using navtest::NavRasterSpan;
using navtest::NavRasterTest;

namespace {
using Spans = std::vector<NavRasterSpan>;

class BoundaryGraphTest : public NavRasterTest {
protected:
    void SetUp() override {
        NavRasterTest::SetUp();
        ErodeOnePixelFromWallsOnly();
        Parameters().m_advanced.m_navTagMinPixelArea = 0;
        SetCell(10, 3); // output box -1 to 10: relative columns 0 to 11, corner cells 0 to 10
    }
    void TearDown() override {
        // The graph was built on the raster, so it goes first, and the columns are emptied before
        // the base class tears down the rest.
        graph.reset();
        if (navRaster) navRaster->GetColumns().ClearAndRelease();
        NavRasterTest::TearDown();
    }
    // One span 0.1 thick whose top is at the given altitude.
    static Spans Flat(float altitude, i32 tag = 0) { return {{altitude - 0.1f, altitude, tag}}; }
    bool BuildGraph() {
        // Replaces the graph of an earlier call, so a test can build repeatedly; pointers into the
        // old graph are invalid afterwards.
        graph.reset(new BoundaryGraph(*navRaster));
        return graph->Build();
    }
    // The output pixel at (x, y) relative to the output box.
    NavRasterPixel &Pixel(i32 x, i32 y, u32 k = 0) { return Column(x - 1, y - 1).m_pixels[k]; }
    // k counts the pixels stacked in one column, so it has to be below the number the graph
    // reports there.
    const BoundaryPixel &BPixel(i32 x, i32 y, u32 k = 0) {
        u32 n = 0;
        const BoundaryPixel *p = graph->GetPixels(x, y, n);
        EXPECT_LT(k, n);
        return p[k];
    }
    // Cuts the link between two output pixels on either side of side d of (x, y).
    void Cut(i32 x, i32 y, u32 d, u8 flags) {
        // Sides 0 to 3 face +X, +Y, -X and -Y, and (d + 2) % 4 is the opposite side. Both pixels
        // must lose the link and take the same flags, since a link cut on one side only makes the
        // build fail.
        static const i32 dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        Pixel(x, y).m_neighbours[d] = -1;
        Pixel(x, y).m_borderFlags[d] = flags;
        Pixel(x + dx[d], y + dy[d]).m_neighbours[(d + 2) % 4] = -1;
        Pixel(x + dx[d], y + dy[d]).m_borderFlags[(d + 2) % 4] = flags;
    }

    std::unique_ptr<BoundaryGraph> graph;
};
} // namespace

// A flat cell of one colour has borders only on the cell's edge: one polygon of four straight
// segments, each lying on the edge.
TEST_F(BoundaryGraphTest, AFlatCellHasOnlyItsCellBorder) {
    ASSERT_TRUE(FromSpans([](i32, i32) { return Flat(0.0f); }));
    ASSERT_TRUE(BuildGraph());
    // Types 0 to 3 are the four sides of the cell. With one colour and no gaps there is no reason
    // for another type.
    for (const BoundaryEdge *e : graph->GetEdges())
        EXPECT_LE(e->m_type, 3);
    ASSERT_EQ(graph->GetPolygons().GetSize(), 1u);
    const BoundaryPolygon &polygon = *graph->GetPolygons()[0];
    // An outer border runs counterclockwise; a clockwise one surrounds a hole.
    EXPECT_FALSE(polygon.m_clockwise);
    ASSERT_EQ(polygon.m_segmentCount, 4u);
    std::set<std::pair<i32, i32>> corners;
    // The set holds the start of each segment, so four entries also prove that the four starts are
    // distinct.
    for (const BoundarySegment *s = polygon.m_first; s; s = s->m_next)
        corners.insert({s->m_start->m_x, s->m_start->m_y});
    EXPECT_EQ(corners, (std::set<std::pair<i32, i32>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST_F(BoundaryGraphTest, APixelOfAnotherColourIsOneContourSharedWithItsNeighbours) {
    // Only pixel (5, 5) carries the other tag. The altitude is the same everywhere, so the floor
    // stays in one piece and the border comes from the colour alone.
    ASSERT_TRUE(FromSpans([](i32 x, i32 y) { return Flat(0.0f, x == 5 && y == 5 ? 1 : 0); }));
    ASSERT_EQ(navRaster->GetFloorCount(), 1u);
    ASSERT_TRUE(BuildGraph());
    const BoundaryPixel &p = BPixel(6, 6); // (5, 5) in the cell
    static const i32 dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    for (u32 d = 0; d < 4; ++d) {
        const BoundaryEdge *e = graph->GetEdge(p, d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_type, BoundaryEdge_OtherColour);
        ASSERT_NE(e->m_twin, nullptr);
        // The twin is the neighbour's edge seen from the other side: side 0 of (6, 6) pairs with
        // side 2 of (7, 6).
        EXPECT_EQ(e->m_twin, graph->GetEdge(BPixel(6 + dx[d], 6 + dy[d]), (d + 2) % 4));
        EXPECT_EQ(e->m_contour, graph->GetEdge(p, 0)->m_contour);
        // All four sides bordered: the corners are pinched.
        EXPECT_EQ(e->m_start->m_type, BoundaryVertex_Pinched);
    }
    // The same four sides are the outer border of the single pixel and, walked the other way, a
    // hole in the surrounding polygon.
    const BoundaryContour &inner = *graph->GetEdge(p, 0)->m_contour,
                          &outer = *graph->GetEdge(p, 0)->m_twin->m_contour;
    EXPECT_EQ(inner.m_edgeCount, 4u);
    EXPECT_FALSE(inner.m_clockwise);
    EXPECT_TRUE(outer.m_clockwise);
    // One polyline, forward in one contour and reversed in the other.
    ASSERT_NE(inner.m_firstRef, nullptr);
    ASSERT_NE(outer.m_firstRef, nullptr);
    // Both contours refer to one polyline object, so simplifying it changes both sides alike and
    // leaves no gap between the polygons.
    EXPECT_EQ(inner.m_firstRef->m_polyline, outer.m_firstRef->m_polyline);
    EXPECT_NE(inner.m_firstRef->m_reversed, outer.m_firstRef->m_reversed);
    // Its segments have the other contour's as twins.
    const BoundaryPolygon *polygon = inner.m_firstRef ? nullptr : nullptr;
    // The pixel's colour belongs to it alone, so the colour is enough to find its polygon.
    for (const BoundaryPolygon *g : graph->GetPolygons())
        if (g->m_colour == p.Colour()) polygon = g;
    ASSERT_NE(polygon, nullptr);
    for (const BoundarySegment *s = polygon->m_first; s; s = s->m_next) {
        ASSERT_NE(s->m_twin, nullptr);
        // The twin relation has to be mutual, and the two segments must belong to different
        // polygons.
        EXPECT_EQ(s->m_twin->m_twin, s);
        EXPECT_NE(s->m_twin->m_polygon, polygon);
    }
}

TEST_F(BoundaryGraphTest, ARampWindingRoundOneCornerIsASpiral) {
    // Four columns round one corner, climbing: the walk round the corner meets five pixels.
    Parameters().m_entityHeight = 1.0f;
    // Empty spans give a raster without ground; its columns are then filled in by hand.
    ASSERT_TRUE(FromSpans([](i32, i32) { return Spans(); }));
    Array<NavRasterColumn> &columns = navRaster->GetColumns();
    // The columns are stored row by row, 12 to a row, so (x, y) is at y * 12 + x.
    columns.Resize(12 * 12);
    for (NavRasterColumn &c : columns)
        c = {};
    NavRasterPixel pixels[5];
    for (NavRasterPixel &p : pixels) {
        p.m_floorIndex = 0;
        p.m_colour = 0;
    }
    // Positions round corner cell (5, 5): (5, 5) low and high, (6, 5), (6, 6), (5, 6).
    pixels[0].m_altitude = 0.0f;
    // Each pixel lies 0.5 above the one before, so a full turn ends 2.0 above its start.
    pixels[1].m_altitude = 0.5f;
    pixels[2].m_altitude = 1.0f;
    pixels[3].m_altitude = 1.5f;
    pixels[4].m_altitude = 2.0f;
    // A link holds the index of the pixel within the neighbouring column. It is 0 throughout
    // except for the step into (5, 5), whose high pixel has index 1.
    pixels[0].m_neighbours[0] = 0; // to (6, 5)
    pixels[1].m_neighbours[2] = 0;
    pixels[1].m_neighbours[1] = 0; // to (6, 6)
    pixels[2].m_neighbours[3] = 0;
    pixels[2].m_neighbours[2] = 0; // to (5, 6)
    pixels[3].m_neighbours[0] = 0;
    pixels[3].m_neighbours[3] = 1; // to the high pixel of (5, 5)
    pixels[4].m_neighbours[1] = 0;
    // The pixels are copied here, so their links have to be complete by now. The columns only
    // point at these arrays, which must live until the build has run.
    NavRasterPixel column55[2] = {pixels[0], pixels[4]};
    columns[5 * 12 + 5] = {2, column55};
    columns[5 * 12 + 6] = {1, &pixels[1]};
    columns[6 * 12 + 6] = {1, &pixels[2]};
    // Row 6, column 5, the last of the four round the corner.
    columns[6 * 12 + 5] = {1, &pixels[3]};
    // From the low pixel of (5, 5) the walk passes (6, 5), (6, 6) and (5, 6) and comes back to the
    // high pixel of (5, 5), not to its start. No single vertex can stand for such a corner, so the
    // build fails.
    EXPECT_FALSE(BuildGraph());
    EXPECT_TRUE(
        log.Saw("Spiral pattern encountered at cell (0,0). Make sure StepMax value is not too high. ["));
}

TEST_F(BoundaryGraphTest, AWallTurningIntoAnErodedHoleBorderPinchesItsVertex) {
    ASSERT_TRUE(FromSpans([](i32, i32) { return Flat(0.0f); }));
    // A cut across the cell between rows 5 and 6: a wall border for x < 5, a hole-erosion one on.
    for (i32 x = 1; x <= 10; ++x)
        Cut(x, 5, 1, x < 5 ? 0 : 1);
    ASSERT_TRUE(BuildGraph());
    // The border of row 5, from pixel to pixel: type 6 then 7.
    const BoundaryEdge *wall = graph->GetEdge(BPixel(4, 5), 1), *hole = graph->GetEdge(BPixel(5, 5), 1);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(wall->m_type, BoundaryEdge_Wall);
    EXPECT_EQ(hole->m_type, BoundaryEdge_HoleErosion);
    // Side 1 edges run towards -X: the hole edge ends where the wall edge starts.
    const BoundaryVertex *transition = hole->m_end;
    ASSERT_EQ(transition, wall->m_start);
    EXPECT_EQ(transition->m_type, BoundaryVertex_Pinched);
    // Of the two vertices next to the transition, only one with a lower index than the
    // transition's is expected to be pinched too; the other stays plain. A junction keeps its own
    // type and is skipped.
    for (const BoundaryVertex *v : {hole->m_start, wall->m_end}) {
        if (v->m_type == BoundaryVertex_Junction) continue;
        EXPECT_EQ(v->m_type, v->m_index < transition->m_index ? BoundaryVertex_Pinched : BoundaryVertex_Plain)
            << v->m_x << " " << v->m_y;
    }
}

TEST_F(BoundaryGraphTest, TheIntermediateFileHoldsTheGraph) {
    // A 4 by 4 square of a second colour and one missing pixel at (8, 8) give the file a colour
    // border and a hole as well as the cell border.
    ASSERT_TRUE(FromSpans([](i32 x, i32 y) {
        return x > 2 && x < 7 && y > 2 && y < 7 ? Flat(0.0f, 1) : x == 8 && y == 8 ? Spans() : Flat(0.0f);
    }));
    ASSERT_TRUE(BuildGraph());
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/boundarygraphXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    system->GetFileSystem().Init(dir.c_str(), "out");
    // Without a matching debug cell the call succeeds but writes nothing, so its result alone does
    // not prove that a file exists.
    EXPECT_TRUE(graph->WriteIntermediate(*system));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/Intermediates/Cell_0_0.BoundaryGraphCell"));
    // Listing cell (0, 0) as a debug cell is what turns the writing on.
    system->GetRunOptions().m_debugCells.PushBack({0, 0});
    ASSERT_TRUE(graph->WriteIntermediate(*system));

    // The same blob in this byte order, against the file read back and swapped again.
    BoundaryGraphBlobBuilder builder(*graph, system->GetParameters().m_pixelSize, system->GetPixelMetrics());
    Ptr<BlobHandler> direct, back;
    direct.Adopt(new TypedBlobHandler<BoundaryGraphBlob>());
    back.Adopt(new TypedBlobHandler<BoundaryGraphBlob>());
    ASSERT_TRUE(builder.Build(*direct));
    const auto *loaded = static_cast<const BoundaryGraphBlob *>(
        system->LoadBlobFile("Intermediates/Cell_0_0.BoundaryGraphCell", *back));
    ASSERT_NE(loaded, nullptr);
    // The sizes are asserted first because memcmp reads that many bytes from both blobs.
    ASSERT_EQ(back->GetDeepSize(), direct->GetDeepSize());
    EXPECT_EQ(std::memcmp(loaded, direct->GetBlob(), direct->GetDeepSize()), 0);
    EXPECT_EQ(loaded->m_vertices.GetCount(), u32(graph->GetVertices().GetSize()));
    EXPECT_EQ(loaded->m_edges.GetCount(), u32(graph->GetEdges().GetSize()));
    EXPECT_EQ(loaded->m_segments.GetCount(), u32(graph->GetSegments().GetSize()));
    EXPECT_EQ(loaded->m_floors.GetCount(), 1u);
    back.Reset();
    direct.Reset();
    std::filesystem::remove_all(dir);
}

namespace {
// Every floor's polygons close, no two of their segments cross, and cell-border segments lie on the
// cell's edge.
void ExpectSoundPolygons(const BoundaryGraph &graph) {
    // The last corner is two less than the width: 12 columns have corners 0 to 10.
    const i32 edge = graph.GetWidth() - 2, top = graph.GetHeight() - 2;
    for (const BoundaryFloor &floor : graph.GetFloors()) {
        std::vector<const BoundarySegment *> segments;
        for (const BoundaryPolygon *p = floor.m_firstPolygon; p; p = p->m_nextInFloor) {
            ASSERT_GT(p->m_segmentCount, 0u);
            const BoundarySegment *s = p->m_first;
            // The segments form a list that ends in null and not a ring, so the loop runs by the
            // count and fails if the list is shorter than that.
            for (u32 i = 0; i < p->m_segmentCount; ++i, s = s->m_next) {
                ASSERT_NE(s, nullptr);
                segments.push_back(s);
                // The last segment has no successor and has to end where the first one starts.
                const BoundarySegment *next = s->m_next ? s->m_next : p->m_first;
                EXPECT_EQ(s->m_end, next->m_start) << "polygon " << p->m_index << " is open";
                const i32 x0 = s->m_start->m_x, y0 = s->m_start->m_y, x1 = s->m_end->m_x, y1 = s->m_end->m_y;
                // A segment on the cell's border must lie wholly on its own side: type 0 at the
                // largest x, 1 at the largest y, 2 at x = 0 and 3 at y = 0. Neighbouring cells
                // meet along these lines.
                if (s->m_type == 0) EXPECT_TRUE(x0 == edge && x1 == edge);
                if (s->m_type == 1) EXPECT_TRUE(y0 == top && y1 == top);
                if (s->m_type == 2) EXPECT_TRUE(x0 == 0 && x1 == 0);
                if (s->m_type == 3) EXPECT_TRUE(y0 == 0 && y1 == 0);
            }
        }
        const auto orient = [](i64 ax, i64 ay, i64 bx, i64 by, i64 cx, i64 cy) {
            // The sign of the cross product tells on which side of the line a to b the point c
            // lies: for (0,0), (2,0) and (1,1) it is 2 x 1 - 0 x 1 = 2, so 1, the left. On the
            // line it is 0.
            const i64 o = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
            return (o > 0) - (o < 0);
        };
        // Each pair is tested once. Floors are tested apart from one another, since one floor may
        // lie above another and share its x and y.
        for (size_t i = 0; i < segments.size(); ++i)
            for (size_t j = i + 1; j < segments.size(); ++j) {
                const BoundarySegment &a = *segments[i], &b = *segments[j];
                const i64 p[4][2] = {{a.m_start->m_x, a.m_start->m_y},
                                     {a.m_end->m_x, a.m_end->m_y},
                                     {b.m_start->m_x, b.m_start->m_y},
                                     {b.m_end->m_x, b.m_end->m_y}};
                const int o1 = orient(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
                const int o2 = orient(p[0][0], p[0][1], p[1][0], p[1][1], p[3][0], p[3][1]);
                const int o3 = orient(p[2][0], p[2][1], p[3][0], p[3][1], p[0][0], p[0][1]);
                const int o4 = orient(p[2][0], p[2][1], p[3][0], p[3][1], p[1][0], p[1][1]);
                // Two segments cross when the ends of each lie strictly on opposite sides of the
                // other. For (0,0)-(2,2) and (0,2)-(2,0) both products are -1. A shared end or a
                // touching point makes a product 0, so neighbouring segments do not count as
                // crossing.
                EXPECT_FALSE(o1 * o2 < 0 && o3 * o4 < 0) << "segments " << a.m_index << " and " << b.m_index
                                                         << " of floor " << floor.m_index << " cross";
            }
    }
}
} // namespace

TEST_F(BoundaryGraphTest, RandomGroundAndBoxesGiveSoundPolygons) {
    SetCell(20, 5);
    Parameters().m_entityRadius = 0.4f;
    // Holes erode the ground here as walls do, so both kinds of border can occur.
    Parameters().m_advanced.m_forceNoErosionFromHoles = 0;
    Parameters().m_advanced.m_navTagMinPixelArea = 6;
    // The seed is fixed and the generator runs on through all the rounds, so reproducing a failing
    // round means running those before it too.
    std::mt19937 random(5u);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const auto quads = navtest::RandomGroundAndBoxes(random);
        ASSERT_TRUE(FromQuads(quads));
        ASSERT_TRUE(BuildGraph()) << (log.seen.empty() ? "" : log.seen.back().second);
        ExpectSoundPolygons(*graph);
        // An ASSERT inside the helper only leaves the helper, so the loop looks for failures
        // itself and stops at the first bad geometry.
        if (HasFailure()) break;
    }
}

namespace {
// The altitude and the type have defaults, so a case can be listed as x and y, with an altitude
// where it matters.
struct Point {
    i32 x, y;
    float altitude = 0.0f;
    i32 type = BoundaryVertex_Plain; // of its vertex
};

// Polylines made by hand on a graph's node storage.
class BoundarySimplifierTest : public BoundaryGraphTest {
protected:
    void SetUp() override {
        BoundaryGraphTest::SetUp();
        Parameters().m_verticalAccuracy = 0.5f;
        // 0.4 for two pixels means a pixel of 0.2; the distances below are measured in pixels.
        Parameters().m_advanced.m_simplifiationTolerance = 0.4f; // two pixels
        Parameters().m_advanced.m_superSmoothExtraTolerance = 0.0f;
        ASSERT_TRUE(FromSpans([](i32, i32) { return Spans(); }));
        // Build is not called: the graph only supplies the nodes.
        graph.reset(new BoundaryGraph(*navRaster));
    }
    BoundaryPolyline &Make(const std::vector<Point> &points, i32 type, bool closed = false) {
        // Polylines and vertices are allocated one by one, so references to them stay valid while
        // the vectors grow.
        polylines.emplace_back(new BoundaryPolyline());
        BoundaryPolyline &p = *polylines.back();
        p.m_type = type;
        p.m_closed = closed;
        for (const Point &q : points) {
            vertices.emplace_back(new BoundaryVertex());
            BoundaryVertex &v = *vertices.back();
            v.m_x = q.x;
            v.m_y = q.y;
            v.m_altitude = q.altitude;
            v.m_type = q.type;
            BoundaryNode *n = graph->NewNode();
            n->m_x = float(q.x);
            n->m_y = float(q.y);
            n->m_altitude = q.altitude;
            n->m_vertex = &v;
            // m_last is still the previous node here. It is null for the first point, which
            // therefore becomes the head of the list, and it must not move on before the previous
            // node is linked to this one.
            n->m_prev = p.m_last;
            (p.m_last ? p.m_last->m_next : p.m_first) = n;
            p.m_last = n;
            ++p.m_nodeCount;
        }
        return p;
    }
    static std::vector<std::pair<i32, i32>> Nodes(const BoundaryPolyline &p) {
        std::vector<std::pair<i32, i32>> out;
        for (const BoundaryNode *n = p.m_first; n; n = n->m_next)
            out.push_back({n->m_vertex->m_x, n->m_vertex->m_y});
        // Comparing the list with the stored count catches a removal that unlinks a node without
        // counting it.
        EXPECT_EQ(out.size(), p.m_nodeCount);
        return out;
    }

    std::vector<std::unique_ptr<BoundaryPolyline>> polylines;
    std::vector<std::unique_ptr<BoundaryVertex>> vertices;
};
} // namespace

TEST_F(BoundarySimplifierTest, SpansKeepWhatTheirToleranceRequires) {
    using Nodes_ = std::vector<std::pair<i32, i32>>;
    // The type selects the rule. A cell border keeps a node for its altitude: 1.0 in the middle
    // exceeds the accuracy of 0.5. A floor border (4) loses only nodes on a straight run. A wall
    // (6) may cut a bulge to its right by up to two pixels, so 1 goes and 3 stays, but it keeps a
    // bulge of 1 to its left, which a colour border (5) drops.
    struct Case {
        const char *name;
        std::vector<Point> points;
        i32 type;
        Nodes_ kept;
    } cases[] = {
        {"a flat cell border", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, {{0, 0}, {3, 0}}},
        {"a cell border with a raised middle",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 1.0f}, {3, 0, 0}, {4, 0, 0}},
         0,
         {{0, 0}, {2, 0}, {4, 0}}},
        {"a floor border's staircase",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}},
         4,
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}},
        {"a floor border's straight run",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}},
         4,
         {{0, 0}, {2, 0}, {2, 1}}},
        {"a wall's staircase",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {3, 2, 0}, {3, 3, 0}},
         6,
         {{0, 0}, {3, 3}}},
        {"a wall bulging to the right", {{0, 0, 0}, {3, -1, 0}, {6, 0, 0}}, 6, {{0, 0}, {6, 0}}},
        {"a wall bulging to the left", {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}}, 6, {{0, 0}, {3, 1}, {6, 0}}},
        {"a colour border bulging to the left", {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}}, 5, {{0, 0}, {6, 0}}},
        {"a wall bulging too far", {{0, 0, 0}, {3, -3, 0}, {6, 0, 0}}, 6, {{0, 0}, {3, -3}, {6, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new simplifier for each case starts without obstacles, so the polylines of earlier
        // cases have no influence.
        BoundarySimplifier simplifier(*graph);
        BoundaryPolyline &p = Make(c.points, c.type);
        simplifier.SimplifySpan(p, p.m_first, p.m_last);
        EXPECT_EQ(Nodes(p), c.kept);
    }
}

TEST_F(BoundarySimplifierTest, AClosedLoopIsSplitAtItsSmallestAndLargestNodes) {
    BoundarySimplifier simplifier(*graph);
    BoundaryPolyline &loop = Make(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}}, 6, true);
    ASSERT_TRUE(simplifier.SimplifyPolyline(loop));
    // Two spans between (0, 0) and (2, 2). The one back has (0, 2) to the left of the chord, further
    // than the one-sided tolerance: it stays. On the way there, a node may stay where its removal
    // would pass within half a pixel of the other span's nodes.
    const auto kept = Nodes(loop);
    const std::set<std::pair<i32, i32>> set(kept.begin(), kept.end());
    EXPECT_TRUE(set.count({0, 0}) && set.count({2, 2}) && set.count({0, 2}));
    // With the three nodes above required and the three below excluded, only (1, 0) or (2, 1) can
    // be the fourth.
    EXPECT_LE(kept.size(), 4u);
    EXPECT_FALSE(set.count({2, 0}) || set.count({1, 2}) || set.count({0, 1}));

    // All nodes share one position, so the smallest and the largest coincide, there is nothing to
    // split between, and the call reports failure.
    BoundaryPolyline &point = Make({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 6, true);
    EXPECT_FALSE(simplifier.SimplifyPolyline(point));
}

TEST_F(BoundarySimplifierTest, ARemovalThatWouldCoverANeighbourIsRefused) {
    for (bool neighbour : {false, true}) {
        SCOPED_TRACE(neighbour ? "a neighbouring vertex in the triangle" : "nothing in the triangle");
        BoundarySimplifier simplifier(*graph);
        // The middle node lies two pixels to the right of the chord, just within the tolerance, so
        // only an obstacle can keep it.
        BoundaryPolyline &p = Make({{0, 0, 0}, {4, -2, 0}, {8, 0, 0}}, 6);
        // (4, -1) lies inside the triangle of the three nodes, which at x = 4 reaches from -2 to
        // 0. Removing the middle node would put this vertex on the other side of the wall.
        if (neighbour) simplifier.Obstacles().PushBack(&Make({{4, -1, 0}, {4, -5, 0}}, 6));
        simplifier.SimplifySpan(p, p.m_first, p.m_last);
        EXPECT_EQ(Nodes(p).size(), neighbour ? 3u : 2u);
    }
}

TEST_F(BoundaryGraphTest, AnInconsistentPaintingFailsTheCellInsteadOfWalkingOn) {
    ASSERT_TRUE(FromSpans([](i32, i32) { return Flat(0.0f); }));
    Pixel(5, 5).m_neighbours[0] = -1; // one-sided: the pixel beside it still links back
    // A contour walked over such a link cannot return to its first edge, so the build has to stop
    // with an error.
    EXPECT_FALSE(BuildGraph());
    EXPECT_TRUE(log.Saw("The boundary graph of cell 0 ; 0 failed: a contour does not close"));
}

TEST_F(BoundaryGraphTest, RefusedMemoryFailsTheBuild) {
    // The raster is painted before the heap is exchanged, so only the graph's own allocations are
    // counted and refused.
    ASSERT_TRUE(FromSpans([](i32 x, i32 y) { return Flat(0.0f, x > 2 && x < 6 && y > 2 && y < 6 ? 1 : 0); }));
    navtest::CountingHeap heap;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    bool built = false;
    // Each round grants one allocation more than the last, so every allocation up to the first
    // successful build gets its turn at being the one refused.
    for (int granted = 0; granted < 200 && !built; ++granted) {
        // Messages of the previous round would otherwise satisfy the check for the out-of-memory
        // message.
        log.seen.clear();
        MemoryHeap::SetGlobalHeap(&heap);
        heap.refuseAfter = granted;
        {
            // The inner scope destroys the graph while the counting heap is still the global one,
            // so its memory goes back to the heap it came from before the totals are compared.
            BoundaryGraph g(*navRaster);
            built = g.Build();
        }
        MemoryHeap::SetGlobalHeap(global);
        // A build that fails halfway must give back everything it had allocated.
        EXPECT_EQ(heap.allocs, heap.frees) << granted;
        if (!built) EXPECT_TRUE(log.Saw("failed: out of memory")) << granted;
    }
    // Also fails when 199 granted allocations are not enough for a complete build; the limit then
    // has to be raised.
    EXPECT_TRUE(built);
}
