/*
 * Tests DynamicNavFloor, an editable floor of vertices, triangles and half-edges, and the
 * conversion and drawing of a triangulation. Most tests start from the same square of two
 * triangles and depend on its numbering: triangle t owns half-edges 3t to 3t + 2. A floor is made
 * ready in steps: add vertices, add triangles, give the half-edges a type, then pair the inner
 * ones. IsStorable tells whether the result fits the blob's limits.
 */
#include "navigation/support/basesystemtest.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulationoutput.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <optional>

using namespace Ostra;

namespace {

// What AddTriangle returns when it refuses a triangle, and the type of a half-edge that has not
// been given one.
constexpr u32 NoIndex = DynamicNavFloor::Invalid;

class DynamicNavFloorTest : public navtest::BaseSystemTest {
protected:
    // The floor goes before the leak check.
    void TearDown() override {
        // From here on the reference named floor must not be used, since the object behind it is
        // gone.
        held.reset();
        BaseSystemTest::TearDown();
    }
    // The square (0, 0)-(10, 10) as two triangles around the diagonal 0-2, not yet paired.
    void Square() {
        // Half-edges 0 to 5 run 0-1, 1-2, 2-0, 0-2, 2-3 and 3-0. The diagonal is half-edges 2 and
        // 3; the border is 0, 1, 4, 5.
        for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}, CoordPos{0, 10}})
            floor.AddVertex(p, 1.0f);
        floor.AddTriangle(0, 1, 2);
        floor.AddTriangle(0, 2, 3);
    }
    // Overwrites every type, Paired included, so it has to run before PairHalfEdges.
    void TypeAll(u32 type) {
        for (DynamicNavFloorHalfEdge &h : floor.m_halfEdges)
            h.m_type = type;
    }

    // Built together with the fixture, so the reference below has an object to bind to; it must
    // stay declared first because members are initialised in that order.
    std::optional<DynamicNavFloor> held{std::in_place};
    // A test resets the floor by assigning a new one. That replaces the contents, not the object,
    // so the reference stays valid.
    DynamicNavFloor &floor = *held;
};

TEST_F(DynamicNavFloorTest, TrianglesLinkTheirHalfEdgesAndRefuseMissingVertices) {
    Square();
    // The square has vertices 0 to 3. The refused triangle leaves nothing behind, as the count of
    // 6 half-edges shows.
    EXPECT_EQ(floor.AddTriangle(0, 1, 4), NoIndex);
    ASSERT_EQ(floor.GetHalfEdgeCount(), 6u);
    const DynamicNavFloorHalfEdge &h = floor.m_halfEdges[4];
    EXPECT_EQ(h.m_startVertex, 2u);
    EXPECT_EQ(h.m_endVertex, 3u);
    EXPECT_EQ(h.m_triangle, 1u);
    EXPECT_EQ(h.m_next, 5u);
    // The last half-edge of a triangle leads back to its first.
    EXPECT_EQ(floor.m_halfEdges[5].m_next, 3u);
    EXPECT_EQ(h.m_type, NoIndex);
    EXPECT_EQ(floor.m_vertices[3].m_firstHalfEdge, 5u);
    // Half-edge 3 starts at vertex 0 as well, but the vertex keeps the first one it was given.
    EXPECT_EQ(floor.m_vertices[0].m_firstHalfEdge, 0u);
    EXPECT_EQ(floor.m_altMin, 1.0f);
    floor.AddVertex({5, 5});
    EXPECT_EQ(floor.m_altMax, 1.0f); // no altitude given, no widening
    floor.AddVertex({5, 5}, -2.0f);
    EXPECT_EQ(floor.m_altMin, -2.0f);
}

TEST_F(DynamicNavFloorTest, PairingComparesCopiesByValueAndKeepsTheirPair) {
    Square();
    EXPECT_TRUE(floor.PairHalfEdges(2, 3)); // 2 -> 0 and 0 -> 2
    EXPECT_EQ(floor.m_halfEdges[2].m_pair, 3u);
    EXPECT_EQ(floor.m_halfEdges[3].m_type, u32(DynamicNavHalfEdgeType_Paired));
    // Half-edge 2 already belongs to 3, so a second partner is refused and logged.
    EXPECT_FALSE(floor.PairHalfEdges(2, 0));
    EXPECT_TRUE(log.Saw("Cannot build opposite halfEdges, pair is already assigned"));

    // Two polygons with their own copies of the shared corners, one copy at another altitude.
    DynamicNavFloor copies;
    for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}})
        copies.AddVertex(p, 0.0f);
    copies.AddVertex({0, 0}, 0.0f);
    copies.AddVertex({10, 10}, 0.5f);
    copies.AddVertex({0, 10}, 0.0f);
    copies.AddTriangle(0, 1, 2);
    copies.AddTriangle(3, 4, 5);
    // Half-edge 2 runs from vertex 2 to 0 and half-edge 3 from vertex 3 to 4: different indices at
    // the same positions, with altitudes 0 and 0.5 at (10, 10). False here reports the mismatch,
    // yet the pair is set, so a caller cannot read false as "not paired".
    EXPECT_FALSE(copies.PairHalfEdges(2, 3));
    EXPECT_TRUE(log.Saw("Inconsistency detected while building pair halfEdges"));
    EXPECT_EQ(copies.m_halfEdges[2].m_pair, 3u);
    EXPECT_EQ(copies.m_halfEdges[3].m_pair, 2u);
}

