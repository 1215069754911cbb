/*
 * Ties nav graph vertices to the mesh triangles under them and undoes those ties. Linking a graph
 * appends it to the linked list kept by the active floor grid, runs one triangle query per
 * linkable vertex, and enters the vertices in the cell grid. Unlinking walks the same vertices in
 * reverse effect and drops the graph from the list. The graph's m_linkedIndex and its slot in that
 * list must agree, as removal finds the slot through it.
 */
#include "wendralruntime/database/navgraphlinker.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/trianglefromposquery.h"

namespace Ostra {

u32 NavGraphLinker::LinkNavGraph(NavGraph *graph) {
    Array<NavGraph *> &linked = m_database->m_activeNavFloorGrid->m_linkedNavGraphs;
    // Taken before the push, so it equals the slot the graph is about to fill.
    graph->m_linkedIndex = u32(linked.GetSize());
    linked.PushBack(graph);

    TriangleFromPosQuery query;
    query.BindToDatabase(m_database);
    const u32 vertexCount = graph->GetVertexCount();
    for (u32 v = 0; v < vertexCount; ++v) {
        NavGraphVertexData &data = graph->GetVertexData(v);
        if (graph->GetVertexType(v) == NavGraphVertexType_Linked) {
            if (!data.m_link) {
                OSTRA_LOG_ERROR("We should have allocated NavGraphLink for this vertex");
            } else if (LinkVertex(graph, v, query)) {
                // A mismatch is only logged; the connection stays, and the vertex is still
                // registered under its stored position.
                if (!(data.m_link->m_navFloor->m_cellPos == data.m_cellPos))
                    OSTRA_LOG_ERROR("the computed cellPos is the not the same as in vertexData");
            } else {
                const Vec3f p = graph->GetVertexPosition(v);
                OSTRA_LOG_WARNING("Failed to connect a NavGraphVertex at position (%f; %f; %f)", double(p.x),
                                  double(p.y), double(p.z));
            }
        }
        // Runs for connected, failed and non-linkable vertices alike. UnlinkNavGraph removes the
        // same pair of vertex and position.
        m_database->m_navCellGrid->AddNavGraphVertex(NavGraphVertexRawPtr{graph, u16(v)}, data.m_cellPos);
    }
    OnLinkChange(graph);
    return 1;
}

bool NavGraphLinker::LinkVertex(NavGraph *graph, u32 vertexIdx, TriangleFromPosQuery &query) {
    NavGraphLink *link = graph->GetVertexData(vertexIdx).m_link;
    if (!link) {
        OSTRA_LOG_ERROR(
            "Is this vertex is to be connected, a NavGraphLink should have been allocated for it");
        return false;
    }
    if (link->IsConnected()) {
        OSTRA_LOG_ERROR("We should not try to link a vertex that is already connected");
        return false;
    }
    query.Initialize(graph->GetVertexPosition(vertexIdx));
    query.SetPerformQueryStat(PerformQueryStat_NavGraph);
    query.PerformQuery();
    if (query.GetResult() != TriangleFromPosResult_TriangleFound) return false;

    NavFloor *floor = query.GetResultTrianglePtr().GetNavFloor();
    // Both fields are filled before the test below because the test reads the triangle index from
    // the link.
    link->m_navFloor = floor;
    link->m_triangleIdx = query.GetResultTrianglePtr().GetTriangleIndex();
    if (!floor || !floor->m_navFloorBlob || !floor->IsActive() || link->m_triangleIdx == 0xFFFF ||
        !link->m_navGraph || link->m_vertexIdx == 0xFFFF) {
        OSTRA_LOG_ERROR("this link is not valid");
        return false;
    }
    floor->GetNavGraphLinks()->AddConnection(link);
    if (!link->IsConnected()) OSTRA_LOG_ERROR("Here the vertex must be connected");
    return link->IsConnected();
}

u32 NavGraphLinker::UnlinkNavGraph(NavGraph *graph) {
    const u32 vertexCount = graph->GetVertexCount();
    for (u32 v = 0; v < vertexCount; ++v) {
        NavGraphVertexData &data = graph->GetVertexData(v);
        UnlinkVertex(data);
        m_database->m_navCellGrid->RemoveNavGraphVertex(NavGraphVertexRawPtr{graph, u16(v)}, data.m_cellPos);
    }
    Array<NavGraph *> &linked = m_database->m_activeNavFloorGrid->m_linkedNavGraphs;
    const u32 index = graph->m_linkedIndex;
    // A graph that is not in the list fails this test, so its list entry is simply skipped.
    // Otherwise the last graph fills the hole: removing A from [A, B, C] gives [C, B], and C's
    // index becomes 0.
    if (index < linked.GetSize() && linked[index] == graph) {
        const u32 last = u32(linked.GetSize() - 1);
        linked[index] = linked[last];
        linked[index]->m_linkedIndex = index;
        linked.Resize(last);
    }
    // Must follow the swap: when the graph is itself the last entry, the swap has just written its
    // old index back.
    graph->m_linkedIndex = NavGraph::NotLinked;
    OnLinkChange(graph);
    graph->m_cellBox.Clear();
    return 1;
}

// A vertex without a link, or with an unconnected one, is left as it is; the result is 1 either
// way.
u32 NavGraphLinker::UnlinkVertex(NavGraphVertexData &vertexData) {
    NavGraphLink *link = vertexData.m_link;
    if (link && link->IsConnected() && link->m_navFloor)
        link->m_navFloor->GetNavGraphLinks()->RemoveConnection(link);
    return 1;
}

void NavGraphLinker::OnLinkChange(NavGraph *graph) {
    if (graph->m_navData && graph->m_navData->m_visualDebugSendState == 0)
        graph->m_navData->m_visualDebugSendState = 2;
    m_database->m_geometryBuildingManager.OnNavGraphLinkChange();
}

} // namespace Ostra
