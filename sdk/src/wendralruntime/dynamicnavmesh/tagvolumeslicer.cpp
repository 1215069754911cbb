/*
 * Cuts a tag volume's contour against one nav floor and outputs closed loops, each stored as pairs
 * of points in pixels relative to the floor's cell. Slice drives the steps in a fixed order:
 * contour, floor lines and vertex statuses, arrangement, cancelling, then two traces. They share
 * data through members: m_contour and m_sliceEdges feed RunArrangement, which fills m_pieces with
 * contour pieces first and floor pieces from m_firstFloorPiece on. Pieces point into m_sliceEdges,
 * so that array must not grow or be reordered once they exist. The contour trace goes first, and
 * the floor trace takes only pieces it left unused.
 */
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/contourlineextractor.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshqueryutils.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/slicingsorts.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/tagvolume.h"

#include <cmath>

namespace Ostra {

namespace {

// Kinds of arrangement points: the ends' kinds by edge type, then crossings by pair.
u32 EndKind(u32 type) {
    return type == SliceEdgeType_Contour ? 0 : type == SliceEdgeType_Iso ? 2 : 1;
}
u32 CrossingKind(u32 typeA, u32 typeB) {
    const bool aContour = typeA == SliceEdgeType_Contour, bContour = typeB == SliceEdgeType_Contour;
    // Two contour edges or two floor edges give 6; a mixed pair is named by its floor edge,
    // whichever argument holds it, so (contour, iso) and (iso, contour) both give 3.
    if (aContour == bContour) return 6;
    const u32 other = aContour ? typeB : typeA;
    return other == SliceEdgeType_Iso ? 3 : other == SliceEdgeType_Obstacle ? 5 : 4;
}

// Borders count as overlapping, so edges that only touch at an end still reach the exact segment
// test.
bool SliceBoxesOverlap(const SliceEdge &a, const SliceEdge &b) {
    // Ends are ordered by x: the x range is start..end.
    const i32 aMinY = a.m_start.y < a.m_end.y ? a.m_start.y : a.m_end.y;
    const i32 aMaxY = a.m_start.y < a.m_end.y ? a.m_end.y : a.m_start.y;
    const i32 bMinY = b.m_start.y < b.m_end.y ? b.m_start.y : b.m_end.y;
    const i32 bMaxY = b.m_start.y < b.m_end.y ? b.m_end.y : b.m_start.y;
    return a.m_start.x <= b.m_end.x && b.m_start.x <= a.m_end.x && aMinY <= bMaxY && bMinY <= aMaxY;
}

// Ends are stored in x, then y order, and m_isReversed keeps the walking direction. A piece walked
// from (5,0) to (2,0) is stored as (2,0)-(5,0) with the flag set, and this returns (5,0).
CoordPos PieceFrom(const SlicerSubEdge &p) {
    return p.m_isReversed ? p.m_end : p.m_start;
}
CoordPos PieceTo(const SlicerSubEdge &p) {
    return p.m_isReversed ? p.m_start : p.m_end;
}

// Direction is ignored: because ends are stored in order, opposite pieces over the same segment
// compare equal here.
bool SameEnds(const SlicerSubEdge &a, const SlicerSubEdge &b) {
    return a.m_start == b.m_start && a.m_end == b.m_end;
}

// Left turns (2) before straight (1) before right turns (0).
int TurnKind(i64 inX, i64 inY, i64 outX, i64 outY) {
    // The sign of the cross product gives the side. Coming in along (1,0), going out along (0,1)
    // gives 1, a left turn, and (0,-1) gives -1, a right turn. Going straight back along (-1,0)
    // gives 0 and so counts as straight.
    const i64 cross = inX * outY - inY * outX;
    return cross > 0 ? 2 : cross == 0 ? 1 : 0;
}

// Altitude at P of the plane through the three vertices.
float PlaneAltitude(const Vec3f &a, const Vec3f &b, const Vec3f &c, const CoordPos &p) {
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y, abz = double(b.z) - a.z;
    const double acx = double(c.x) - a.x, acy = double(c.y) - a.y, acz = double(c.z) - a.z;
    // The normal is AB x AC, and the plane equation is solved for z. With a=(0,0,0), b=(10,0,1),
    // c=(0,10,0) and p=(5,2), the normal is (-10,0,100) and the altitude 0 - (-10*5)/100 = 0.5.
    const double nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
    // A triangle that projects to a line has no single altitude at p; the first vertex's altitude
    // also avoids dividing by zero.
    if (nz == 0.0) return a.z;
    return float(double(a.z) - (nx * (p.x - double(a.x)) + ny * (p.y - double(a.y))) / nz);
}

} // namespace

TagVolumeSlicer::TagVolumeSlicer(Database *database, NavFloor *floor, WorkingMemory *workingMemory)
    : m_database(database), m_floor(floor), m_workingMemory(workingMemory) {
    // The box starts inverted, so the first ExpandByPos sets both its minimum and its maximum.
    m_contourBox = Box2i(INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1);
    m_enlargedBox = m_contourBox;
}

// Tests the distance to the middle of the range against half its height, widened by 0.1 at both
// ends: for a range of 1 to 3, altitudes from 0.9 to 3.1 are on the floor.
i32 TagVolumeSlicer::ComputeAltitudeStatus(float altMin, float altMax, float z) {
    return std::fabs((altMin + altMax) / 2 - z) <= (altMax - altMin) / 2 + 0.1f ? VertexStatus_OnFloor
                                                                                : VertexStatus_OffFloor;
}

Vec3f TagVolumeSlicer::ToWorld(const CoordPos &pixel, float altitude) const {
    // One pixel is 128 integer units, hence the shift by 7. The sum is widened to 64 bits first,
    // because an origin near 2^30 shifted by 7 does not fit in 32 bits.
    const float precision = m_database->m_genMetrics.integerPrecision;
    return {float((i64(m_cellOrigin.x) + pixel.x) << 7) * precision,
            float((i64(m_cellOrigin.y) + pixel.y) << 7) * precision, altitude};
}

// A NotConcerned result leaves the output as it was, since it is cleared only once the contour is
// known to reach the floor's box. After Failed the output may hold some of the loops, so callers
// should use it only on Sliced.
u8 TagVolumeSlicer::Slice(const TagVolume &tagVolume, Polylines *output, DisplayListScope *displayList) {
    const NavFloorBlob *blob = m_floor ? m_floor->m_navFloorBlob : nullptr;
    if (!m_database || !blob || !output) return Result_NotConcerned;
    const TagVolumeDatabaseExtent *footprint = tagVolume.GetDatabaseFootprint(m_database->m_databaseIndex);
    if (!footprint) return Result_NotConcerned;
    m_altMin = footprint->m_box.m_min.z;
    m_altMax = footprint->m_box.m_max.z;
    // Ranges that merely touch still count as overlapping.
    if (!(m_floor->m_altMin <= m_altMax && m_altMin <= m_floor->m_altMax)) return Result_NotConcerned;

    m_contour.Clear();
    m_vertexStatus.Clear();
    m_refinedContour.Clear();
    m_sliceEdges.Clear();
    m_pieces.Clear();
    m_output = output;
    const i32 cellSize = m_database->m_genMetrics.cellSizeInPixel;
    auto origin = [cellSize](i32 cell) {
        // The product is formed in 64 bits and clamped to +/-2^30, so the cast to i32 cannot
        // overflow and adding a pixel offset within a cell leaves headroom.
        const i64 v = i64(cell) * cellSize, limit = i64(1) << 30;
        return i32(v > limit ? limit : v < -limit ? -limit : v);
    };
    m_cellOrigin = {origin(m_floor->m_cellPos.x), origin(m_floor->m_cellPos.y)};
    // Needs m_cellOrigin, which turns the volume's points into cell pixels.
    const u8 contour = ComputeContour(tagVolume);
    if (contour != Result_Sliced) return contour;
    output->Clear();
    if (!ComputeContourLinesAndStatus(displayList) || !RunArrangement()) return Result_Failed;
    if (displayList) DrawEdges(displayList, true);

    Array<u8> removed;
    if (!removed.Resize(m_pieces.GetSize())) return Result_Failed;
    // Must come before both traces, which skip pieces flagged in this array. The flags are indexed
    // like m_pieces, so the pieces must keep their order from here on.
    CancelDuplicates(removed);
    const bool traced = Trace(removed, true);
    if (traced) {
        // Floor pieces taken by the contour trace are only marked as used while it runs, so that
        // several contour loops may share one. They are retired here, before the floor trace could
        // build a second loop from them.
        for (uptr i = m_firstFloorPiece; i < m_pieces.GetSize(); ++i)
            if (m_pieces[i].m_used) removed[i] = 1;
    }
    const bool ok = traced && Trace(removed, false);
    // Trace leaves an empty polyline at the back when its last loop was dropped.
    if (!output->IsEmpty() && output->Back().IsEmpty()) output->PopBack();
    m_edgeVertices.ClearAndRelease();
    if (!ok) return Result_Failed;
    if (displayList) DrawOutput(displayList);
    return Result_Sliced;
}

u8 TagVolumeSlicer::ComputeContour(const TagVolume &tagVolume) {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    Array<Vec2f> extruded;
    const Array<Vec2f> *points = &tagVolume.m_contour;
    // Volumes with an obstacle type use a contour extruded by a quarter of a pixel; if the
    // extrusion fails, the plain contour is used.
    if (tagVolume.GetObstacleType() != TagVolumeObstacleType_Undefined &&
        tagVolume.ComputeExtrudedContour(0.25f * metrics.pixelSize, 0.0f, extruded))
        points = &extruded;
    const u32 n = u32(points->GetSize());
    if (n < 3) return Result_NotConcerned;
    m_contourBox = Box2i(INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1);
    // The points are walked from last to first, so m_contour has the opposite winding to the
    // source contour.
    for (u32 i = n; i-- > 0;) {
        const CoordPos p = DynamicNavMeshQueryUtils::ComputeCellPixelPos(
            m_cellOrigin, metrics.integerPrecision, (*points)[i]);
        // Points that round to the same pixel as their predecessor are dropped, since they would
        // give edges of no length.
        if (!m_contour.IsEmpty() && m_contour.Back() == p) continue;
        m_contour.PushBack(p);
        m_contourBox.ExpandByPos(p.x, p.y);
    }
    // One extra pixel on each side keeps triangles that lie just beside the contour among those
    // handed to the extractor.
    m_enlargedBox = Box2i(m_contourBox.m_minX - 1, m_contourBox.m_minY - 1, m_contourBox.m_maxX + 1,
                          m_contourBox.m_maxY + 1);
    const u8 *box = m_floor->m_navFloorBlob->m_box;
    // The blob's box holds min x, min y, max x, max y in that order; a contour touching its border
    // is still concerned.
    if (m_contourBox.m_maxX < box[0] || m_contourBox.m_minX > box[2] || m_contourBox.m_maxY < box[1] ||
        m_contourBox.m_minY > box[3])
        return Result_NotConcerned;
    // From here on m_contour is closed: its last point equals its first, so n points describe n -
    // 1 edges. The first pixel is added only when neither the source points nor rounding have
    // already closed the contour.
    const Vec2f &first = (*points)[0], &last = (*points)[n - 1];
    if ((first.x != last.x || first.y != last.y) && !(m_contour.Back() == m_contour[0]))
        m_contour.PushBack(m_contour[0]);
    return Result_Sliced;
}

bool TagVolumeSlicer::ComputeContourLinesAndStatus(DisplayListScope *displayList) {
    const NavFloorBlob &blob = *m_floor->m_navFloorBlob;
    const u32 triangleCount = blob.GetTriangleCount(), vertexCount = blob.GetVertexCount();
    // The loops below read half-edges up to 3 * triangleCount - 1 and one altitude per vertex, so
    // a blob with fewer is refused.
    if (blob.GetHalfEdgeCount() < 3 * triangleCount || blob.m_altitudes.GetCount() < vertexCount)
        return false;
    WorkingMemArray<Box2i> boxes(m_workingMemory);
    WorkingMemArray<Vec3f> positions(m_workingMemory);
    WorkingMemArray<u32> mask(m_workingMemory);
    // One bit per triangle, rounded up to whole words: 38 triangles need (38 + 31) / 32 = 2 words,
    // and triangle 37 is bit 5 of word 1.
    const u32 maskWords = (triangleCount + 31) / 32;
    if (!boxes.IsInitialized() || !positions.IsInitialized() || !mask.IsInitialized() ||
        !boxes.Reserve(triangleCount) || !positions.Reserve(vertexCount) || !mask.Reserve(maskWords))
        return false;
    const NavVertex *vertices = blob.m_vertices.GetValues();
    const float *altitudes = blob.m_altitudes.GetValues();
    for (u32 v = 0; v < vertexCount; ++v)
        positions.PushBack({float(vertices[v].x), float(vertices[v].y), altitudes[v]});
    for (u32 w = 0; w < maskWords; ++w)
        mask.PushBack(0);
    // Triangle t owns the half-edges 3t to 3t + 2, and corner k is the start of the k-th. A vertex
    // number out of range falls back to 0 so that it cannot index past the arrays.
    auto corner = [&](u32 t, u32 k) {
        const u32 v = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * t + k));
        return v < vertexCount ? v : 0;
    };
    for (u32 t = 0; t < triangleCount; ++t) {
        Box2i box;
        for (u32 k = 0; k < 3; ++k)
            box.ExpandByPos(vertices[corner(t, k)].x, vertices[corner(t, k)].y);
        // Pushed for each triangle, overlapping or not, because the status loop indexes boxes by
        // triangle number.
        boxes.PushBack(box);
        if (box.m_minX <= m_enlargedBox.m_maxX && m_enlargedBox.m_minX <= box.m_maxX &&
            box.m_minY <= m_enlargedBox.m_maxY && m_enlargedBox.m_minY <= box.m_maxY)
            mask[t >> 5] |= 1u << (t & 31);
    }
    ContourLineExtractor extractor(m_database, &blob, positions.GetBuffer(), mask.GetBuffer(), m_enlargedBox,
                                   m_altMin, m_altMax);
    if (!extractor.Extract(m_workingMemory, &m_sliceEdges)) return false;
    // Drawn before the contour edges are appended, so these arrows show the extracted floor lines
    // alone.
    if (displayList) DrawEdges(displayList, false);

    const i32 cellSize = m_database->m_genMetrics.cellSizeInPixel;
    const u32 count = u32(m_contour.GetSize());
    m_vertexStatus.Resize(count);
    for (u32 i = 0; i + 1 < count; ++i) {
        const CoordPos &p = m_contour[i];
        i32 status = VertexStatus_OffFloor;
        // Pixels are relative to the cell's origin and both borders belong to the cell. A vertex
        // outside it stays off the floor without any triangle being tested.
        if (p.x >= 0 && p.y >= 0 && p.x <= cellSize && p.y <= cellSize) {
            // The first triangle containing the point decides; for a point on a shared edge that
            // is the one with the lowest number.
            for (u32 t = 0; t < triangleCount; ++t) {
                if (!boxes[t].ContainsPos(p.x, p.y)) continue;
                const u32 a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
                if (!Intersections::IsPointInTriangleCoordPos(p, {vertices[a].x, vertices[a].y},
                                                              {vertices[b].x, vertices[b].y},
                                                              {vertices[c].x, vertices[c].y}))
                    continue;
                const float z = PlaneAltitude(positions[a], positions[b], positions[c], p);
                status = ComputeAltitudeStatus(m_altMin, m_altMax, z);
                break;
            }
        }
        m_vertexStatus[i] = status;
    }
    // The closing vertex is the first one again, so it takes the same status instead of being
    // computed twice.
    if (count) m_vertexStatus[count - 1] = m_vertexStatus[0];
    return true;
}

