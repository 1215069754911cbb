/*
 * Builds small navigation floors from boundary polygons drawn by hand and checks what comes out at
 * the successive stages. The fixture links corners and segments into a graph, Build runs
 * DynamicNavFloorBuilder over it, and the tests read half-edges, vertices, altitudes and NavTags
 * from the resulting floor. Other tests compare a height field with a raster or look at the shapes
 * drawn for display. The last ones write whole cells into blobs, check the blob limits and filter
 * the blobs again. Graph links are raw pointers into the fixture's containers, so a polygon has to
 * stay there until the last build that uses it.
 */
#include "navigation/support/navrasterfixture.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/generator/generatornavdatafilter.h"
#include "wendralgeneration/generator/navcellgenerator.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/dynamicnavcellbuilder.h"
#include "wendralgeneration/navmesh/dynamicnavfloorbuilder.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstring>
#include <deque>

using namespace Ostra;

namespace {

// The type belongs to the segment that starts here and ends at the next corner in the list; for
// the last corner that segment closes the ring back to the first.
struct Corner {
    i32 x, y;
    i32 type; // of the segment leaving this corner
    float altitude = 0.0f;
};

// Boundary floors written by hand: each polygon a ring of corners, its segments typed by the
// corner they leave.
class FloorBuilderTest : public navtest::NavRasterTest {
protected:
    void SetUp() override {
        NavRasterTest::SetUp();
        // With a noise surface of zero, floors of a few square metres survive; the test about
        // dropping small floors raises it again.
        Parameters().m_advanced.m_noiseReductionSurface = 0.0f;
        UseGeneratorCellMetrics();
        // Colours 0 and 1 both map to entry 0 of navTags. The two-colour test still expects two
        // NavTags in the floor, so the floor's count is not reduced to distinct entries.
        colourToNavTag.PushBack(0);
        colourToNavTag.PushBack(0);
        navTags.Resize(1);
    }
    void TearDown() override {
        // Members are destroyed only after TearDown returns, so their storage is given back by
        // hand here, ahead of the base class teardown. The floor goes first because its NavTags
        // are pointers into navTags.
        floor.m_vertices.ClearAndRelease();
        floor.m_triangles.ClearAndRelease();
        floor.m_halfEdges.ClearAndRelease();
        floor.m_triangleNavTags.ClearAndRelease();
        floor.m_navTags.ClearAndRelease();
        colourToNavTag.ClearAndRelease();
        navTags.ClearAndRelease();
        NavRasterTest::TearDown();
    }
    // Appends one polygon to graphFloor and returns it so that a test can set twins or counts
    // afterwards. The ring is built in two passes, because a segment's end is the start of a
    // segment that does not exist yet when it is created.
    BoundaryPolygon *AddPolygon(const std::vector<Corner> &corners, i32 colour = 0, bool clockwise = false) {
        BoundaryPolygon &p = polygons.emplace_back();
        p.m_colour = colour;
        p.m_clockwise = clockwise;
        for (const Corner &c : corners) {
            BoundaryVertex &v = vertices.emplace_back();
            v.m_x = c.x, v.m_y = c.y, v.m_altitude = c.altitude;
            BoundarySegment &s = segments.emplace_back();
            s.m_type = c.type;
            s.m_start = &v;
            s.m_polygon = &p;
            (p.m_last ? p.m_last->m_next : p.m_first) = &s;
            // The segment list stays open: the last segment keeps no next, and only its end vertex
            // closes the ring.
            p.m_last = &s;
            ++p.m_segmentCount;
        }
        // Corners A, B, C give the segments A-B, B-C and C-A, the last one falling back to m_first
        // because it has no successor.
        for (BoundarySegment *s = p.m_first; s; s = s->m_next)
            s->m_end = (s->m_next ? s->m_next : p.m_first)->m_start;
        (graphFloor.m_lastPolygon ? graphFloor.m_lastPolygon->m_nextInFloor : graphFloor.m_firstPolygon) = &p;
        graphFloor.m_lastPolygon = &p;
        ++graphFloor.m_polygonCount;
        return &p;
    }
    // Squares of colours 0 and 1 from x0 to 20 and from 20 to 30, meeting along a type-5 border;
    // the first one's -x side is of the type given, the other sides walls.
    std::pair<BoundaryPolygon *, BoundaryPolygon *> TwoColours(i32 x0, i32 firstSide) {
        // The corners run counter-clockwise, so the second segment is the shared border, going
        // from (20, 10) up to (20, 20).
        BoundaryPolygon *a = AddPolygon({{x0, 10, BoundaryEdge_Wall},
                                         {20, 10, BoundaryEdge_OtherColour},
                                         {20, 20, BoundaryEdge_Wall},
                                         {x0, 20, firstSide}},
                                        0);
        // Starting at (20, 10) makes the shared border this ring's last segment, going from (20,
        // 20) down to (20, 10), opposite to its twin.
        BoundaryPolygon *b = AddPolygon({{20, 10, BoundaryEdge_Wall},
                                         {30, 10, BoundaryEdge_Wall},
                                         {30, 20, BoundaryEdge_Wall},
                                         {20, 20, BoundaryEdge_OtherColour}},
                                        1);
        // The twins must point at each other, because a colour border gets its type by finding the
        // half-edge of the segment across it.
        a->m_first->m_next->m_twin = b->m_last;
        b->m_last->m_twin = a->m_first->m_next;
        return {a, b};
    }
    // The order is counter-clockwise from the lowest corner, which agrees with AddPolygon's
    // default of clockwise being false. The type is shared by the four sides.
    static std::vector<Corner> Square(i32 x0, i32 y0, i32 x1, i32 y1, i32 type = BoundaryEdge_Wall) {
        return {{x0, y0, type}, {x1, y0, type}, {x1, y1, type}, {x0, y1, type}};
    }
    // Returns 1 on success and 0 on failure. Tests call it repeatedly on the same floor, so they
    // rely on a build replacing the earlier contents instead of adding to them.
    int Build(FloorHeightField *heightField = nullptr) {
        DynamicNavFloorBuilder builder(*system, descriptor);
        return builder.BuildNavFloor(graphFloor, heightField, floor, colourToNavTag, navTags);
    }

