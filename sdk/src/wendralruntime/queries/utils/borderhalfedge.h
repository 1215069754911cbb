#pragma once

#include "wendralruntime/log/log.h"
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

// IsUsable, inline for the loops below that ask it of every link they meet.
inline bool IsOnUsableFloor(const NavHalfEdgeRawPtr &h) {
    return h.IsValid() && h.m_navFloor->m_navFloorBlob && h.m_navFloor->IsActive();
}

// IsBlockingHalfEdge of a half-edge of a usable floor, from its word.
inline bool IsBlockingHalfEdgeWord(NavFloor *floor, u32 word) {
    if (NavHalfEdgeWord::GetType(word) == NavHalfEdgeType_Obstacle) return true;
    return NavHalfEdgeWord::IsLink(word) &&
           !IsOnUsableFloor(floor->GetLinks()[NavHalfEdgeWord::GetIndex(word)]);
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

// A turn around one vertex meets a few dozen half-edges on sound data; this many is a damaged
// pairing or a vertex with no border around it.
inline constexpr u32 MaxVertexTurnSteps = 0xFFFF;

// The turn below for a logic that refuses no triangle, from a half-edge on a usable floor: each
// half-edge's word read once, its floor known usable (a pair shares it, a link's floor is checked).
inline NavHalfEdgeRawPtr TurnToBlockingHalfEdge(const NavHalfEdgeRawPtr &first, bool forward) {
    NavHalfEdgeRawPtr g = first;
    for (u32 step = 0; step < MaxVertexTurnSteps; ++step) {
        NavFloor *floor = g.m_navFloor;
        const u32 word = floor->m_navFloorBlob->GetHalfEdgeWord(g.GetHalfEdgeIndex());
        u32 i = NavHalfEdgeWord::GetIndex(word);
        if (!NavHalfEdgeWord::HasPair(word)) {
            if (!NavHalfEdgeWord::IsLink(word)) return g; // an obstacle
            const NavHalfEdgeRawPtr pair = floor->GetLinks()[i];
            if (!IsOnUsableFloor(pair)) return g;
            floor = pair.m_navFloor;
            i = pair.GetHalfEdgeIndex();
        }
        g = NavHalfEdgeRawPtr(floor, forward ? NavHalfEdgeNext(i) : NavHalfEdgePrev(i));
        if (g.m_navFloor == first.m_navFloor && g.GetHalfEdgeIndex() == first.GetHalfEdgeIndex()) break;
    }
    OSTRA_LOG_ERROR("This function must not be called with an invalid instance of NavHalfEdgeId");
    return NavHalfEdgeRawPtr();
}

// Turns around the end vertex of h (forward) or its start vertex (backward) until a border
// half-edge. A half-edge that is no border has a vertex around which the turn comes back to where
// it began: that, or too many steps, gives the invalid handle instead of turning for ever.
template <typename TraverseLogic>
NavHalfEdgeRawPtr TurnToBorderHalfEdge(const NavHalfEdgeRawPtr &h, void *userData, bool forward) {
    if (!h.IsValid()) {
        OSTRA_LOG_ERROR("This function must not be called with an invalid instance of NavHalfEdgeId");
        return NavHalfEdgeRawPtr();
    }
    const NavHalfEdgeRawPtr first(h.m_navFloor, forward ? NavHalfEdgeNext(h.GetHalfEdgeIndex())
                                                        : NavHalfEdgePrev(h.GetHalfEdgeIndex()));
    if constexpr (TraverseLogic::TestsNothing)
        if (first.IsUsable()) return TurnToBlockingHalfEdge(first, forward);
    NavHalfEdgeRawPtr g = first;
    for (u32 step = 0; step < MaxVertexTurnSteps; ++step) {
        if (IsBorderHalfEdge<TraverseLogic>(g, userData)) return g;
        const NavHalfEdgeRawPtr pair = g.GetPairHalfEdgeRawPtr();
        if (!pair.IsUsable()) return g; // cannot happen past the border test; kept as the border
        const u32 i = pair.GetHalfEdgeIndex();
        g = NavHalfEdgeRawPtr(pair.m_navFloor, forward ? NavHalfEdgeNext(i) : NavHalfEdgePrev(i));
        if (g.m_navFloor == first.m_navFloor && g.GetHalfEdgeIndex() == first.GetHalfEdgeIndex()) break;
    }
    OSTRA_LOG_ERROR("This function must not be called with an invalid instance of NavHalfEdgeId");
    return NavHalfEdgeRawPtr();
}

template <typename TraverseLogic>
NavHalfEdgeRawPtr NavHalfEdgeRawPtr::GetNextBorderHalfEdge(void *traverseLogicUserData) const {
    return TurnToBorderHalfEdge<TraverseLogic>(*this, traverseLogicUserData, true);
}

template <typename TraverseLogic>
NavHalfEdgeRawPtr NavHalfEdgeRawPtr::GetPrevBorderHalfEdge(void *traverseLogicUserData) const {
    return TurnToBorderHalfEdge<TraverseLogic>(*this, traverseLogicUserData, false);
}

} // namespace Ostra
