/*
 * Checks how directed, classified edges are traced into contours, split into outer boundaries and
 * holes, and drawn. RegionEdges turns loops of points into edges and hands out pointers to them
 * sorted by x; the fixture's Run gives those to a fresh PolygonBuilder and calls Build until it
 * stops pausing. ExpectWalksEdges and Points then check or flatten the result. The polygons refer
 * to the edges by pointer, so a region has to stay alive and unchanged while its builder or output
 * is in use.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace Ostra;

namespace {

// The classified edges of closed directed loops (the region on the left of each), in x0 order.
struct RegionEdges {
    std::vector<ClassifiedEdge> edges;
    // Points into `edges`: adding a loop after Sorted() can reallocate that vector and leave these
    // pointers dangling, so the whole region is put together first.
    std::vector<const ClassifiedEdge *> sorted;

    // Joins each point to the next and the last back to the first, so callers do not repeat the
    // first point. Numbers run on across loops because the current size of `edges` is used: a
    // second square gets 4 to 7.
    void Loop(std::vector<CoordPos> points) {
        for (size_t i = 0; i < points.size(); ++i) {
            const CoordPos a = points[i], b = points[(i + 1) % points.size()];
            ClassifiedEdge e;
            // The ends are stored in ascending (x, y) order whichever way the loop runs, which
            // leaves m_direction to tell the way of travel.
            const bool forward = a.x < b.x || (a.x == b.x && a.y < b.y);
            e.m_start = forward ? a : b;
            e.m_end = forward ? b : a;
            const bool vertical = a.x == b.x;
            // For an edge that is not vertical, 1 means travel from m_start to m_end; for a
            // vertical edge the sign is swapped. Around the square (0, 0) to (10, 10) the bottom
            // edge gets 1, the right edge going up -1, the top edge going left -1 and the left
            // edge going down 1.
            e.m_direction = forward != vertical ? 1 : -1;
            e.m_edgeNumber = i32(edges.size());
            edges.push_back(e);
        }
    }
    // Axis-aligned square walked counter-clockwise (outer) or clockwise (hole).
    void Square(i32 x0, i32 y0, i32 x1, i32 y1, bool hole = false) {
        if (hole)
            Loop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
        else
            Loop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    const ClassifiedEdge *const *Sorted() {
        sorted.clear();
        for (const ClassifiedEdge &e : edges)
            sorted.push_back(&e);
        // Many edges share a start x, three of the four in a square. The stable sort keeps those
        // in the order they were added, so repeated calls give the same sequence.
        std::stable_sort(sorted.begin(), sorted.end(), [](const ClassifiedEdge *a, const ClassifiedEdge *b) {
            return a->m_start.x < b->m_start.x;
        });
        return sorted.data();
    }
};

class PolygonBuilderTest : public navtest::BaseSystemTest {
protected:
    // Builds to the end, resuming after every pause; the number of Build calls, or 0 on failure.
    int Run(RegionEdges &region, Array<PolygonBuilderPolygon> &out,
            u32 budget = PolygonBuilder::DefaultWorkBudget) {
        PolygonBuilder builder;
        builder.m_workBudget = budget;
        if (!builder.Initialize(region.Sorted(), u32(region.edges.size()))) return 0;
        int calls = 0;
        // Starts as paused so that Build runs at least once; a builder that finishes straight away
        // gives 1. While work is left, the same builder and the same `out` go into the next call.
        for (u32 paused = 1; paused;) {
            ++calls;
            if (!builder.Build(out, paused)) return 0;
        }
        return calls;
    }
};

// Every output point is the walk end of its edge and the walk start of the next point's edge.
void ExpectWalksEdges(const PolygonBuilderContour &c) {
    // Edge i leads from point i - 1 to point i. With four points, point 3 must end edge 3 and,
    // through the modulo, start edge 0, which proves that the contour closes.
    const uptr n = c.m_points.GetSize();
    ASSERT_EQ(c.m_edges.GetSize(), n);
    for (uptr i = 0; i < n; ++i) {
        EXPECT_EQ(PolygonBuilder::GetWalkEnd(*c.m_edges[i]), c.m_points[i]) << i;
        EXPECT_EQ(PolygonBuilder::GetWalkStart(*c.m_edges[(i + 1) % n]), c.m_points[i]) << i;
    }
}

// Flattens a result into plain vectors that compare with ==. The empty list shows which contours
// belong together: an outer with a hole gives {outer, hole, {}}, while two outers give {outer, {},
// outer, {}}.
std::vector<std::vector<CoordPos>> Points(const Array<PolygonBuilderPolygon> &out) {
    std::vector<std::vector<CoordPos>> all;
    for (const PolygonBuilderPolygon &p : out) {
        all.emplace_back(p.m_outer.m_points.begin(), p.m_outer.m_points.end());
        for (const PolygonBuilderContour &h : p.m_holes)
            all.emplace_back(h.m_points.begin(), h.m_points.end());
        all.emplace_back(); // separates polygons
    }
    return all;
}

} // namespace

TEST_F(PolygonBuilderTest, ContoursBecomePolygonsWithTheirHoles) {
    struct Case {
        const char *name;
        std::function<void(RegionEdges &)> make;
        std::vector<std::vector<u32>> expected; // per polygon: outer point count, then per hole
    };
    // {{4, 4, 4}} is one polygon with a four-point outer and two four-point holes; {{4}, {4}} is
    // two polygons without holes. The hole count is therefore the length of the inner list less
    // one.
    const std::vector<Case> cases = {
        {"square", [](RegionEdges &r) { r.Square(0, 0, 10, 10); }, {{4}}},
        {"square with a hole",
         [](RegionEdges &r) {
             r.Square(0, 0, 10, 10);
             r.Square(3, 3, 6, 6, true);
         },
         {{4, 4}}},
        {"two holes side by side",
         [](RegionEdges &r) {
             r.Square(0, 0, 30, 10);
             r.Square(3, 3, 6, 6, true);
             r.Square(13, 3, 16, 6, true);
         },
         {{4, 4, 4}}},
        {"hole, island in it, hole in the island",
         [](RegionEdges &r) {
             // The third square lies in a hole, so it is an outer again and starts a second
             // polygon, which owns the innermost hole.
             r.Square(0, 0, 40, 40);
             r.Square(5, 5, 35, 35, true);
             r.Square(10, 10, 30, 30);
             r.Square(15, 15, 20, 20, true);
         },
         {{4, 4}, {4, 4}}},
        {"two squares touching at a corner",
         [](RegionEdges &r) {
             // Four edges meet at (5, 5). The trace has to leave by an edge of the square it came
             // in on, or both squares would merge into one eight-point contour.
             r.Square(0, 0, 5, 5);
             r.Square(5, 5, 10, 10);
         },
         {{4}, {4}}},
        {"two-point contour inside a square",
         [](RegionEdges &r) {
             r.Square(0, 0, 10, 10);
             // Gives two edges between the same ends with opposite directions and no area between
             // them. It is expected in the hole list of the square around it.
             r.Loop({{3, 3}, {6, 6}});
         },
         {{4, 2}}},
        // The rightmost turn walks into the touching hole: one contour through the pinch twice.
        {"hole touching the outer boundary at a vertex",
         [](RegionEdges &r) {
             // Both loops list (10, 5), and five plus four edges give the nine points of the
             // joined contour.
             r.Loop({{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}});
             r.Loop({{10, 5}, {7, 3}, {5, 5}, {7, 7}});
         },
         {{9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RegionEdges region;
        c.make(region);
        Array<PolygonBuilderPolygon> out;
        // Inputs this small fit in the default budget, so a single Build call is expected.
        ASSERT_EQ(Run(region, out), 1);
        ASSERT_EQ(out.GetSize(), c.expected.size());
        for (uptr p = 0; p < out.GetSize(); ++p) {
            EXPECT_EQ(out[p].m_outer.m_points.GetSize(), c.expected[p][0]);
            ExpectWalksEdges(out[p].m_outer);
            ASSERT_EQ(out[p].m_holes.GetSize(), c.expected[p].size() - 1);
            for (uptr h = 0; h < out[p].m_holes.GetSize(); ++h) {
                EXPECT_EQ(out[p].m_holes[h].m_points.GetSize(), c.expected[p][h + 1]);
                ExpectWalksEdges(out[p].m_holes[h]);
            }
        }
    }
}

TEST_F(PolygonBuilderTest, ClassesFollowTheTracedTurnAtTheLeftmostPoint) {
    // The stages run one by one here, in the order Trace, Classify, AssignHoles, so that classes
    // and roots can be read in between.
    RegionEdges region;
    region.Square(0, 0, 10, 10);
    region.Square(3, 3, 6, 6, true);
    region.Loop({{7, 7}, {8, 8}});
    PolygonBuilder builder;
    ASSERT_EQ(builder.Initialize(region.Sorted(), u32(region.edges.size())), 1);
    u32 paused = 1;
    ASSERT_EQ(builder.Trace(paused), 1);
    EXPECT_EQ(paused, 0u);
    ASSERT_EQ(builder.Classify(), 1);
    ASSERT_EQ(builder.m_contours.GetSize(), 3u);
    // The contours are numbered by their leftmost x: the outer starts at 0, the hole at 3 and the
    // two-point loop at 7.
    EXPECT_EQ(builder.m_contours[0].m_class, PolygonBuilder::ContourClass_Outer);
    EXPECT_EQ(builder.m_contours[1].m_class, PolygonBuilder::ContourClass_Hole);
    EXPECT_EQ(builder.m_contours[2].m_class, PolygonBuilder::ContourClass_Small);
    ASSERT_EQ(builder.AssignHoles(), 1);
    // m_root is an index into m_contours, so 0 names the outer square. The small contour is given
    // a root just as the hole is.
    EXPECT_EQ(builder.m_contours[1].m_root, 0);
    EXPECT_EQ(builder.m_contours[2].m_root, 0);
}

TEST_F(PolygonBuilderTest, AContourThatDoesNotCloseOrAnOrphanHoleFails) {
    RegionEdges open;
    open.Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Removes the left side, from (0, 10) to (0, 0), so a walk along the other three edges cannot
    // get back to its start.
    open.edges.pop_back();
    Array<PolygonBuilderPolygon> out;
    EXPECT_EQ(Run(open, out), 0);

    RegionEdges orphan;
    // This contour does close, but it runs clockwise and no outer surrounds it, so there is no
    // polygon to put it in.
    orphan.Square(3, 3, 6, 6, true);
    out.ClearAndRelease();
    EXPECT_EQ(Run(orphan, out), 0);
}

TEST_F(PolygonBuilderTest, BudgetedTracingPausesAndResumesToTheUnbudgetedResult) {
    // Many small squares in one column band: every scan walks over the unused ones.
    RegionEdges region;
    // Squares of side 2 at a spacing of 3 never touch, so 30 x 30 of them stay 900 separate
    // polygons. Each column has 90 edges starting at the same x.
    for (i32 i = 0; i < 30; ++i)
        for (i32 j = 0; j < 30; ++j)
            region.Square(3 * i, 3 * j, 3 * i + 2, 3 * j + 2);
    Array<PolygonBuilderPolygon> reference;
    ASSERT_EQ(Run(region, reference, ~0u), 1);
    ASSERT_EQ(reference.GetSize(), 900u);
    // A budget of 0 still has to make headway in every call, or the loop in Run would not end.
    const struct {
        u32 budget;
        bool pauses;
    } budgets[] = {{PolygonBuilder::DefaultWorkBudget, true}, {1000, true}, {0, true}, {~0u, false}};
    for (const auto &b : budgets) {
        SCOPED_TRACE(b.budget);
        Array<PolygonBuilderPolygon> out;
        const int calls = Run(region, out, b.budget);
        ASSERT_GT(calls, 0);
        EXPECT_EQ(calls > 1, b.pauses);
        // Comparing the points rather than counts also pins the order of the polygons and the
        // point at which each contour starts.
        EXPECT_EQ(Points(out), Points(reference));
    }
}

TEST_F(PolygonBuilderTest, DisplaysDrawEdgesPolygonsAndPolylinesInMetres) {
    // A square of region 3 with a hole; one coordinate is 128 x 1/256 = 0.5 m, the origin (100, 200).
    RegionEdges region;
    region.Square(0, 0, 10, 10);
    region.Square(3, 3, 6, 6, true);
    for (ClassifiedEdge &e : region.edges)
        e.m_region = 3;
    const float precision = 1.0f / 256;
    const Vec2f origin{100.0f, 200.0f};
    const VisualColor regionColor = VisualColor::GetDistinctColor(3);
    const auto params = [](const DisplayListShape &shape) {
        return std::vector<float>(shape.m_params.begin(), shape.m_params.end());
    };

    PolygonBuilder builder;
    ASSERT_EQ(builder.Initialize(region.Sorted(), u32(region.edges.size())), 1);
    // Shared by the three blocks below. Each opens its own scope and gets a list whose counts and
    // indices start at zero.
    DisplayListManager manager;
    {
        // Per edge an arrow at -0.2 and a point at its end, numbered at 30 % of its length.
        DisplayListScope scope(&manager, true);
        builder.DisplayEdges(scope, precision, origin);
        const DisplayList &list = *scope.GetDisplayList();
        // Two squares have eight edges, and two shapes for each make 16. The first edge has its
        // arrow at index 0 and its point at index 1.
        ASSERT_EQ(list.m_shapes.GetSize(), 16u);
        ASSERT_EQ(list.m_texts.GetSize(), 8u);
        const ClassifiedEdge &first = *region.Sorted()[0];
        const CoordPos a = PolygonBuilder::GetWalkStart(first), b = PolygonBuilder::GetWalkEnd(first);
        const float ax = 100 + a.x * 0.5f, ay = 200 + a.y * 0.5f, bx = 100 + b.x * 0.5f,
                    by = 200 + b.y * 0.5f;
        EXPECT_EQ(list.m_shapes[0].m_type, u32(DisplayShape_Arrow));
        EXPECT_EQ(params(list.m_shapes[0]),
                  (std::vector<float>{ax, ay, -0.2f, bx, by, -0.2f, 0.005f, 3.0f, 0.33f}));
        EXPECT_EQ(list.m_shapes[0].m_color.m_lineColor, regionColor);
        EXPECT_EQ(list.m_shapes[1].m_type, u32(DisplayShape_Point));
        EXPECT_EQ(params(list.m_shapes[1]), (std::vector<float>{bx, by, -0.2f, 0.02f}));
        EXPECT_STREQ(list.m_texts[0].m_text.GetData(), (" " + std::to_string(first.m_edgeNumber)).c_str());
        // The factor 0.3f is not exact in binary, hence the tolerance; the positions above are
        // whole or half metres and compare exactly. Walking from (0, 0) to (10, 0), ax is 100 and
        // bx 105, which puts the label at 101.5.
        EXPECT_FLOAT_EQ(list.m_texts[0].m_pos.x, ax + (bx - ax) * 0.3f);
        EXPECT_FLOAT_EQ(list.m_texts[0].m_pos.y, ay + (by - ay) * 0.3f);
        EXPECT_EQ(list.m_texts[0].m_pos.z, 0.0f);
        EXPECT_EQ(list.m_texts[0].m_color, regionColor);
    }
    {
        // Every contour closed with arrows at 0.7, the hole's labels naming polygon and hole.
        Array<PolygonBuilderPolygon> out;
        ASSERT_EQ(Run(region, out), 1);
        ASSERT_EQ(out.GetSize(), 1u);
        ASSERT_EQ(out[0].m_holes.GetSize(), 1u);
        DisplayListScope scope(&manager, true);
        PolygonBuilder::DisplayPolygons(scope, out, precision, origin);
        const DisplayList &list = *scope.GetDisplayList();
        // One arrow per contour point and no point shapes: four for the outer, then four for the
        // hole, whose labels therefore begin at index 4.
        ASSERT_EQ(list.m_shapes.GetSize(), 8u);
        ASSERT_EQ(list.m_texts.GetSize(), 8u);
        const PolygonBuilderContour &outer = out[0].m_outer;
        // Index 3 is the closing arrow of the outer, from its last point back to its first.
        EXPECT_EQ(params(list.m_shapes[3]),
                  (std::vector<float>{100 + outer.m_points[3].x * 0.5f, 200 + outer.m_points[3].y * 0.5f,
                                      0.7f, 100 + outer.m_points[0].x * 0.5f,
                                      200 + outer.m_points[0].y * 0.5f, 0.7f, 0.02f, 3.0f, 0.33f}));
        EXPECT_EQ(list.m_shapes[3].m_color.m_lineColor, regionColor);
        EXPECT_STREQ(list.m_texts[0].m_text.GetData(), " P 0");
        EXPECT_STREQ(list.m_texts[4].m_text.GetData(), " P 0 - H 0");
        EXPECT_EQ(list.m_texts[4].m_pos.z, 0.7f);
    }
    {
        // Lines between consecutive points, a point at each start and every point numbered.
        Array<CoordPos> line;
        for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{2, 0}, CoordPos{2, 4}})
            line.PushBack(p);
        const VisualColor color(10, 20, 30, 255);
        DisplayListScope scope(&manager, true);
        PolygonBuilder::DisplayPolyline(scope, line, color, precision, origin);
        const DisplayList &list = *scope.GetDisplayList();
        // Two segments, each a line followed by a point at its start. Indices 2 and 3 belong to
        // the one from (2, 0) to (2, 4), drawn from (101, 200) to (101, 202). The polyline stays
        // open, so its last point gets a label but no shape.
        ASSERT_EQ(list.m_shapes.GetSize(), 4u);
        ASSERT_EQ(list.m_texts.GetSize(), 3u);
        EXPECT_EQ(list.m_shapes[2].m_type, u32(DisplayShape_Line));
        EXPECT_EQ(params(list.m_shapes[2]), (std::vector<float>{101, 200, 0, 101, 202, 0, 0.01f}));
        EXPECT_EQ(list.m_shapes[2].m_color.m_lineColor, color);
        EXPECT_EQ(list.m_shapes[3].m_type, u32(DisplayShape_Point));
        EXPECT_EQ(params(list.m_shapes[3]), (std::vector<float>{101, 200, 0, 0.02f}));
        EXPECT_STREQ(list.m_texts[2].m_text.GetData(), "2");
        EXPECT_EQ(list.m_texts[2].m_pos.y, 202.0f);
    }
}