    // Deques, because growing one at the end leaves references to its elements valid; in a vector
    // the pointers between vertices, segments and polygons would dangle after a reallocation.
    std::deque<BoundaryVertex> vertices;
    std::deque<BoundarySegment> segments;
    std::deque<BoundaryPolygon> polygons;
    // Holds just the head of the polygon list. Resetting it starts a new floor, and a copy of it
    // still refers to the same polygons in the deque.
    BoundaryFloor graphFloor;
    DynamicNavFloor floor;
    Array<i32> colourToNavTag;
    Array<DynamicNavTag> navTags;
};

} // namespace

// A square between walls gives a floor of its two triangles, walls as obstacles and its one NavTag.
TEST_F(FloorBuilderTest, ASquareBetweenWallsIsTwoTrianglesWithObstacleBorders) {
    AddPolygon(Square(10, 10, 20, 20));
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(floor.GetVertexCount(), 4u);
    EXPECT_EQ(floor.GetTriangleCount(), 2u);
    // Two triangles have six half-edges: four lie on the walls, and the two along the shared
    // diagonal pair with each other.
    u32 obstacles = 0, paired = 0;
    for (const DynamicNavFloorHalfEdge &h : floor.m_halfEdges) {
        obstacles += h.m_type == DynamicNavHalfEdgeType_Obstacle;
        paired += h.m_type == DynamicNavHalfEdgeType_Paired;
    }
    EXPECT_EQ(obstacles, 4u);
    EXPECT_EQ(paired, 2u);
    ASSERT_EQ(floor.GetNavTagCount(), 1u);
    // The floor refers to the caller's tag by address, so navTags must not be resized or released
    // while the floor is in use.
    EXPECT_EQ(floor.m_navTags[0], &navTags[0]);
    // The build writes into the graph: a segment receives the index of the half-edge made from it,
    // and a negative value would mean it has none.
    for (const BoundarySegment &s : segments)
        EXPECT_GE(s.m_halfEdge, 0);
    EXPECT_TRUE(floor.IsStorable());
}

// Polygons that give nothing to triangulate leave an empty floor, and the build succeeds.
TEST_F(FloorBuilderTest, PolygonsOfTwoSegmentsOrOnlyHolesGiveAnEmptyFloor) {
    // Round 0 tries a ring of two segments, which encloses nothing. Round 1 tries a proper
    // triangle that is marked clockwise, so it is a hole with no outer polygon around it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        polygons.clear();
        // The head still points at the polygon just cleared, so it has to be reset before
        // AddPolygon follows m_lastPolygon.
        graphFloor = BoundaryFloor();
        if (round == 0)
            AddPolygon({{10, 10, BoundaryEdge_Wall}, {20, 10, BoundaryEdge_Wall}});
        else
            AddPolygon(
                {{10, 10, BoundaryEdge_Wall}, {10, 20, BoundaryEdge_Wall}, {20, 20, BoundaryEdge_Wall}}, 0,
                true);
        ASSERT_EQ(Build(), 1);
        EXPECT_EQ(floor.GetTriangleCount(), 0u);
        EXPECT_EQ(floor.GetNavTagCount(), 0u);
        // FLT_MAX is the lowest altitude of a floor without vertices, since no altitude has
        // lowered it.
        EXPECT_EQ(floor.m_altMin, FLT_MAX);
    }
}

