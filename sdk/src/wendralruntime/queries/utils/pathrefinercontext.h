#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/queries/utils/astarnode.h"
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"

namespace Ostra {

class AStarTraversalContext;
struct DatabaseGenMetrics;

// The path refiner's working state: the nodes of the found path with what they lie on, and the
// open list of corners still to refine. Made once per working memory; each path finder run fills
// it from its A* nodes and gives its four buffers back when it ends.
class PathRefinerContext : public HeapAllocated {
public:
    // Conversions to integer coordinates per call of the set-up stage.
    static constexpr u32 NodesPerSetUpStep = 300;

    PathRefinerContext() = default;
    ~PathRefinerContext() { ReleaseWorkingMemory(); }
    PathRefinerContext(const PathRefinerContext &) = delete;
    PathRefinerContext &operator=(const PathRefinerContext &) = delete;

    // The chain from `last` back to the start node (0), `last` first: positions, the side handles
    // renumbered into this context's arrays, each edge's cost and multiplier. False when working
    // memory is short or the chain is longer than 16-bit links can name.
    bool BuildFromAStarNodes(WorkingMemory *workingMemory, const AStarTraversalContext &astar,
                             AstarNodeIndex last);
    // Up to 300 nodes get their integer position and, when they are corners on navmesh edges, a
    // place in the open list. False, the cursor left on the failing node, when the list cannot grow.
    bool RefineNodesStep(const DatabaseGenMetrics &metrics);
    bool IsSetUpDone() const { return m_cursor >= m_nodes.GetCount(); }
    // Up to `budget` edges touching a navmesh-edge node get their cost again as length times
    // multiplier. True once the cursor is on the last node.
    bool RefineNextNodes(u32 budget);

    // Computes the node's corner priority again, then puts it in the open list or moves it to its
    // new place there. Nodes that are not corners on navmesh edges stay out. False when the list
    // cannot grow.
    bool RefineNode(u16 node);
    // The sharpest corner, taken out of the open list; None when it is empty.
    u16 PopFirst();

    void ReleaseWorkingMemory();

    WorkingMemArray<RefinerNode> m_nodes;
    WorkingMemArray<NavTriangleRawPtr> m_triangles;        // nodes of types 0, 2 and 3
    WorkingMemArray<NavGraphVertexRawPtr> m_graphVertices; // nodes of types 1 and 4
    WorkingMemArray<u16> m_heap;
    u16 m_first = RefinerNode::None;
    u32 m_cursor = 0;

private:
    void Swap(u32 a, u32 b);
    void SiftDown(u32 place);
};

} // namespace Ostra
