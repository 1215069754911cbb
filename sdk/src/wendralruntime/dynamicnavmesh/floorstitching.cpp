// Floor stitching: T-junctions against the neighbour floors are split so that both sides of a
// link share their border vertices again.
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

namespace {

constexpr u32 NoStitchIndex = 0xFFFFFFFFu;

struct StitchPoint {
    i32 x;
    i32 y;
    float altitude;
    i64 key;
};

u32 StartOf(const NavFloorBlob &blob, u32 h) {
    return NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(h));
}

// The blob as an editable triangulation: per half-edge its link (index + 1, 0 for none), per
// triangle its NavTag; every edge but those between triangles of one NavTag is constrained.
bool ConvertFloorBlob(const NavFloorBlob &blob, DynamicTriangulation &triangulation) {
    // Vertices, triangles and half-edges must keep the blob's numbers here, because
    // InsertNeighbourVertices hands half-edge numbers read from the blob straight to
    // InsertOnBorder.
    triangulation.Clear();
    for (u32 v = 0; v < blob.GetVertexCount(); ++v) {
        const NavVertex &p = blob.m_vertices.GetValues()[v];
        if (triangulation.AddVertex({p.x, p.y}, blob.m_altitudes.GetValues()[v]) ==
            DynamicTriangulation::Invalid)
            return false;
    }
    for (u32 t = 0; t < blob.GetTriangleCount(); ++t) {
        const u32 made = triangulation.AddTriangle(StartOf(blob, 3 * t), StartOf(blob, 3 * t + 1),
                                                   StartOf(blob, 3 * t + 2));
        if (made != t) return false; // a refused triangle would shift every later half-edge
        triangulation.EditTriangle(t).m_userData = blob.m_triangleNavTagIndices.GetValues()[t];
    }
    for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h) {
        const u32 word = blob.GetHalfEdgeWord(h);
        const NavHalfEdgeType type = NavHalfEdgeWord::GetType(word);
        DynamicTriangulationHalfEdge &half = triangulation.EditHalfEdge(h);
        // The + 1 leaves 0 free to mean no link: link 0 is stored as 1, link 4 as 5, and
        // FloorOfTriangulation takes it off again.
        half.m_userData =
            type <= NavHalfEdgeType_FloorBoundary ? u64(NavHalfEdgeWord::GetIndex(word)) + 1 : 0;
        if (type != NavHalfEdgeType_Paired) {
            half.m_status = DynamicTriangulationEdgeStatus_Constrained;
            if (half.m_pair != DynamicTriangulation::Invalid)
                triangulation.EditHalfEdge(half.m_pair).m_status = DynamicTriangulationEdgeStatus_Constrained;
        }
    }
    return true;
}

// The new border half-edge from vertex to end, or -1.
u32 FindBorderHalfEdge(const DynamicTriangulation &triangulation, u32 vertex, u32 end) {
    for (u32 h : triangulation.GetVertex(vertex).m_halfEdges)
        if (triangulation.GetHalfEdge(h).m_pair == DynamicTriangulation::Invalid &&
            triangulation.GetEndVertex(h) == end)
            return h;
    return DynamicTriangulation::Invalid;
}

