/*
 * Restores the Delaunay property of a half-edge mesh by flipping diagonals of convex
 * quadrilaterals. Two entry points, a pass over the whole mesh and a local repair around one
 * vertex, fill m_stack with suspect edges, then loop on PopAndFlip and push the neighbours that a
 * flip may have spoiled. The edge status does the bookkeeping between them: a constrained edge
 * must stay off the stack, because popping sets the status back to free and would lose the
 * constraint.
 */
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

namespace Ostra {

namespace {
// Strict test: (0,0), (2,0), (2,3) gives 2 * 3 - 0 * 0 = 6 and turns left, while (0,0), (2,0),
// (4,0) gives 0 and does not.
bool TurnsLeft(const CoordPos &a, const CoordPos &b, const CoordPos &c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) > 0;
}
} // namespace

// e: A -> C in (A, C, D), its pair C -> A in (C, A, B).
bool DynamicTriangulation::IsQuadStrictlyConvex(u32 e) const {
    const u32 f = m_halfEdges[e].m_pair;
    const CoordPos &a = GetStartPos(e), &c = GetStartPos(f);
    const CoordPos &d = GetStartPos(m_halfEdges[m_halfEdges[e].m_next].m_next);
    const CoordPos &b = GetStartPos(m_halfEdges[m_halfEdges[f].m_next].m_next);
    // A, B, C, D run counter-clockwise. A straight or reflex corner must fail, since the flipped
    // diagonal B-D would then leave an empty or inverted triangle.
    return TurnsLeft(a, b, c) && TurnsLeft(b, c, d) && TurnsLeft(c, d, a) && TurnsLeft(d, a, b);
}

bool DynamicTriangulation::IsEdgeDelaunay(u32 e) const {
    if (m_halfEdges[e].m_pair == Invalid || !IsQuadStrictlyConvex(e)) return true; // no flip possible
    const u32 f = m_halfEdges[e].m_pair;
    const CoordPos &a = GetStartPos(e), &c = GetStartPos(f);
    const CoordPos &d = GetStartPos(m_halfEdges[m_halfEdges[e].m_next].m_next);
    const CoordPos &b = GetStartPos(m_halfEdges[m_halfEdges[f].m_next].m_next);
    // Zero means that the four points share a circle. Either diagonal is accepted then, which
    // keeps such an edge from flipping back and forth.
    return Intersections::ComputeInCircleDeterminantCoordPos(a, b, c, d) <= 0 &&
           Intersections::ComputeInCircleDeterminantCoordPos(a, c, d, b) <= 0;
}

// The half-edge h must have a pair and face the vertex within its own triangle. Convexity is not
// tested here; PopAndFlip does that through IsEdgeDelaunay before it flips.
bool DynamicTriangulation::IsFarVertexInCircle(u32 vertex, u32 h) const {
    const u32 pair = m_halfEdges[h].m_pair;
    const CoordPos &w = GetStartPos(m_halfEdges[m_halfEdges[pair].m_next].m_next);
    return Intersections::ComputeInCircleDeterminantCoordPos(m_vertices[vertex].m_pos, GetStartPos(h),
                                                             GetStartPos(pair), w) >= 1;
}

void DynamicTriangulation::FlipEdge(u32 e) {
    // e: A -> C in (A, C, D), f: C -> A in (C, A, B). Afterwards e: B -> D in (D, A, B) and
    // f: D -> B in (B, C, D), so that next(next(e)) and next(f) are the edges facing D.
    const u32 f = m_halfEdges[e].m_pair;
    if (f == Invalid) return;
    const u32 e1 = m_halfEdges[e].m_next, e2 = m_halfEdges[e1].m_next; // C -> D, D -> A
    const u32 f1 = m_halfEdges[f].m_next, f2 = m_halfEdges[f1].m_next; // A -> B, B -> C
    const u32 vb = m_halfEdges[f2].m_startVertex, vd = m_halfEdges[e2].m_startVertex;
    const u32 te = m_halfEdges[e].m_triangle, tf = m_halfEdges[f].m_triangle;
    // Detach while e and f still start at A and C, because the links below give them new start
    // vertices.
    DetachFromVertex(e);
    DetachFromVertex(f);
    LinkHalfEdge(e, vb, te, e2);
    LinkHalfEdge(e2, vd, te, f1);
    // A -> B moves from tf to te, and C -> D further down from te to tf. The outer edges keep
    // their pairs, so the neighbouring triangles need no change.
    LinkHalfEdge(f1, m_halfEdges[f1].m_startVertex, te, e);
    LinkHalfEdge(f, vd, tf, f2);
    LinkHalfEdge(f2, vb, tf, e1);
    LinkHalfEdge(e1, m_halfEdges[e1].m_startVertex, tf, f);
    m_triangles[te].m_firstHalfEdge = e;
    m_triangles[tf].m_firstHalfEdge = f;
    AttachToVertex(e);
    AttachToVertex(f);
    ReindexTriangle(te);
    ReindexTriangle(tf);
}