void TagVolumeSlicer::AddContourEdges() {
    const u32 n = u32(m_contour.GetSize());
    m_sliceEdges.Reserve(m_sliceEdges.GetSize() + n);
    const float middle = (m_altMin + m_altMax) / 2;
    for (u32 i = 0; i + 1 < n; ++i) {
        const CoordPos &p = m_contour[i], &q = m_contour[i + 1];
        // Edges need two distinct ends; a skipped step leaves a gap in the m_index values, which
        // BuildContourPoints allows for.
        if (p == q) continue;
        SliceEdge e;
        const bool forward = IsLessXY(p, q);
        e.m_start = forward ? p : q;
        e.m_end = forward ? q : p;
        e.m_altitudeA = e.m_altitudeB = middle;
        // The step number links the edge to m_contour[i] and m_contour[i + 1] and to their
        // statuses, and it still does after the edges are sorted.
        e.m_index = i;
        e.m_type = SliceEdgeType_Contour;
        e.m_isReversed = forward ? 0 : 1;
        m_sliceEdges.PushBack(e);
    }
}

void TagVolumeSlicer::CollectEdgeEnds(const SliceEdge *edges, u32 count,
                                      WorkingMemArray<SlicerEdgeEnd> &out) {
    for (u32 i = 0; i < count; ++i) {
        // Edge i owns the point numbers 2i and 2i + 1, the same numbers RunArrangement puts in its
        // vertex list; the two must stay in step. The pushes are unchecked because the caller has
        // reserved 2 * count entries.
        out.PushBack({edges[i].m_start, 2 * i, EndKind(edges[i].m_type)});
        out.PushBack({edges[i].m_end, 2 * i + 1, EndKind(edges[i].m_type)});
    }
}

