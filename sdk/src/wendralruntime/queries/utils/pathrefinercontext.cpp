/*
 * Turns the parent chain of an A* search into a doubly linked list of refiner nodes and keeps its
 * corners in a min-heap. BuildFromAStarNodes must come first; RefineNodesStep is then called until
 * IsSetUpDone, and PopFirst hands out corners, which RefineNode can put back or move after a
 * change. RefineNodesStep and RefineNextNodes advance the same cursor, so the latter reports
 * completion at once if the cursor still stands at the end.
 */
#include "wendralruntime/queries/utils/pathrefinercontext.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"

#include <cmath>

namespace Ostra {

namespace {

// Decides which side array a node's index refers to: true means m_triangles, false
// m_graphVertices. Both passes of BuildFromAStarNodes rely on it, so that the reserved sizes match
// what is pushed.
bool IsOnTriangle(AstarNodeType type) {
    return type == AstarNodeType_OnNavHalfEdge || type == AstarNodeType_OnAbstractGraphNode ||
           type == AstarNodeType_InTriangle;
}

} // namespace

void PathRefinerContext::ReleaseWorkingMemory() {
    m_nodes.ReleaseWorkingMemoryBuffer();
    m_triangles.ReleaseWorkingMemoryBuffer();
    m_graphVertices.ReleaseWorkingMemoryBuffer();
    m_heap.ReleaseWorkingMemoryBuffer();
    m_first = RefinerNode::None;
    m_cursor = 0;
}

bool PathRefinerContext::BuildFromAStarNodes(WorkingMemory *workingMemory, const AStarTraversalContext &astar,
                                             AstarNodeIndex last) {
    ReleaseWorkingMemory();
    const WorkingMemArray<AStarNode> &chain = astar.m_nodes;
    // A first pass only counts, so that each array is reserved at its full size and the pushes of
    // the second pass need no check.
    u32 count = 0, triangleCount = 0, vertexCount = 0;
    // A chain never holds more nodes than the search made; a damaged one is cut there.
    for (AstarNodeIndex i = last; i < chain.GetCount() && count <= chain.GetCount(); i = chain[i].m_parent) {
        ++count;
        (IsOnTriangle(chain[i].GetType()) ? triangleCount : vertexCount) += 1;
        if (i == AstarNodeIndex_StartNode) break;
    }
    // The count is zero when `last` lies outside the search's nodes. The upper limit keeps every
    // index below the reserved 16-bit values.
    if (count == 0 || count >= RefinerNode::NotInHeap) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        return false;
    }
    // The heap is readied but not reserved; it grows as corners are pushed, which is why the
    // set-up can still fail later.
    if (!m_nodes.Init(workingMemory) || !m_nodes.Reserve(count) || !m_triangles.Init(workingMemory) ||
        !m_triangles.Reserve(triangleCount) || !m_graphVertices.Init(workingMemory) ||
        !m_graphVertices.Reserve(vertexCount) || !m_heap.Init(workingMemory)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        ReleaseWorkingMemory();
        return false;
    }
    AstarNodeIndex i = last;
    for (u32 k = 0; k < count; ++k, i = chain[i].m_parent) {
        const AStarNode &a = chain[i];
        const AstarNodeType type = a.GetType();
        RefinerNode node;
        node.m_position = a.m_position;
        if (IsOnTriangle(type)) {
            // A node on an abstract graph has no half-edge to look up; it still pushes a null
            // triangle, so that its index names an entry of its own.
            const NavHalfEdgeRawPtr h = type == AstarNodeType_OnAbstractGraphNode
                                            ? NavHalfEdgeRawPtr()
                                            : astar.m_halfEdges[a.GetElementIndex()];
            // The index is the array's count before the push, so this must precede PushBack.
            // Dividing a half-edge index by 3 gives its triangle: 6, 7 and 8 all belong to
            // triangle 2.
            node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(type, m_triangles.GetCount());
            m_triangles.PushBack(h.m_navFloor ? NavTriangleRawPtr{h.m_navFloor, h.GetHalfEdgeIndex() / 3}
                                              : NavTriangleRawPtr());
        } else {
            node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(type, m_graphVertices.GetCount());
            m_graphVertices.PushBack(astar.m_graphVertices[a.GetElementIndex()]);
        }
        const bool hasParent = k + 1 < count;
        // A* costs add up from the start, so the edge's own cost is the difference: 12 here and
        // 9.5 at the parent give 2.5.
        node.m_cost = hasParent ? a.m_cost - chain[a.m_parent].m_cost : 0.0f;
        node.m_costMultiplier = a.m_costMultiplier;
        node.m_previous = k > 0 ? u16(k - 1) : RefinerNode::None;
        node.m_next = hasParent ? u16(k + 1) : RefinerNode::None;
        node.m_heapIndex = RefinerNode::None;
        m_nodes.PushBack(node);
    }
    m_first = 0;
    m_cursor = 0;
    return true;
}