// A 0.5 m2 triangle is noise below 1 m2, unless it touches the cell border.
TEST_F(FloorBuilderTest, ASmallFloorIsDroppedUnlessItTouchesTheCellBorder) {
    // Both thresholds are set above the triangle's 0.5 m2, so area alone would remove it in both
    // rows.
    Parameters().m_advanced.m_noiseReductionSurface = 1.0f;
    Parameters().m_advanced.m_minConnectedSurface = 1.0f;
    struct Row {
        i32 x0, firstType;
        u32 triangles;
    };
    for (const Row &row : {Row{10, BoundaryEdge_Wall, 0u}, Row{0, BoundaryEdge_CellBorderMinusX, 1u}}) {
        SCOPED_TRACE(row.x0);
        polygons.clear();
        graphFloor = BoundaryFloor();
        // Legs of 5 pixels of 0.2 m: 0.5 m2. The first segment runs down the -x side.
        AddPolygon({{row.x0, 15, row.firstType},
                    {row.x0, 10, BoundaryEdge_Wall},
                    {row.x0 + 5, 10, BoundaryEdge_Wall}});
        ASSERT_EQ(Build(), 1);
        EXPECT_EQ(floor.GetTriangleCount(), row.triangles);
        // The one count serves both checks: a dropped floor has neither triangle nor tag, and the
        // surviving triangle brings exactly one tag.
        EXPECT_EQ(floor.GetNavTagCount(), row.triangles);
    }
}

// Two colours of one floor meet along a type-5 border: its half-edges end paired. A type-5 segment
// whose twin was never triangulated cannot be typed, and the floor fails.
TEST_F(FloorBuilderTest, ColourBordersPairAcrossPolygonsAndAnOrphanFailsTheFloor) {
    const auto [a, b] = TwoColours(10, BoundaryEdge_Wall);
    BoundarySegment *sa = a->m_first->m_next, *sb = b->m_last;
    ASSERT_EQ(Build(), 1);
    ASSERT_GE(sa->m_halfEdge, 0);
    const DynamicNavFloorHalfEdge &h = floor.m_halfEdges[u32(sa->m_halfEdge)];
    EXPECT_EQ(h.m_type, u32(DynamicNavHalfEdgeType_Paired));
    // m_pair is an index into the same half-edge array, so the two polygons must be numbered
    // together before their borders can be paired.
    EXPECT_EQ(h.m_pair, u32(sb->m_halfEdge));
    EXPECT_EQ(floor.GetVertexCount(), 6u); // the shared corners merged
    EXPECT_EQ(floor.GetNavTagCount(), 2u);

    // The second polygon now only two segments: never triangulated.
    b->m_segmentCount = 2;
    // The ring still links four segments, so the count alone keeps it out of the triangulation.
    // The first polygon's border then has no half-edge to pair with, and the whole build returns
    // 0.
    EXPECT_EQ(Build(), 0);
}

