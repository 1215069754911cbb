// The last stages of the floor rebuild: the triangulated polygons of all regions become one
// DynamicNavFloor with typed borders and altitudes, then its blob.
#include "wendralruntime/base/timer.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cmath>

namespace Ostra {

namespace {

// ComputeAltitudes also compares m_pair with this value, so it has to equal
// DynamicNavFloor::Invalid.
constexpr u32 AssemblyNoIndex = 0xFFFFFFFFu;

// Start is compared with start and end with end, so two edges match only when they are stored in
// the same direction.
bool SameClassifiedEnds(const ClassifiedEdge &a, const ClassifiedEdge &b) {
    return a.m_start == b.m_start && a.m_end == b.m_end;
}

struct StaticFloorCorner {
    float x, y, z;
};

// The plane through the triangle at (x, y).
float StaticPlaneAltitude(const StaticFloorCorner &a, const StaticFloorCorner &b, const StaticFloorCorner &c,
                          float x, float y) {
    // Solves the plane equation for z from the cross product of two sides. For (0, 0, 0), (4, 0,
    // 4), (0, 4, 0) at (1, 1) the correction is 16 / 16, so the altitude is 1. The divisor is
    // twice the triangle's signed area in x and y, so the triangle must not be flat in that
    // projection.
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float ex = c.x - a.x, ey = c.y - a.y, ez = c.z - a.z;
    return a.z + ((a.x - x) * (dy * ez - dz * ey) + (a.y - y) * (dz * ex - dx * ez)) / (dx * ey - dy * ex);
}

} // namespace

// Appends each output's triangles to one floor, translating the output's own vertex and half-edge
// numbers through two maps. Half-edges are paired within one output here; the borders between
// outputs stay unpaired until FixEdgeTypes, which therefore has to run last.
bool DynamicNavMeshQuery::BuildDynamicFloor(DynamicNavMeshContext &context) {
    const i64 start = Timer::GetRawTicks();
    DynamicNavFloor &floor = context.m_floor;
    uptr vertexTotal = 0, halfEdgeTotal = 0;
    for (uptr o = 0; o < context.m_outputCount && o < context.m_outputs.GetSize(); ++o) {
        // Upper limits only, since vertices shared between outputs are merged below.
        vertexTotal += context.m_outputs[o].m_vertices.GetSize();
        halfEdgeTotal += context.m_outputs[o].m_halfEdges.GetSize();
    }
    Array<u32> vertexMap, halfEdgeMap;
    if (!floor.m_vertices.Reserve(vertexTotal) || !floor.m_triangles.Reserve(halfEdgeTotal / 3) ||
        !floor.m_halfEdges.Reserve(halfEdgeTotal) ||
        !context.m_halfEdgeClassifiedEdges.Reserve(halfEdgeTotal)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    for (uptr o = 0; o < context.m_outputCount && o < context.m_outputs.GetSize(); ++o) {
        const DynamicTriangulationOutput &output = context.m_outputs[o];
        // Taken before this output adds vertices, so the search below stops at those of earlier
        // outputs.
        const u32 firstVertex = floor.GetVertexCount();
        if (!vertexMap.Resize(output.m_vertices.GetSize()) ||
            !halfEdgeMap.Resize(output.m_halfEdges.GetSize())) {
            m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
            return false;
        }
        // Merged with the vertices of earlier outputs only: one output's are unique already.
        for (uptr v = 0; v < output.m_vertices.GetSize(); ++v) {
            const CoordPos &p = output.m_vertices[v];
            u32 found = AssemblyNoIndex;
            for (u32 w = 0; w < firstVertex && found == AssemblyNoIndex; ++w)
                if (floor.m_vertices[w].m_pos == p) found = w;
            // A vertex at the position of floor vertex 7 maps to 7 and adds nothing, so
            // neighbouring regions share their corners.
            vertexMap[v] = found != AssemblyNoIndex ? found : floor.AddVertex(p);
        }
        // The map is reused for each output. Entries that no triangle fills stay unset, and the
        // pairing below skips them.
        for (u32 &h : halfEdgeMap)
            h = AssemblyNoIndex;
        // One entry per output, even one without triangles. BuildFloorBlob builds its NavTag list
        // in the same order, so this index stays valid there.
        const u32 outputIdx = u32(context.m_outputNavTags.GetSize());
        context.m_outputNavTags.PushBack(output.m_navTagIndex);
        for (const DynamicTriangulationOutput::Triangle &t : output.m_triangles) {
            // Read before AddTriangle, because the numbering h, h + 1, h + 2 relies on the new
            // triangle's half-edges being appended in corner order.
            const u32 h = floor.GetHalfEdgeCount();
            u32 corners[3];
            for (u32 i = 0; i < 3; ++i) {
                const u32 a = t.m_halfEdges[i];
                corners[i] = vertexMap[output.m_halfEdges[a].m_startVertex];
                halfEdgeMap[a] = h + i;
            }
            const u32 triangle = floor.AddTriangle(corners[0], corners[1], corners[2]);
            if (triangle == DynamicNavFloor::Invalid) {
                m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
                return false;
            }
            // Holds the output's index, not an index into m_navTags; two outputs with the same
            // NavTag keep separate entries.
            floor.m_triangleNavTags[triangle] = outputIdx;
            context.m_triangleOutputs.PushBack(outputIdx);
            for (u32 i = 0; i < 3; ++i) {
                ClassifiedEdge *edge =
                    reinterpret_cast<ClassifiedEdge *>(uptr(output.m_halfEdges[t.m_halfEdges[i]].m_userData));
                // Null is pushed too, so that entry i always belongs to floor half-edge i, as
                // FixEdgeTypes expects.
                context.m_halfEdgeClassifiedEdges.PushBack(edge);
                // The way back from edge to half-edge, by which FixEdgeTypes finds the half-edge
                // on the other side of a shared edge.
                if (edge) SetClassifiedEdgeHalfEdge(*edge, h + i);
            }
        }
        for (uptr j = 0; j < output.m_halfEdges.GetSize(); ++j) {
            const u32 p = output.m_halfEdges[j].m_pair;
            // Asking for p < j handles a pair once, at its higher index, and also keeps p inside
            // the map.
            if (p < j && halfEdgeMap[j] != AssemblyNoIndex && halfEdgeMap[p] != AssemblyNoIndex)
                floor.PairHalfEdges(halfEdgeMap[j], halfEdgeMap[p]);
        }
    }
    m_stats.m_navFloorBuilding += DynamicNavMeshQueryStats::ElapsedMs(start);
    const i64 fixStart = Timer::GetRawTicks();
    const bool fixed = FixEdgeTypes(context);
    m_stats.m_edgeTypeFixing += DynamicNavMeshQueryStats::ElapsedMs(fixStart);
    return fixed;
}

// Each half-edge still unpaired is either joined to the matching one of a neighbouring region or
// given a border type. The type comes from the raw edges lying on it, or from its position when
// they give none.
bool DynamicNavMeshQuery::FixEdgeTypes(DynamicNavMeshContext &context) {
    DynamicNavFloor &floor = context.m_floor;
    const Array<ClassifiedEdge> &sorted = context.m_sweepOutput.m_edges;
    const i32 c = context.m_cellSizeInPixel;
    for (u32 i = 0; i < floor.GetHalfEdgeCount(); ++i) {
        DynamicNavFloorHalfEdge &half = floor.m_halfEdges[i];
        if (half.m_pair != DynamicNavFloor::Invalid) continue;
        const ClassifiedEdge *e =
            i < context.m_halfEdgeClassifiedEdges.GetSize() ? context.m_halfEdgeClassifiedEdges[i] : nullptr;
        u32 type = AssemblyNoIndex;
        if (e && e->m_rawEdge && (e->m_rawEdge->m_type == 6 || e->m_rawEdge->m_type == 7) &&
            !sorted.IsEmpty()) {
            // Inside the old floor: the same edge bounds the region on its other side.
            const uptr n = sorted.GetSize(), pos = uptr(e->m_edgeNumber) < n ? uptr(e->m_edgeNumber) : 0;
            // The list is sorted by end points, so a twin can only be the next or the previous
            // entry. The neighbours wrap round: with 5 edges, position 0 looks at 1 and 4.
            // Comparing addresses keeps a list of one edge from matching itself.
            const ClassifiedEdge *other = nullptr;
            if (SameClassifiedEnds(sorted[(pos + 1) % n], *e) && &sorted[(pos + 1) % n] != e)
                other = &sorted[(pos + 1) % n];
            else if (SameClassifiedEnds(sorted[(pos + n - 1) % n], *e) && &sorted[(pos + n - 1) % n] != e)
                other = &sorted[(pos + n - 1) % n];
            const u32 otherHalf = other ? GetClassifiedEdgeHalfEdge(*other) : AssemblyNoIndex;
            // Without a free partner the half-edge stays a border and gets a type below.
            if (otherHalf < floor.GetHalfEdgeCount() && otherHalf != i &&
                floor.m_halfEdges[otherHalf].m_pair == DynamicNavFloor::Invalid) {
                floor.PairHalfEdges(i, otherHalf);
                continue;
            }
        }
        const Array<SubEdge> &subEdges = context.m_subEdges;
        if (e && uptr(e->m_sourceNumber) < subEdges.GetSize()) {
            // Several raw edges can lie on the same piece, and their sub-edges sit side by side.
            // The source number names one of them, so the run is widened both ways to let each raw
            // edge count.
            uptr first = uptr(e->m_sourceNumber), last = first;
            auto same = [e](const SubEdge &s) { return s.m_start == e->m_start && s.m_end == e->m_end; };
            // When the named sub-edge has other ends, nothing is gathered and the type comes from
            // the position instead.
            if (same(subEdges[first])) {
                while (first > 0 && same(subEdges[first - 1]))
                    --first;
                while (last + 1 < subEdges.GetSize() && same(subEdges[last + 1]))
                    ++last;
                // A later raw edge replaces the type of an earlier one, except that an exclusive
                // tag volume does not replace a cell or floor boundary. A tag volume and a type 4
                // edge therefore give FloorBoundary in either order.
                for (uptr s = first; s <= last; ++s) {
                    const RawEdge *r = subEdges[s].m_rawEdge;
                    if (!r) continue;
                    if (r->m_type <= 3) {
                        type = DynamicNavHalfEdgeType_CellBoundary;
                        // Raw types 0 to 3 double as the side of the cell, numbered as in the
                        // position test below.
                        half.m_cardinalDir = r->m_type;
                        half.m_linkIndex = u32(r->m_link);
                    } else if (r->m_type == 4) {
                        half.m_linkIndex = u32(r->m_link);
                        type = DynamicNavHalfEdgeType_FloorBoundary;
                        const CoordPos &a = floor.m_vertices[half.m_startVertex].m_pos,
                                       &b = floor.m_vertices[half.m_endVertex].m_pos;
                        if ((a.x == b.x && (a.x == 0 || a.x == c)) || (a.y == b.y && (a.y == 0 || a.y == c)))
                            OSTRA_LOG_ERROR("It should not happen anymore with AxisAligned Floor Link !");
                    } else if (r->m_type == 5) {
                        type = DynamicNavHalfEdgeType_Obstacle;
                    } else if (r->m_type == RawEdgeType_TagVolume && r->m_navTagIdx >= 0 &&
                               uptr(r->m_navTagIdx) < context.m_navTags.GetSize() &&
                               context.m_navTags[uptr(r->m_navTagIdx)].IsExclusive() &&
                               type != DynamicNavHalfEdgeType_FloorBoundary &&
                               type != DynamicNavHalfEdgeType_CellBoundary) {
                        type = DynamicNavHalfEdgeType_Obstacle;
                    }
                }
            }
        }
        if (type == AssemblyNoIndex) {
            OSTRA_LOG_WARNING("No type found for this edge piece, recomputing it from edge positions");
            const CoordPos &a = floor.m_vertices[half.m_startVertex].m_pos,
                           &b = floor.m_vertices[half.m_endVertex].m_pos;
            // Floor boundary unless the piece lies along a side of the cell: x = c is 0, y = c is
            // 1, x = 0 is 2 and y = 0 is 3. With c = 100, the piece from (100, 20) to (100, 60) is
            // a cell boundary with direction 0. No link index is set on this path.
            type = DynamicNavHalfEdgeType_FloorBoundary;
            if (a.y == b.y && a.x != b.x && (a.y == c || a.y == 0)) {
                type = DynamicNavHalfEdgeType_CellBoundary;
                half.m_cardinalDir = a.y == c ? 1 : 3;
            } else if (a.x == b.x && a.y != b.y && (a.x == c || a.x == 0)) {
                type = DynamicNavHalfEdgeType_CellBoundary;
                half.m_cardinalDir = a.x == c ? 0 : 2;
            }
        }
        half.m_type = type;
    }
    return true;
}

// Takes altitudes from the static floor, from the most exact source to the least: a static vertex
// at the same position, the static triangle that contains the vertex, its two border neighbours,
// then a static triangle that nearly touches it. One vertex left without an altitude fails the
// whole floor.
bool DynamicNavMeshQuery::ComputeAltitudes(DynamicNavMeshContext &context) {
    DynamicNavFloor &floor = context.m_floor;
    const u32 vertexCount = floor.GetVertexCount();
    // An empty floor succeeds and leaves the altitude range of the context as it was.
    if (vertexCount == 0) return true;
    const i64 start = Timer::GetRawTicks();
    const NavFloorBlob *blob = context.m_staticFloor;
    const u32 staticTriangles = blob ? blob->GetTriangleCount() : 0;
    const u32 staticVertices = blob ? blob->GetVertexCount() : 0;
    Array<Box2i> boxes;
    Array<StaticFloorCorner> corners;
    Array<u8> set;
    if (!boxes.Resize(staticTriangles) || !corners.Resize(staticVertices) || !set.Resize(vertexCount)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    i64 part = Timer::GetRawTicks();
    const NavVertex *sv = staticVertices ? blob->m_vertices.GetValues() : nullptr;
    const float *sa = staticVertices ? blob->m_altitudes.GetValues() : nullptr;
    for (u32 v = 0; v < staticVertices; ++v)
        corners[v] = {float(sv[v].x), float(sv[v].y), sa[v]};
    auto corner = [blob](u32 t, u32 k) {
        return NavHalfEdgeWord::GetStartVertex(blob->GetHalfEdgeWord(3 * t + k));
    };
    for (u32 t = 0; t < staticTriangles; ++t) {
        Box2i box;
        for (u32 k = 0; k < 3; ++k) {
            const NavVertex &p = sv[corner(t, k)];
            box.ExpandByPos(p.x, p.y);
        }
        boxes[t] = box;
    }
    m_stats.m_pixelBoxAndFloatComputation += DynamicNavMeshQueryStats::ElapsedMs(part);

    part = Timer::GetRawTicks();
    u32 missing = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        DynamicNavFloorVertex &vertex = floor.m_vertices[v];
        // Only a placeholder; the set array, not this value, tells whether an altitude is known.
        vertex.m_altitude = FLT_MAX;
        set[v] = 0;
        for (u32 s = 0; s < staticVertices; ++s)
            if (sv[s].x == vertex.m_pos.x && sv[s].y == vertex.m_pos.y) {
                vertex.m_altitude = sa[s];
                set[v] = 1;
                break;
            }
    }
    m_stats.m_staticVertexBrowse += DynamicNavMeshQueryStats::ElapsedMs(part);

    part = Timer::GetRawTicks();
    auto planeAt = [&](u32 t, float x, float y) {
        return StaticPlaneAltitude(corners[corner(t, 0)], corners[corner(t, 1)], corners[corner(t, 2)], x, y);
    };
    auto staticPos = [&](u32 t, u32 k) {
        const NavVertex &p = sv[corner(t, k)];
        return CoordPos{p.x, p.y};
    };
    for (u32 v = 0; v < vertexCount; ++v) {
        if (set[v]) continue;
        DynamicNavFloorVertex &vertex = floor.m_vertices[v];
        for (u32 t = 0; t < staticTriangles; ++t) {
            // A cheap rejection before the exact triangle test, which would otherwise run for each
            // vertex against each static triangle.
            if (!boxes[t].ContainsPos(vertex.m_pos.x, vertex.m_pos.y)) continue;
            if (!Intersections::IsPointInTriangleCoordPos(vertex.m_pos, staticPos(t, 0), staticPos(t, 1),
                                                          staticPos(t, 2)))
                continue;
            vertex.m_altitude = planeAt(t, float(vertex.m_pos.x), float(vertex.m_pos.y));
            set[v] = 1;
            break;
        }
        // Counts what the last pass has to solve; at 0 that pass does not run.
        if (!set[v]) ++missing;
    }
    m_stats.m_isInsideTriangleTest += DynamicNavMeshQueryStats::ElapsedMs(part);

    part = Timer::GetRawTicks();
    // Goes in vertex order, so an altitude found here can serve as a known neighbour for a later
    // vertex.
    for (u32 v = 0; v < vertexCount && missing > 0; ++v) {
        if (set[v]) continue;
        DynamicNavFloorVertex &vertex = floor.m_vertices[v];
        // Between the two border neighbours when both are known.
        u32 border = AssemblyNoIndex;
        const u32 firstHalf = vertex.m_firstHalfEdge;
        // Turns around the vertex: the half-edge after the pair of h starts at the same vertex. It
        // stops at one without a pair, which is a border, or after a full turn, which means an
        // inner vertex. The step limit ends the walk if the links never come back to the first
        // half-edge.
        for (u32 h = firstHalf, steps = 0; h != AssemblyNoIndex && steps <= floor.GetHalfEdgeCount();
             ++steps) {
            if (floor.m_halfEdges[h].m_pair == AssemblyNoIndex) {
                border = h;
                break;
            }
            h = floor.m_halfEdges[floor.m_halfEdges[h].m_pair].m_next;
            if (h == firstHalf) break;
        }
        if (border != AssemblyNoIndex) {
            // Two steps on from the border half-edge is the one that ends at this vertex. Turning
            // the other way through the pairs leads to the incoming border half-edge, whose start
            // is the second neighbour.
            u32 g = floor.m_halfEdges[floor.m_halfEdges[border].m_next].m_next;
            for (u32 steps = 0;
                 floor.m_halfEdges[g].m_pair != AssemblyNoIndex && steps <= floor.GetHalfEdgeCount(); ++steps)
                g = floor.m_halfEdges[floor.m_halfEdges[floor.m_halfEdges[g].m_pair].m_next].m_next;
            const u32 n = floor.m_halfEdges[border].m_endVertex, p = floor.m_halfEdges[g].m_startVertex;
            if (floor.m_halfEdges[g].m_pair == AssemblyNoIndex && set[p] && set[n]) {
                const CoordPos &pp = floor.m_vertices[p].m_pos, &pn = floor.m_vertices[n].m_pos;
                const float toV = std::hypot(float(vertex.m_pos.x - pp.x), float(vertex.m_pos.y - pp.y));
                const float toN = std::hypot(float(pn.x - pp.x), float(pn.y - pp.y));
                const float ap = floor.m_vertices[p].m_altitude, an = floor.m_vertices[n].m_altitude;
                // Linear by distance from p: with altitudes 2 at p and 6 at n, a vertex 3 along a
                // span of 12 gets 2 + 0.25 * 4 = 3. Neighbours at one position would divide by
                // zero, so p's altitude is used.
                vertex.m_altitude = toN > 0.0f ? ap + toV / toN * (an - ap) : ap;
                set[v] = 1;
                --missing;
                continue;
            }
        }
        // The vertex lies in no static triangle, so one that meets a small box around it is
        // accepted and its plane is extended to the vertex. The first match is used, not the
        // nearest.
        for (u32 t = 0; t < staticTriangles; ++t) {
            if (!Intersections::TriangleVsBox2i(staticPos(t, 0), staticPos(t, 1), staticPos(t, 2),
                                                {vertex.m_pos.x - 1, vertex.m_pos.y - 1}, {2, 2}))
                continue;
            vertex.m_altitude = planeAt(t, float(vertex.m_pos.x), float(vertex.m_pos.y));
            set[v] = 1;
            --missing;
            break;
        }
        // No source at all: the floor fails rather than carry FLT_MAX into its blob.
        if (!set[v]) break;
    }
    m_stats.m_edgeCaseResolution += DynamicNavMeshQueryStats::ElapsedMs(part);
    m_stats.m_altitudeComputationTime += DynamicNavMeshQueryStats::ElapsedMs(start);
    // The early break leaves its vertex counted in missing, so it ends here as well.
    if (missing > 0) {
        m_result = DynamicNavMeshQueryResult_AltitudeComputationError;
        return false;
    }
    // Has to wait until all altitudes are set, or the FLT_MAX placeholders would enter the range.
    floor.ComputeAltitudeRange();
    context.m_altMin = floor.m_altMin;
    context.m_altMax = floor.m_altMax;
    return true;
}

// Stores the finished blob in the result slot of this floor. The return value is true even when
// the build gives no blob; the slot is then an empty pointer, and that is the only sign of it.
bool DynamicNavMeshQuery::BuildFloorBlob(DynamicNavMeshContext &context) {
    const i64 start = Timer::GetRawTicks();
    DynamicNavFloor &floor = context.m_floor;
    // One NavTag per output, in output order: a triangle's output index selects its NavTag.
    floor.m_navTags.Clear();
    // The floor gets pointers into context.m_navTags, so that array must not be reallocated while
    // the floor still uses them. An index outside it becomes null but still takes its place, which
    // keeps later output indices aligned.
    for (u32 navTagIdx : context.m_outputNavTags)
        floor.m_navTags.PushBack(navTagIdx < context.m_navTags.GetSize() ? &context.m_navTags[navTagIdx]
                                                                         : nullptr);
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavFloorBlob>());
    const NavFloorBlob *blob = NavFloorBlobBuilder(floor, context.m_staticLinkCount).Build(*handler);
    const u32 slot = context.m_floorIdx;
    // Only grows, so the results of other floors stay and slots can be filled in any order.
    if (m_results.GetSize() <= slot) m_results.Resize(slot + 1);
    m_results[slot] = blob ? handler : Ptr<BlobHandler>();
    m_stats.m_blobBuilding += DynamicNavMeshQueryStats::ElapsedMs(start);
    return true;
}

} // namespace Ostra