// Only raises a status to on-floor, and only for an end of the step lying exactly at the given
// position, so passing both ends of a floor edge is harmless. It has to happen before SplitEdges,
// which reads the statuses to decide which pieces to leave out.
void TagVolumeSlicer::SetContourVertexOnFloor(u32 contourStep, const CoordPos &at) {
    for (u32 v : {contourStep, contourStep + 1})
        if (v < m_vertexStatus.GetSize() && m_vertexStatus[v] != VertexStatus_OnFloor && m_contour[v] == at)
            m_vertexStatus[v] = VertexStatus_OnFloor;
    if (!m_vertexStatus.IsEmpty()) m_vertexStatus[m_vertexStatus.GetSize() - 1] = m_vertexStatus[0];
}

bool TagVolumeSlicer::RunArrangement() {
    AddContourEdges();
    const u32 count = u32(m_sliceEdges.GetSize());
    // m_edgeVertices is parallel to m_sliceEdges, so the edges must have their final order before
    // the lists are filled. The sort also puts the contour edges first, which the count below
    // depends on.
    SortEdges(m_sliceEdges.GetData(), count);
    u32 contourCount = 0;
    while (contourCount < count && m_sliceEdges[contourCount].m_type == SliceEdgeType_Contour)
        ++contourCount;
    m_edgeVertices.ClearAndRelease();
    WorkingMemArray<ArrangementPoint> points(m_workingMemory);
    if (!m_edgeVertices.Resize(count) || !points.IsInitialized() || !points.Reserve(2 * count)) return false;
    for (u32 i = 0; i < count; ++i) {
        const SliceEdge &e = m_sliceEdges[i];
        if (IsLessXY(e.m_end, e.m_start)) OSTRA_LOG_ERROR("Error, it start and end should have been swaped");
        m_edgeVertices[i].Reserve(16);
        m_edgeVertices[i].PushBack(2 * i);
        m_edgeVertices[i].PushBack(2 * i + 1);
    }
    CollectEdgeEnds(m_sliceEdges.GetData(), count, points);

    // Contour edges meet only floor pieces; floor pieces meet the later ones of another type. Each
    // group is sorted by first end, so the scan of a group stops at the first edge beyond the end.
    for (u32 i = 0; i < count; ++i) {
        const SliceEdge &a = m_sliceEdges[i];
        for (u32 j = i < contourCount ? contourCount : i + 1; j < count; ++j) {
            const SliceEdge &b = m_sliceEdges[j];
            if (IsLessXY(a.m_end, b.m_start)) break;
            if (a.m_type == b.m_type || !SliceBoxesOverlap(a, b)) continue;
            // The intersection tests multiply coordinate differences, so they work on 64-bit
            // copies.
            const CoordPos64 a0{a.m_start.x, a.m_start.y}, a1{a.m_end.x, a.m_end.y};
            const CoordPos64 b0{b.m_start.x, b.m_start.y}, b1{b.m_end.x, b.m_end.y};
            if (!Intersections::SegmentVsSegmentCoordPos64(a0, a1, b0, b1)) continue;
            const SliceEdge *contourEdge = a.m_type == SliceEdgeType_Contour   ? &a
                                           : b.m_type == SliceEdgeType_Contour ? &b
                                                                               : nullptr;
            const SliceEdge &other = contourEdge == &a ? b : a;
            const bool shareEnd =
                a.m_start == b.m_start || a.m_start == b.m_end || a.m_end == b.m_start || a.m_end == b.m_end;
            // Edges that already share an end need no new point. The contact does prove that a
            // contour vertex lying there touches the floor, whatever its altitude test said.
            if (shareEnd) {
                if (contourEdge) {
                    SetContourVertexOnFloor(contourEdge->m_index, other.m_start);
                    SetContourVertexOnFloor(contourEdge->m_index, other.m_end);
                }
                continue;
            }
            CoordPos64 x;
            Intersections::ComputeRoundedSegmentIntersectionCoordPos64(a0, a1, b0, b1, x);
            const CoordPos crossing{i32(x.x), i32(x.y)};
            // A crossing that rounds onto an end of either edge would duplicate an existing point,
            // so only the contour vertex's status is updated.
            if (crossing == a.m_start || crossing == a.m_end || crossing == b.m_start ||
                crossing == b.m_end) {
                if (contourEdge) SetContourVertexOnFloor(contourEdge->m_index, crossing);
                continue;
            }
            // Crossings are numbered after the ends: with 3 edges the ends take 0 to 5 and the
            // first crossing is 6. Both edges list the same number, so their pieces will meet at
            // the same vertex.
            const u32 number = points.GetCount();
            if (!points.PushBack({crossing, number, CrossingKind(a.m_type, b.m_type)})) return false;
            m_edgeVertices[i].PushBack(number);
            m_edgeVertices[j].PushBack(number);
        }
    }

    WorkingMemArray<CoordPos> vertices(m_workingMemory);
    if (!vertices.IsInitialized() ||
        !Arrangement::MergeVertices(m_workingMemory, points, vertices, m_edgeVertices.GetData(), count))
        return false;
    points.ReleaseWorkingMemoryBuffer();
    // Borrowed from the local array for the three steps below and reset to null before that array
    // goes away. From MergeVertices on, the edge lists hold vertex numbers, not point numbers.
    m_vertices = vertices.GetBuffer();
    CollectPointsOnEdges();
    BuildContourPoints();
    SplitEdges();
    m_vertices = nullptr;
    SortSubEdges(m_pieces.GetData(), u32(m_pieces.GetSize()));
    m_firstFloorPiece = 0;
    while (m_firstFloorPiece < m_pieces.GetSize() &&
           m_pieces[m_firstFloorPiece].m_edge->m_type == SliceEdgeType_Contour)
        ++m_firstFloorPiece;
    return true;
}

