#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class NavGraph;

// One edge of a nav graph, not counted: its start vertex and the number of its end vertex in the
// start vertex's neighbour list; 0xFFFF for none.
struct NavGraphEdgeRawPtr {
    NavGraph *m_navGraph = nullptr;
    u16 m_startVertexIdx = 0xFFFF;
    u16 m_neighborNumber = 0xFFFF;

    bool IsValid() const { return m_navGraph && m_startVertexIdx != 0xFFFF && m_neighborNumber != 0xFFFF; }
    // The edge running back from this edge's end vertex; invalid when there is none or the graph
    // is not loaded.
    NavGraphEdgeRawPtr GetOppositeEdge() const;
    // The traverse logic's answer for the edge (wendralruntime/queries/utils/traverselogic.h).
    template <typename TraverseLogic>
    static bool CanBeTraversed(void *userData, const NavGraphEdgeRawPtr &edge, float *costMultiplier);
};

} // namespace Ostra