bool PathRefinerContext::RefineNodesStep(const DatabaseGenMetrics &metrics) {
    for (u32 done = 0; done < NodesPerSetUpStep && m_cursor < m_nodes.GetCount(); ++done) {
        RefinerNode &node = m_nodes[m_cursor];
        metrics.GetWorldIntegerPosFromVec3f(node.m_position, node.m_integerPos);
        // The cursor moves only after success, so a failing node is converted and tried again by
        // the next call. A path of 700 nodes takes three calls: 300, 300 and 100.
        if (!RefineNode(u16(m_cursor))) return false;
        ++m_cursor;
    }
    return true;
}

bool PathRefinerContext::RefineNextNodes(u32 budget) {
    const u32 count = m_nodes.GetCount();
    // The last node has no edge towards the start, so the walk stops before it. Edges that are
    // skipped keep their A* cost and use no budget.
    while (m_cursor + 1 < count && budget != 0) {
        RefinerNode &node = m_nodes[m_cursor];
        const RefinerNode &next = m_nodes[node.m_next < count ? node.m_next : m_cursor];
        if ((node.m_typeAndIndex >> 29) == AstarNodeType_OnNavHalfEdge ||
            (next.m_typeAndIndex >> 29) == AstarNodeType_OnNavHalfEdge) {
            const float dx = next.m_position.x - node.m_position.x,
                        dy = next.m_position.y - node.m_position.y,
                        dz = next.m_position.z - node.m_position.z;
            // An offset of (3, 4, 0) with multiplier 2 costs 10.
            node.m_cost = std::sqrt(dx * dx + dy * dy + dz * dz) * node.m_costMultiplier;
            --budget;
        }
        ++m_cursor;
    }
    return m_cursor + 1 >= count;
}

void PathRefinerContext::Swap(u32 a, u32 b) {
    u16 *entries = m_heap.GetBuffer();
    const u16 na = entries[a], nb = entries[b];
    entries[a] = nb;
    entries[b] = na;
    // The nodes' stored places must follow the entries, or RefineNode would later sift from the
    // wrong place.
    m_nodes[nb].m_heapIndex = u16(a);
    m_nodes[na].m_heapIndex = u16(b);
}

void PathRefinerContext::SiftDown(u32 place) {
    const u32 count = m_heap.GetCount();
    const u16 *entries = m_heap.GetBuffer();
    for (;;) {
        const u32 left = 2 * place + 1, right = left + 1;
        if (left >= count) return;
        u32 child = left;
        // On equal keys the right child goes up.
        if (right < count &&
            !(m_nodes[entries[left]].m_cornerPriority < m_nodes[entries[right]].m_cornerPriority))
            child = right;
        // An equal child does not move up, so the descent ends as soon as order holds.
        if (!(m_nodes[entries[child]].m_cornerPriority < m_nodes[entries[place]].m_cornerPriority)) return;
        Swap(place, child);
        place = child;
    }
}

bool PathRefinerContext::RefineNode(u16 node) {
    RefinerNode &n = m_nodes[node];
    if ((n.m_typeAndIndex >> 29) != AstarNodeType_OnNavHalfEdge || n.m_previous == RefinerNode::None ||
        n.m_next == RefinerNode::None)
        return true;
    PathFinderQueryUtils::ComputeCornerPriority(m_nodes.GetBuffer(), node);
    if (n.m_heapIndex >= RefinerNode::NotInHeap) {
        if (PathFinderQueryUtils::PushRefinerNode(m_heap, m_nodes.GetBuffer(), node)) return true;
        OSTRA_LOG_WARNING("Not enough working memory for the path refiner's open list");
        return false;
    }
    // The new key can break the order in one direction only: towards the parent if it is now
    // smaller, otherwise towards the children, so one sift is enough.
    const u32 place = n.m_heapIndex;
    if (place > 0 && m_nodes[m_heap[(place - 1) / 2]].m_cornerPriority > n.m_cornerPriority)
        PathFinderQueryUtils::SiftUpRefinerNode(m_heap, m_nodes.GetBuffer(), place);
    else
        SiftDown(place);
    return true;
}

u16 PathRefinerContext::PopFirst() {
    const u32 count = m_heap.GetCount();
    if (count == 0) return RefinerNode::None;
    const u16 first = m_heap[0];
    // The last entry takes the root's place and sinks from there. The removal must come before
    // SiftDown, or the popped node would take part in it, and the index is cleared after Swap,
    // which writes a place into it. Once cleared, RefineNode can push the node again.
    Swap(0, count - 1);
    m_heap.PopBack();
    m_nodes[first].m_heapIndex = RefinerNode::None;
    if (count > 1) SiftDown(0);
    return first;
}

} // namespace Ostra
