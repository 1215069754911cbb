#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

namespace Ostra {

namespace {
i32 Orient(const CoordPos &a, const CoordPos &b, const CoordPos &p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}
} // namespace

bool DynamicTriangulation::IsOnBorderEdge(const CoordPos &p, u32 h) const {
    const CoordPos &a = GetStartPos(h);
    const CoordPos &b = GetStartPos(m_halfEdges[h].m_next);
    if (Orient(a, b, p) != 0) return false;
    // Between the ends: a point on the line before a lies in another triangle, not on this edge.
    const i32 dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
    return dot >= 0 && dot <= (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

bool DynamicTriangulation::ContainsPoint(u32 t, const CoordPos &p) const {
    const u32 h = m_triangles[t].m_firstHalfEdge;
    const u32 h1 = m_halfEdges[h].m_next;
    return Intersections::IsPointInTriangleTieBreakCoordPos(p, GetStartPos(h), GetStartPos(h1),
                                                            GetStartPos(m_halfEdges[h1].m_next));
}

void DynamicTriangulation::IndexTriangle(u32 t) {
    const u32 h = m_triangles[t].m_firstHalfEdge;
    const u32 h1 = m_halfEdges[h].m_next;
    m_locator.AddTriangle(t, GetStartPos(h), GetStartPos(h1), GetStartPos(m_halfEdges[h1].m_next));
}

void DynamicTriangulation::ReindexTriangle(u32 t) {
    if (!m_locator.IsValid()) return;
    IndexTriangle(t);
    if (m_locator.IsOverfull()) m_locator.Invalidate(); // rebuilt without the stale entries
}

bool DynamicTriangulation::RebuildLocator() {
    if (!m_locator.Reset()) return false;
    for (u32 v = 0; v < GetVertexCount(); ++v)
        m_locator.AddVertex(v, m_vertices[v].m_pos);
    for (u32 h = 0; h < GetHalfEdgeCount(); ++h)
        if (m_halfEdges[h].m_pair == Invalid) m_locator.AddBorderHalfEdge(h);
    for (u32 t = 0; t < GetTriangleCount(); ++t)
        IndexTriangle(t);
    m_locator.MarkBuilt();
    return m_locator.IsValid();
}

u32 DynamicTriangulation::LocateByScan(const CoordPos &p, LocateResult &out) const {
    for (u32 v = 0; v < GetVertexCount(); ++v) {
        if (m_vertices[v].m_pos == p) {
            out.m_code = Locate_DuplicateVertex;
            out.m_vertex = v;
            return Invalid;
        }
    }
    for (u32 h = 0; h < GetHalfEdgeCount(); ++h) {
        if (m_halfEdges[h].m_pair == Invalid && IsOnBorderEdge(p, h)) {
            out.m_code = Locate_OnBorderEdge;
            out.m_halfEdge = h;
            return Invalid;
        }
    }
    for (u32 t = 0; t < GetTriangleCount(); ++t)
        if (ContainsPoint(t, p)) return t;
    out.m_code = Locate_Outside;
    return Invalid;
}

u32 DynamicTriangulation::LocatePoint(const CoordPos &p, LocateResult &out) {
    // Every vertex is inside the grid, and so is every edge and triangle.
    if (u32(p.x) > 255 || u32(p.y) > 255) {
        out.m_code = Locate_Outside;
        return Invalid;
    }
    if (!m_locator.IsValid() && !RebuildLocator()) return LocateByScan(p, out);
    // The same three scans, each over its candidates only; the lowest index wins as in a full scan.
    u32 vertex = Invalid;
    m_locator.VisitVertices(p, [&](u32 v) {
        if (v < vertex && m_vertices[v].m_pos == p) vertex = v;
    });
    if (vertex != Invalid) {
        out.m_code = Locate_DuplicateVertex;
        out.m_vertex = vertex;
        return Invalid;
    }
    for (u32 h : m_locator.GetBorderHalfEdges()) {
        if (IsOnBorderEdge(p, h)) {
            out.m_code = Locate_OnBorderEdge;
            out.m_halfEdge = h;
            return Invalid;
        }
    }
    u32 triangle = Invalid;
    m_locator.VisitTriangles(p, [&](u32 t) {
        if (t < triangle && ContainsPoint(t, p)) triangle = t;
    });
    if (triangle == Invalid) out.m_code = Locate_Outside;
    return triangle;
}

void DynamicTriangulation::InsertVertex(LocateResult &out, const CoordPos &p, Array<u32> *touched) {
    out = LocateResult();
    const u32 t = LocatePoint(p, out);
    if (t == Invalid) return;
    u32 onEdge = Invalid;
    u32 h = m_triangles[t].m_firstHalfEdge;
    for (u32 i = 0; i < 3; ++i, h = m_halfEdges[h].m_next) {
        if (Orient(GetStartPos(h), GetStartPos(m_halfEdges[h].m_next), p) == 0) {
            onEdge = h;
            break;
        }
    }
    // A point on a border edge was refused above, so an edge found here has its pair.
    if (onEdge != Invalid && m_halfEdges[onEdge].m_pair == Invalid) {
        out.m_code = Locate_OnBorderEdge;
        out.m_halfEdge = onEdge;
        return;
    }
    const u32 vertex = AddVertex(p, FLT_MAX);
    if (vertex == Invalid) return;
    if (onEdge != Invalid)
        SplitEdge(vertex, onEdge);
    else
        SplitTriangle(vertex, t);
    out.m_code = Locate_Inserted;
    out.m_vertex = vertex;
    RestoreDelaunayAroundVertex(vertex);
    if (touched)
        for (u32 e : m_vertices[vertex].m_halfEdges)
            touched->PushBack(m_halfEdges[e].m_triangle);
}

void DynamicTriangulation::SplitTriangle(u32 p, u32 t) {
    const u32 a = m_triangles[t].m_firstHalfEdge, b = m_halfEdges[a].m_next, c = m_halfEdges[b].m_next;
    const u32 va = m_halfEdges[a].m_startVertex, vb = m_halfEdges[b].m_startVertex;
    const u32 vc = m_halfEdges[c].m_startVertex;
    u32 n, t1;
    if (!AppendElements(6, 2, n, t1)) return;
    const u32 t2 = t1 + 1;
    // t = (A, B, P), t1 = (B, C, P), t2 = (C, A, P).
    LinkHalfEdge(a, va, t, n);
    LinkHalfEdge(n, vb, t, n + 1);      // B -> P
    LinkHalfEdge(n + 1, p, t, a);       // P -> A
    LinkHalfEdge(b, vb, t1, n + 2);     //
    LinkHalfEdge(n + 2, vc, t1, n + 3); // C -> P
    LinkHalfEdge(n + 3, p, t1, b);      // P -> B
    LinkHalfEdge(c, vc, t2, n + 4);     //
    LinkHalfEdge(n + 4, va, t2, n + 5); // A -> P
    LinkHalfEdge(n + 5, p, t2, c);      // P -> C
    m_triangles[t1].m_firstHalfEdge = b;
    m_triangles[t2].m_firstHalfEdge = c;
    SetPair(n, n + 3);
    SetPair(n + 2, n + 5);
    SetPair(n + 4, n + 1);
    for (u32 h : {n + 1, n + 3, n + 5, n + 4, n, n + 2})
        AttachToVertex(h);
    ReindexTriangle(t);
    ReindexTriangle(t1);
    ReindexTriangle(t2);
}

void DynamicTriangulation::SplitEdge(u32 p, u32 e) {
    // e: A -> B in (A, B, C); its pair f: B -> A in (B, A, D).
    const u32 f = m_halfEdges[e].m_pair;
    const u32 e1 = m_halfEdges[e].m_next, e2 = m_halfEdges[e1].m_next;
    const u32 f1 = m_halfEdges[f].m_next, f2 = m_halfEdges[f1].m_next;
    const u32 va = m_halfEdges[e].m_startVertex, vb = m_halfEdges[f].m_startVertex;
    const u32 vc = m_halfEdges[e2].m_startVertex, vd = m_halfEdges[f2].m_startVertex;
    const u32 te = m_halfEdges[e].m_triangle, tf = m_halfEdges[f].m_triangle;
    u32 n, t1;
    if (!AppendElements(6, 2, n, t1)) return;
    const u32 t2 = t1 + 1;
    // te = (A, P, C), t1 = (P, B, C), tf = (B, P, D), t2 = (P, A, D).
    LinkHalfEdge(e, va, te, n);
    LinkHalfEdge(n, p, te, e2);         // P -> C
    LinkHalfEdge(n + 1, p, t1, e1);     // P -> B
    LinkHalfEdge(e1, vb, t1, n + 2);    //
    LinkHalfEdge(n + 2, vc, t1, n + 1); // C -> P
    LinkHalfEdge(f, vb, tf, n + 3);
    LinkHalfEdge(n + 3, p, tf, f2);     // P -> D
    LinkHalfEdge(n + 4, p, t2, f1);     // P -> A
    LinkHalfEdge(f1, va, t2, n + 5);    //
    LinkHalfEdge(n + 5, vd, t2, n + 4); // D -> P
    if (m_triangles[te].m_firstHalfEdge == e1) m_triangles[te].m_firstHalfEdge = e;
    if (m_triangles[tf].m_firstHalfEdge == f1) m_triangles[tf].m_firstHalfEdge = f;
    m_triangles[t1].m_firstHalfEdge = e1;
    m_triangles[t2].m_firstHalfEdge = f1;
    SetPair(n, n + 2);
    SetPair(n + 3, n + 5);
    SetPair(e, n + 4);
    SetPair(f, n + 1);
    // A constrained edge stays constrained on both sides of P, both halves each.
    if (m_halfEdges[e].m_status == DynamicTriangulationEdgeStatus_Constrained ||
        m_halfEdges[f].m_status == DynamicTriangulationEdgeStatus_Constrained)
        for (u32 h : {e, f, n + 1, n + 4})
            m_halfEdges[h].m_status = DynamicTriangulationEdgeStatus_Constrained;
    for (u32 h : {n, n + 1, n + 3, n + 4, n + 2, n + 5})
        AttachToVertex(h);
    ReindexTriangle(te);
    ReindexTriangle(t1);
    ReindexTriangle(tf);
    ReindexTriangle(t2);
}

bool DynamicTriangulation::InsertVertexOnBorderEdge(u32 vertex, u32 q) {
    if (vertex >= GetVertexCount() || q >= GetHalfEdgeCount() || m_halfEdges[q].m_pair != Invalid) {
        OSTRA_LOG_ERROR("Cannot split halfEdge %u at vertex %u: not a border halfEdge", q, vertex);
        return false;
    }
    // q: A -> B in (A, B, C).
    const u32 q1 = m_halfEdges[q].m_next, q2 = m_halfEdges[q1].m_next;
    const u32 va = m_halfEdges[q].m_startVertex, vb = m_halfEdges[q1].m_startVertex;
    const u32 vc = m_halfEdges[q2].m_startVertex;
    const CoordPos &p = m_vertices[vertex].m_pos, &a = m_vertices[va].m_pos, &b = m_vertices[vb].m_pos;
    // Off the edge or on an end, the two triangles would not both be counter-clockwise.
    const i32 dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
    if (Orient(a, b, p) != 0 || dot <= 0 || dot >= (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) {
        OSTRA_LOG_ERROR("Cannot split halfEdge %u at vertex %u: the vertex is not inside it", q, vertex);
        return false;
    }
    const u32 t = m_halfEdges[q].m_triangle;
    u32 n, t1;
    if (!AppendElements(3, 1, n, t1)) return false;
    // t = (A, P, C), t1 = (B, C, P) whose P -> B keeps the border.
    LinkHalfEdge(q, va, t, n);
    LinkHalfEdge(n, vertex, t, q2);      // P -> C
    LinkHalfEdge(q1, vb, t1, n + 1);     //
    LinkHalfEdge(n + 1, vc, t1, n + 2);  // C -> P
    LinkHalfEdge(n + 2, vertex, t1, q1); // P -> B
    if (m_triangles[t].m_firstHalfEdge == q1) m_triangles[t].m_firstHalfEdge = q;
    m_triangles[t1].m_firstHalfEdge = q1;
    SetPair(n, n + 1);
    for (u32 h : {n, n + 2, n + 1})
        AttachToVertex(h);
    m_locator.Invalidate(); // a new border half-edge
    return true;
}

} // namespace Ostra