TEST_F(DynamicNavFloorTest, NextBorderHalfEdgeTurnsOverInnerEdges) {
    floor.AddVertex({0, 0}, 0.0f);
    floor.AddVertex({10, 0}, 0.0f);
    floor.AddVertex({0, 10}, 0.0f);
    floor.AddTriangle(0, 1, 2);
    TypeAll(DynamicNavHalfEdgeType_Obstacle);
    // The search starts at the half-edge's next and, while that one is paired, goes on to the next
    // of its partner. On the square below this walks the border as 0, 1, 4, 5 and back to 0.
    EXPECT_EQ(floor.GetNextBorderHalfEdge(0), 1u);
    EXPECT_EQ(floor.GetNextBorderHalfEdge(2), 0u);

    floor = DynamicNavFloor();
    Square();
    TypeAll(DynamicNavHalfEdgeType_Obstacle);
    floor.PairHalfEdges(2, 3);
    EXPECT_EQ(floor.GetNextBorderHalfEdge(1), 4u); // 1 -> 2, over 2 -> 0, to 2 -> 3
    EXPECT_EQ(floor.GetNextBorderHalfEdge(5), 0u); // 3 -> 0, over 0 -> 2, to 0 -> 1
}

TEST_F(DynamicNavFloorTest, StorableWithinTheBlobLimits) {
    // Spreads the vertices over rows of 256 so that x stays within 0 to 255. There are no
    // half-edges yet, so the vertex count alone decides.
    for (u32 i = 0; i < DynamicNavFloor::MaxVertexCount; ++i)
        floor.AddVertex({i32(i % 256), i32(i / 256)}, 0.0f);
    EXPECT_TRUE(floor.IsStorable());
    floor.AddVertex({1, 1}, 0.0f);
    EXPECT_FALSE(floor.IsStorable());

    floor = DynamicNavFloor();
    Square();
    // Repeating one triangle adds half-edges without adding vertices. 5460 triangles make 16380
    // half-edges, and the limit of 16382 is no multiple of three, so the last ones are copied in
    // singly, after TypeAll so that they have a valid type.
    for (u32 t = 2; t < 5460; ++t)
        floor.AddTriangle(0, 1, 2);
    TypeAll(DynamicNavHalfEdgeType_Obstacle);
    floor.m_halfEdges.PushBack(floor.m_halfEdges[0]);
    floor.m_halfEdges.PushBack(floor.m_halfEdges[1]);
    ASSERT_EQ(floor.GetHalfEdgeCount(), DynamicNavFloor::MaxHalfEdgeCount);
    EXPECT_TRUE(floor.IsStorable());
    floor.m_halfEdges.PushBack(floor.m_halfEdges[2]);
    EXPECT_FALSE(floor.IsStorable());
}