// The height field of a floor: samples per grid cell, and their errors against a raster of the
// triangulation; a span a full entity height off belongs to another level.
TEST_F(FloorBuilderTest, HeightFieldErrorsIgnoreSpansOfAnotherLevel) {
    Parameters().m_entityHeight = 1.8f;
    struct Row {
        // The sample covers 0.0 to 0.1. A span at 1.0 is 0.9 above its top, one at -0.7 is 0.7
        // below its bottom and gives a negative error, and one from -0.5 to 0.5 overlaps it and
        // gives zero. A span at 2.0 would be 1.9 off, more than the entity height of 1.8, so it is
        // ignored.
        float low, high, expected;
    };
    for (const Row &row :
         {Row{2.0f, 2.0f, 0.0f}, Row{1.0f, 1.0f, 0.9f}, Row{-0.5f, 0.5f, 0.0f}, Row{-0.7f, -0.7f, -0.7f}}) {
        SCOPED_TRACE(row.low);
        FloorHeightField field(*system, descriptor.enlargedPixelBox);
        // With a step of one pixel, sample coordinates are pixel coordinates, which the raster
        // index below depends on.
        ASSERT_EQ(field.GetStepInPixels(), 1);
        ASSERT_TRUE(field.AddSample(40, 40, 0.0f));
        ASSERT_TRUE(field.AddSample(40, 40, 0.1f)); // widens the same sample
        ASSERT_EQ(field.GetSamples().GetSize(), 1u);
        EXPECT_FLOAT_EQ(field.GetSamples()[0].m_highest, 0.1f);
        GeneratorIntBox box{38, 38, 42, 42};
        RasterCell raster(Parameters(), descriptor, nullptr, nullptr, PixelSize(), &box);
        raster.Begin();
        // The box includes both bounds, so it is five pixels wide. Pixel 40 lies two past 38 in
        // both directions, giving index 2 * 5 + 2 = 12.
        raster.AddSpan(2 * 5 + 2, row.low, row.high, 0, 0);
        ASSERT_TRUE(raster.End());
        EXPECT_EQ(field.UpdateErrors(raster, descriptor), 0);
        EXPECT_NEAR(field.GetSamples()[0].m_error, row.expected, 1e-5f);
    }
}

// Three shapes are expected per sample, in a fixed order: a line over its altitude range, a line
// from the middle to the middle plus the error, and a point at the middle.
TEST_F(FloorBuilderTest, TheHeightFieldDisplayDrawsEachSampleRangeErrorAndMiddle) {
    FloorHeightField field(*system, descriptor.enlargedPixelBox);
    ASSERT_TRUE(field.AddSample(40, 40, 1.0f));
    ASSERT_TRUE(field.AddSample(40, 40, 2.0f));
    ASSERT_TRUE(field.AddSample(41, 40, 0.0f));
    ASSERT_EQ(field.GetSamples().GetSize(), 2u);
    // No raster is compared here, so the error is set by hand. The range 1 to 2 has its middle at
    // 1.5, and the error line must therefore end at 1.25.
    field.GetSamples()[0].m_error = -0.25f;
    const HeightFieldSample &s = field.GetSamples()[0];
    const float point = field.GetSampleStepInMeters() * 0.25f;

    DisplayListManager manager;
    DisplayListScope scope(&manager, true);
    DynamicNavFloorBuilder::DisplayHeightField(scope, field);
    const DisplayList &list = *scope.GetDisplayList();
    ASSERT_EQ(list.m_shapes.GetSize(), 6u);
    const auto params = [&](u32 i) {
        return std::vector<float>(list.m_shapes[i].m_params.begin(), list.m_shapes[i].m_params.end());
    };
    EXPECT_EQ(list.m_shapes[0].m_type, u32(DisplayShape_Line));
    EXPECT_EQ(params(0), (std::vector<float>{s.m_x, s.m_y, 1.0f, s.m_x, s.m_y, 2.0f, 1.0f}));
    EXPECT_EQ(list.m_shapes[1].m_type, u32(DisplayShape_Line));
    // The error line is shifted sideways by a tenth of the point size, so it does not coincide
    // with the range line. The comparison is exact, so the expected value is computed with the
    // same float expression.
    EXPECT_EQ(params(1), (std::vector<float>{s.m_x + point * 0.1f, s.m_y, 1.5f, s.m_x + point * 0.1f, s.m_y,
                                             1.25f, 1.0f}));
    EXPECT_EQ(list.m_shapes[2].m_type, u32(DisplayShape_Point));
    EXPECT_EQ(params(2), (std::vector<float>{s.m_x, s.m_y, 1.5f, point}));
    EXPECT_GT(point, 0.0f);
}

