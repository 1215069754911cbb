#pragma once

#include "wendralruntime/abstractgraph/abstractgraphnoderawptr.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/queries/utils/astarbinaryheap.h"
#include "wendralruntime/querysystem/workingmemcontainers/nodeindexingrid.h"

namespace Ostra {

struct PathFinderConfig;

// Everything one A* search keeps in working memory: the node index per element, the open list,
// the nodes, and per node type the element a node lies on. Made once per working memory and
// reused by every search; each search starts with InitWorkingMemory.
class AStarTraversalContext : public HeapAllocated {
public:
    AStarTraversalContext() = default;
    ~AStarTraversalContext() { ReleaseWorkingMemory(); }
    AStarTraversalContext(const AStarTraversalContext &) = delete;
    AStarTraversalContext &operator=(const AStarTraversalContext &) = delete;

    // Takes the six buffers (nodes, node index grid, open list, half-edges, graph vertices,
    // abstract graph nodes), all empty. False, with the first missing one reported, when the
    // working memory cannot give them all; what was taken stays until released.
    bool InitWorkingMemory(Database *database, WorkingMemory *workingMemory, const PathFinderConfig &config);
    // Gives back every buffer held.
    void ReleaseWorkingMemory();
    void Clear() { ReleaseWorkingMemory(); }

    NodeIndexInGrid m_nodeIndexGrid;
    AStarBinaryHeap m_binaryHeap;
    WorkingMemArray<AStarNode> m_nodes;
    WorkingMemArray<NavHalfEdgeRawPtr> m_halfEdges;           // types 0 and 3
    WorkingMemArray<NavGraphVertexRawPtr> m_graphVertices;    // types 1 and 4
    WorkingMemArray<AbstractGraphNodeRawPtr> m_abstractNodes; // type 2
    AstarNodeIndex m_rawPathCursor = AstarNodeIndex_Invalid;  // where the raw path pass goes on
};

} // namespace Ostra
