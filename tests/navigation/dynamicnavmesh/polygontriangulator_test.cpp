/*
 * Checks that polygons with holes are cut into triangles that add up to their area and keep the
 * word given to each contour edge. MakeInput turns point lists into indexed input, a
 * PolygonTriangulator fills the fixture's mesh, and FindEdge, Triangles and ExpectTiles read the
 * mesh back by position, not by index. Triangulators in one test share that mesh and Initialize
 * starts it afresh, so a result needed later is copied out first. Clipping can also run in
 * budgeted steps, with the caller holding the progress between calls.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"
#include "wendralruntime/dynamicnavmesh/polygontriangulator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace Ostra;

namespace {

constexpr u32 NoHalfEdge = DynamicTriangulation::Invalid;

// Each contour a list of points; equal points of different contours are one vertex. Edge words
// number the edges: 1000 x contour + k + 1.
TriangulatorInputPolygon MakeInput(const std::vector<std::vector<CoordPos>> &contours) {
    // Contour 0 becomes the exterior, the others holes. Word k goes with the edge from point k to
    // the next, so the first hole's first edge gets 1001. Words start at 1 because 0 is what
    // half-edges off the contours carry, and they stay distinct up to 1000 points per contour.
    TriangulatorInputPolygon in;
    std::vector<CoordPos> vertices;
    for (size_t c = 0; c < contours.size(); ++c) {
        TriangulatorInputPolygon::Contour contour;
        for (size_t k = 0; k < contours[c].size(); ++k) {
            const CoordPos p = contours[c][k];
            auto it = std::find(vertices.begin(), vertices.end(), p);
            if (it == vertices.end()) {
                vertices.push_back(p);
                // push_back may reallocate and invalidate `it`, so it is taken again before the
                // index is computed from it.
                it = vertices.end() - 1;
            }
            contour.m_indices.PushBack(u32(it - vertices.begin()));
            contour.m_userWords.PushBack(1000 * c + k + 1);
        }
        if (c == 0)
            in.m_exterior = contour;
        else
            in.m_holes.PushBack(contour);
    }
    for (const CoordPos &p : vertices)
        in.m_vertices.PushBack(p);
    return in;
}

// Twice the signed area, kept in integers so that sums compare exactly. Counter-clockwise contours
// count positive and clockwise ones negative, so adding up all contours subtracts the holes: 200 -
// 18 = 182 for SquareWithHole.
i64 Area2(const std::vector<CoordPos> &c) {
    i64 a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const CoordPos &p = c[i], &q = c[(i + 1) % c.size()];
        a += i64(p.x) * q.y - i64(q.x) * p.y;
    }
    return a;
}

class PolygonTriangulatorTest : public navtest::BaseSystemTest {
protected:
    void TearDown() override {
        // Destroys the mesh before the base class tears down. Left to the fixture's destructor, it
        // would outlive that step. `mesh` refers to nothing from here on.
        held.reset();
        BaseSystemTest::TearDown();
    }
    // Looks for the directed edge: a to b and b to a are different half-edges. A half-edge stores
    // no end, so the start of its successor serves as one.
    u32 FindEdge(const CoordPos &a, const CoordPos &b) const {
        for (u32 h = 0; h < mesh.GetHalfEdgeCount(); ++h)
            if (mesh.GetStartPos(h) == a && mesh.GetStartPos(mesh.GetHalfEdge(h).m_next) == b) return h;
        return NoHalfEdge;
    }
    std::multiset<std::tuple<i32, i32, i32, i32, i32, i32>> Triangles() const {
        std::multiset<std::tuple<i32, i32, i32, i32, i32, i32>> all;
        for (u32 t = 0; t < mesh.GetTriangleCount(); ++t) {
            const u32 h = mesh.GetTriangle(t).m_firstHalfEdge;
            CoordPos p[3] = {mesh.GetStartPos(h), mesh.GetStartPos(mesh.GetHalfEdge(h).m_next),
                             mesh.GetStartPos(mesh.GetHalfEdge(mesh.GetHalfEdge(h).m_next).m_next)};
            // Rotates each triangle to begin at its smallest (x, y) corner without changing its
            // winding, so (10, 0), (0, 10), (0, 0) becomes (0, 0), (10, 0), (0, 10). With the
            // multiset, neither the order of the triangles nor their first half-edge affects a
            // comparison, while duplicates still count.
            const int first = int(std::min_element(p, p + 3,
                                                   [](const CoordPos &a, const CoordPos &b) {
                                                       return std::tie(a.x, a.y) < std::tie(b.x, b.y);
                                                   }) -
                                  p);
            all.insert({p[first].x, p[first].y, p[(first + 1) % 3].x, p[(first + 1) % 3].y,
                        p[(first + 2) % 3].x, p[(first + 2) % 3].y});
        }
        return all;
    }
    // The triangles tile the contours (doubled integer areas), each contour edge is a half-edge
    // of the mesh carrying the edge's word, and no other half-edge carries one.
    void ExpectTiles(const std::vector<std::vector<CoordPos>> &contours) {
        // Both sums are signed, so a triangle wound the wrong way would lower `got` instead of
        // passing unnoticed.
        i64 expected = 0, got = 0;
        for (const auto &c : contours)
            expected += Area2(c);
        for (u32 t = 0; t < mesh.GetTriangleCount(); ++t) {
            const u32 h = mesh.GetTriangle(t).m_firstHalfEdge;
            got += Area2({mesh.GetStartPos(h), mesh.GetStartPos(mesh.GetHalfEdge(h).m_next),
                          mesh.GetStartPos(mesh.GetHalfEdge(mesh.GetHalfEdge(h).m_next).m_next)});
        }
        EXPECT_EQ(got, expected);
        std::set<u32> onContours;
        for (size_t c = 0; c < contours.size(); ++c)
            for (size_t k = 0; k < contours[c].size(); ++k) {
                const u32 h = FindEdge(contours[c][k], contours[c][(k + 1) % contours[c].size()]);
                ASSERT_NE(h, NoHalfEdge) << c << " " << k;
                EXPECT_EQ(mesh.GetHalfEdge(h).m_userData, 1000 * c + k + 1) << c << " " << k;
                onContours.insert(h);
            }
        // This covers the diagonals and bridges made by the cutting, on both of their sides.
        for (u32 h = 0; h < mesh.GetHalfEdgeCount(); ++h)
            if (!onContours.count(h)) EXPECT_EQ(mesh.GetHalfEdge(h).m_userData, 0u) << h;
    }

    // `held` has to be declared before `mesh`: members are initialised in declaration order, and
    // the reference binds to the object inside the optional. The optional is there so that
    // TearDown can destroy the mesh early.
    std::optional<DynamicTriangulation> held{std::in_place};
    DynamicTriangulation &mesh = *held;
};

// The exterior runs counter-clockwise and the hole clockwise, as Area2 expects. MakeInput numbers
// the vertices 0 to 3 and 4 to 7.
const std::vector<std::vector<CoordPos>> SquareWithHole = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                           {{3, 3}, {3, 6}, {6, 6}, {6, 3}}};

} // namespace

TEST_F(PolygonTriangulatorTest, PolygonsAreCutIntoTrianglesCarryingTheirEdgeWords) {
    const struct {
        const char *name;
        std::vector<std::vector<CoordPos>> contours;
        // A ring of n nodes gives n - 2 triangles, and bridging a hole adds two nodes. The square
        // with a hole has 8 + 2 - 2 = 8, the two holes 12 + 4 - 2 = 14. A hole that touches the
        // exterior is joined at the shared vertex without a bridge: 9 - 2 = 7, the same as the
        // pinched ring.
        u32 triangles;
    } cases[] = {
        {"triangle", {{{0, 0}, {10, 0}, {0, 10}}}, 1},
        {"square", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 2},
        {"concave", {{{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}}}, 3},
        {"square with a hole", SquareWithHole, 8},
        {"two holes",
         {{{0, 0}, {30, 0}, {30, 10}, {0, 10}},
          {{3, 3}, {3, 6}, {6, 6}, {6, 3}},
          {{13, 3}, {13, 6}, {16, 6}, {16, 3}}},
         14},
        {"pinched ring", {{{0, 0}, {10, 0}, {10, 5}, {7, 3}, {5, 5}, {7, 7}, {10, 5}, {10, 10}, {0, 10}}}, 7},
        {"hole touching the exterior",
         {{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, {{10, 5}, {7, 3}, {5, 5}, {7, 7}}},
         7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TriangulatorInputPolygon in = MakeInput(c.contours);
        PolygonTriangulator triangulator(&in, &mesh);
        ASSERT_EQ(triangulator.InitializeAndTriangulate(), 1);
        EXPECT_EQ(mesh.GetTriangleCount(), c.triangles);
        ExpectTiles(c.contours);
    }
}

TEST_F(PolygonTriangulatorTest, AHoleIsBridgedFromItsRightmostVertexToTheExteriorVertexTheRaySees) {
    const TriangulatorInputPolygon in = MakeInput(SquareWithHole);
    PolygonTriangulator triangulator(&in, &mesh);
    ASSERT_EQ(triangulator.InitializeAndTriangulate(), 1);
    // (6, 3) and (6, 6) tie for rightmost, and the lower one is expected to be used. A ray from it
    // to the right meets the side from (10, 0) to (10, 10) at (10, 3), and the bridge goes to that
    // side's upper end.
    const u32 bridge = FindEdge({6, 3}, {10, 10});
    ASSERT_NE(bridge, NoHalfEdge);
    // The bridge lies inside the polygon, so there must be a triangle on its other side too.
    EXPECT_NE(mesh.GetHalfEdge(bridge).m_pair, NoHalfEdge);
}

TEST_F(PolygonTriangulatorTest, InitializeFailsOnARepeatedOrRefusedPosition) {
    TriangulatorInputPolygon repeated = MakeInput({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
    // Vertex 4 repeats the position of vertex 1, and the exterior uses it in that vertex's place.
    // The outline itself is unchanged, which leaves the repeated position as the reason to fail.
    repeated.m_vertices.PushBack({10, 0});
    repeated.m_exterior.m_indices[1] = 4;
    PolygonTriangulator a(&repeated, &mesh);
    EXPECT_EQ(a.Initialize(), 0);

    // Here the mesh refuses the coordinate 300; the log line shows that this is what made
    // Initialize fail.
    const TriangulatorInputPolygon outside = MakeInput({{{0, 0}, {300, 0}, {0, 10}}});
    PolygonTriangulator b(&outside, &mesh);
    EXPECT_EQ(b.Initialize(), 0);
    EXPECT_TRUE(log.Saw("Invalid coordinates : 300 - 0"));
}

TEST_F(PolygonTriangulatorTest, BudgetedClippingPausesAndEndsWithTheUnlimitedTriangles) {
    // Eleven points, so nine triangles. The four notches at y = 5 are reflex corners, which give
    // the ear tests work to count against the budget.
    const std::vector<std::vector<CoordPos>> comb = {{{0, 0},
                                                      {40, 0},
                                                      {40, 20},
                                                      {35, 5},
                                                      {30, 20},
                                                      {25, 5},
                                                      {20, 20},
                                                      {15, 5},
                                                      {10, 20},
                                                      {5, 5},
                                                      {0, 20}}};
    const TriangulatorInputPolygon in = MakeInput(comb);
    PolygonTriangulator reference(&in, &mesh);
    ASSERT_EQ(reference.InitializeAndTriangulate(), 1);
    // Taken now because budgeted.Initialize below empties the same mesh.
    const auto expected = Triangles();

    PolygonTriangulator budgeted(&in, &mesh);
    ASSERT_EQ(budgeted.Initialize(), 1);
    // `remaining` and `start` carry the clipping state from call to call. They begin as the full
    // ring size and 0, and must then be passed back untouched.
    u16 remaining = budgeted.GetRingSize(), start = 0;
    u32 paused = 0;
    // Even with a budget of 0 a call cuts one triangle before it pauses, so repeated calls do
    // reach the end.
    ASSERT_EQ(budgeted.Triangulate(paused, remaining, start, 0), 1);
    EXPECT_EQ(paused, 1u);
    EXPECT_EQ(mesh.GetTriangleCount(), 1u);
    int calls = 1;
    // The limit of 100 turns a clipping that never finishes into a failed expectation instead of a
    // hang.
    while (paused && calls < 100) {
        ASSERT_EQ(budgeted.Triangulate(paused, remaining, start, 0), 1);
        ++calls;
    }
    EXPECT_EQ(paused, 0u);
    EXPECT_GT(calls, 2);
    EXPECT_EQ(Triangles(), expected);
    ExpectTiles(comb);

    // Without reflex nodes the ear tests count no work: one call.
    const TriangulatorInputPolygon convex =
        MakeInput({{{0, 0}, {10, 0}, {15, 5}, {10, 10}, {0, 10}, {-0, 5}}});
    PolygonTriangulator once(&convex, &mesh);
    ASSERT_EQ(once.Initialize(), 1);
    // Reset for the new ring, as the values left by the previous triangulator describe a finished
    // one. Six points give four triangles, although (0, 5) lies on the straight left side.
    remaining = once.GetRingSize();
    start = 0;
    ASSERT_EQ(once.Triangulate(paused, remaining, start, 0), 1);
    EXPECT_EQ(paused, 0u);
    EXPECT_EQ(mesh.GetTriangleCount(), 4u);
}

TEST_F(PolygonTriangulatorTest, DumpPolygonWritesTheInput) {
    const TriangulatorInputPolygon in = MakeInput(SquareWithHole);
    PolygonTriangulator triangulator(&in, &mesh);
    // Called without Initialize: the dump needs just the input.
    triangulator.DumpPolygon();
    ASSERT_GE(log.seen.size(), 3u);
    EXPECT_EQ(log.seen[0].second, "---------- Starting polygon -------\n");
    EXPECT_EQ(log.seen[1].second, "8 Vertices\n");
    EXPECT_TRUE(log.Saw("Exterior polygon : 4 points"));
    EXPECT_TRUE(log.Saw("Hole polygon : 4 points"));
    // Reads as position in the contour, vertex index, coordinates: the hole's third point is
    // vertex 6 at (6, 6).
    EXPECT_TRUE(log.Saw("2 : 6 (6,6)"));
    EXPECT_EQ(log.seen.back().second, "-----------------------------------\n");
}

TEST_F(PolygonTriangulatorTest, BuilderPolygonsBecomeInputWithMergedVerticesAndEdgeAddresses) {
    // A square with a hole touching it at (10, 5), as the polygon builder delivers it.
    std::vector<ClassifiedEdge> edges;
    PolygonBuilderPolygon polygon;
    auto contour = [&edges](PolygonBuilderContour &c, std::vector<CoordPos> points) {
        for (const CoordPos &p : points) {
            c.m_points.PushBack(p);
            edges.push_back({});
        }
    };
    edges.reserve(16);
    contour(polygon.m_outer, {{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}});
    polygon.m_holes.Resize(1);
    contour(polygon.m_holes[0], {{10, 5}, {7, 3}, {5, 5}, {7, 7}});
    uptr e = 0;
    // The addresses are taken once both contours have added their edges, so no later push_back can
    // move them. Edges 0 to 4 go to the exterior and 5 to 8 to the hole.
    for (uptr i = 0; i < polygon.m_outer.m_points.GetSize(); ++i)
        polygon.m_outer.m_edges.PushBack(&edges[e++]);
    for (uptr i = 0; i < polygon.m_holes[0].m_points.GetSize(); ++i)
        polygon.m_holes[0].m_edges.PushBack(&edges[e++]);

    TriangulatorInputPolygon in;
    ASSERT_TRUE(DynamicNavMeshQueryUtils::BuildTriangulatorInput(polygon, in));
    // Nine contour points, with (10, 5) in both contours, leave eight vertices. The loop below
    // demands strictly ascending (x, y), which also rules out duplicates.
    ASSERT_EQ(in.m_vertices.GetSize(), 8u);
    for (uptr i = 1; i < in.m_vertices.GetSize(); ++i)
        EXPECT_TRUE(std::tie(in.m_vertices[i - 1].x, in.m_vertices[i - 1].y) <
                    std::tie(in.m_vertices[i].x, in.m_vertices[i].y));
    EXPECT_EQ(in.m_exterior.m_indices[2], in.m_holes[0].m_indices[0]);
    // Word i: the edge stored with point i + 1, the one that ends there.
    EXPECT_EQ(in.m_exterior.m_userWords[0], u64(uptr(&edges[1])));
    EXPECT_EQ(in.m_exterior.m_userWords[4], u64(uptr(&edges[0])));
    EXPECT_EQ(in.m_holes[0].m_userWords[3], u64(uptr(&edges[5])));
    PolygonTriangulator triangulator(&in, &mesh);
    EXPECT_EQ(triangulator.InitializeAndTriangulate(), 1);
}

TEST_F(PolygonTriangulatorTest, RandomPolygonsWithHolesAreTiledAndKeepTheirEdges) {
    std::mt19937 random(2024);
    int built = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<std::vector<CoordPos>> contours(1);
        const int n = 12 + int(random() % 20);
        for (int k = 0; k < n; ++k) {
            // The random part stays under 0.4 of a step, so the angles keep rising and the outline
            // is a counter-clockwise star around (128, 128). With radii from 60 to 119 its
            // coordinates lie between 9 and 247.
            const double angle = 2 * M_PI * (k + 0.4 * (random() % 1000) / 1000.0) / n;
            const double radius = 60 + random() % 60;
            contours[0].push_back({i32(std::lround(128 + radius * std::cos(angle))),
                                   i32(std::lround(128 + radius * std::sin(angle)))});
        }
        // Rectangular holes well inside the star, apart from each other.
        std::vector<Box2i> boxes;
        const int holes = int(random() % 6);
        for (int tries = 0; tries < 40 && int(boxes.size()) < holes; ++tries) {
            // Hole corners lie between 92 and 161, at most about 51 from the centre. The nearest
            // an outline edge can come is about 60 x cos 21° = 56, for 12 points and the widest
            // gap of 42°, so the holes stay inside.
            const i32 x = 92 + i32(random() % 60), y = 92 + i32(random() % 60);
            const Box2i b(x, y, x + 1 + i32(random() % 10), y + 1 + i32(random() % 10));
            bool apart = b.m_maxX <= 162 && b.m_maxY <= 162;
            for (const Box2i &o : boxes) {
                Box2i shared;
                // The other box is grown by one unit on each side, which keeps the holes from
                // touching.
                apart =
                    apart && !Box2i::Intersect(Box2i(o.m_minX - 1, o.m_minY - 1, o.m_maxX + 1, o.m_maxY + 1),
                                               b, shared);
            }
            if (!apart) continue;
            boxes.push_back(b);
            contours.push_back(
                {{b.m_minX, b.m_minY}, {b.m_minX, b.m_maxY}, {b.m_maxX, b.m_maxY}, {b.m_maxX, b.m_minY}});
        }
        // Rounding can put two outline points on the same coordinates. Such rounds are skipped,
        // because FindEdge goes by position and could not tell the edges apart.
        std::set<std::pair<i32, i32>> seen;
        bool unique = true;
        for (const auto &c : contours)
            for (const CoordPos &p : c)
                unique = unique && seen.insert({p.x, p.y}).second;
        if (!unique) continue;
        SCOPED_TRACE(round);
        const TriangulatorInputPolygon in = MakeInput(contours);
        PolygonTriangulator triangulator(&in, &mesh);
        ASSERT_EQ(triangulator.InitializeAndTriangulate(), 1);
        ExpectTiles(contours);
        const auto unlimited = Triangles();

        // The same triangulator starts over on the same mesh, this time pausing as often as a
        // budget of 0 makes it.
        ASSERT_EQ(triangulator.Initialize(), 1);
        u16 remaining = triangulator.GetRingSize(), start = 0;
        for (u32 paused = 1; paused;)
            ASSERT_EQ(triangulator.Triangulate(paused, remaining, start, 0), 1);
        EXPECT_EQ(Triangles(), unlimited);
        // Comes after the comparison because it may exchange diagonals and so change the
        // triangles. Area, contour edges and words must survive it.
        mesh.MakeDelaunay();
        ExpectTiles(contours);
        ++built;
    }
    // Makes sure that the skipped rounds leave enough polygons for the test to mean something.
    EXPECT_GT(built, 100);
}
