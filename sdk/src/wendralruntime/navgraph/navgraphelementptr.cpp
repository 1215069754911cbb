/*
 * Turns a counted edge handle around by looking up its end vertex and searching that vertex's
 * neighbours for the start vertex.
 */
#include "wendralruntime/navgraph/navgraphelementptr.h"

namespace Ostra {

NavGraphEdgePtr NavGraphElementPtr::Resolve(NavGraphEdgePtr &edge) {
    NavGraph *graph = edge.m_navGraph.Get();
    if (!graph) return NavGraphEdgePtr();
    if (!graph->IsLoaded()) {
        // Drops this handle's count on the unloaded graph; its two indices keep their values.
        edge.m_navGraph.Release();
        return NavGraphEdgePtr();
    }
    const NavGraphVertexBlob *start = graph->GetVertexBlob(edge.m_startVertexIndex);
    if (!start || edge.m_neighborNumber >= start->m_neighbours.GetCount()) return NavGraphEdgePtr();
    const u16 endIndex = start->m_neighbours.GetValues()[edge.m_neighborNumber];
    const NavGraphVertexBlob *end = graph->GetVertexBlob(endIndex);
    if (!end) return NavGraphEdgePtr();
    // Stopping below 0xFFFF keeps k within u16 and off the value that stands for no neighbour.
    for (u32 k = 0; k < end->m_neighbours.GetCount() && k < 0xFFFF; ++k)
        if (end->m_neighbours.GetValues()[k] == edge.m_startVertexIndex) {
            NavGraphEdgePtr resolved;
            resolved.m_navGraph.Set(graph);
            resolved.m_startVertexIndex = endIndex;
            resolved.m_neighborNumber = u16(k);
            return resolved;
        }
    return NavGraphEdgePtr();
}

} // namespace Ostra