// Splits border half-edge h (S -> T) at the point; false (logged) when the triangulation would be
// damaged by it.
bool InsertOnBorder(DynamicTriangulation &triangulation, u32 h, const StitchPoint &point) {
    // h ends at the new vertex after the split, so T's number is saved now; the second half is
    // looked up by it.
    const u32 s = triangulation.GetHalfEdge(h).m_startVertex, t = triangulation.GetEndVertex(h);
    const CoordPos &ps = triangulation.GetVertex(s).m_pos, &pt = triangulation.GetVertex(t).m_pos;
    const CoordPos p{point.x, point.y};
    // Such a point needs no vertex. Nothing changes and the result is true, so the caller keeps
    // the floor's other insertions.
    if (p == ps || p == pt) {
        OSTRA_LOG_ERROR("You are duplicating a point in triangulation");
        return true;
    }
    // Zero cross puts the point on the line through S and T, positive dot on T's side of S. For S
    // (0, 0) and T (10, 0), P (4, 0) gives 0 and 40 and passes, while P (4, 1) gives cross 10 and
    // is refused.
    const i64 cross = (i64(pt.x) - ps.x) * (i64(p.y) - ps.y) - (i64(pt.y) - ps.y) * (i64(p.x) - ps.x);
    const i64 dot = (i64(pt.x) - ps.x) * (i64(p.x) - ps.x) + (i64(pt.y) - ps.y) * (i64(p.y) - ps.y);
    if (cross != 0 || dot <= 0) {
        OSTRA_LOG_ERROR("The cut should be exactly on the edge");
        return false;
    }
    const u32 v = triangulation.AddVertex(p, point.altitude);
    if (v == DynamicTriangulation::Invalid) return false;
    const u32 triangle = triangulation.GetHalfEdge(h).m_triangle;
    const u64 navTag = triangulation.GetTriangle(triangle).m_userData,
              link = triangulation.GetHalfEdge(h).m_userData;
    const u32 triangles = triangulation.GetTriangleCount();
    if (!triangulation.InsertVertexOnBorderEdge(v, h)) {
        OSTRA_LOG_ERROR("Error in vertex insertion result");
        return false;
    }
    // h must come out as S -> v, with v -> T as a second border half-edge. The caller goes on to
    // split the same h at points nearer S, so it may not stand for anything else.
    const u32 after = FindBorderHalfEdge(triangulation, v, t);
    if (triangulation.GetHalfEdge(h).m_startVertex != s || triangulation.GetEndVertex(h) != v ||
        after == DynamicTriangulation::Invalid) {
        OSTRA_LOG_ERROR("Error in vertex insertion result");
        return false;
    }
    // Both pieces now carry the link: h still has its own, the new half-edge gets a copy. A value
    // of 0 would make FloorOfTriangulation type v -> T as an obstacle.
    triangulation.EditHalfEdge(after).m_userData = link;
    // Triangles numbered from the old count on came from this split, so they take the NavTag of
    // the triangle that was cut.
    for (u32 k = triangles; k < triangulation.GetTriangleCount(); ++k)
        triangulation.EditTriangle(k).m_userData = navTag;
    triangulation.RestoreDelaunayAroundVertex(v);
    // Restoring the Delaunay property may flip inner edges. A border piece that has a pair
    // afterwards is no longer on the floor's outline, so the result counts as damaged.
    if (triangulation.GetHalfEdge(h).m_pair != DynamicTriangulation::Invalid ||
        triangulation.GetHalfEdge(after).m_pair != DynamicTriangulation::Invalid) {
        OSTRA_LOG_ERROR("Error in vertex insertion result");
        return false;
    }
    return true;
}

