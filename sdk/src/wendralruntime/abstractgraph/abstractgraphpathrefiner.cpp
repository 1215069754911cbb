/*
 * Turns the node chain of a finished A* search into the input of path refinement. One walk over
 * the chain gathers a box of navmesh cells, that box directs the fill of the path cell filter, and
 * the refiner context is then built from the same chain. The search's buffers are given back
 * between these steps, so their order matters.
 */
#include "wendralruntime/abstractgraph/abstractgraphpathrefiner.h"

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"

namespace Ostra {

bool AbstractGraphPathRefiner::ComputeCellBoxOfPath(PathRefinerContext &refiner, WorkingMemory *workingMemory,
                                                    AStarTraversalContext &astar, AstarNodeIndex last,
                                                    bool release) {
    const WorkingMemArray<AStarNode> &chain = astar.m_nodes;
    CellBox box;
    // A chain never holds more nodes than the search made; a damaged one is cut there.
    u32 count = 0;
    for (AstarNodeIndex i = last; i < chain.GetCount() && count <= chain.GetCount(); i = chain[i].m_parent) {
        ++count;
        // The element index is looked up in m_halfEdges for these two types only; other nodes add
        // no cell to the box.
        const AstarNodeType type = chain[i].GetType();
        if ((type == AstarNodeType_OnNavHalfEdge || type == AstarNodeType_InTriangle) &&
            chain[i].GetElementIndex() < astar.m_halfEdges.GetCount())
            if (const NavFloor *floor = astar.m_halfEdges[chain[i].GetElementIndex()].m_navFloor)
                box.ExpandByPos(floor->m_cellPos.x, floor->m_cellPos.y);
        // Tested after the node's own cell has been added, so the start's cell is in the box too.
        if (i == AstarNodeIndex_StartNode) break;
    }
    AbstractGraphCellFilter *filter = workingMemory->GetPathCellFilter();
    const Database *database = astar.m_nodeIndexGrid.GetDatabase();
    if (!filter || !database ||
        !filter->FillFromNodeIndexGrid(workingMemory, *database, box, astar.m_nodeIndexGrid))
        return false;
    // The filter has been filled from the grid by now. The half-edge and vertex arrays must stay
    // until BuildFromAStarNodes, which is handed the whole search context, has returned.
    if (release) astar.m_nodeIndexGrid.ReleaseWorkingMemoryBuffer();
    if (!refiner.BuildFromAStarNodes(workingMemory, astar, last)) return false;
    if (release) {
        astar.m_halfEdges.ReleaseWorkingMemoryBuffer();
        astar.m_graphVertices.ReleaseWorkingMemoryBuffer();
    }
    return true;
}

} // namespace Ostra
