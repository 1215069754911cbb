#pragma once

#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"

namespace Ostra {

// A half-edge nothing can cross: an obstacle, or a link whose target floor cannot be used.
inline bool IsBlockingHalfEdge(const NavHalfEdgeRawPtr &h) {
    const u32 word = h.m_navFloor->m_navFloorBlob->GetHalfEdgeWord(h.GetHalfEdgeIndex());
    if (NavHalfEdgeWord::GetType(word) == NavHalfEdgeType_Obstacle) return true;
    if (NavHalfEdgeWord::IsLink(word)) return !h.GetPairHalfEdgeRawPtr().IsUsable();
    return false;
}

// A border for the traverse logic: blocking, or leading into a triangle the logic refuses.
template <typename TraverseLogic> bool IsBorderHalfEdge(const NavHalfEdgeRawPtr &h, void *userData) {
    if (IsBlockingHalfEdge(h)) return true;
    if constexpr (!TraverseLogic::TestsNothing) {
        const NavHalfEdgeRawPtr pair = h.GetPairHalfEdgeRawPtr();
        const NavTriangleRawPtr across{pair.m_navFloor, NavHalfEdgeTriangle(pair.GetHalfEdgeIndex())};
        return !TraverseLogic::CanTraverseTriangle(userData, across, nullptr);
    }
    return false;
}

// A turn around one vertex meets at most this many half-edges on sound data; a longer one is a
// damaged pairing.
inline constexpr u32 MaxVertexTurnSteps = 4096;

// The border half-edge that starts at the end vertex of the border half-edge h (next), or ends at
// its start vertex (previous), found by turning around that vertex inside the mesh. Invalid on a
// damaged pairing.
template <typename TraverseLogic>
NavHalfEdgeRawPtr NextBorderHalfEdge(const NavHalfEdgeRawPtr &h, void *userData, bool forward) {
    NavHalfEdgeRawPtr g(h.m_navFloor, forward ? NavHalfEdgeNext(h.GetHalfEdgeIndex())
                                              : NavHalfEdgePrev(h.GetHalfEdgeIndex()));
    for (u32 step = 0; step < MaxVertexTurnSteps; ++step) {
        if (IsBorderHalfEdge<TraverseLogic>(g, userData)) return g;
        const NavHalfEdgeRawPtr pair = g.GetPairHalfEdgeRawPtr();
        if (!pair.IsUsable()) return NavHalfEdgeRawPtr();
        const u32 i = pair.GetHalfEdgeIndex();
        g = NavHalfEdgeRawPtr(pair.m_navFloor, forward ? NavHalfEdgeNext(i) : NavHalfEdgePrev(i));
    }
    return NavHalfEdgeRawPtr();
}

} // namespace Ostra
