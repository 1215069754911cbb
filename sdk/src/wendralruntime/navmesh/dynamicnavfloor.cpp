/*
 * Builds and checks the editable floor that is later stored as a blob. Vertices come first, then
 * triangles that refer to them by index, then the pairing of half-edges that join two triangles.
 * Half-edge types other than the paired one are not set here, and IsStorable rejects a floor where
 * one is still unset. The border walk and the sorts only read the finished arrays.
 */
#include "wendralruntime/navmesh/dynamicnavfloor.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

u32 DynamicNavFloor::AddVertex(const CoordPos &p, float altitude) {
    if (!m_vertices.PushBack({p, altitude, Invalid})) return Invalid;
    // The range starts inverted (FLT_MAX, -FLT_MAX), so the first vertex sets both ends.
    m_altMin = altitude < m_altMin ? altitude : m_altMin;
    m_altMax = altitude > m_altMax ? altitude : m_altMax;
    return GetVertexCount() - 1;
}

// An altitude written into the vertex later reaches the range only through ComputeAltitudeRange.
u32 DynamicNavFloor::AddVertex(const CoordPos &p) {
    return m_vertices.PushBack({p, 0.0f, Invalid}) ? GetVertexCount() - 1 : Invalid;
}

u32 DynamicNavFloor::AddTriangle(u32 a, u32 b, u32 c) {
    const u32 n = GetVertexCount();
    if (a >= n || b >= n || c >= n) return Invalid;
    const u32 t = GetTriangleCount(), e = GetHalfEdgeCount();
    // The three arrays grow together or not at all. The NavTag index is pushed last, so a failure
    // never leaves one to take back; the other two are cut to their old sizes.
    if (!m_halfEdges.Resize(e + 3) || !m_triangles.PushBack(e) || !m_triangleNavTags.PushBack(0)) {
        m_halfEdges.Resize(e);
        m_triangles.Resize(t);
        return Invalid;
    }
    const u32 corners[3] = {a, b, c};
    // With 6 half-edges present, the new ones are 6, 7 and 8, their next indices are 7, 8 and 6,
    // and each ends where the next one starts.
    for (u32 i = 0; i < 3; ++i) {
        DynamicNavFloorHalfEdge &h = m_halfEdges[e + i];
        h.m_index = e + i;
        h.m_startVertex = corners[i];
        h.m_endVertex = corners[(i + 1) % 3];
        h.m_triangle = t;
        h.m_next = e + (i + 1) % 3;
        // The first triangle to use a vertex sets this; later ones leave it alone.
        if (m_vertices[corners[i]].m_firstHalfEdge == Invalid) m_vertices[corners[i]].m_firstHalfEdge = e + i;
    }
    return t;
}

bool DynamicNavFloor::PairHalfEdges(u32 h1, u32 h2) {
    if (h1 >= GetHalfEdgeCount() || h2 >= GetHalfEdgeCount()) return false;
    DynamicNavFloorHalfEdge &a = m_halfEdges[h1], &b = m_halfEdges[h2];
    // Tested before anything is written, so an existing pair is never overwritten.
    if (a.m_pair != Invalid || b.m_pair != Invalid) {
        OSTRA_LOG_WARNING("Cannot build opposite halfEdges, pair is already assigned");
        return false;
    }
    a.m_pair = h2;
    b.m_pair = h1;
    a.m_type = b.m_type = DynamicNavHalfEdgeType_Paired;
    // Polygons triangulated apart hold their own copies of shared points: compare values.
    auto same = [this](u32 v, u32 w) {
        const DynamicNavFloorVertex &p = m_vertices[v], &q = m_vertices[w];
        return p.m_pos == q.m_pos && p.m_altitude == q.m_altitude;
    };
    // The two must run in opposite directions: if a goes from P to Q, b has to go from Q to P.
    if (same(b.m_endVertex, a.m_startVertex) && same(b.m_startVertex, a.m_endVertex)) return true;
    OSTRA_LOG_WARNING("Inconsistency detected while building pair halfEdges");
    return false;
}

// Casting a coordinate to unsigned lets one comparison reject both sides of the range, as -1
// becomes 4294967295.
bool DynamicNavFloor::IsStorable() const {
    const u32 vertexCount = GetVertexCount(), halfEdgeCount = GetHalfEdgeCount();
    if (vertexCount > MaxVertexCount || halfEdgeCount > MaxHalfEdgeCount) return false;
    // Coordinates beyond a byte would be stored cut, and indices outside the floor would be read
    // while building.
    for (const DynamicNavFloorVertex &v : m_vertices)
        if (u32(v.m_pos.x) > 255 || u32(v.m_pos.y) > 255) return false;
    if (m_triangleNavTags.GetSize() != m_triangles.GetSize()) return false;
    for (const DynamicNavTag *navTag : m_navTags)
        if (!navTag) return false;
    // The sum is made in 64 bits because 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
    for (u32 t = 0; t < GetTriangleCount(); ++t)
        if (u64(m_triangles[t]) + 2 >= halfEdgeCount) return false;
    for (const DynamicNavFloorHalfEdge &h : m_halfEdges) {
        // The type test also catches half-edges fresh from AddTriangle, whose type is still
        // 0xFFFFFFFF.
        if (h.m_type > 7 || h.m_startVertex >= vertexCount || h.m_endVertex >= vertexCount ||
            h.m_next >= halfEdgeCount || h.m_triangle >= GetTriangleCount())
            return false;
        if (h.m_type == DynamicNavHalfEdgeType_CellBoundary && h.m_cardinalDir > 3) return false;
        if (h.m_type == DynamicNavHalfEdgeType_Paired && h.m_pair >= halfEdgeCount) return false;
    }
    return true;
}

