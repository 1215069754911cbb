/*
 * Keeps a floor's connection list and its per-triangle bits in step. A connection stores its own
 * slot, so removal needs no search and fills the hole with the last entry, which changes the
 * list's order. A triangle's bit stays set until the last connection to it leaves.
 */
#include "wendralruntime/navmesh/navfloortonavgraphlinks.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"

namespace Ostra {

bool NavFloorToNavGraphLinks::AddConnection(NavFloorToNavGraphConnection *connection) {
    if (!m_connections.PushBack(connection)) return false;
    connection->m_indexInCollection = u16(m_connections.GetSize() - 1);
    // Triangle 37 is bit 5 of word 1.
    GetBits()[connection->m_triangleIdx / 32] |= 1u << (connection->m_triangleIdx % 32);
    return true;
}

void NavFloorToNavGraphLinks::RemoveConnection(NavFloorToNavGraphConnection *connection) {
    const u32 index = connection->m_indexInCollection;
    // An unconnected record holds 0xFFFF; the pointer comparison also catches a record whose slot
    // belongs to another collection.
    if (index >= m_connections.GetSize() || m_connections[index] != connection) {
        OSTRA_LOG_ERROR("this connection does not belong the collection");
        return;
    }
    const u32 last = u32(m_connections.GetSize() - 1);
    m_connections[index] = m_connections[last];
    m_connections[index]->m_indexInCollection = u16(index);
    m_connections.Resize(last);
    // Must follow the move: when the removed connection is itself the last, the move has just
    // rewritten its index.
    connection->m_indexInCollection = 0xFFFF;
    const u32 t = connection->m_triangleIdx;
    for (uptr i = 0; i < m_connections.GetSize(); ++i)
        if (m_connections[i]->m_triangleIdx == t) return;
    GetBits()[t / 32] &= ~(1u << (t % 32));
}

void NavFloorToNavGraphLinks::Clear(u32 triangleCount) {
    for (uptr i = 0; i < m_connections.GetSize(); ++i) {
        // The graph's owner resends its links: this one is gone.
        const NavGraph *graph = m_connections[i]->m_navGraph;
        if (graph && graph->m_navData && graph->m_navData->m_visualDebugSendState == 0)
            graph->m_navData->m_visualDebugSendState = 2;
        m_connections[i]->m_indexInCollection = 0xFFFF;
    }
    m_connections.Resize(0);
    // Rounds up to whole words: 33 triangles clear 2.
    for (u32 w = 0; w < (triangleCount + 31) / 32; ++w)
        GetBits()[w] = 0;
}

} // namespace Ostra
