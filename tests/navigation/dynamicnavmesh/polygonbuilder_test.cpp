#include "navigation/support/basesystemtest.h"

#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace Ostra;

namespace {

// The classified edges of closed directed loops (the region on the left of each), in x0 order.
struct RegionEdges {
    std::vector<ClassifiedEdge> edges;
    std::vector<const ClassifiedEdge *> sorted;

    void Loop(std::vector<CoordPos> points) {
        for (size_t i = 0; i < points.size(); ++i) {
            const CoordPos a = points[i], b = points[(i + 1) % points.size()];
            ClassifiedEdge e;
            const bool forward = a.x < b.x || (a.x == b.x && a.y < b.y);
            e.m_start = forward ? a : b;
            e.m_end = forward ? b : a;
            const bool vertical = a.x == b.x;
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
        for (u32 paused = 1; paused;) {
            ++calls;
            if (!builder.Build(out, paused)) return 0;
        }
        return calls;
    }
};

// Every output point is the walk end of its edge and the walk start of the next point's edge.
void ExpectWalksEdges(const PolygonBuilderContour &c) {
    const uptr n = c.m_points.GetSize();
    ASSERT_EQ(c.m_edges.GetSize(), n);
    for (uptr i = 0; i < n; ++i) {
        EXPECT_EQ(PolygonBuilder::GetWalkEnd(*c.m_edges[i]), c.m_points[i]) << i;
        EXPECT_EQ(PolygonBuilder::GetWalkStart(*c.m_edges[(i + 1) % n]), c.m_points[i]) << i;
    }
}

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
             r.Square(0, 0, 40, 40);
             r.Square(5, 5, 35, 35, true);
             r.Square(10, 10, 30, 30);
             r.Square(15, 15, 20, 20, true);
         },
         {{4, 4}, {4, 4}}},
        {"two squares touching at a corner",
         [](RegionEdges &r) {
             r.Square(0, 0, 5, 5);
             r.Square(5, 5, 10, 10);
         },
         {{4}, {4}}},
        {"two-point contour inside a square",
         [](RegionEdges &r) {
             r.Square(0, 0, 10, 10);
             r.Loop({{3, 3}, {6, 6}});
         },
         {{4, 2}}},
        // The rightmost turn walks into the touching hole: one contour through the pinch twice.
        {"hole touching the outer boundary at a vertex",
         [](RegionEdges &r) {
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
    EXPECT_EQ(builder.m_contours[0].m_class, PolygonBuilder::ContourClass_Outer);
    EXPECT_EQ(builder.m_contours[1].m_class, PolygonBuilder::ContourClass_Hole);
    EXPECT_EQ(builder.m_contours[2].m_class, PolygonBuilder::ContourClass_Small);
    ASSERT_EQ(builder.AssignHoles(), 1);
    EXPECT_EQ(builder.m_contours[1].m_root, 0);
    EXPECT_EQ(builder.m_contours[2].m_root, 0);
}

TEST_F(PolygonBuilderTest, AContourThatDoesNotCloseOrAnOrphanHoleFails) {
    RegionEdges open;
    open.Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    open.edges.pop_back();
    Array<PolygonBuilderPolygon> out;
    EXPECT_EQ(Run(open, out), 0);

    RegionEdges orphan;
    orphan.Square(3, 3, 6, 6, true);
    out.ClearAndRelease();
    EXPECT_EQ(Run(orphan, out), 0);
}

TEST_F(PolygonBuilderTest, BudgetedTracingPausesAndResumesToTheUnbudgetedResult) {
    // Many small squares in one column band: every scan walks over the unused ones.
    RegionEdges region;
    for (i32 i = 0; i < 30; ++i)
        for (i32 j = 0; j < 30; ++j)
            region.Square(3 * i, 3 * j, 3 * i + 2, 3 * j + 2);
    Array<PolygonBuilderPolygon> reference;
    ASSERT_EQ(Run(region, reference, ~0u), 1);
    ASSERT_EQ(reference.GetSize(), 900u);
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
        EXPECT_EQ(Points(out), Points(reference));
    }
}