// Without vertices the range stays inverted, with the minimum above the maximum.
void DynamicNavFloor::ComputeAltitudeRange() {
    m_altMin = FLT_MAX;
    m_altMax = -FLT_MAX;
    for (const DynamicNavFloorVertex &v : m_vertices) {
        m_altMin = v.m_altitude < m_altMin ? v.m_altitude : m_altMin;
        m_altMax = v.m_altitude > m_altMax ? v.m_altitude : m_altMax;
    }
}

u32 DynamicNavFloor::GetNextBorderHalfEdge(u32 h) const {
    const u32 count = GetHalfEdgeCount();
    u32 n = m_halfEdges[h].m_next;
    // Each step turns once around h's end; a damaged floor must not keep it turning forever.
    for (u32 steps = 0; n < count && steps <= count; ++steps) {
        if (m_halfEdges[n].m_type != DynamicNavHalfEdgeType_Paired) return n;
        const u32 pair = m_halfEdges[n].m_pair;
        if (pair >= count) return Invalid;
        // The pair runs back into the vertex being turned around, so its next half-edge leaves
        // that same vertex in the neighbouring triangle.
        n = m_halfEdges[pair].m_next;
        if (n == h) return Invalid;
    }
    return Invalid;
}

// Compares pointers, not contents: two equal tags at different addresses get separate entries.
u32 DynamicNavFloor::GetOrAddNavTag(const DynamicNavTag *navTag) {
    for (u32 i = 0; i < GetNavTagCount(); ++i)
        if (m_navTags[i] == navTag) return i;
    return m_navTags.PushBack(navTag) ? GetNavTagCount() - 1 : Invalid;
}

u32 DynamicNavFloor::CountBoundaryHalfEdges() const {
    u32 count = 0;
    for (const DynamicNavFloorHalfEdge &h : m_halfEdges)
        count += h.m_type == DynamicNavHalfEdgeType_FloorBoundary ||
                 h.m_type == DynamicNavHalfEdgeType_CellBoundary;
    return count;
}

// For a half-edge from (5, 2) to (3, 9), the key is 3 on axis 0 and 2 on axis 1. When both ends
// share the coordinate, the start vertex supplies the altitude.
void DynamicNavFloor::SortHalfEdgesAlongAxis(u16 *halfEdges, u32 count, u32 axis) const {
    auto lowerEnd = [this, axis](u16 h) -> const DynamicNavFloorVertex & {
        const DynamicNavFloorVertex &s = m_vertices[m_halfEdges[h].m_startVertex];
        const DynamicNavFloorVertex &e = m_vertices[m_halfEdges[h].m_endVertex];
        const i32 sc = axis ? s.m_pos.y : s.m_pos.x, ec = axis ? e.m_pos.y : e.m_pos.x;
        return ec < sc ? e : s;
    };
    QuickSort(halfEdges, 0, count, [&](u16 a, u16 b) {
        const DynamicNavFloorVertex &va = lowerEnd(a), &vb = lowerEnd(b);
        const i32 ca = axis ? va.m_pos.y : va.m_pos.x, cb = axis ? vb.m_pos.y : vb.m_pos.x;
        return ca != cb ? ca < cb : va.m_altitude < vb.m_altitude;
    });
}

// An edge from (4, 7) to (4, 2) sorts by (4, 2), and so does one running the other way: a tie in x
// falls to y, then to altitude, so direction does not change the key.
void DynamicNavFloor::SortHalfEdgesByLowerEnd(u16 *halfEdges, u32 count) const {
    auto before = [](const DynamicNavFloorVertex &a, const DynamicNavFloorVertex &b) {
        if (a.m_pos.x != b.m_pos.x) return a.m_pos.x < b.m_pos.x;
        if (a.m_pos.y != b.m_pos.y) return a.m_pos.y < b.m_pos.y;
        return a.m_altitude < b.m_altitude;
    };
    auto lowerEnd = [&](u16 h) -> const DynamicNavFloorVertex & {
        const DynamicNavFloorVertex &s = m_vertices[m_halfEdges[h].m_startVertex];
        const DynamicNavFloorVertex &e = m_vertices[m_halfEdges[h].m_endVertex];
        return before(e, s) ? e : s;
    };
    QuickSort(halfEdges, 0, count, [&](u16 a, u16 b) { return before(lowerEnd(a), lowerEnd(b)); });
}

} // namespace Ostra