void TagVolumeSlicer::CollectPointsOnEdges() {
    // The vertices' count is not kept: the highest vertex number any list holds bounds it.
    u32 vertexCount = 0;
    for (const Array<u32> &list : m_edgeVertices)
        for (u32 v : list)
            vertexCount = v + 1 > vertexCount ? v + 1 : vertexCount;
    for (u32 e = 0; e < m_sliceEdges.GetSize(); ++e) {
        const SliceEdge &edge = m_sliceEdges[e];
        // A vertex made by other edges may lie on this one. Splitting there too matters because
        // tracing joins pieces only where their ends are equal.
        Arrangement::AddVerticesOnEdge(edge.m_start, edge.m_end, m_vertices, vertexCount, m_edgeVertices[e]);
        // The list is ordered in walking direction, so list[0] is where the contour or floor line
        // enters the edge, even when the stored ends are swapped.
        Arrangement::OrderList(m_edgeVertices[e], edge.m_isReversed ? edge.m_end : edge.m_start, m_vertices,
                               false);
    }
}

// Builds the contour with its arrangement vertices added. Rounding can move a crossing off the
// straight contour edge; this polygon passes through the rounded position, so KeepsFloorLoop sees
// such a vertex as on the border.
void TagVolumeSlicer::BuildContourPoints() {
    const u32 n = u32(m_contour.GetSize());
    m_refinedContour.Clear();
    if (n == 0) return;
    m_refinedContour.Reserve(2 * n);
    m_refinedContour.PushBack(m_contour[0]);
    // Contour edges come first, one per step at most.
    for (u32 step = 0; step + 1 < n; ++step) {
        u32 e = 0;
        while (e < m_sliceEdges.GetSize() && m_sliceEdges[e].m_type == SliceEdgeType_Contour &&
               m_sliceEdges[e].m_index != step)
            ++e;
        if (e >= m_sliceEdges.GetSize() || m_sliceEdges[e].m_type != SliceEdgeType_Contour) continue;
        const Array<u32> &list = m_edgeVertices[e];
        // The first vertex of each list is the last one of the step before and is already there: a
        // list A, X, B adds only X and B.
        for (uptr k = 1; k < list.GetSize(); ++k)
            m_refinedContour.PushBack(m_vertices[list[k]]);
    }
}