// Mesh positions are pixels relative to the cell, so the display has to add the cell's pixel
// origin before scaling to metres; altitudes pass through unchanged.
TEST_F(FloorBuilderTest, TheTriangulationDisplayFillsEachTriangleInWorldMetres) {
    DynamicTriangulation mesh;
    for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}, CoordPos{0, 10}})
        mesh.AddVertex(p, 2.0f);
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(0, 2, 3);
    // A cell away from the origin, so that its pixel origin counts.
    const GeneratorPixelMetrics &m = system->GetPixelMetrics();
    // A copy is recomputed for cell (1, 2), leaving the fixture's descriptor as it was.
    GeneratorCellDescriptor cell = descriptor;
    cell.Compute(1, 2, m.m_coordsPerPixel, 50, m.m_overlapInPixel, PixelSize());
    ASSERT_NE(cell.cellPixelBox.minX, 0);
    // Unlike the height field display, which is called without a builder, this one needs an
    // instance, because the mesh alone does not know its cell.
    const DynamicNavFloorBuilder builder(*system, cell);
    DisplayListManager manager;
    DisplayListScope scope(&manager, true);
    builder.DisplayTriangulation(scope, mesh);
    const DisplayList &list = *scope.GetDisplayList();
    ASSERT_EQ(list.m_shapes.GetSize(), 2u);
    EXPECT_EQ(list.m_shapes[1].m_type, u32(DisplayShape_Triangle));
    const float metresPerPixel = float(m.m_coordsPerPixel) * PixelSize() / 128.0f;
    const float x0 = float(cell.cellPixelBox.minX) * metresPerPixel;
    const float y0 = float(cell.cellPixelBox.minY) * metresPerPixel;
    const float x1 = float(cell.cellPixelBox.minX + 10) * metresPerPixel;
    const float y1 = float(cell.cellPixelBox.minY + 10) * metresPerPixel;
    // The second triangle uses vertices 0, 2 and 3, that is (0, 0), (10, 10) and (0, 10), so its
    // corners are expected in that order.
    EXPECT_EQ(std::vector<float>(list.m_shapes[1].m_params.begin(), list.m_shapes[1].m_params.end()),
              (std::vector<float>{x0, y0, 2.0f, x1, y1, 2.0f, x0, y1, 2.0f}));
    EXPECT_NE(list.m_shapes[1].m_color.m_triangleColor, VisualColor());
}

// Refinement against the height field: nothing with no tolerance or a ground the triangulation
// already follows; a sample on an existing vertex raises it and is done with; a bump inserts
// vertices at its altitude.
TEST_F(FloorBuilderTest, RefinementInsertsTheWorstSamplesBeyondTheTolerance) {
    // Row by row: a ground 1.0 off with refinement turned off, a ground that matches, a single
    // sample 0.4 high on a corner, and a ground 1.0 off against a tolerance of 0.5.
    struct Row {
        float tolerance;
        float ground;
        bool cornerOnly;
        bool inserts;
    };
    for (const Row &row : {Row{0.0f, 1.0f, false, false}, Row{0.5f, 0.0f, false, false},
                           Row{0.1f, 0.4f, true, false}, Row{0.5f, 1.0f, false, true}}) {
        SCOPED_TRACE(testing::Message() << row.tolerance << " " << row.ground << " " << row.cornerOnly);
        Parameters().m_verticalAccuracy = row.tolerance;
        polygons.clear();
        graphFloor = BoundaryFloor();
        AddPolygon(Square(10, 10, 30, 30));
        FloorHeightField field(*system, descriptor.enlargedPixelBox);
        // The loops stop before 30, so the samples cover the 20 by 20 pixels of the square. In the
        // corner-only row just (10, 10) is added, which is also a vertex of the square.
        for (i32 y = 10; y < 30; ++y)
            for (i32 x = 10; x < 30; ++x)
                if (!row.cornerOnly || (x == 10 && y == 10)) ASSERT_TRUE(field.AddSample(x, y, row.ground));
        ASSERT_EQ(Build(&field), 1);
        // The square has four corners, so a count above four means that refinement inserted
        // something.
        EXPECT_EQ(floor.GetVertexCount() > 4, row.inserts);
        if (row.cornerOnly) {
            for (const DynamicNavFloorVertex &v : floor.m_vertices)
                EXPECT_FLOAT_EQ(v.m_altitude, v.m_pos.x == 10 && v.m_pos.y == 10 ? 0.4f : 0.0f);
            // Marking the sample as done matters because it sits on a vertex: nothing can be
            // inserted there, and refinement should not pick it again.
            EXPECT_EQ(field.GetSamples()[0].m_done, 1u);
        }
        if (row.inserts) {
            // Corners can be raised too, so the search accepts only vertices with x strictly
            // between 10 and 30, which must have been inserted.
            bool raised = false;
            for (const DynamicNavFloorVertex &v : floor.m_vertices)
                raised = raised || (v.m_altitude == 1.0f && v.m_pos.x > 10 && v.m_pos.x < 30);
            EXPECT_TRUE(raised);
            EXPECT_TRUE(floor.IsStorable());
        }
    }
}

