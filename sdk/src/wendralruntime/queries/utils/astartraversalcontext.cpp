/*
 * Takes and gives back the working memory buffers that one A* search runs on. InitWorkingMemory
 * asks for every buffer first and checks them afterwards, so a failed call can leave some held
 * until ReleaseWorkingMemory runs. The open list is tied to the node array once all checks have
 * passed.
 */
#include "wendralruntime/queries/utils/astartraversalcontext.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

bool AStarTraversalContext::InitWorkingMemory(Database *database, WorkingMemory *workingMemory,
                                              const PathFinderConfig &config) {
    m_nodes.Init(workingMemory);
    m_nodeIndexGrid.InitWorkingMemory(workingMemory, database, config);
    m_binaryHeap.m_heap.Init(workingMemory);
    m_halfEdges.Init(workingMemory);
    m_graphVertices.Init(workingMemory);
    m_abstractNodes.Init(workingMemory);
    // Node indices of an earlier search mean nothing in the new buffers, so the raw path pass must
    // not go on from one.
    m_rawPathCursor = AstarNodeIndex_Invalid;

    if (!m_nodeIndexGrid.HasBuffer()) {
        OSTRA_LOG_WARNING("Not enough working memory for storing AstarNodeIndex for each edge or vertex");
        return false;
    }
    if (!m_nodes.IsInitialized()) {
        OSTRA_LOG_WARNING("Not enough working memory for storing all the AstarNode");
        return false;
    }
    if (!m_binaryHeap.m_heap.IsInitialized()) {
        OSTRA_LOG_WARNING("Not enough working memory for the binaryHeap of astar");
        return false;
    }
    if (!m_halfEdges.IsInitialized()) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavHalfEdgeRawPtr associated to an AstarNode");
        return false;
    }
    if (!m_graphVertices.IsInitialized()) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavGraphVertexRawPtr associated to an AstarNode");
        return false;
    }
    if (!m_abstractNodes.IsInitialized()) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the AbstractGraphNodeRawPtr associated to an AstarNode");
        return false;
    }
    // The open list gets the address of a member, so this context has to stay in place while the
    // heap is in use.
    m_binaryHeap.SetNodes(&m_nodes);
    return true;
}

// m_rawPathCursor keeps its value here; the next InitWorkingMemory resets it.
void AStarTraversalContext::ReleaseWorkingMemory() {
    m_nodeIndexGrid.ReleaseWorkingMemoryBuffer();
    m_nodes.ReleaseWorkingMemoryBuffer();
    m_binaryHeap.m_heap.ReleaseWorkingMemoryBuffer();
    m_halfEdges.ReleaseWorkingMemoryBuffer();
    m_graphVertices.ReleaseWorkingMemoryBuffer();
    m_abstractNodes.ReleaseWorkingMemoryBuffer();
}

} // namespace Ostra