void TagVolumeSlicer::SplitEdges() {
    for (u32 e = 0; e < m_sliceEdges.GetSize(); ++e) {
        const SliceEdge &edge = m_sliceEdges[e];
        const Array<u32> &list = m_edgeVertices[e];
        // Pieces run between neighbours of list[d - 1] to list[a - 1], so raising d drops the
        // first piece and lowering a drops the last.
        u32 a = u32(list.GetSize()), d = 1;
        if (a < 2) continue;
        CoordPos b = m_vertices[list[0]];
        if (edge.m_type == SliceEdgeType_Contour) {
            // The stretch from an off-floor contour vertex to the next vertex on the edge is not
            // on the floor. With v0, v1, v2, v3 and both ends off, d = 2 and a = 3 leave the
            // single piece v1-v2; with one vertex between the ends nothing is left.
            const bool startOff = m_vertexStatus[edge.m_index] == VertexStatus_OffFloor;
            const bool endOff = m_vertexStatus[edge.m_index + 1] == VertexStatus_OffFloor;
            if (a == 2 && startOff && endOff) continue;
            if (startOff) {
                b = m_vertices[list[1]];
                d = 2;
            }
            if (endOff) --a;
        }
        for (u32 j = d; j < a; ++j) {
            const CoordPos q = m_vertices[list[j]];
            SlicerSubEdge piece;
            const bool forward = IsLessXY(b, q);
            piece.m_start = forward ? b : q;
            piece.m_end = forward ? q : b;
            // Points into m_sliceEdges and stays valid only while that array keeps its storage and
            // order.
            piece.m_edge = &edge;
            piece.m_isReversed = forward ? 0 : 1;
            m_pieces.PushBack(piece);
            b = q;
        }
    }
}