// Inserts onto this floor's border, half-edge by linked half-edge, the vertices of the neighbour
// floors' linked half-edges that fall inside it, nearest the half-edge's end first; the floor's
// blob goes into `triangulation` at the first one (`converted`). False when the triangulation is
// damaged.
bool InsertNeighbourVertices(const NavFloorRecord &record, const NavFloorBlob *blob, i32 c,
                             DynamicTriangulation &triangulation, bool &converted) {
    const NavFloorBoundaryBlob &boundary = *record.m_boundary;
    bool damaged = false;
    Array<StitchPoint> points;
    for (u32 i = 0; i < record.m_linkCount && !damaged; ++i) {
        const NavFloorStaticLink &link = record.m_staticLinks[i];
        if (!link.IsLinked() || !link.m_navFloor->m_navCell || i >= boundary.m_edges.GetCount()) continue;
        const NavFloor &neighbour = *link.m_navFloor;
        const NavFloorBlob *other = neighbour.m_navCell->GetNavFloorBlob(neighbour.m_floorIdx);
        u32 first = 0, count = 0, otherFirst = 0, otherCount = 0;
        // Static link i belongs to record edge i. The first call finds this floor's run of
        // half-edges on that edge, the second the neighbour's run on its edge m_edgeIdx; each side
        // may be cut differently, so the runs are compared in full.
        if (!other || !blob->GetRecordEdgeGroup(i, first, count) ||
            !other->GetRecordEdgeGroup(link.m_edgeIdx, otherFirst, otherCount))
            continue;
        const u32 endVertex = NavFloorBoundaryBlob::EdgeEnd(boundary.m_edges.GetValues()[i]);
        if (endVertex >= boundary.m_vertices.GetCount()) continue;
        const NavVertex &e = boundary.m_vertices.GetValues()[endVertex];
        for (u32 k = first; k < first + count && !damaged; ++k) {
            const u32 h = blob->m_linkHalfEdges.GetValues()[k];
            const NavVertex &a = blob->m_vertices.GetValues()[StartOf(*blob, h)];
            const NavVertex &b = blob->m_vertices.GetValues()[StartOf(*blob, NavHalfEdgeNext(h))];
            const bool alongY = a.x == b.x;
            const i32 lo = alongY ? (a.y < b.y ? a.y : b.y) : (a.x < b.x ? a.x : b.x);
            const i32 hi = alongY ? (a.y > b.y ? a.y : b.y) : (a.x > b.x ? a.x : b.x);
            const u32 type = NavHalfEdgeWord::GetType(blob->GetHalfEdgeWord(h));
            points.Clear();
            for (u32 m = otherFirst; m < otherFirst + otherCount; ++m) {
                const u32 g = other->m_linkHalfEdges.GetValues()[m];
                // Taking both ends covers the first and last vertex of the run. A vertex shared by
                // two half-edges is collected twice and dropped after the sort.
                for (u32 corner : {StartOf(*other, g), StartOf(*other, NavHalfEdgeNext(g))}) {
                    const NavVertex &v = other->m_vertices.GetValues()[corner];
                    const i32 along = alongY ? v.y : v.x;
                    // Strict on both sides: for a half-edge from y 0 to y 10, a vertex at 4 is
                    // kept, while 0 and 10 are its own ends already.
                    if (along <= lo || along >= hi) continue;
                    StitchPoint p{v.x, v.y, other->m_altitudes.GetValues()[corner], 0};
                    // Onto this floor's side of the cell border.
                    if (type == NavHalfEdgeType_CellBoundaryEast) p.x = c;
                    // The coordinate across the cell border is replaced by this cell's value, 0 or
                    // c, and the one along it stays; InsertOnBorder refuses a point off the line.
                    // A floor boundary matches none of the four tests and keeps both coordinates.
                    if (type == NavHalfEdgeType_CellBoundaryNorth) p.y = c;
                    if (type == NavHalfEdgeType_CellBoundaryWest) p.x = 0;
                    if (type == NavHalfEdgeType_CellBoundarySouth) p.y = 0;
                    // With the record edge ending at 10, vertices at 7 and 4 get keys 9 and 36. So
                    // 7 is inserted first, and 4 then falls on the part that h still covers.
                    const i64 d = alongY ? i64(p.y) - e.y : i64(p.x) - e.x;
                    p.key = d * d;
                    points.PushBack(p);
                }
            }
            if (points.IsEmpty()) continue;
            // Nearest the half-edge's end first: each next point then lies on the part that
            // keeps the half-edge's index.
            QuickSort(points.GetData(), 0, points.GetSize(),
                      [](const StitchPoint &x, const StitchPoint &y) { return x.key < y.key; });
            // Converting only when a point turns up spares a floor with nothing to insert, and
            // tells StitchFloor so. Later half-edges and links add to the same triangulation.
            if (!converted) {
                if (!ConvertFloorBlob(*blob, triangulation)) {
                    damaged = true;
                    break;
                }
                converted = true;
            }
            for (uptr p = 0; p < points.GetSize() && !damaged; ++p) {
                if (p > 0 && points[p].x == points[p - 1].x && points[p].y == points[p - 1].y) continue;
                damaged = !InsertOnBorder(triangulation, h, points[p]);
            }
        }
    }
    return !damaged;
}

