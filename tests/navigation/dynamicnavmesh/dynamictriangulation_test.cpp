/*
 * Exercises the half-edge triangulation of the dynamic navmesh on small hand-made meshes and on
 * one large random one. Tests fill the fixture's mesh through Build, change it, then look up
 * half-edges by their end vertices or check the whole structure with ExpectSound. Point location
 * is compared with a slow scan that uses no index, so both must break ties the same way. Insertion
 * reports 0 for a point it added, 1 for one on a vertex, 2 for one on a border edge and 3 for one
 * outside.
 */
#include "navigation/support/basesystemtest.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

#include <optional>
#include <random>
#include <set>
#include <utility>

using namespace Ostra;

namespace {

constexpr u32 None = DynamicTriangulation::Invalid;
using LocateResult = DynamicTriangulation::LocateResult;

class DynamicTriangulationTest : public navtest::BaseSystemTest {
protected:
    // The mesh goes before the leak check.
    void TearDown() override {
        held.reset();
        BaseSystemTest::TearDown();
    }
    // Adds the vertices and triangles (three vertex indices each); every triangle must be accepted.
    void Build(std::initializer_list<CoordPos> vertices, std::initializer_list<u32> triangles) {
        for (const CoordPos &p : vertices)
            ASSERT_NE(mesh.AddVertex(p, 0.0f), None);
        // The i + 2 bound makes an empty list add no triangle and ignores one or two leftover
        // indices. A failed ASSERT leaves Build but not the calling test.
        const std::vector<u32> t(triangles);
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            ASSERT_NE(mesh.AddTriangle(t[i], t[i + 1], t[i + 2]), None);
    }
    // Scans for the directed half-edge, so (0, 2) and (2, 0) are different questions. If triangles
    // repeat, the lowest index wins.
    u32 FindEdge(u32 from, u32 to) const {
        for (u32 h = 0; h < mesh.GetHalfEdgeCount(); ++h)
            if (mesh.GetHalfEdge(h).m_startVertex == from && mesh.GetEndVertex(h) == to) return h;
        return None;
    }