void TagVolumeSlicer::CancelDuplicates(Array<u8> &removed) {
    const u32 count = u32(m_pieces.GetSize()), firstFloor = m_firstFloorPiece;
    // Opposite pieces with the same ends, within each group (the sort keeps equal ends together).
    for (u32 group = 0; group < 2; ++group) {
        // Floor pieces are handled first, then contour pieces; the two groups are not compared
        // here.
        const u32 begin = group == 0 ? firstFloor : 0, end = group == 0 ? count : firstFloor;
        for (u32 i = begin; i < end; ++i) {
            if (removed[i]) continue;
            for (u32 j = i + 1; j < end && SameEnds(m_pieces[i], m_pieces[j]); ++j) {
                // Each piece cancels at most one opposite partner: of two pieces one way and one
                // the other way, a single piece remains.
                if (removed[j] || m_pieces[j].m_isReversed == m_pieces[i].m_isReversed) continue;
                removed[i] = removed[j] = 1;
                if (group == 1) m_pieces[i].m_shared = m_pieces[j].m_shared = 1;
                break;
            }
        }
    }
    // A contour piece lying on a floor piece: the same way, the floor piece goes; else the contour's.
    for (u32 i = 0; i < firstFloor; ++i) {
        if (removed[i] || m_pieces[i].m_shared) continue;
        // Binary search for the first floor piece not ordered before this contour piece, by start
        // and then by end. It relies on the order SortSubEdges gave the floor group; pieces with
        // the same ends then follow one another.
        u32 lo = firstFloor, hi = count;
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            const SlicerSubEdge &p = m_pieces[mid];
            const bool less = !(p.m_start == m_pieces[i].m_start) ? IsLessXY(p.m_start, m_pieces[i].m_start)
                                                                  : IsLessXY(p.m_end, m_pieces[i].m_end);
            if (less)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (u32 j = lo; j < count && SameEnds(m_pieces[j], m_pieces[i]); ++j) {
            if (m_pieces[j].m_isReversed == m_pieces[i].m_isReversed) {
                removed[j] = 1;
            } else {
                removed[i] = 1;
                break;
            }
        }
    }
}