// A floor that cannot be built is logged and left empty at its index; the floors after it are
// built. The written cell keeps the empty floor's head, and a filtered copy keeps the kept
// floors' boundary records byte for byte and the flag of the floor blob it replaces.
TEST_F(FloorBuilderTest, AFailedFloorStaysEmptyAtItsIndexAndCellBlobsKeepTheirRecords) {
    Array<BoundaryFloor> floors;
    // The integer division f / 2 puts floor 0 at x 10 to 20 and floor 2 at 50 to 60. Floor 1 is a
    // triangle between them whose colour border has no twin, which makes it fail.
    for (int f = 0; f < 3; ++f) {
        graphFloor = BoundaryFloor();
        graphFloor.m_index = f;
        if (f == 1)
            AddPolygon({{40, 10, BoundaryEdge_Wall},
                        {50, 10, BoundaryEdge_OtherColour},
                        {50, 20, BoundaryEdge_Wall}});
        else
            AddPolygon(Square(10 + 40 * (f / 2), 10, 20 + 40 * (f / 2), 20,
                              f == 2 ? BoundaryEdge_OtherFloor : BoundaryEdge_Wall));
        // The pushed copy shares its polygons with the deque, so polygons must not be cleared
        // between here and the cell build.
        floors.PushBack(graphFloor);
    }
    {
        // The inner block destroys the cell and the blob handlers before the boundary floors and
        // the fixture's arrays are released.
        DynamicNavCell cell;
        EXPECT_EQ(DynamicNavCellBuilder(*system, descriptor)
                      .BuildNavCell(floors, cell, colourToNavTag, navTags, nullptr),
                  1);
        // The failed floor keeps its slot, so indices in the cell still match those of the
        // boundary floors, and the cell build as a whole returns 1.
        ASSERT_EQ(cell.m_floors.GetSize(), 3u);
        EXPECT_EQ(cell.m_floors[0].GetTriangleCount(), 2u);
        EXPECT_EQ(cell.m_floors[1].GetTriangleCount(), 0u);
        EXPECT_EQ(cell.m_floors[1].GetHalfEdgeCount(), 0u);
        EXPECT_EQ(cell.m_floors[2].GetTriangleCount(), 2u);
        EXPECT_TRUE(log.Saw("Could not build Navfloor 1 at cell (0, 0)"));

        Ptr<BlobHandler> written;
        written.Adopt(new TypedBlobHandler<NavCellBlob>());
        const NavCellBlob *blob = NavCellBlobFromDynamicNavCellBuilder(cell).Build(*written);
        ASSERT_NE(blob, nullptr);
        ASSERT_EQ(blob->GetFloorCount(), 3u);
        const u8 *head = reinterpret_cast<const u8 *>(blob->GetFloor(1));
        float low, high;
        i32 box;
        // The head is read at fixed byte offsets, so these checks also pin its layout: moving the
        // altitude range or the box would break them. memcpy reads the values without needing a
        // typed or aligned pointer.
        std::memcpy(&low, head + 40, 4);
        std::memcpy(&high, head + 44, 4);
        std::memcpy(&box, head + 48, 4);
        EXPECT_EQ(low, FLT_MAX);
        EXPECT_EQ(high, -FLT_MAX);
        EXPECT_EQ(box, -1);
        for (u32 f = 0; f < 3; ++f)
            EXPECT_EQ(blob->GetFloor(f)->m_rebuilt, 0u);
        EXPECT_EQ(blob->m_floorBoundaries.GetValues()[2].m_edgeCount[4], 4u); // the floor-boundary square

        // Floors 0 and 2 kept; the previous floor 2 is flagged as rebuilt.
        const_cast<NavFloorBlob *>(blob->GetFloor(2))->m_rebuilt = 1;
        // Kept indices refer to the previous cell and run in parallel with the rebuilt floors:
        // output 0 comes from floor 0, output 1 from floor 2.
        const u32 kept[2] = {0, 2};
        // The second entry is left empty on purpose of the checks below: its triangles vanish,
        // while the boundary record and flag still come from the old floor 2.
        DynamicNavFloor rebuilt[2];
        rebuilt[0].m_vertices.Assign(cell.m_floors[0].m_vertices);
        rebuilt[0].m_triangles.Assign(cell.m_floors[0].m_triangles);
        rebuilt[0].m_halfEdges.Assign(cell.m_floors[0].m_halfEdges);
        rebuilt[0].m_triangleNavTags.Assign(cell.m_floors[0].m_triangleNavTags);
        rebuilt[0].m_navTags.Assign(cell.m_floors[0].m_navTags);
        // Assigning the arrays directly does not touch the altitude range, so it has to be
        // computed before the floor is written.
        rebuilt[0].ComputeAltitudeRange();
        Ptr<BlobHandler> filtered;
        filtered.Adopt(new TypedBlobHandler<NavCellBlob>());
        const NavCellBlob *out = FilteredNavCellBlobBuilder(*blob, kept, 2, rebuilt).Build(*filtered);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->m_cellPos.x, blob->m_cellPos.x);
        ASSERT_EQ(out->GetFloorCount(), 2u);
        for (u32 i = 0; i < 2; ++i) {
            const NavFloorBoundaryBlob &a = out->m_floorBoundaries.GetValues()[i];
            const NavFloorBoundaryBlob &b = blob->m_floorBoundaries.GetValues()[kept[i]];
            EXPECT_EQ(std::memcmp(&a, &b, 20), 0);
            // The count is asserted first because it sets the length of the memcmp; with a shorter
            // second array the comparison would read past its end.
            ASSERT_EQ(a.m_edges.GetCount(), b.m_edges.GetCount());
            EXPECT_EQ(std::memcmp(a.m_edges.GetValues(), b.m_edges.GetValues(), 4 * a.m_edges.GetCount()), 0);
            ASSERT_EQ(a.m_vertices.GetCount(), b.m_vertices.GetCount());
            EXPECT_EQ(
                std::memcmp(a.m_vertices.GetValues(), b.m_vertices.GetValues(), 2 * a.m_vertices.GetCount()),
                0);
        }
        EXPECT_EQ(out->GetFloor(0)->GetTriangleCount(), 2u);
        EXPECT_EQ(out->GetFloor(0)->m_rebuilt, 0u);
        EXPECT_EQ(out->GetFloor(1)->GetTriangleCount(), 0u);
        EXPECT_EQ(out->GetFloor(1)->m_rebuilt, 1u);
    }
    floors.ClearAndRelease();
}

