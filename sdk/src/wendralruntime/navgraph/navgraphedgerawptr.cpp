/*
 * Finds the edge running back along a given edge by scanning the end vertex's neighbour list for
 * the start vertex; the result borrows the same graph pointer and takes no count on it.
 */
#include "wendralruntime/navgraph/navgraphedgerawptr.h"

#include "wendralruntime/navgraph/navgraph.h"

namespace Ostra {

NavGraphEdgeRawPtr NavGraphEdgeRawPtr::GetOppositeEdge() const {
    if (!m_navGraph || !m_navGraph->IsLoaded()) return NavGraphEdgeRawPtr();
    const u32 end = m_navGraph->GetNeighborVertexIdx(m_startVertexIdx, m_neighborNumber);
    if (end == 0xFFFF) return NavGraphEdgeRawPtr();
    const u32 count = m_navGraph->GetNeighborCount(end);
    for (u32 i = 0; i < count; ++i)
        if (m_navGraph->GetNeighborVertexIdx(end, i) == m_startVertexIdx)
            return {m_navGraph, u16(end), u16(i)};
    return NavGraphEdgeRawPtr();
}

} // namespace Ostra