// Picks the continuation of a loop at the current point: the sharpest left turn if there is one,
// then straight on, then the right turn that bends least. Returns ~0u when nothing leaves the
// point. Going left at each vertex keeps a loop tight instead of running around its neighbours.
u32 TagVolumeSlicer::FindNextPiece(const CoordPos &current, const CoordPos &previous, u32 startPiece,
                                   u32 lastTaken, const Array<u8> &removed, bool fromContour) const {
    const u32 count = u32(m_pieces.GetSize()), none = ~0u;
    const i64 inX = i64(current.x) - previous.x, inY = i64(current.y) - previous.y;
    u32 best = none;
    int bestKind = -1;
    i64 bestX = 0, bestY = 0;
    auto consider = [&](u32 q, const CoordPos &far) {
        const i64 outX = i64(far.x) - current.x, outY = i64(far.y) - current.y;
        if (outX == 0 && outY == 0) OSTRA_LOG_ERROR("by construction they must not be equals!");
        const int kind = TurnKind(inX, inY, outX, outY);
        // Of one kind, the most counter-clockwise: the candidate left of the best so far.
        if (best == none || kind > bestKind || (kind == bestKind && bestX * outY - bestY * outX > 0)) {
            best = q;
            bestKind = kind;
            bestX = outX;
            bestY = outY;
        }
    };
    const u16 stamp = m_loopStamp;
    if (fromContour)
        for (u32 q = startPiece + 1; q < m_firstFloorPiece; ++q) {
            const SlicerSubEdge &p = m_pieces[q];
            if (!removed[q] && p.m_stamp != stamp && PieceFrom(p) == current) consider(q, PieceTo(p));
        }
    for (u32 q = fromContour ? m_firstFloorPiece : startPiece + 1; q < count; ++q) {
        const SlicerSubEdge &p = m_pieces[q];
        if (removed[q] || p.m_stamp == stamp || q == lastTaken) continue;
        if (PieceFrom(p) == current)
            consider(q, PieceTo(p));
        else if (fromContour && PieceTo(p) == current)
            consider(q, PieceFrom(p));
    }
    return best;
}

bool TagVolumeSlicer::KeepsFloorLoop(const Array<CoordPos> &polyline) const {
    // Polylines are lists of segments, two points each, so steps of 2 visit each segment's start
    // once. One vertex outside the contour's box rules the loop out before the costlier polygon
    // test.
    for (uptr i = 0; i < polyline.GetSize(); i += 2)
        if (!m_contourBox.ContainsPos(polyline[i].x, polyline[i].y)) return false;
    for (uptr i = 0; i < polyline.GetSize(); i += 2) {
        bool onBorder = false;
        const bool inside = IsPointInsidePolygonCoordPos(polyline[i], m_refinedContour.GetData(),
                                                         u32(m_refinedContour.GetSize()), &onBorder);
        // A vertex on the contour itself says nothing about the side, so the first one off the
        // border decides for the whole loop. A loop lying entirely on the border is dropped.
        if (!onBorder) return inside;
    }
    return false;
}