void DynamicTriangulation::Push(u32 e) {
    m_halfEdges[e].m_status = DynamicTriangulationEdgeStatus_Stacked;
    // With both halves marked, the edge cannot be stacked a second time through its other half.
    m_halfEdges[m_halfEdges[e].m_pair].m_status = DynamicTriangulationEdgeStatus_Stacked;
    m_stack.PushBack(e);
}

void DynamicTriangulation::EmptyStack() {
    for (u32 e : m_stack) {
        // A mark left behind would make a later MakeDelaunay pass over the edge, since it starts
        // from free ones.
        m_halfEdges[e].m_status = DynamicTriangulationEdgeStatus_Free;
        m_halfEdges[m_halfEdges[e].m_pair].m_status = DynamicTriangulationEdgeStatus_Free;
    }
    m_stack.Clear();
}

bool DynamicTriangulation::IsStackable(u32 h) const {
    const DynamicTriangulationHalfEdge &he = m_halfEdges[h];
    return he.m_status != DynamicTriangulationEdgeStatus_Stacked &&
           he.m_status != DynamicTriangulationEdgeStatus_Constrained && he.m_pair != Invalid;
}

bool DynamicTriangulation::PopAndFlip(u64 budget, u64 &spent, u32 &flipped) {
    const u32 e = m_stack.Back();
    m_stack.PopBack();
    ++spent;
    m_halfEdges[e].m_status = DynamicTriangulationEdgeStatus_Free;
    m_halfEdges[m_halfEdges[e].m_pair].m_status = DynamicTriangulationEdgeStatus_Free;
    flipped = Invalid;
    // Tested again because flips made since the push may have changed the quadrilateral.
    if (IsEdgeDelaunay(e)) return true;
    FlipEdge(e);
    flipped = e;
    // The budget is checked only after a flip: a pop without one just shortens the stack and
    // cannot keep the loop going.
    if (spent < budget) return true;
    OSTRA_LOG_ERROR("Avoid Possible Infinite Loop");
    EmptyStack();
    return false;
}

void DynamicTriangulation::MakeDelaunay() {
    for (u32 i = 0; i < GetHalfEdgeCount(); ++i) {
        const DynamicTriangulationHalfEdge &h = m_halfEdges[i];
        // Requiring the pair to have the higher index visits each inner edge once, through its
        // lower half.
        if (h.m_pair != Invalid && h.m_status == DynamicTriangulationEdgeStatus_Free && h.m_pair > i &&
            !IsEdgeDelaunay(i))
            Push(i);
    }
    const u64 budget = 10 * u64(GetHalfEdgeCount());
    u64 spent = 0;
    u32 e;
    while (!m_stack.IsEmpty()) {
        if (!PopAndFlip(budget, spent, e)) return;
        if (e == Invalid) continue;
        // The four outer edges of the quadrilateral.
        const u32 f = m_halfEdges[e].m_pair;
        const u32 outer[4] = {m_halfEdges[e].m_next, m_halfEdges[m_halfEdges[e].m_next].m_next,
                              m_halfEdges[f].m_next, m_halfEdges[m_halfEdges[f].m_next].m_next};
        for (u32 h : outer)
            if (IsStackable(h) && !IsEdgeDelaunay(h)) Push(h);
    }
}

void DynamicTriangulation::RestoreDelaunayAroundVertex(u32 vertex) {
    const Array<u32> &around = m_vertices[vertex].m_halfEdges;
    for (uptr i = 0; i < around.GetSize(); ++i) {
        // The list holds the half-edges leaving the vertex, so the next one is the side opposite
        // it.
        const u32 h = m_halfEdges[around[i]].m_next;
        if (m_halfEdges[h].m_pair != Invalid &&
            m_halfEdges[h].m_status != DynamicTriangulationEdgeStatus_Constrained &&
            IsFarVertexInCircle(vertex, h))
            Push(h);
    }
    const u64 budget = 2 * u64(GetHalfEdgeCount());
    u64 spent = 0;
    u32 e;
    while (!m_stack.IsEmpty()) {
        if (!PopAndFlip(budget, spent, e)) return;
        if (e == Invalid) continue;
        // The two edges now facing the vertex.
        for (u32 h : {m_halfEdges[m_halfEdges[e].m_next].m_next, m_halfEdges[m_halfEdges[e].m_pair].m_next})
            if (IsStackable(h) && IsFarVertexInCircle(vertex, h)) Push(h);
    }
}

} // namespace Ostra