    // held must be declared before mesh, which binds to its content at construction. Once TearDown
    // has reset held, mesh must not be used.
    std::optional<DynamicTriangulation> held{std::in_place};
    DynamicTriangulation &mesh = *held;
};

// Twice the signed area of a, b, c: above 0 for a left turn, 0 when the points are in line. For
// (0, 0), (10, 0), (0, 10) it is 10 * 10 - 0 * 0 = 100. The products are taken in i64 so that they
// do not overflow 32 bits.
i64 Orient(const CoordPos &a, const CoordPos &b, const CoordPos &c) {
    return i64(b.x - a.x) * (c.y - a.y) - i64(b.y - a.y) * (c.x - a.x);
}

// The location as a plain scan over everything: vertices, then border edges, then triangles.
u32 ReferenceLocate(const DynamicTriangulation &mesh, const CoordPos &p, LocateResult &out) {
    // A vertex also lies on its edges, so vertices must be tried first for code 1 to win over code
    // 2.
    for (u32 v = 0; v < mesh.GetVertexCount(); ++v) {
        if (mesh.GetVertex(v).m_pos == p) {
            out.m_code = 1;
            out.m_vertex = v;
            return None;
        }
    }
    for (u32 h = 0; h < mesh.GetHalfEdgeCount(); ++h) {
        if (mesh.GetHalfEdge(h).m_pair != None) continue;
        const CoordPos &a = mesh.GetStartPos(h), &b = mesh.GetStartPos(mesh.GetHalfEdge(h).m_next);
        // The dot product places p along a -> b: from 0 to the squared length, both included, it
        // falls on the segment. From (0, 0) to (16, 0), p = (12, 0) gives 192 out of 256.
        const i64 dot = i64(p.x - a.x) * (b.x - a.x) + i64(p.y - a.y) * (b.y - a.y);
        const i64 length2 = i64(b.x - a.x) * (b.x - a.x) + i64(b.y - a.y) * (b.y - a.y);
        if (Orient(a, b, p) == 0 && dot >= 0 && dot <= length2) {
            out.m_code = 2;
            out.m_halfEdge = h;
            return None;
        }
    }
    for (u32 t = 0; t < mesh.GetTriangleCount(); ++t) {
        const u32 h0 = mesh.GetTriangle(t).m_firstHalfEdge, h1 = mesh.GetHalfEdge(h0).m_next;
        const CoordPos c[3] = {mesh.GetStartPos(h0), mesh.GetStartPos(h1),
                               mesh.GetStartPos(mesh.GetHalfEdge(h1).m_next)};
        bool inside = true;
        for (u32 i = 0; i < 3; ++i) {
            const CoordPos &s = c[i], &e = c[(i + 1) % 3];
            const i64 o = Orient(s, e, p);
            // A point on an inner edge touches two triangles whose half-edges run opposite ways.
            // Accepting it just for the half-edge heading to greater x, or to greater y when
            // vertical, gives it to one of them: (8, 8) passes on (0, 0) -> (16, 16) and fails on
            // (16, 16) -> (0, 0).
            inside = inside && (o > 0 || (o == 0 && (e.x > s.x || (e.x == s.x && e.y > s.y))));
        }
        if (inside) return t;
    }
    out.m_code = 3;
    return None;
}

// The structural invariants, and the Delaunay property on every free inner edge when asked.
void ExpectSound(const DynamicTriangulation &mesh, bool delaunay = true) {
    // A half-edge must be listed by its start vertex exactly once: the set refuses repeats, and
    // the size comparison after the loop finds any that no vertex lists.
    std::set<u32> listed;
    for (u32 v = 0; v < mesh.GetVertexCount(); ++v) {
        for (u32 h : mesh.GetVertex(v).m_halfEdges) {
            ASSERT_EQ(mesh.GetHalfEdge(h).m_startVertex, v);
            ASSERT_TRUE(listed.insert(h).second) << "half-edge " << h << " listed twice";
        }
    }
    ASSERT_EQ(listed.size(), mesh.GetHalfEdgeCount());
    for (u32 h = 0; h < mesh.GetHalfEdgeCount(); ++h) {
        const DynamicTriangulationHalfEdge &he = mesh.GetHalfEdge(h);
        // A half-edge without a pair is on the border, with no second triangle to test against.
        // For the others the pair must point back and run the opposite way.
        if (he.m_pair != None) {
            ASSERT_EQ(mesh.GetHalfEdge(he.m_pair).m_pair, h);
            ASSERT_EQ(mesh.GetEndVertex(he.m_pair), he.m_startVertex);
            if (delaunay && he.m_status == DynamicTriangulationEdgeStatus_Free) {
                ASSERT_TRUE(mesh.IsEdgeDelaunay(h)) << h;
            }
        }
        ASSERT_EQ(mesh.GetHalfEdge(mesh.GetHalfEdge(mesh.GetHalfEdge(h).m_next).m_next).m_next, h);
    }
    for (u32 t = 0; t < mesh.GetTriangleCount(); ++t) {
        const u32 h0 = mesh.GetTriangle(t).m_firstHalfEdge, h1 = mesh.GetHalfEdge(h0).m_next;
        ASSERT_EQ(mesh.GetHalfEdge(h0).m_triangle, t);
        // Strictly above 0, so flat triangles fail as well as clockwise ones.
        ASSERT_GT(
            Orient(mesh.GetStartPos(h0), mesh.GetStartPos(h1), mesh.GetStartPos(mesh.GetHalfEdge(h1).m_next)),
            0)
            << "triangle " << t;
    }
}

TEST_F(DynamicTriangulationTest, TrianglesMustTurnLeftAndVerticesStayInTheGrid) {
    Build({{0, 0}, {10, 0}, {0, 10}}, {});
    EXPECT_EQ(mesh.AddTriangle(0, 1, 2), 0u);
    EXPECT_EQ(mesh.AddTriangle(0, 2, 1), None);
    EXPECT_TRUE(log.Saw("You are triyng to create an invalid triangle (0, 0) - (0, 10) - (10, 0)"));
    EXPECT_EQ(mesh.AddTriangle(0, 1, 3), None); // no vertex 3
    EXPECT_EQ(mesh.GetTriangleCount(), 1u);
    // The two refused triangles must not leave half-edges behind.
    EXPECT_EQ(mesh.GetHalfEdgeCount(), 3u);

    // Valid coordinates run from 0 to 255 on both axes, so these are one step outside.
    for (const CoordPos &p : {CoordPos{256, 0}, CoordPos{-1, 0}, CoordPos{0, 256}}) {
        EXPECT_EQ(mesh.AddVertex(p, 0.0f), None);
        EXPECT_TRUE(log.Saw("Invalid coordinates : " + std::to_string(p.x) + " - " + std::to_string(p.y)));
    }
    EXPECT_EQ(mesh.GetVertexCount(), 3u);
}

TEST_F(DynamicTriangulationTest, OppositeHalfEdgesPairInEitherOrderButARepeatedDirectionDoesNot) {
    // The order decides which half of the diagonal exists first: 2 -> 0 when triangle (0, 1, 2) is
    // added first, 0 -> 2 when it comes second.
    for (bool reversed : {false, true}) {
        mesh.Clear();
        if (reversed) {
            Build({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 2, 3, 0, 1, 2});
        } else {
            Build({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 0, 2, 3});
        }
        const u32 diagonal = FindEdge(0, 2), back = FindEdge(2, 0);
        ASSERT_NE(diagonal, None);
        EXPECT_EQ(mesh.GetHalfEdge(diagonal).m_pair, back);
        EXPECT_EQ(mesh.GetHalfEdge(back).m_pair, diagonal);
        ExpectSound(mesh);
    }
    // The same triangle again: its 2 -> 0 finds 0 -> 2 taken, and its other edges run the same way as
    // the first copy's.
    const u32 t = mesh.AddTriangle(0, 1, 2);
    ASSERT_NE(t, None);
    // The loop counts on triangle t owning half-edges 3t to 3t + 2.
    for (u32 h = 3 * t; h < 3 * t + 3; ++h)
        EXPECT_EQ(mesh.GetHalfEdge(h).m_pair, None);
    EXPECT_EQ(mesh.GetHalfEdge(mesh.GetHalfEdge(FindEdge(0, 2)).m_pair).m_pair, FindEdge(0, 2));
}

TEST_F(DynamicTriangulationTest, InsertionByWhereThePointFalls) {
    struct Case {
        const char *name;
        CoordPos p;
        u32 code;
        u32 addedTriangles;
    };
    // An L: the border edge (8, 8) -> (8, 16) lies on the line through (8, 4), which is inside.
    const Case cases[] = {
        {"inside a triangle", {12, 3}, 0, 2}, {"on an inner edge", {4, 2}, 0, 2},
        {"on a border edge", {16, 4}, 2, 0},  {"on a vertex", {8, 8}, 1, 0},
        {"outside", {12, 12}, 3, 0},          {"on a border edge's line, before it", {8, 4}, 0, 2},
        {"outside the grid", {300, 4}, 3, 0},
    };
    // For (8, 4) against the border edge (8, 8) -> (8, 16) the dot product is -4 * 8 = -32, before
    // the start, so it is not code 2. The point is also halfway along the inner edge (0, 0)-(16,
    // 8), whose two triangles become four.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mesh.Clear();
        Build({{0, 0}, {16, 0}, {16, 8}, {8, 8}, {8, 16}, {0, 16}}, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5});
        const u32 before = mesh.GetTriangleCount();
        LocateResult out;
        Array<u32> touched;
        mesh.InsertVertex(out, c.p, &touched);
        EXPECT_EQ(out.m_code, c.code);
        EXPECT_EQ(mesh.GetTriangleCount(), before + c.addedTriangles);
        if (c.code == 0) {
            EXPECT_EQ(out.m_vertex, 6u);
            // An inner vertex starts one half-edge in each triangle around it, so the touched list
            // must have as many entries as there are surrounding triangles.
            EXPECT_EQ(touched.GetSize(), mesh.GetVertex(6).m_halfEdges.GetSize());
            ExpectSound(mesh, false); // the L was not Delaunay to begin with
        }
        if (c.code == 1) {
            EXPECT_EQ(out.m_vertex, 3u);
        }
        if (c.code == 2) {
            EXPECT_EQ(out.m_halfEdge, FindEdge(1, 2));
        }
    }
    // On an inner edge, four triangles meet at the new vertex.
    mesh.Clear();
    Build({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, {0, 1, 2, 0, 2, 3});
    LocateResult out;
    mesh.InsertVertex(out, {8, 8});
    EXPECT_EQ(mesh.GetVertex(out.m_vertex).m_halfEdges.GetSize(), 4u);
}

