/*
 * Checks how a DynamicNavMeshQuery turns triangulated regions into a floor with altitudes, typed
 * half-edges and a blob. StaticFloor builds the floor that altitudes are taken from, and
 * Triangulate fills the shared context by hand with sub-edges, classified edges and one output per
 * region. The query steps then run on that context in the order BuildDynamicFloor,
 * ComputeAltitudes, BuildFloorBlob, and a test stops after the step it is about. Results are read
 * back from the context's m_floor, looked up by position, or from the query's result floors.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace Ostra;

namespace {

// Returned by FindHalfEdge when nothing matches, set on classified edges before a floor exists,
// and used in tables of expected half-edges for "no direction to check".
constexpr u32 NoEdge = 0xFFFFFFFFu;
constexpr i32 CellSize = 32;

// One region's polygon: its counter-clockwise points and, per edge i (point i to i + 1), the type
// of the raw edge it lies on and that edge's NavTag.
struct RegionPolygon {
    std::vector<CoordPos> points;
    // Needs one entry per point, since Triangulate indexes it with the point's index.
    std::vector<u32> types;
    // When not empty it also needs one entry per point.
    std::vector<i32> navTags; // of the raw edges; empty: -1
    // Copied to the region's output as m_navTagIndex; it is separate from the tags of the raw
    // edges around the region.
    u32 regionNavTag = 0;
};

// Fixture that owns all that the query's steps point to: the context, the static blob's handler
// and the raw edges have to stay alive until the last step of a test has run.
class DynamicFloorAssemblyTest : public navtest::BaseSystemTest {
protected:
    static Ptr<DynamicNavMeshQuery> MakeQuery() {
        Ptr<DynamicNavMeshQuery> q;
        q.Adopt(new DynamicNavMeshQuery());
        return q;
    }
    void SetUp() override {
        BaseSystemTest::SetUp();
        query = MakeQuery();
        context.emplace();
    }
    // The context goes before the static handler because its m_staticFloor points into the blob
    // that the handler holds. Everything is released before the base class runs its own checks.
    void TearDown() override {
        query = nullptr;
        context.reset();
        staticHandler = nullptr;
        BaseSystemTest::TearDown();
    }

    // A static floor of the given triangles (counter-clockwise vertex triples) and altitudes.
    void StaticFloor(const std::vector<std::pair<CoordPos, float>> &vertices,
                     const std::vector<u32> &triangles) {
        DynamicNavFloor floor;
        for (const auto &v : vertices)
            floor.AddVertex(v.first, v.second);
        // Writing the bound as i + 2 < size keeps the unsigned arithmetic from wrapping on an
        // empty list and ignores an incomplete last triple.
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
            floor.AddTriangle(triangles[i], triangles[i + 1], triangles[i + 2]);
        // Typing comes before pairing: PairHalfEdges sets both partners to Paired, and this loop
        // would overwrite that if it ran later. What stays Obstacle is the outer border.
        for (DynamicNavFloorHalfEdge &h : floor.m_halfEdges)
            h.m_type = DynamicNavHalfEdgeType_Obstacle;
        // Two half-edges are partners when they join the same vertices in opposite directions. For
        // the triangles 0, 1, 2 and 0, 2, 3 these are half-edge 2 (2 to 0) and half-edge 3 (0 to
        // 2).
        for (u32 a = 0; a < floor.GetHalfEdgeCount(); ++a)
            for (u32 b = a + 1; b < floor.GetHalfEdgeCount(); ++b)
                if (floor.m_halfEdges[a].m_startVertex == floor.m_halfEdges[b].m_endVertex &&
                    floor.m_halfEdges[b].m_startVertex == floor.m_halfEdges[a].m_endVertex)
                    floor.PairHalfEdges(a, b);
        // Static, so that the tag outlives the local floor it is registered with by address.
        static DynamicNavTag plain;
        floor.GetOrAddNavTag(&plain);
        staticHandler.Adopt(new TypedBlobHandler<NavFloorBlob>());
        context->m_staticFloor = NavFloorBlobBuilder(floor).Build(*staticHandler);
        ASSERT_NE(context->m_staticFloor, nullptr);
    }

    // Runs the regions through the triangulator into the context's outputs, with one classified
    // edge and one sub-edge per polygon edge, both sorted as the query sorts them.
    void Triangulate(const std::vector<RegionPolygon> &regions) {
        // Works in three passes: collect the polygon edges, sort them and fill the context's edge
        // arrays, then triangulate region by region. The later passes rely on indices into
        // pending, which lists the edges region after region in polygon order.
        DynamicNavMeshContext &c = *context;
        c.m_cellSizeInPixel = CellSize;
        rawEdges.clear();
        rawEdges.reserve(64);
        struct Pending {
            CoordPos a, b;
            const RawEdge *raw;
            i32 region;
        };
        std::vector<Pending> pending;
        for (size_t r = 0; r < regions.size(); ++r) {
            const RegionPolygon &polygon = regions[r];
            for (size_t i = 0; i < polygon.points.size(); ++i) {
                RawEdge raw;
                raw.m_type = polygon.types[i];
                raw.m_navTagIdx = polygon.navTags.empty() ? -1 : polygon.navTags[i];
                // The link is the edge's index within its own polygon, so it starts again at 0 for
                // every region.
                raw.m_link = i32(i);
                rawEdges.push_back(raw);
                pending.push_back(
                    {polygon.points[i], polygon.points[(i + 1) % polygon.points.size()], nullptr, i32(r)});
            }
        }
        // The pointers are set once rawEdges has its final size, because a push_back that outgrows
        // the reserved 64 entries would move the elements and leave earlier pointers dangling.
        for (size_t i = 0; i < pending.size(); ++i)
            pending[i].raw = &rawEdges[i];
        auto lower = [](CoordPos a, CoordPos b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
        // Puts the end with the smaller x, then the smaller y, first. The two regions beside a
        // shared edge run along it in opposite directions, so this gives both copies the same key.
        auto sortedEnds = [&](const Pending &p) {
            return lower(p.a, p.b) ? std::make_pair(p.a, p.b) : std::make_pair(p.b, p.a);
        };
        std::vector<size_t> order(pending.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Copies of a shared edge compare equal and end up next to each other; the stable sort
        // keeps them in the order of their regions.
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            const auto ex = sortedEnds(pending[x]), ey = sortedEnds(pending[y]);
            return std::tie(ex.first.x, ex.first.y, ex.second.x, ex.second.y) <
                   std::tie(ey.first.x, ey.first.y, ey.second.x, ey.second.y);
        });
        // Inverse of order: for the index of an edge in pending it gives the edge's place in the
        // sorted arrays.
        std::vector<u32> positionOf(pending.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const Pending &p = pending[order[k]];
            const auto ends = sortedEnds(p);
            SubEdge s;
            s.m_start = ends.first;
            s.m_end = ends.second;
            s.m_rawEdge = p.raw;
            s.m_number = u32(k);
            c.m_subEdges.PushBack(s);
            ClassifiedEdge e;
            e.m_start = ends.first;
            e.m_end = ends.second;
            e.m_rawEdge = p.raw;
            e.m_edgeNumber = i32(k);
            e.m_sourceNumber = i32(k);
            e.m_region = p.region;
            SetClassifiedEdgeHalfEdge(e, NoEdge);
            c.m_sweepOutput.m_edges.PushBack(e);
            positionOf[order[k]] = u32(k);
        }
        // Index in pending of the current region's first edge. With regions of 5 and 4 points it
        // is 0, then 5.
        size_t edge = 0;
        c.m_outputs.Resize(regions.size());
        for (size_t r = 0; r < regions.size(); ++r) {
            const RegionPolygon &polygon = regions[r];
            // Pointers into m_sweepOutput.m_edges are stored from here on, which works because the
            // array has stopped growing.
            PolygonBuilderPolygon built;
            const size_t n = polygon.points.size();
            for (size_t i = 0; i < n; ++i) {
                built.m_outer.m_points.PushBack(polygon.points[i]);
                // The edge that ends at point i: the one from point i - 1.
                built.m_outer.m_edges.PushBack(&c.m_sweepOutput.m_edges[positionOf[edge + (i + n - 1) % n]]);
            }
            edge += n;
            TriangulatorInputPolygon input;
            ASSERT_TRUE(DynamicNavMeshQueryUtils::BuildTriangulatorInput(built, input));
            PolygonTriangulator triangulator(&input, &c.m_triangulation);
            ASSERT_EQ(triangulator.InitializeAndTriangulate(), 1);
            // Has to come before the conversion, which copies the half-edges and triangles out of
            // m_triangulation; that one object serves all the regions in turn.
            c.m_triangulation.MakeDelaunay();
            DynamicNavMeshQueryUtils::ConvertTriangulation(input.m_vertices, c.m_triangulation,
                                                           c.m_outputs[r]);
            c.m_outputs[r].m_navTagIndex = polygon.regionNavTag;
        }
        c.m_outputCount = u16(regions.size());
    }

    // Matches by position and direction, as a test does not know the indices in the assembled
    // floor. The two sides of a shared edge are found separately by swapping a and b.
    u32 FindHalfEdge(CoordPos a, CoordPos b) const {
        const DynamicNavFloor &f = context->m_floor;
        for (u32 h = 0; h < f.GetHalfEdgeCount(); ++h)
            if (f.m_vertices[f.m_halfEdges[h].m_startVertex].m_pos == a &&
                f.m_vertices[f.m_halfEdges[h].m_endVertex].m_pos == b)
                return h;
        return NoEdge;
    }
    float AltitudeAt(CoordPos p) const {
        for (const DynamicNavFloorVertex &v : context->m_floor.m_vertices)
            if (v.m_pos == p) return v.m_altitude;
        // NAN equals nothing, so a comparison with a position that has no vertex fails instead of
        // passing by chance.
        return NAN;
    }

    // Optional so that a test can start again with a new context by calling emplace while keeping
    // the same query.
    std::optional<DynamicNavMeshContext> context;
    Ptr<DynamicNavMeshQuery> query;
    Ptr<BlobHandler> staticHandler;
    // Owns the raw edges that the context's sub-edges and classified edges point to; Triangulate
    // clears and refills it.
    std::vector<RawEdge> rawEdges;
};

} // namespace

TEST_F(DynamicFloorAssemblyTest, AltitudesComeFromStaticVerticesTrianglesAndTheBorder) {
    // A pyramid with its apex at altitude 8. On the south face the altitude equals y, which is why
    // (4, 2) must get 2.
    StaticFloor({{{0, 0}, 0.0f}, {{16, 0}, 0.0f}, {{16, 16}, 0.0f}, {{0, 16}, 0.0f}, {{8, 8}, 8.0f}},
                {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4});
    // (8, 8) lies on the apex; (4, 2) inside the south face; (20, 8) outside every static triangle
    // between the border vertices (16, 0) and (16, 16).
    Triangulate(
        {{{{0, 0}, {4, 2}, {16, 0}, {20, 8}, {16, 16}, {0, 16}, {8, 8}}, {6, 6, 6, 6, 6, 6, 6}, {}, 0}});
    DynamicNavMeshContext &c = *context;
    ASSERT_TRUE(query->BuildDynamicFloor(c));
    // A simple polygon of 7 points gives 7 - 2 = 5 triangles.
    ASSERT_EQ(c.m_floor.GetTriangleCount(), 5u);
    ASSERT_TRUE(query->ComputeAltitudes(c));
    EXPECT_FLOAT_EQ(AltitudeAt({8, 8}), 8.0f);
    EXPECT_FLOAT_EQ(AltitudeAt({4, 2}), 2.0f);
    EXPECT_FLOAT_EQ(AltitudeAt({20, 8}), 0.0f);
    EXPECT_FLOAT_EQ(c.m_altMax, 8.0f);
    EXPECT_FLOAT_EQ(c.m_altMin, 0.0f);
}

TEST_F(DynamicFloorAssemblyTest, ABorderVertexIsInterpolatedBetweenItsKnownNeighbours) {
    StaticFloor({{{0, 0}, 0.0f}, {{16, 0}, 0.0f}, {{16, 16}, 8.0f}, {{0, 16}, 8.0f}}, {0, 1, 2, 0, 2, 3});
    Triangulate({{{{0, 0}, {16, 0}, {20, 4}, {16, 16}, {0, 16}}, {6, 6, 6, 6, 6}, {}, 0}});
    ASSERT_TRUE(query->BuildDynamicFloor(*context));
    ASSERT_TRUE(query->ComputeAltitudes(*context));
    // The weight is the straight distance to the neighbour (16, 0) over the straight distance
    // between the two neighbours: 5.657 / 16 x 8 = 2.83. Projecting (20, 4) onto the side x = 16
    // would give 2 instead, so the test tells the two apart.
    const float expected = std::hypot(4.0f, 4.0f) / 16.0f * 8.0f;
    EXPECT_FLOAT_EQ(AltitudeAt({20, 4}), expected);
}

TEST_F(DynamicFloorAssemblyTest, AVertexNoSourceGivesAnAltitudeFailsTheFloor) {
    // The new region lies clear of the static triangle and shares no vertex with it, so none of
    // its border vertices has a known altitude to interpolate from. Building the floor still
    // succeeds; the failure belongs to ComputeAltitudes.
    StaticFloor({{{0, 0}, 1.0f}, {{4, 0}, 1.0f}, {{0, 4}, 1.0f}}, {0, 1, 2});
    Triangulate({{{{20, 20}, {28, 20}, {24, 28}}, {6, 6, 6}, {}, 0}});
    ASSERT_TRUE(query->BuildDynamicFloor(*context));
    EXPECT_FALSE(query->ComputeAltitudes(*context));
    EXPECT_EQ(query->GetResult(), DynamicNavMeshQueryResult_AltitudeComputationError);
}

TEST_F(DynamicFloorAssemblyTest, BorderHalfEdgesAreTypedFromTheirEdgesOrTheirPosition) {
    StaticFloor({{{0, 0}, 0.0f}, {{32, 0}, 0.0f}, {{32, 32}, 0.0f}, {{0, 32}, 0.0f}}, {0, 1, 2, 0, 2, 3});
    // West region (NavTag 0) and east region (NavTag 1) share the tag-volume edge x = 16 up to
    // y = 20; above it lies an exclusive tag volume (NavTag 2). The east side of the east region
    // lies on an inner edge of the old floor with nothing across: typed from its position.
    const u32 tv = RawEdgeType_TagVolume;
    context->m_navTags.Resize(3);
    // This flag makes NavTag 2 exclusive. The edges that carry it have no region on their other
    // side below.
    context->m_navTags[2].m_flags = 1;
    Triangulate({
        {{{0, 0}, {16, 0}, {16, 20}, {16, 32}, {0, 32}}, {3, tv, tv, 1, 4}, {-1, 1, 2, -1, -1}, 0},
        {{{16, 0}, {32, 0}, {32, 20}, {16, 20}}, {3, 6, tv, tv}, {-1, -1, 2, 1}, 1},
    });
    DynamicNavMeshContext &c = *context;
    ASSERT_TRUE(query->BuildDynamicFloor(c));
    const DynamicNavFloor &f = c.m_floor;
    // Directions expected here: 0 on the side x = 32, 1 on y = 32 and 3 on y = 0. Rows of other
    // types leave dir at NoEdge and skip that check.
    const struct {
        CoordPos a, b;
        u32 type, dir;
    } expected[] = {
        {{16, 0}, {16, 20}, DynamicNavHalfEdgeType_Paired, NoEdge},    // shared tag-volume edge
        {{16, 20}, {16, 0}, DynamicNavHalfEdgeType_Paired, NoEdge},    // its pair
        {{32, 20}, {16, 20}, DynamicNavHalfEdgeType_Obstacle, NoEdge}, // next to the exclusive volume
        {{16, 20}, {16, 32}, DynamicNavHalfEdgeType_Obstacle, NoEdge},
        {{0, 0}, {16, 0}, DynamicNavHalfEdgeType_CellBoundary, 3},       // raw type 3
        {{32, 0}, {32, 20}, DynamicNavHalfEdgeType_CellBoundary, 0},     // x = cell size, by position
        {{16, 32}, {0, 32}, DynamicNavHalfEdgeType_CellBoundary, 1},     // raw type 1
        {{0, 32}, {0, 0}, DynamicNavHalfEdgeType_FloorBoundary, NoEdge}, // raw type 4
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(testing::Message() << e.a.x << "," << e.a.y << " -> " << e.b.x << "," << e.b.y);
        const u32 h = FindHalfEdge(e.a, e.b);
        // Leaves the test here because h is used as an index right after.
        ASSERT_NE(h, NoEdge);
        EXPECT_EQ(f.m_halfEdges[h].m_type, e.type);
        if (e.dir != NoEdge) EXPECT_EQ(f.m_halfEdges[h].m_cardinalDir, e.dir);
    }
    // The message is part of the expected outcome although BuildDynamicFloor reported success.
    EXPECT_TRUE(log.Saw("It should not happen anymore with AxisAligned Floor Link !"));
}

TEST_F(DynamicFloorAssemblyTest, TheFloorBlobHasOneNavTagPerOutputAndIsValid) {
    StaticFloor({{{0, 0}, 0.0f}, {{32, 0}, 0.0f}, {{32, 32}, 2.0f}, {{0, 32}, 2.0f}}, {0, 1, 2, 0, 2, 3});
    context->m_navTags.Resize(2);
    // Gives NavTag 1 a word that NavTag 0 does not have, so the two regions carry different tags.
    context->m_navTags[1].m_words.PushBack(7);
    // The regions below have four edges each, so the links that Triangulate assigns, 0 to 3, stay
    // below this count.
    context->m_staticLinkCount = 4;
    Triangulate({
        {{{0, 0}, {16, 0}, {16, 32}, {0, 32}}, {3, 7, 1, 2}, {-1, 1, -1, -1}, 0},
        {{{16, 0}, {32, 0}, {32, 32}, {16, 32}}, {3, 0, 1, 7}, {-1, -1, -1, 0}, 1},
    });
    DynamicNavMeshContext &c = *context;
    ASSERT_TRUE(query->BuildDynamicFloor(c));
    ASSERT_TRUE(query->ComputeAltitudes(c));
    ASSERT_TRUE(query->BuildFloorBlob(c));
    const BlobHandler *handler = query->GetResultFloor(0);
    ASSERT_NE(handler, nullptr);
    const NavFloorBlob *blob = static_cast<const NavFloorBlob *>(handler->GetBlob());
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->IsValid());
    // Two regions of four points, two triangles each.
    EXPECT_EQ(blob->GetTriangleCount(), 4u);
    EXPECT_EQ(blob->m_navTags.GetCount(), 2u);

    // A floor left without triangles (all its regions exclusive) still gets a blob.
    context.emplace();
    // The first blob was stored at index 0. The same query now stores a second one under index 1,
    // from a context with no regions in it.
    context->m_floorIdx = 1;
    ASSERT_TRUE(query->BuildDynamicFloor(*context));
    // Having no vertex at all is no error, unlike having a vertex that gets no altitude.
    ASSERT_TRUE(query->ComputeAltitudes(*context));
    ASSERT_TRUE(query->BuildFloorBlob(*context));
    ASSERT_NE(query->GetResultFloor(1), nullptr);
    const NavFloorBlob *empty = static_cast<const NavFloorBlob *>(query->GetResultFloor(1)->GetBlob());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTriangleCount(), 0u);
    EXPECT_EQ(empty->m_navTags.GetCount(), 0u);
}