// The bounds a floor must keep to be written into a NavCellBlob.
TEST_F(FloorBuilderTest, FloorsBeyondTheBlobLimitsFailTheBoundsCheck) {
    AddPolygon(Square(10, 10, 20, 20));
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(NavCellGenerator::IsFloorWithinBounds(floor));
    struct Row {
        const char *what;
        // The counts are sizes to grow the copy to, with 0 leaving it as it is. Type and side are
        // written to half-edge 0.
        u32 halfEdges, vertices, type, side;
        bool ok;
    };
    for (const Row &row :
         {Row{"16382 half-edges", 16382, 0, 1, 0, true}, Row{"16383 half-edges", 16383, 0, 1, 0, false},
          Row{"4094 vertices", 0, 4094, 1, 0, true}, Row{"4095 vertices", 0, 4095, 1, 0, false},
          Row{"a side of 4", 0, 0, DynamicNavHalfEdgeType_CellBoundary, 4, false},
          Row{"an untyped half-edge", 0, 0, 0xFFFFFFFFu, 0, false}}) {
        SCOPED_TRACE(row.what);
        DynamicNavFloor f;
        f.m_vertices.Assign(floor.m_vertices);
        f.m_triangles.Assign(floor.m_triangles);
        f.m_halfEdges.Assign(floor.m_halfEdges);
        f.m_triangleNavTags.Assign(floor.m_triangleNavTags);
        f.m_navTags.Assign(floor.m_navTags);
        // The added vertices share one position, which the bounds check accepts, as the row with
        // 4094 shows.
        while (f.GetVertexCount() < row.vertices)
            f.AddVertex(CoordPos{1, 1}, 0.0f);
        // Triangles add three half-edges at a time from the original six. For 16382 this stops at
        // 16380 and the next loop adds the last two; for 16383 it lands exactly. Adding 3 on the
        // left avoids an unsigned wrap when the row asks for 0.
        while (f.GetHalfEdgeCount() + 3 <= row.halfEdges)
            f.AddTriangle(0, 1, 2);
        while (f.GetHalfEdgeCount() < row.halfEdges)
            f.m_halfEdges.PushBack(f.m_halfEdges[0]);
        // Half-edges still without a type would fail the check by themselves, so they become
        // obstacles first. The row's own type is written afterwards, or the untyped case would be
        // overwritten here.
        for (DynamicNavFloorHalfEdge &h : f.m_halfEdges)
            if (h.m_type == 0xFFFFFFFFu || h.m_type == DynamicNavHalfEdgeType_Obstacle) {
                h.m_type = DynamicNavHalfEdgeType_Obstacle;
            }
        f.m_halfEdges[0].m_type = row.type;
        f.m_halfEdges[0].m_cardinalDir = row.side;
        EXPECT_EQ(NavCellGenerator::IsFloorWithinBounds(f), row.ok);
    }
}