TEST_F(DynamicNavFloorTest, NotStorableWhenAValueCannotBeCoded) {
    struct Case {
        const char *name;
        void (*spoil)(DynamicNavFloor &);
    };
    // Each case spoils a floor that was storable just before, so its one change is the cause of
    // the refusal. The values lie right outside the range: 256 and -1 for a position, 8 for a
    // type, 6 among half-edges 0 to 5, 4 among vertices 0 to 3.
    const Case cases[] = {
        {"x above 255", [](DynamicNavFloor &f) { f.m_vertices[1].m_pos.x = 256; }},
        {"negative y", [](DynamicNavFloor &f) { f.m_vertices[3].m_pos.y = -1; }},
        {"type above 7", [](DynamicNavFloor &f) { f.m_halfEdges[0].m_type = 8; }},
        {"cardinal direction above 3",
         [](DynamicNavFloor &f) {
             // TypeAll made this half-edge an Obstacle; the direction is checked on a cell
             // boundary, where it has a meaning.
             f.m_halfEdges[0].m_type = DynamicNavHalfEdgeType_CellBoundary;
             f.m_halfEdges[0].m_cardinalDir = 4;
         }},
        {"pair outside the floor",
         [](DynamicNavFloor &f) {
             f.m_halfEdges[0].m_type = DynamicNavHalfEdgeType_Paired;
             f.m_halfEdges[0].m_pair = 6;
         }},
        {"start vertex outside the floor", [](DynamicNavFloor &f) { f.m_halfEdges[1].m_startVertex = 4; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        floor = DynamicNavFloor();
        Square();
        TypeAll(DynamicNavHalfEdgeType_Obstacle);
        ASSERT_TRUE(floor.IsStorable());
        c.spoil(floor);
        EXPECT_FALSE(floor.IsStorable());
    }
}

TEST_F(DynamicNavFloorTest, BoundaryCountsNavTagsAndSorts) {
    Square();
    TypeAll(DynamicNavHalfEdgeType_Obstacle);
    floor.m_halfEdges[0].m_type = DynamicNavHalfEdgeType_CellBoundary;
    floor.m_halfEdges[4].m_type = DynamicNavHalfEdgeType_FloorBoundary;
    // The Obstacle half-edges are left out of the count.
    EXPECT_EQ(floor.CountBoundaryHalfEdges(), 2u);

    // Two default-built tags get separate indices, so tags with equal content are not merged;
    // asking again with the same address gives the first index back.
    DynamicNavTag a, b;
    EXPECT_EQ(floor.GetOrAddNavTag(&a), 0u);
    EXPECT_EQ(floor.GetOrAddNavTag(&b), 1u);
    EXPECT_EQ(floor.GetOrAddNavTag(&a), 0u);

    // Half-edges 0 (0,0)->(10,0), 1 (10,0)->(10,10), 4 (10,10)->(0,10), 5 (0,10)->(0,0).
    u16 alongX[] = {4, 1, 5, 0};
    // Axis 0 is x. The other three half-edges all have their lower end at x = 0, so their order
    // among themselves is left open.
    floor.SortHalfEdgesAlongAxis(alongX, 4, 0);
    EXPECT_EQ(alongX[3], 1u); // the only one whose lower end is at x = 10
    u16 byEnd[] = {1, 4, 0, 5};
    // Orders by x, then y, of the lower end. Half-edges 0 and 5 tie at (0, 0), so the first two
    // places are not checked.
    floor.SortHalfEdgesByLowerEnd(byEnd, 4);
    EXPECT_EQ(byEnd[2], 4u); // lower end (0, 10)
    EXPECT_EQ(byEnd[3], 1u); // lower end (10, 0)

    // Writing a vertex directly does not touch the stored range; ComputeAltitudeRange has to scan
    // the vertices again.
    floor.m_vertices[0].m_altitude = 5.0f;
    floor.ComputeAltitudeRange();
    EXPECT_EQ(floor.m_altMax, 5.0f);
    floor.m_vertices.Clear();
    floor.ComputeAltitudeRange();
    // With no vertices the minimum stays at the value a search for a minimum starts from.
    EXPECT_EQ(floor.m_altMin, FLT_MAX);
}

TEST_F(DynamicNavFloorTest, ConvertedTriangulationKeepsHalfEdgesAndTriangleOrder) {
    DynamicTriangulation mesh;
    Array<CoordPos> polygon;
    // The polygon array supplies the output's vertices, so its order must be the order of the
    // mesh's vertices.
    for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}, CoordPos{0, 10}}) {
        mesh.AddVertex(p, 0.0f);
        polygon.PushBack(p);
    }
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(0, 2, 3);
    mesh.EditHalfEdge(0).m_userData = 0xABCD;
    DynamicTriangulationOutput output;
    DynamicNavMeshQueryUtils::ConvertTriangulation(polygon, mesh, output);
    ASSERT_EQ(output.m_halfEdges.GetSize(), 6u);
    EXPECT_EQ(output.m_halfEdges[0].m_userData, 0xABCDu);
    // The triangulation paired the diagonal by itself as the triangles were added, whereas
    // DynamicNavFloor needs a PairHalfEdges call.
    EXPECT_EQ(output.m_halfEdges[2].m_pair, 3u);
    EXPECT_EQ(output.m_halfEdges[4].m_startVertex, 2u);
    ASSERT_EQ(output.m_triangles.GetSize(), 2u);
    EXPECT_EQ(output.m_triangles[1].m_halfEdges[2], 5u);
    EXPECT_EQ(output.m_vertices.GetSize(), 4u);
    EXPECT_FALSE(log.Saw("the output should be new a this point"));
    // An output that is already filled is reported but not cleared: the second conversion is
    // appended to the first.
    DynamicNavMeshQueryUtils::ConvertTriangulation(polygon, mesh, output);
    EXPECT_TRUE(log.Saw("the output should be new a this point"));

    // Three lines and a filled triangle per triangle, the lines in the inverted colour.
    DisplayListManager manager;
    DisplayListScope scope(&manager, true);
    DynamicNavMeshQueryUtils::DisplayTriangulation(scope, output, VisualColor(200, 10, 0, 255), 1.0f / 128,
                                                   CoordPos64{10, 0});
    const DisplayList &list = *scope.GetDisplayList();
    // The output now holds 2 + 2 triangles, with 4 shapes for each.
    ASSERT_EQ(list.m_shapes.GetSize(), 16u);
    EXPECT_EQ(list.m_shapes[0].m_type, u32(DisplayShape_Line));
    // 255 minus each colour component, 200 to 55 and 10 to 245, while alpha is kept as it is.
    EXPECT_EQ(list.m_shapes[0].m_color.m_lineColor, VisualColor(55, 245, 255, 255));
    EXPECT_EQ(list.m_shapes[3].m_type, u32(DisplayShape_Triangle));
    EXPECT_EQ(list.m_shapes[3].m_params[0], 10.0f); // (0 + 10) x 128 x 1/128
}

} // namespace