TEST_F(DynamicTriangulationTest, MakeDelaunayFlipsOnlyWhatFailsTheCircleTest) {
    // Split along (0, 1)-(8, 1): that diagonal fails and becomes (4, 0)-(4, 2).
    Build({{0, 1}, {4, 0}, {8, 1}, {4, 2}}, {0, 1, 2, 0, 2, 3});
    // The circle through (0, 1), (4, 0) and (8, 1) has centre (4, 8.5) and radius 8.5. (4, 2) is
    // 6.5 from that centre, so it lies inside and the diagonal must flip.
    mesh.MakeDelaunay();
    EXPECT_EQ(FindEdge(0, 2), None);
    EXPECT_EQ(FindEdge(2, 0), None);
    EXPECT_NE(FindEdge(1, 3), None);
    EXPECT_NE(FindEdge(3, 1), None);
    ExpectSound(mesh);

    // Four points on one circle: neither diagonal is flipped.
    for (bool otherDiagonal : {false, true}) {
        mesh.Clear();
        if (otherDiagonal) {
            Build({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {0, 1, 3, 1, 2, 3});
        } else {
            Build({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {0, 1, 2, 0, 2, 3});
        }
        // A tie must count as passing: a flip on a tie leads to another tie, and the two diagonals
        // could be swapped for ever.
        mesh.MakeDelaunay();
        EXPECT_NE(otherDiagonal ? FindEdge(1, 3) : FindEdge(0, 2), None);
    }
}

TEST_F(DynamicTriangulationTest, AConstrainedEdgeIsNeverFlippedAndStaysConstrainedWhenSplit) {
    Build({{0, 1}, {4, 0}, {8, 1}, {4, 2}}, {0, 1, 2, 0, 2, 3});
    // The status is stored per half-edge, so both directions have to be marked.
    mesh.EditHalfEdge(FindEdge(0, 2)).m_status = DynamicTriangulationEdgeStatus_Constrained;
    mesh.EditHalfEdge(FindEdge(2, 0)).m_status = DynamicTriangulationEdgeStatus_Constrained;
    mesh.MakeDelaunay();
    EXPECT_NE(FindEdge(0, 2), None);

    LocateResult out;
    // (4, 1) is the middle of the constrained diagonal. The split makes vertex 4 and two edges,
    // and all four of their half-edges must carry the status on.
    mesh.InsertVertex(out, {4, 1});
    ASSERT_EQ(out.m_code, 0u);
    for (auto [from, to] : {std::pair{0u, 4u}, {4u, 0u}, {4u, 2u}, {2u, 4u}})
        EXPECT_EQ(mesh.GetHalfEdge(FindEdge(from, to)).m_status,
                  u32(DynamicTriangulationEdgeStatus_Constrained))
            << from << " -> " << to;
    mesh.MakeDelaunay();
    EXPECT_NE(FindEdge(0, 4), None);
    EXPECT_NE(FindEdge(4, 2), None);
}

TEST_F(DynamicTriangulationTest, BorderEdgeSplitKeepsTheBorderAndRefusesAPointOffTheEdge) {
    Build({{0, 0}, {16, 0}, {0, 16}, {8, 0}, {8, 1}}, {0, 1, 2});
    EXPECT_FALSE(mesh.InsertVertexOnBorderEdge(4, FindEdge(0, 1)));
    EXPECT_FALSE(mesh.InsertVertexOnBorderEdge(1, FindEdge(0, 1))); // an end, not inside
    ASSERT_TRUE(mesh.InsertVertexOnBorderEdge(3, FindEdge(0, 1)));
    // The result is Delaunay without a flip: the circle through (0, 0), (8, 0) and (0, 16) has
    // centre (4, 8) and squared radius 80, and (16, 0) is at squared distance 208.
    ExpectSound(mesh);
    EXPECT_EQ(mesh.GetTriangleCount(), 2u);
    EXPECT_EQ(mesh.GetHalfEdge(FindEdge(0, 3)).m_pair, None);
    EXPECT_EQ(mesh.GetHalfEdge(FindEdge(3, 1)).m_pair, None);
    EXPECT_EQ(mesh.GetHalfEdge(FindEdge(3, 2)).m_pair, FindEdge(2, 3));
    // The new border half-edge is found by the location.
    LocateResult out;
    EXPECT_EQ(mesh.LocatePoint({12, 0}, out), None);
    EXPECT_EQ(out.m_halfEdge, FindEdge(3, 1));
}

TEST_F(DynamicTriangulationTest, RandomInsertionsKeepTheMeshSoundAndLocateAsAFullScan) {
    Build({{0, 0}, {255, 0}, {255, 255}, {0, 255}}, {0, 1, 2, 0, 2, 3});
    std::mt19937 random(1234u);
    std::uniform_int_distribution<i32> coord(0, 255);
    // The corners count as used from the start, so a new point cannot fall on an existing vertex.
    std::set<std::pair<i32, i32>> used = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    int inserted = 0;
    while (inserted < 300) {
        const CoordPos p{coord(random), coord(random)};
        if (!used.insert({p.x, p.y}).second) continue;
        LocateResult out;
        mesh.InsertVertex(out, p);
        if (out.m_code != 0) continue; // on the square's border
        ++inserted;
        // MakeDelaunay is not called here, so the full check holds only if InsertVertex restores
        // the Delaunay property itself. The wrapper is needed because a failed ASSERT in
        // ExpectSound returns from that function alone.
        ASSERT_NO_FATAL_FAILURE(ExpectSound(mesh)) << "after " << inserted;
        // Random queries, and the new point's neighbourhood: the same answers as the plain scan.
        for (int q = 0; q < 20; ++q) {
            // The first four queries are p, one step in x, one step in y, and both. p is strictly
            // inside the square, so its coordinates are at most 254 and the steps stay within 255.
            const CoordPos r =
                q < 4 ? CoordPos{p.x + q % 2, p.y + q / 2} : CoordPos{coord(random), coord(random)};
            LocateResult a, b;
            const u32 ta = mesh.LocatePoint(r, a), tb = ReferenceLocate(mesh, r, b);
            ASSERT_EQ(ta, tb);
            ASSERT_EQ(a.m_code, b.m_code);
            ASSERT_EQ(a.m_vertex, b.m_vertex);
            ASSERT_EQ(a.m_halfEdge, b.m_halfEdge);
        }
    }
    // Many more, enough for the location index to be rebuilt on the way, then checked once.
    while (inserted < 1500) {
        const CoordPos p{coord(random), coord(random)};
        LocateResult out;
        if (used.insert({p.x, p.y}).second) mesh.InsertVertex(out, p);
        inserted += out.m_code == 0;
    }
    ExpectSound(mesh);
    for (int q = 0; q < 2000; ++q) {
        const CoordPos r{coord(random), coord(random)};
        LocateResult a, b;
        ASSERT_EQ(mesh.LocatePoint(r, a), ReferenceLocate(mesh, r, b));
        ASSERT_EQ(a.m_code, b.m_code);
        ASSERT_EQ(a.m_vertex, b.m_vertex);
        ASSERT_EQ(a.m_halfEdge, b.m_halfEdge);
    }
    EXPECT_FALSE(log.Saw("Avoid Possible Infinite Loop"));
    // An inserted point turns one triangle into three, or two into four on an inner edge, so it
    // adds two either way: 2 + 2 * 1500 = 3002.
    EXPECT_EQ(mesh.GetTriangleCount(), 2u + 2 * 1500);
}

TEST_F(DynamicTriangulationTest, IndexedMeshRoundTripAndTriangleCoordinates) {
    DynamicTriangulationIndexedMesh input;
    input.m_vertices.PushBack({{0, 0}, 2.5f, 7});
    input.m_vertices.PushBack({{10, 0}, -2.5f, 8});
    input.m_vertices.PushBack({{0, 10}, 1.25f, 9});
    for (u32 v : {0u, 1u, 2u})
        input.m_triangles.PushBack(v);
    ASSERT_TRUE(mesh.BuildFromIndexedMesh(input));
    // The mesh refers to the input's user words instead of copying them, so input must outlive the
    // export and its vertex array must not be reallocated in between.
    input.m_vertices[1].m_userData = 80; // read through the pointer at export
    LocateResult inserted;
    mesh.InsertVertex(inserted, {2, 2}); // no word of the input
    DynamicTriangulationIndexedMesh output;
    mesh.ExportToIndexedMesh(output);
    ASSERT_EQ(output.m_vertices.GetSize(), 4u);
    EXPECT_EQ(output.m_vertices[1].m_userData, 80u);
    EXPECT_EQ(output.m_vertices[3].m_userData, None);
    EXPECT_EQ(output.m_vertices[2].m_pos, (CoordPos{0, 10}));
    EXPECT_EQ(output.m_vertices[2].m_altitude, 1.25f);
    // (2, 2) splits the single triangle into three, hence 9 indices. Triangle 0 keeps vertices 0
    // and 1 and takes the new one as its third corner.
    ASSERT_EQ(output.m_triangles.GetSize(), 9u);
    EXPECT_EQ(output.m_triangles[1], 1u);

    // Altitude x 128 / precision, halves away from zero.
    DynamicTriangulation::Corner c[3];
    // Positions are multiplied by the second argument: 10 * 4 = 40. Altitude 2.5 * 128 / 128
    // rounds to 3 and -2.5 to -3, while FLT_MAX is clamped to the largest i32.
    mesh.GetTriangleCoordinates(0, 4, 128.0f, c);
    EXPECT_EQ(c[1].x, 40);
    EXPECT_EQ(c[0].altitude, 3);
    EXPECT_EQ(c[1].altitude, -3);
    EXPECT_EQ(c[2].altitude, 2147483647); // the inserted vertex, at FLT_MAX
    mesh.GetTriangleCoordinates(1, 1, 128.0f, c);
    EXPECT_EQ(c[1].altitude, 1);

    // Without user pointers every word is -1; a refused vertex leaves nothing behind.
    DynamicTriangulation plain;
    plain.AddVertex({1, 1}, 0.0f);
    plain.ExportToIndexedMesh(output);
    EXPECT_EQ(output.m_vertices[0].m_userData, None);
    // y = 300 is outside the grid, so the build fails on the third vertex. Both the two vertices
    // before it and the earlier mesh must then be gone.
    input.m_vertices[2].m_pos = {0, 300};
    EXPECT_FALSE(mesh.BuildFromIndexedMesh(input));
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
}

} // namespace
