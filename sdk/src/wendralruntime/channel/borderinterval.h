#pragma once

#include "wendralruntime/containers/poollist.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"

namespace Ostra {

// The border nearest to a path edge on one side over a range of the edge's sweep parameter t
// (0 at the start gate, 1 at the end gate). Crosses are cross(edge, point - edge start): positive
// on the left, their size the distance from the edge line times the edge length.
struct BorderInterval {
    float m_tStart = 0.0f;
    float m_tEnd = 0.0f;
    float m_crossStart = 0.0f;
    float m_crossEnd = 0.0f;
    Vec3f m_startPos;
    Vec3f m_endPos;
    NavHalfEdgePtr m_halfEdge; // no half-edge index: the corridor's own side

    bool HasHalfEdge() const { return m_halfEdge.GetHalfEdgeIndex() != NavHalfEdgePtr::InvalidIndex; }
};

using BorderIntervalList = PoolList<BorderInterval>;
using BorderIntervalNode = BorderIntervalList::Node;

} // namespace Ostra