// The dynamic floor of the stitched triangulation: the blob's nav tags (kept in `navTags`), its
// vertices and triangles, each border half-edge typed by the link it keeps. False when a triangle
// cannot be made.
bool FloorOfTriangulation(const DynamicTriangulation &triangulation, const NavFloorBlob *blob,
                          const NavFloorBoundaryBlob &boundary, i32 c, DynamicNavFloor &floor,
                          Array<DynamicNavTag> &navTags) {
    // Sized once, before the loop: the floor stores pointers to these entries, and a later resize
    // could move them.
    navTags.Resize(blob->m_navTags.GetCount());
    for (u32 n = 0; n < blob->m_navTags.GetCount(); ++n) {
        const NavTag &tag = blob->m_navTags.GetValues()[n];
        navTags[n].m_words.Append(tag.m_words.GetValues(), tag.m_words.GetCount());
        navTags[n].m_flags = tag.m_flags[0];
        navTags[n].m_colorR = tag.m_flags[1];
        navTags[n].m_colorG = tag.m_flags[2];
        navTags[n].m_colorB = tag.m_flags[3];
        floor.m_navTags.PushBack(&navTags[n]);
    }
    // Added in order, so that a vertex has the same number on both sides; the triangles below pass
    // triangulation numbers straight to the floor.
    for (u32 v = 0; v < triangulation.GetVertexCount(); ++v)
        floor.AddVertex(triangulation.GetVertex(v).m_pos, triangulation.GetVertex(v).m_altitude);
    Array<u32> source;   // per floor half-edge, its triangulation half-edge
    Array<u32> position; // per triangulation half-edge, its floor half-edge
    position.Resize(triangulation.GetHalfEdgeCount());
    for (u32 &p : position)
        p = NoStitchIndex;
    // The half-edges are followed through m_next, since splits and flips need not leave them at 3t
    // to 3t + 2. The floor is expected to number its own in the order a, b, d, three a triangle,
    // which makes source and position inverse maps.
    for (u32 t = 0; t < triangulation.GetTriangleCount(); ++t) {
        const u32 a = triangulation.GetTriangle(t).m_firstHalfEdge;
        const u32 b = triangulation.GetHalfEdge(a).m_next, d = triangulation.GetHalfEdge(b).m_next;
        const u32 made = floor.AddTriangle(triangulation.GetHalfEdge(a).m_startVertex,
                                           triangulation.GetHalfEdge(b).m_startVertex,
                                           triangulation.GetHalfEdge(d).m_startVertex);
        if (made == DynamicNavFloor::Invalid) return false;
        floor.m_triangleNavTags[made] = u32(triangulation.GetTriangle(t).m_userData);
        for (u32 h : {a, b, d}) {
            position[h] = u32(source.GetSize());
            source.PushBack(h);
        }
    }
    // Runs after all triangles are made, because position must be complete before the other half
    // of a pair is looked up in it.
    for (u32 h = 0; h < floor.GetHalfEdgeCount(); ++h) {
        DynamicNavFloorHalfEdge &half = floor.m_halfEdges[h];
        if (half.m_pair != DynamicNavFloor::Invalid) continue;
        const DynamicTriangulationHalfEdge &from = triangulation.GetHalfEdge(source[h]);
        if (from.m_pair != DynamicTriangulation::Invalid) {
            floor.PairHalfEdges(h, position[from.m_pair]);
            continue;
        }
        // Undoes the + 1 of ConvertFloorBlob: 5 reads m_linkEdgeIndices[4]. With 0, or an index
        // past the array, the half-edge becomes an obstacle.
        const u64 link = from.m_userData;
        if (link == 0 || link - 1 >= blob->m_linkEdgeIndices.GetCount()) {
            half.m_type = DynamicNavHalfEdgeType_Obstacle;
            continue;
        }
        const u32 recordEdge = blob->m_linkEdgeIndices.GetValues()[link - 1];
        half.m_linkIndex = recordEdge;
        // Groups 0 to 3 are the sides of the cell. The 4 for a record edge outside the boundary
        // makes it a floor boundary, as does a larger group.
        const u32 group = recordEdge < boundary.m_edges.GetCount()
                              ? NavFloorBoundaryBlob::EdgeGroup(boundary.m_edges.GetValues()[recordEdge])
                              : 4;
        if (group < 4) {
            half.m_type = DynamicNavHalfEdgeType_CellBoundary;
            half.m_cardinalDir = group;
        } else {
            half.m_type = DynamicNavHalfEdgeType_FloorBoundary;
            const CoordPos &p = floor.m_vertices[half.m_startVertex].m_pos,
                           &q = floor.m_vertices[half.m_endVertex].m_pos;
            if ((p.x == q.x && (p.x == 0 || p.x == c)) || (p.y == q.y && (p.y == 0 || p.y == c)))
                OSTRA_LOG_ERROR("It should not happen anymore with AxisAligned Floor Link !");
        }
    }
    return true;
}

} // namespace

// The blob and the neighbours are only read, and m_results is touched only once the new blob has
// been built. A return on the way therefore leaves the floor's slot as it was.
void MakeNavFloorStitchQuery::StitchFloor(u32 floorIdx) {
    const NavCell &cell = *m_navCell;
    const NavFloorRecord &record = cell.m_floors[floorIdx];
    const NavFloorBlob *blob = cell.GetNavFloorBlob(floorIdx);
    if (!blob || !record.m_boundary || !m_database) return;
    const NavFloorBoundaryBlob &boundary = *record.m_boundary;
    const i32 c = m_database->m_genMetrics.cellSizeInPixel;
    DynamicTriangulation triangulation;
    bool converted = false;
    const bool damaged = !InsertNeighbourVertices(record, blob, c, triangulation, converted);
    // A damaged triangulation gives no blob: the floor keeps what its slot held.
    if (!converted || damaged) return;

    DynamicNavFloor floor;
    // Has to live until the blob is built, since the floor only points at its entries.
    Array<DynamicNavTag> navTags;
    if (!FloorOfTriangulation(triangulation, blob, boundary, c, floor, navTags)) return;
    floor.ComputeAltitudeRange();
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavFloorBlob>());
    if (!NavFloorBlobBuilder(floor, boundary.m_edges.GetCount()).Build(*handler)) return;
    // Still empty when no rebuilt floors were copied in. Sizing it here makes HasProducedFloors
    // true, with null in the slots of the other floors.
    if (m_results.IsEmpty()) m_results.Resize(cell.m_floorCount);
    m_results[floorIdx] = handler;
}

} // namespace Ostra
