/*
 * Triangulates one boundary floor into a DynamicNavFloor. Each outer contour is triangulated
 * together with the holes of its colour, refined against the height field if there is one, and
 * appended to the same output floor. Pointers to the contour segments travel through the
 * triangulation as half-edge user words, so later steps can tell border edges from inner ones and
 * link neighbouring colours. Border types are set once all contours are in, and the area test
 * comes after that because it reads those types.
 */
#include "wendralgeneration/navmesh/dynamicnavfloorbuilder.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralgeneration/raster/triangulationrastersource.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/base/timer.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/dynamicnavmesh/polygontriangulator.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"

#include <cfloat>
#include <cmath>

namespace Ostra {

namespace {
// index is the point's place in contour order, kept so that it can still be found after the points
// are sorted by position.
struct FloorBuilderPoint {
    i32 x, y;
    u32 index;
};

// Undoes the pointer-to-integer cast made when the contours are filled. Word 0 gives null, which
// callers treat as an edge without a contour segment. The boundary segments must therefore outlive
// the triangulation.
BoundarySegment *SegmentOfWord(u64 word) {
    return reinterpret_cast<BoundarySegment *>(uptr(word));
}

// One contour's points and segments, appended to the shared running numbering.
bool CollectContour(const BoundaryPolygon &polygon, Array<FloorBuilderPoint> &points,
                    Array<BoundarySegment *> &segments) {
    // Both arrays grow by one per step, so segment i starts at point i. The segment count bounds
    // the walk even if the list is a ring, and a segment without a start vertex fails the contour.
    BoundarySegment *s = polygon.m_first;
    for (u32 i = 0; i < polygon.m_segmentCount && s; ++i, s = s->m_next) {
        const BoundaryVertex *v = s->m_start;
        if (!v || !points.PushBack({v->m_x, v->m_y, u32(points.GetSize())}) || !segments.PushBack(s))
            return false;
    }
    return true;
}

// The cast drops the fraction, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3. The rounded value must fit an i32.
i32 RoundHalfAway(float v) {
    return i32(v >= 0.0f ? v + 0.5f : v - 0.5f);
}
} // namespace

int DynamicNavFloorBuilder::BuildNavFloor(BoundaryFloor &floor, FloorHeightField *heightField,
                                          DynamicNavFloor &output, const Array<i32> &colourToNavTag,
                                          const Array<DynamicNavTag> &navTags) {
    // Clears the half-edge index on every segment, skipped contours included.
    // SetBorderHalfEdgeTypes trusts any index >= 0 on a twin, so one left from an earlier build
    // would pair unrelated edges.
    for (BoundaryPolygon *p = floor.m_firstPolygon; p; p = p->m_nextInFloor) {
        BoundarySegment *s = p->m_first;
        for (u32 i = 0; i < p->m_segmentCount && s; ++i, s = s->m_next)
            s->m_halfEdge = -1;
    }
    DynamicNavCell::EmptyFloor(output);
    if (!floor.m_firstPolygon) return 1;

    DynamicTriangulation triangulation;
    TriangulatorInputPolygon input;
    Array<i32> colours;
    Array<BoundarySegment *> halfEdgeSegments; // per floor half-edge, the segment it lies on
    Array<FloorBuilderPoint> points;
    Array<BoundarySegment *> segments;
    Array<u32> contourEnds;
    Array<u32> remap;
    for (BoundaryPolygon *outer = floor.m_firstPolygon; outer; outer = outer->m_nextInFloor) {
        // Clockwise polygons are holes and are picked up with their outer contour below. Two
        // segments or fewer enclose no area.
        if (outer->m_clockwise || outer->m_segmentCount <= 2) continue;
        triangulation.Clear();
        input.m_vertices.Clear();
        input.m_exterior.m_indices.Clear();
        input.m_exterior.m_userWords.Clear();
        input.m_holes.Clear();
        points.Clear();
        segments.Clear();
        contourEnds.Clear();
        if (!colours.PushBack(outer->m_colour)) return 0;
        // The ordinal is stored on every triangle of this contour. m_navTags is filled from
        // colours in the same order at the end, so the ordinal is also the index of the triangle's
        // tag. Two outer contours of one colour get two entries.
        const u32 ordinal = u32(colours.GetSize() - 1);

        // The outer contour, then every hole of its colour, numbered in one run.
        if (!CollectContour(*outer, points, segments) || !contourEnds.PushBack(u32(points.GetSize())))
            return 0;
        for (BoundaryPolygon *hole = floor.m_firstPolygon; hole; hole = hole->m_nextInFloor)
            if (hole->m_clockwise && hole->m_colour == outer->m_colour)
                if (!CollectContour(*hole, points, segments) || !contourEnds.PushBack(u32(points.GetSize())))
                    return 0;

        // Equal positions of the contour and its holes become one triangulation vertex.
        const u32 n = u32(points.GetSize());
        if (!remap.Resize(n)) return 0;
        // Sorting puts equal positions next to each other, so one pass can merge them. Only points
        // is sorted; segments stays in contour order.
        QuickSort(points.GetData(), 0, n, [](const FloorBuilderPoint &a, const FloorBuilderPoint &b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        // For (5,0), (0,0), (5,0) the sorted order is point 1, 0, 2. The vertices become (0,0) and
        // (5,0), and remap is 1, 0, 1.
        for (u32 i = 0; i < n; ++i) {
            if (i == 0 || points[i].x != points[i - 1].x || points[i].y != points[i - 1].y)
                if (!input.m_vertices.PushBack(CoordPos{points[i].x, points[i].y})) return 0;
            remap[points[i].index] = u32(input.m_vertices.GetSize() - 1);
        }
        if (!input.m_holes.Resize(contourEnds.GetSize() - 1)) return 0;
        // contourEnds holds end positions: with {4, 7} the exterior takes points 0 to 3 and the
        // first hole 4 to 6. The loop step reads the old end into first before it moves c on.
        for (uptr c = 0, first = 0; c < contourEnds.GetSize(); first = contourEnds[c++]) {
            TriangulatorInputPolygon::Contour &contour = c == 0 ? input.m_exterior : input.m_holes[c - 1];
            for (u32 i = u32(first); i < contourEnds[c]; ++i)
                if (!contour.m_indices.PushBack(remap[i]) ||
                    !contour.m_userWords.PushBack(u64(uptr(segments[i]))))
                    return 0;
        }

        PolygonTriangulator triangulator(&input, &triangulation);
        if (!triangulator.InitializeAndTriangulate()) return 0;
        // The triangulator's input has only x and y, so altitudes are put back here from the
        // segment that starts at each vertex. Where several contour points were merged into one
        // vertex, the last half-edge visited decides.
        for (u32 h = 0; h < triangulation.GetHalfEdgeCount(); ++h)
            if (const BoundarySegment *s = SegmentOfWord(triangulation.GetHalfEdge(h).m_userData))
                triangulation.SetVertexAltitude(triangulation.GetHalfEdge(h).m_startVertex,
                                                s->m_start->m_altitude);
        triangulation.MakeDelaunay();
        if (heightField) InsertHeightFieldWorstPoints(triangulation, *heightField);
        if (m_system.GetDisplayListManager()) DisplayRefinedTriangulation(triangulation, heightField);
        if (!AddTriangulationToFloor(triangulation, output, halfEdgeSegments, ordinal)) return 0;
    }
    // No contour had enough segments to triangulate, which counts as success with an empty floor.
    if (colours.IsEmpty()) {
        DynamicNavCell::EmptyFloor(output);
        return 1;
    }
    // This waits until every contour is in the floor, because an edge towards another colour may
    // have its partner in a triangulation added later.
    if (!SetBorderHalfEdgeTypes(output, halfEdgeSegments)) return 0;

    // Small floors are noise, unless they touch the cell border or another floor.
    const GeneratorAdvancedParameters &advanced = m_system.GetParameters().m_advanced;
    const float minimum = advanced.m_noiseReductionSurface < advanced.m_minConnectedSurface
                              ? advanced.m_noiseReductionSurface
                              : advanced.m_minConnectedSurface;
    // A minimum of zero or less turns the test off. ComputeArea returns FLT_MAX for a floor that
    // touches a border, so such a floor is never dropped here.
    if (minimum > 0.0f && ComputeArea(output) < minimum) {
        DynamicNavCell::EmptyFloor(output);
        return 1;
    }
    // A colour outside colourToNavTag, or one mapped outside navTags, fails the whole floor, since
    // its triangles would have no tag to refer to.
    for (i32 colour : colours) {
        const i32 index =
            colour >= 0 && uptr(colour) < colourToNavTag.GetSize() ? colourToNavTag[uptr(colour)] : -1;
        if (index < 0 || uptr(index) >= navTags.GetSize() ||
            !output.m_navTags.PushBack(&navTags[uptr(index)]))
            return 0;
    }
    return 1;
}

// Sums the triangle areas in space, so a slope counts for more than its footprint. The border
// types must already be set.
float DynamicNavFloorBuilder::ComputeArea(const DynamicNavFloor &floor) const {
    const float pixelSize = m_system.GetParameters().m_pixelSize;
    float area = 0.0f;
    for (u32 t = 0; t < floor.GetTriangleCount(); ++t) {
        const u32 e = floor.m_triangles[t];
        float p[3][3];
        for (u32 i = 0; i < 3; ++i) {
            const DynamicNavFloorHalfEdge &h = floor.m_halfEdges[e + i];
            // One edge on a cell or floor boundary is enough: the floor may continue beyond it, so
            // its own area says nothing about its real size.
            if (h.m_type == DynamicNavHalfEdgeType_FloorBoundary ||
                h.m_type == DynamicNavHalfEdgeType_CellBoundary)
                return FLT_MAX;
            const DynamicNavFloorVertex &v = floor.m_vertices[h.m_startVertex];
            p[i][0] = float(v.m_pos.x) * pixelSize;
            p[i][1] = float(v.m_pos.y) * pixelSize;
            p[i][2] = v.m_altitude;
        }
        // Half the length of the cross product of two sides. With a pixel size of 0.5, a flat
        // triangle (0,0), (4,0), (0,3) has sides of 2 and 1.5 and an area of 1.5.
        const float ax = p[1][0] - p[0][0], ay = p[1][1] - p[0][1], az = p[1][2] - p[0][2];
        const float bx = p[2][0] - p[0][0], by = p[2][1] - p[0][1], bz = p[2][2] - p[0][2];
        const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        area += 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return area;
}

// Appends one triangulation to the floor, reusing vertices that earlier ones put at the same
// position. halfEdgeSegments must have started empty together with the floor, because its entry i
// describes floor half-edge i.
int DynamicNavFloorBuilder::AddTriangulationToFloor(const DynamicTriangulation &triangulation,
                                                    DynamicNavFloor &floor,
                                                    Array<BoundarySegment *> &halfEdgeSegments,
                                                    u32 navTagIndex) {
    const i64 start = m_timingEnabled ? Timer::GetRawTicks() : 0;
    if (triangulation.GetTriangleCount() < 1 || triangulation.GetVertexCount() < 3) return 1;
    const u32 before = floor.GetVertexCount();
    Array<u32> vertexMap, halfEdgeMap;
    if (!vertexMap.Resize(triangulation.GetVertexCount()) ||
        !halfEdgeMap.Resize(triangulation.GetHalfEdgeCount()))
        return 0;
    for (u32 v = 0; v < triangulation.GetVertexCount(); ++v) {
        const DynamicTriangulationVertex &tv = triangulation.GetVertex(v);
        u32 found = DynamicNavFloor::Invalid;
        // Only vertices from before this call are searched, as those of one triangulation were
        // already merged. A vertex that is found keeps the altitude it has.
        for (u32 f = 0; f < before && found == DynamicNavFloor::Invalid; ++f)
            if (floor.m_vertices[f].m_pos == tv.m_pos) found = f;
        if (found == DynamicNavFloor::Invalid) found = floor.AddVertex(tv.m_pos, tv.m_altitude);
        if (found == DynamicNavFloor::Invalid) return 0;
        vertexMap[v] = found;
    }
    for (u32 &h : halfEdgeMap)
        h = DynamicNavFloor::Invalid;
    for (u32 t = 0; t < triangulation.GetTriangleCount(); ++t) {
        const u32 h0 = triangulation.GetTriangle(t).m_firstHalfEdge;
        if (h0 >= triangulation.GetHalfEdgeCount()) continue;
        const u32 h[3] = {h0, triangulation.GetHalfEdge(h0).m_next,
                          triangulation.GetHalfEdge(triangulation.GetHalfEdge(h0).m_next).m_next};
        const u32 ft = floor.AddTriangle(vertexMap[triangulation.GetHalfEdge(h[0]).m_startVertex],
                                         vertexMap[triangulation.GetHalfEdge(h[1]).m_startVertex],
                                         vertexMap[triangulation.GetHalfEdge(h[2]).m_startVertex]);
        if (ft == DynamicNavFloor::Invalid) return 0;
        const u32 e = floor.m_triangles[ft];
        floor.m_triangleNavTags[ft] = navTagIndex;
        for (u32 i = 0; i < 3; ++i) {
            // Records the new index in both directions: from triangulation half-edge to floor
            // half-edge for the pairing below, and on the contour segment so that its twin can
            // find this edge.
            halfEdgeMap[h[i]] = e + i;
            BoundarySegment *s = SegmentOfWord(triangulation.GetHalfEdge(h[i]).m_userData);
            if (!halfEdgeSegments.PushBack(s)) return 0;
            if (s) s->m_halfEdge = i32(e + i);
        }
    }
    for (u32 h = 0; h < triangulation.GetHalfEdgeCount(); ++h) {
        const u32 pair = triangulation.GetHalfEdge(h).m_pair;
        // Each pair is seen from both sides, so it is linked only from the lower index. Half-edges
        // of skipped triangles are still Invalid in the map and stay unlinked.
        if (pair == DynamicTriangulation::Invalid || pair < h) continue;
        if (halfEdgeMap[h] != DynamicNavFloor::Invalid && halfEdgeMap[pair] != DynamicNavFloor::Invalid)
            floor.PairHalfEdges(halfEdgeMap[h], halfEdgeMap[pair]);
    }
    if (m_timingEnabled)
        m_buildMilliseconds +=
            float(double(Timer::GetRawTicks() - start) * 1000.0 / double(Timer::GetRawFrequency()));
    return 1;
}

// Gives each unpaired half-edge a type from the contour segment it lies on, or pairs it with its
// neighbour of another colour. Returns 0 if an edge cannot be resolved.
int DynamicNavFloorBuilder::SetBorderHalfEdgeTypes(DynamicNavFloor &floor,
                                                   const Array<BoundarySegment *> &halfEdgeSegments) {
    const i32 sizeX = m_descriptor.cellPixelSize.width, sizeY = m_descriptor.cellPixelSize.height;
    const u32 count = floor.GetHalfEdgeCount();
    for (u32 h = 0; h < count; ++h) {
        DynamicNavFloorHalfEdge &he = floor.m_halfEdges[h];
        if (he.m_pair != DynamicNavFloor::Invalid) continue;
        const BoundarySegment *s = h < halfEdgeSegments.GetSize() ? halfEdgeSegments[h] : nullptr;
        if (!s) return 0; // an unpaired inner edge
        const CoordPos &a = floor.m_vertices[he.m_startVertex].m_pos,
                       &b = floor.m_vertices[he.m_endVertex].m_pos;
        // Positions are pixels relative to the cell, so its borders lie at 0 and at the cell size.
        // With a width of 64, the edge (64,3) to (64,9) is on an x border.
        const bool onX = a.x == b.x && (a.x == 0 || a.x == sizeX);
        const bool onY = a.y == b.y && (a.y == 0 || a.y == sizeY);
        switch (s->m_type) {
        case BoundaryEdge_CellBorderPlusX:
        case BoundaryEdge_CellBorderMinusX:
        case BoundaryEdge_CellBorderPlusY:
        case BoundaryEdge_CellBorderMinusY:
            // Even border types belong to x borders and odd ones to y borders. A mismatch is only
            // logged; the edge still becomes a cell boundary, with the segment type as its
            // direction.
            if (!((s->m_type % 2 == 0) ? onX : onY)) OSTRA_LOG_ERROR("Error on cell Boundary");
            he.m_type = DynamicNavHalfEdgeType_CellBoundary;
            he.m_cardinalDir = u32(s->m_type);
            break;
        case BoundaryEdge_OtherFloor:
            if (onX) OSTRA_LOG_ERROR("It should not happen anymore with AxisAligned Floor Link !");
            if (onY) OSTRA_LOG_ERROR("It should not happen anymore with AxisAligned Floor Link !");
            he.m_type = DynamicNavHalfEdgeType_FloorBoundary;
            break;
        case BoundaryEdge_OtherColour: {
            u32 other = DynamicNavFloor::Invalid;
            if (s->m_twin && s->m_twin->m_halfEdge >= 0 && u32(s->m_twin->m_halfEdge) < count)
                other = u32(s->m_twin->m_halfEdge);
            // Without a usable twin, the partner is searched by position: an unpaired edge running
            // from b to a. Starting at h + 1 is enough, because earlier edges have been dealt with
            // by now.
            for (u32 j = h + 1; j < count && other == DynamicNavFloor::Invalid; ++j) {
                const DynamicNavFloorHalfEdge &o = floor.m_halfEdges[j];
                if (o.m_pair == DynamicNavFloor::Invalid && floor.m_vertices[o.m_startVertex].m_pos == b &&
                    floor.m_vertices[o.m_endVertex].m_pos == a)
                    other = j;
            }
            if (other != DynamicNavFloor::Invalid) floor.PairHalfEdges(h, other);
            break;
        }
        default:
            he.m_type = DynamicNavHalfEdgeType_Obstacle;
            break;
        }
        // Catches an edge that still has no type, such as one towards another colour for which no
        // partner was found.
        if (floor.m_halfEdges[h].m_type == DynamicNavFloor::Invalid) return 0;
    }
    return 1;
}

// Greedy refinement: measure the height error at the samples, insert a vertex at the worst one,
// and repeat until the worst error is within the tolerance. Vertices already inserted stay,
// whichever way the loop ends.
void DynamicNavFloorBuilder::InsertHeightFieldWorstPoints(DynamicTriangulation &triangulation,
                                                          FloorHeightField &heightField) {
    const GeneratorParameters &parameters = m_system.GetParameters();
    const float tolerance = parameters.m_verticalAccuracy;
    // Written as negated comparisons so that a NaN tolerance also returns. FLT_MAX or more means
    // no refinement.
    if (!(tolerance > 0.0f) || !(tolerance < FLT_MAX)) return;
    GeneratorIntBox region = heightField.GetUsedBox();
    if (region.minX > region.maxX || region.minY > region.maxY) return;
    const i32 step = heightField.GetStepInPixels(), S = heightField.GetStepInCoords();
    const i32 k = m_system.GetPixelMetrics().m_coordsPerPixel;
    const float pixelSize = parameters.m_pixelSize;
    Array<u32> collected;
    bool measure = true;
    for (;;) {
        if (measure) {
            // The first pass covers the whole used box and all triangles. Later passes are limited
            // to the region and the triangles changed by the last insertion.
            RasterCell raster(parameters, m_descriptor, nullptr, nullptr, pixelSize * float(step), &region);
            TriangulationRasterSource source(raster, m_system, step, triangulation, region,
                                             collected.IsEmpty() ? nullptr : &collected, m_descriptor);
            if (!RasterSource::Run(raster, source)) return;
            if (heightField.UpdateErrors(raster, m_descriptor) == 1) return;
        }
        HeightFieldSample *worst = heightField.FindWorstSample();
        if (!worst || !(std::fabs(worst->m_error) > tolerance)) return;
        // The sample position becomes a whole pixel. With a pixel size of 0.5 and k = 128, x = 3.0
        // gives 768 and then pixel 6. FloorDivide keeps negative positions in the right pixel, and
        // subtracting the box minimum makes the result relative to the cell, as the
        // triangulation's vertices are.
        const i32 ix = RoundHalfAway(worst->m_x * 128.0f / pixelSize);
        const i32 iy = RoundHalfAway(worst->m_y * 128.0f / pixelSize);
        const CoordPos p{FloorDivide(ix, k) - m_descriptor.cellPixelBox.minX,
                         FloorDivide(iy, k) - m_descriptor.cellPixelBox.minY};
        collected.Clear();
        DynamicTriangulation::LocateResult result;
        triangulation.InsertVertex(result, p, &collected);
        if (result.m_vertex != DynamicTriangulation::Invalid &&
            result.m_vertex < triangulation.GetVertexCount())
            triangulation.SetVertexAltitude(result.m_vertex, worst->m_highest);
        // No new vertex came of this sample, so it is marked done and the next worst is tried
        // without measuring again. Without the mark the same sample could be picked forever.
        if (result.m_code != DynamicTriangulation::Locate_Inserted) {
            worst->m_done = 1;
            measure = false;
            collected.Clear();
            continue;
        }
        measure = true;
        if (collected.IsEmpty()) continue;
        // Only the grid cells under the new triangles, and one more on every side, are measured.
        GeneratorIntBox box{2147483647, 2147483647, -2147483647, -2147483647};
        for (u32 t : collected) {
            i32 lo[2] = {2147483647, 2147483647}, hi[2] = {-2147483647, -2147483647};
            u32 h = triangulation.GetTriangle(t).m_firstHalfEdge;
            for (u32 i = 0; i < 3; ++i, h = triangulation.GetHalfEdge(h).m_next) {
                const CoordPos &v = triangulation.GetStartPos(h);
                const i32 c[2] = {(v.x + m_descriptor.cellPixelBox.minX) * k,
                                  (v.y + m_descriptor.cellPixelBox.minY) * k};
                for (u32 a = 0; a < 2; ++a) {
                    lo[a] = c[a] < lo[a] ? c[a] : lo[a];
                    hi[a] = c[a] > hi[a] ? c[a] : hi[a];
                }
            }
            // The 1 taken off the low side includes the grid cell before a vertex that lies
            // exactly on a grid line: with S = 256, a low of 256 gives cell 0, while a high of 512
            // gives cell 2.
            const i32 g0x = FloorDivide(lo[0] - 1, S), g0y = FloorDivide(lo[1] - 1, S);
            const i32 g1x = FloorDivide(hi[0], S), g1y = FloorDivide(hi[1], S);
            box.minX = g0x < box.minX ? g0x : box.minX;
            box.minY = g0y < box.minY ? g0y : box.minY;
            box.maxX = g1x > box.maxX ? g1x : box.maxX;
            box.maxY = g1y > box.maxY ? g1y : box.maxY;
        }
        region = {box.minX - 1, box.minY - 1, box.maxX + 1, box.maxY + 1};
    }
}

} // namespace Ostra