bool TagVolumeSlicer::Trace(Array<u8> &removed, bool fromContour) {
    const u32 count = u32(m_pieces.GetSize());
    const u32 begin = fromContour ? 0 : m_firstFloorPiece, end = fromContour ? m_firstFloorPiece : count;
    for (u32 p = begin; p < end; ++p) {
        if (removed[p]) continue;
        // A new stamp per start keeps a piece from being taken twice in one loop without resetting
        // marks between loops.
        ++m_loopStamp;
        // The start is retired before its loop is walked and stays so even if the loop is dropped,
        // so no piece starts two loops.
        removed[p] = 1;
        SlicerSubEdge &start = m_pieces[p];
        start.m_stamp = m_loopStamp;
        const CoordPos from = PieceFrom(start), to = PieceTo(start);
        if (fromContour) {
            const u32 step = start.m_edge->m_index;
            if ((from == m_contour[step] && m_vertexStatus[step] == VertexStatus_OffFloor) ||
                (to == m_contour[step + 1] && m_vertexStatus[step + 1] == VertexStatus_OffFloor))
                continue;
        }
        // A dropped loop leaves an empty polyline at the back, which is reused here instead of
        // adding another.
        if (m_output->IsEmpty() || !m_output->Back().IsEmpty()) m_output->Resize(m_output->GetSize() + 1);
        Array<CoordPos> &polyline = m_output->Back();
        polyline.PushBack(from);
        polyline.PushBack(to);
        CoordPos previous = from, current = to;
        u32 lastTaken = p;
        for (;;) {
            const u32 next = FindNextPiece(current, previous, p, lastTaken, removed, fromContour);
            if (next == ~0u) {
                polyline.Clear();
                break;
            }
            SlicerSubEdge &piece = m_pieces[next];
            piece.m_stamp = m_loopStamp;
            if (!(PieceFrom(piece) == current)) {
                polyline.Clear();
                break;
            }
            // The corner is stored twice, as the end of one segment and the start of the next, so
            // a square loop has 8 points.
            polyline.PushBack(current);
            polyline.PushBack(PieceTo(piece));
            // Contour pieces belong to one loop and are retired at once. In the contour trace
            // floor pieces stay available to later loops and are only marked as used.
            if (piece.m_edge->m_type == SliceEdgeType_Contour || !fromContour)
                removed[next] = 1;
            else
                piece.m_used = 1;
            // Each piece adds two points and can be taken once per loop, so more than 2 * count
            // points means the walk is inconsistent, and the whole slice fails.
            if (polyline.GetSize() > 2 * uptr(count)) {
                m_output->PopBack();
                return false;
            }
            previous = current;
            current = PieceTo(piece);
            lastTaken = next;
            // Back at the start point the loop is closed. Loops from the contour trace are kept as
            // they are; loops made only of floor pieces must also lie inside the contour.
            if (current == polyline[0]) {
                if (!fromContour && !KeepsFloorLoop(polyline)) polyline.Clear();
                break;
            }
        }
    }
    return true;
}

void TagVolumeSlicer::DrawEdges(DisplayListScope *displayList, bool pieces) const {
    const VisualColor contourColor(255, 0, 255), floorColor(0, 255, 255), lineColor(255, 255, 0);
    if (!pieces) {
        for (const SliceEdge &e : m_sliceEdges) {
            const CoordPos &a = e.m_isReversed ? e.m_end : e.m_start,
                           &b = e.m_isReversed ? e.m_start : e.m_end;
            displayList->PushArrow(ToWorld(a, e.m_altitudeA), ToWorld(b, e.m_altitudeB), 0.005f,
                                   {lineColor, lineColor});
        }
        return;
    }
    // Pieces carry no altitude of their own, so they are drawn flat, slightly above the volume's
    // top and clear of the output drawn at m_altMax.
    const float altitude = m_altMax + 0.2f;
    for (const SlicerSubEdge &p : m_pieces) {
        const VisualColor &color = p.m_edge->m_type == SliceEdgeType_Contour ? contourColor : floorColor;
        displayList->PushArrow(ToWorld(PieceFrom(p), altitude), ToWorld(PieceTo(p), altitude), 0.005f,
                               {color, color});
    }
}

void TagVolumeSlicer::DrawOutput(DisplayListScope *displayList) const {
    const VisualColor color(0, 255, 0);
    for (const Array<CoordPos> &polyline : *m_output)
        for (uptr i = 0; i + 1 < polyline.GetSize(); i += 2)
            displayList->PushArrow(ToWorld(polyline[i], m_altMax), ToWorld(polyline[i + 1], m_altMax), 0.005f,
                                   {color, color});
}

void TagVolumeSlicer::DumpTagVolume(const TagVolume &tagVolume) const {
    // Works without a floor as well, logging a default cell and floor -1.
    const CellPos cell = m_floor ? m_floor->m_cellPos : CellPos{};
    LogMessage(LogMessageId_Info, "CellPos = %d, %d, navFloor %d\n", cell.x, cell.y,
               m_floor ? int(m_floor->m_floorIdx) : -1);
    LogMessage(LogMessageId_Info, "GameSpawnTagVolume material=1 posCount=4 posMaxCount=4 \n");
    const float altMin = tagVolume.m_box.m_min.z, altMax = tagVolume.m_box.m_max.z;
    // At most the first four points are logged, the first two at the bottom altitude and the next
    // two at the top.
    for (u32 i = 0; i < 4 && i < tagVolume.m_contour.GetSize(); ++i)
        LogMessage(LogMessageId_Info, "pos%d=%f,%f,%f\n", int(i + 1), double(tagVolume.m_contour[i].x),
                   double(tagVolume.m_contour[i].y), double(i < 2 ? altMin : altMax));
    LogMessage(LogMessageId_Info, "posAltMin=%f posAltMax=%f\n\n", double(altMin), double(altMax));
}

} // namespace Ostra