// The filter's rebuild of a cell: a floor keeping nothing disappears; a floor keeping part of its
// triangles keeps only their vertices, in order, and ends in an obstacle where a dropped triangle
// was; the boundary records and the cell position stay.
TEST_F(FloorBuilderTest, ARebuiltCellKeepsOnlyTheKeptTriangles) {
    Array<BoundaryFloor> floors;
    graphFloor = BoundaryFloor();
    TwoColours(0, BoundaryEdge_CellBorderMinusX); // the first's -x side on the cell border
    floors.PushBack(graphFloor);
    graphFloor = BoundaryFloor();
    AddPolygon(Square(50, 50, 60, 60));
    floors.PushBack(graphFloor);
    {
        DynamicNavCell cell;
        ASSERT_EQ(DynamicNavCellBuilder(*system, descriptor)
                      .BuildNavCell(floors, cell, colourToNavTag, navTags, nullptr),
                  1);
        ASSERT_EQ(cell.m_floors[0].GetTriangleCount(), 4u);
        Ptr<BlobHandler> written;
        written.Adopt(new TypedBlobHandler<NavCellBlob>());
        const NavCellBlob *blob = NavCellBlobFromDynamicNavCellBuilder(cell).Build(*written);
        ASSERT_NE(blob, nullptr);

        // Keep the triangles of the first polygon (the first two), nothing of the second floor.
        const NavFloorBlob &first = *blob->GetFloor(0);
        // A mask has one byte per triangle, 1 to keep and 0 to drop. FloorKeepMask takes a pointer
        // into these vectors, so they must live through the rebuild.
        std::vector<u8> keep0(first.GetTriangleCount(), 0), keep1(blob->GetFloor(1)->GetTriangleCount(), 0);
        keep0[0] = keep0[1] = 1;
        const FloorKeepMask masks[2] = {{keep0.data(), u32(keep0.size())}, {keep1.data(), u32(keep1.size())}};
        Ptr<BlobHandler> rebuilt;
        ASSERT_TRUE(GeneratorNavDataFilter::RebuildNavCell(*blob, masks, rebuilt));
        const NavCellBlob *out = static_cast<const NavCellBlob *>(rebuilt->GetBlob());
        ASSERT_EQ(out->GetFloorCount(), 1u);
        // This local hides the fixture's member of the same name; the checks below read the blob
        // floor, not a DynamicNavFloor.
        const NavFloorBlob &floor = *out->GetFloor(0);
        EXPECT_EQ(floor.GetTriangleCount(), 2u);
        ASSERT_EQ(floor.GetVertexCount(), 4u);
        // The kept vertices in their previous order.
        std::vector<std::pair<int, int>> before, after;
        for (u32 v = 0; v < first.GetVertexCount(); ++v)
            if (first.m_vertices.GetValues()[v].x <= 10)
                before.push_back({first.m_vertices.GetValues()[v].x, first.m_vertices.GetValues()[v].y});
        for (u32 v = 0; v < floor.GetVertexCount(); ++v)
            if (floor.m_vertices.GetValues()[v].x <= 10)
                after.push_back({floor.m_vertices.GetValues()[v].x, floor.m_vertices.GetValues()[v].y});
        EXPECT_EQ(before, after);
        // Of the six half-edges of the two kept triangles, three are obstacles and one is the cell
        // side, which leaves the two along the diagonal. In the blob the side is part of the
        // half-edge type.
        u32 obstacles = 0, cellSides = 0;
        for (u32 h = 0; h < floor.GetHalfEdgeCount(); ++h) {
            const u32 type = NavHalfEdgeWord::GetType(floor.GetHalfEdgeWord(h));
            obstacles += type == NavHalfEdgeType_Obstacle;
            cellSides += type == NavHalfEdgeType_CellBoundaryWest;
        }
        EXPECT_EQ(obstacles, 3u); // two walls and the former colour border
        EXPECT_EQ(cellSides, 1u);
        EXPECT_TRUE(floor.IsValid());
        // The start of the boundary record must match the source even though the floor has lost
        // its second square: filtering triangles does not recompute it.
        EXPECT_EQ(
            std::memcmp(&out->m_floorBoundaries.GetValues()[0], &blob->m_floorBoundaries.GetValues()[0], 20),
            0);
    }
    floors.ClearAndRelease();
}
