/*
 * Runs an A* search over navmesh triangles, navigation graphs and, in abstract mode, abstract
 * graphs. After seeding, VisitNode pops one node and expands the triangles, graph edges or
 * abstract nodes it touches; these steps end in a Create method for a new place or in
 * UpdateNodeCost for a known one. The state they share sits in the context: the node array, side
 * arrays telling what a node lies on, the open list, and the index grid that maps a half-edge,
 * graph vertex or abstract node to its search node. The m_parent links give the path backwards.
 */
#pragma once

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navfloortonavgraphlinks.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/queries/utils/orientedbox2d.h"
#include "wendralruntime/queries/utils/traverselogic.h"

#include <cmath>

namespace Ostra {

// The destinations of a search towards many of them: destination d owns node d + 1 and is reached
// in triangles[d] (invalid: on a graph vertex, or never). Every estimate is 0, so nodes leave the
// open list in order of cost, and the search ends once every awaited destination has a parent.
struct AStarDestinationSet {
    // Both arrays hold m_count entries and are read through these pointers during the search, so
    // they must stay alive until it ends.
    const NavTriangleRawPtr *m_triangles = nullptr;
    const u8 *m_awaited = nullptr; // per destination: 1 while the search must reach it
    u32 m_count = 0;
};

// What one VisitNode popped.
struct AStarVisitedElement {
    AstarNodeIndex m_nodeIndex = AstarNodeIndex_Invalid;
};

namespace AStarTraversalMath {
inline float Distance(const Vec3f &a, const Vec3f &b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Where a new node goes on the edge a-b. The edge loses 10 % at each end, or 0.3 once it is longer
// than 3, so that nodes keep off the corners. Then, in order: where the line from the
// grandparent through the parent meets it, where parent-to-destination meets it, or its point
// nearest the destination.
Vec3f ComputeNodePositionOnEdge(const Vec3f &a, const Vec3f &b, const AStarNode *grandParent,
                                const Vec3f &parent, const Vec3f &dest);
} // namespace AStarTraversalMath

// The search under the path finder, for one traverse logic. Nodes lie on navmesh edges (one per
// edge, shared by its two half-edges through the node index grid), on the start and the
// destination; the open list pops the least cost + estimate. A query seeds nodes 0 and 1 and
// expands node 0, then calls VisitNode until the open list is empty or node 1 was popped.
// Every step returns false only when the working memory ran out (logged); a refused or unreachable
// neighbour is just skipped.
template <typename TraverseLogic> class AStarTraversal {
public:
    // Filled by ComputePropagationLimits when the query has a positive extent and abstract graphs
    // do not bound the search. While it is in use, VisitNode tests node positions against it
    // instead of asking the query's cell filter.
    OrientedBox2d m_propagationBox;
    BaseAStarQuery *m_query = nullptr;
    // The triangle of a single destination. With m_destinations set, IsDestTriangle reads the
    // triangles of the set instead.
    NavTriangleRawPtr m_destTriangle;
    // Stays invalid unless the destination lies on a graph edge, which turns
    // TryReachDestOnNavGraphEdge into a step without effect for other destinations.
    NavGraphEdgeRawPtr m_destEdge;
    NavGraphEdgeRawPtr m_oppositeDestEdge; // when the destination edge may be taken both ways
    void *m_traverseLogicUserData = nullptr;
    // Fetched from the working memory by InitStartNode. Apart from ComputePropagationLimits, the
    // seeding and expansion steps need it, so they cannot run earlier.
    AStarTraversalContext *m_context = nullptr;
    const PathFinderConfig *m_config = nullptr;
    const AStarDestinationSet *m_destinations = nullptr; // set by a search towards many destinations

    // The traverse logic's answer for the triangle being expanded: every step inside it weighs by
    // the same multiplier, so it is asked once per expansion.
    struct Crossing {
        bool traversable = false;
        float multiplier = 1.0f;
    };

    bool VisitNode(AStarVisitedElement &visited);
    bool ExploreTriangle(const NavTriangleRawPtr &triangle, AstarNodeIndex n);
    bool ExploreTriangleEdges(const NavTriangleRawPtr &triangle, AstarNodeIndex n, const Crossing &crossing);
    bool ExploreTriangleFromEdge(AstarNodeIndex n, const NavHalfEdgeRawPtr &edge);
    bool VisitTriangleEdge(const NavHalfEdgeRawPtr &h, AstarNodeIndex m, const Vec3f &a, const Vec3f &b,
                           AstarNodeIndex n, const Crossing &crossing);
    bool CreateNavHalfEdgeNode(const NavHalfEdgeRawPtr &h, const NavHalfEdgeRawPtr &pair, const Vec3f &a,
                               const Vec3f &b, AstarNodeIndex parent, float multiplier);
    Vec3f ComputeNodePositionOnEdge(const Vec3f &a, const Vec3f &b, AstarNodeIndex parent) const;
    bool IsEdgeWorthOpening(const NavHalfEdgeRawPtr &h, const NavHalfEdgeRawPtr &pair) const;
    bool TryReachDestInTriangle(const NavTriangleRawPtr &triangle, AstarNodeIndex n,
                                const Crossing &crossing);
    bool UpdateNodeCost(AstarNodeIndex m, AstarNodeIndex n, float stepCost, float multiplier);

    bool VisitNavGraphVerticesInTriangle(const NavTriangleRawPtr &triangle, AstarNodeIndex n,
                                         const Crossing &crossing);
    bool CreateOrUpdateNavGraphVertexNode(const NavGraphVertexRawPtr &v, AstarNodeIndex m, AstarNodeIndex n,
                                          float stepCost, float multiplier);
    bool CreateNavGraphVertexNode(const NavGraphVertexRawPtr &v, AstarNodeIndex parent, float stepCost,
                                  float multiplier);
    bool ExploreNavGraphVertex(AstarNodeIndex n, NavGraphVertexRawPtr &vertex);
    bool ExploreStartNavGraphEdge(const Vec3f &start, const NavGraphEdgeRawPtr &edge, AstarNodeIndex n,
                                  bool both);
    bool TryReachDestOnNavGraphEdge(const NavGraphEdgeRawPtr &edge, AstarNodeIndex n);

    bool VisitAbstractNodesOfTriangle(const NavTriangleRawPtr &triangle, AstarNodeIndex n);
    bool VisitAbstractNodeOfHalfEdge(const NavHalfEdgeRawPtr &h, AstarNodeIndex n);
    bool CreateAbstractGraphNode(const AbstractGraphNodeRawPtr &a, const AbstractGraphNodeRawPtr &paired,
                                 AstarNodeIndex parent, float stepCost);
    bool ExploreAbstractGraphNode(AstarNodeIndex n, const AbstractGraphNodeRawPtr &a);
    // The node across the graph border from a; none when a is none or not joined.
    AbstractGraphNodeRawPtr GetPairedNode(const AbstractGraphNodeRawPtr &a) const;

    // Seeding, in this order, before the first VisitNode: the bounds of the search, node 0,
    // node 1, the first expansion. The three last return false when the search cannot start.
    void ComputePropagationLimits();
    bool InitStartNode(WorkingMemory *workingMemory);
    bool InitDestNode();
    // The destination node in a triangle, on a graph edge (and its opposite edge when either direction
    // reaches it) or on a graph vertex; false when working memory is full.
    bool CreateDestNodeInTriangle(const NavTriangleRawPtr &triangle, const Vec3f &position);
    bool CreateDestNodeOnNavGraphEdge(const NavGraphEdgeRawPtr &edge, bool bothDirections, const Vec3f &position);
    bool CreateDestNodeOnNavGraphVertex(const NavGraphVertexRawPtr &vertex);
    bool PushDestNode(const Vec3f &position, AstarNodeType type, u32 element);
    bool PushDestGraphVertex(const NavGraphVertexRawPtr &vertex);
    bool ExpandStartNode();

    // An edge is stored as its start vertex and the number of a neighbour in that vertex's list,
    // so its end has to be looked up in the graph.
    static NavGraphVertexRawPtr GetEndVertex(const NavGraphEdgeRawPtr &edge) {
        return {edge.m_navGraph,
                edge.m_navGraph->GetNeighborVertexIdx(edge.m_startVertexIdx, edge.m_neighborNumber)};
    }

    // The across half-edge when a search may step over it: paired in the floor, or a link whose
    // floor is loaded and active.
    static NavHalfEdgeRawPtr FindUsablePair(const NavHalfEdgeRawPtr &h);

    const Vec3f &GetDestPos() const { return m_query->GetComputedDestPos(); }
    // A straight line is never longer than a route between the same points, so for steps priced by
    // distance the estimate does not exceed the remaining cost while multipliers are 1 or more.
    // Multipliers below 1 can make the real cost smaller than the estimate.
    float Estimate(const Vec3f &position) const {
        return m_destinations ? 0.0f : AStarTraversalMath::Distance(position, GetDestPos());
    }

private:
    // Adding nodes may move the array, so the Create methods work with indices and take a
    // reference to the new node once the pushes are done.
    AStarNode &Node(AstarNodeIndex i) const { return m_context->m_nodes[i]; }
    // A negative multiplier (reported by the test) would let relaxation lower costs round a loop
    // forever: the search takes 0 instead.
    bool CanTraverse(const NavTriangleRawPtr &triangle, float *multiplier) const {
        const bool can =
            NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData, triangle, multiplier);
        if (multiplier && *multiplier < 0.0f) *multiplier = 0.0f;
        return can;
    }
    Crossing AskCrossing(const NavTriangleRawPtr &triangle) const {
        Crossing c;
        // The multiplier is preset to 1, so a traverse logic that does not write it gives plain
        // distances.
        c.traversable = CanTraverse(triangle, &c.multiplier);
        return c;
    }
    bool MakeHeapRoom() const;
    // The node index of a half-edge of a floor that has a block; None otherwise.
    u32 NodeIndexOf(const NavHalfEdgeRawPtr &h) const {
        const u32 *block = m_context->m_nodeIndexGrid.FindFloorBlock(h.m_navFloor);
        return block ? block[h.GetHalfEdgeIndex()] : NodeIndexInGrid::None;
    }
    bool CanTraverseEdge(const NavGraphEdgeRawPtr &edge, float *multiplier) const;
    // The graph's block of node indices, made on first use; logged when it cannot be.
    u32 *GraphBlock(NavGraph *graph) const;
    bool InitStartNodeInTriangle(const NavTriangleRawPtr &triangle);
    bool InitStartNodeOnNavGraphEdge(const NavGraphEdgeRawPtr &edge);
    bool InitStartNodeOnNavGraphVertex(const NavGraphVertexRawPtr &vertex);
    bool AppendStartNode(AstarNodeType type, u32 element);
    // The configuration is set in InitStartNode; before that the answer is false.
    bool IsAbstractMode() const { return m_config && m_config->m_boundedByAbstractGraphs == 1; }
    AbstractGraphCellGrid *AbstractGrid() const {
        // Null when the query has no database or the database has no such grid. The abstract steps
        // take that as nothing to visit.
        Database *database = m_query->GetDatabase();
        return database ? database->m_abstractGraphCellGrid : nullptr;
    }
    // The abstract graph's block of node indices, made on first use; logged when it cannot be.
    u32 *AbstractBlock(AbstractGraph *graph, const char *message) const;
    // Leaves the abstract graph at a into the navmesh of a's cell when the destination's graph is
    // a's graph.
    bool ReenterMesh(AstarNodeIndex n, const AbstractGraphNodeRawPtr &a);
    static bool SameTriangle(const NavTriangleRawPtr &a, const NavTriangleRawPtr &b) {
        return a.m_navFloor == b.m_navFloor && a.m_triangleIndex == b.m_triangleIndex;
    }
    bool IsDestTriangle(const NavTriangleRawPtr &t) const {
        // Entries of the set with an invalid triangle are passed over, so a destination on a graph
        // vertex does not count here.
        if (!m_destinations) return SameTriangle(t, m_destTriangle);
        for (u32 d = 0; d < m_destinations->m_count; ++d)
            if (m_destinations->m_triangles[d].IsValid() && SameTriangle(t, m_destinations->m_triangles[d]))
                return true;
        return false;
    }
    // The step from n to the destination node d in triangle.
    bool ReachDestNode(AstarNodeIndex d, AstarNodeIndex n, const Crossing &crossing);
    // Whether every awaited destination has been reached at least once.
    bool AllDestinationsReached() const {
        // A parent marks a destination as reached, because destination nodes are pushed without
        // one and gain it in the step that first arrives. Destinations whose awaited flag is 0 do
        // not hold up the end of the search.
        for (u32 d = 0; d < m_destinations->m_count; ++d)
            if (m_destinations->m_awaited[d] && Node(d + 1).m_parent == AstarNodeIndex_Invalid) return false;
        return true;
    }
    // Whether the abstract graph covers the cell of a destination's triangle.
    bool CoversDestination(const AbstractGraphCellGrid &grid, const AbstractGraph *graph) const {
        // One destination in the graph's cells is enough. A destination on a graph edge or vertex
        // has no triangle and so does not count.
        if (!m_destinations)
            return m_destTriangle.IsValid() &&
                   grid.GetAbstractCell(m_destTriangle.m_navFloor->m_cellPos) == graph;
        for (u32 d = 0; d < m_destinations->m_count; ++d) {
            const NavTriangleRawPtr &t = m_destinations->m_triangles[d];
            if (t.IsValid() && grid.GetAbstractCell(t.m_navFloor->m_cellPos) == graph) return true;
        }
        return false;
    }
};

// Must succeed before a node is inserted, as Insert does not grow the heap. The Create methods
// call it before they push, so a refusal leaves no node behind that is missing from the open list.
template <typename TraverseLogic> bool AStarTraversal<TraverseLogic>::MakeHeapRoom() const {
    // Also refuses the node that would take the last 16-bit place (the two sentinels).
    if (m_context->m_binaryHeap.MakeRoomForOne()) return true;
    OSTRA_LOG_WARNING("This traversal has reached its maximum working memory size for its BinaryHeap");
    return false;
}

// Decodes the half-edge's word. A pair is an index within the same floor; a link is an index into
// the floor's link table, whose entry may name a floor that cannot be used at the moment. A
// half-edge with neither gives an invalid pointer, which callers read as no way across.
template <typename TraverseLogic>
NavHalfEdgeRawPtr AStarTraversal<TraverseLogic>::FindUsablePair(const NavHalfEdgeRawPtr &h) {
    const u32 word = h.m_navFloor->m_navFloorBlob->GetHalfEdgeWord(h.GetHalfEdgeIndex());
    if (NavHalfEdgeWord::HasPair(word))
        return NavHalfEdgeRawPtr(h.m_navFloor, NavHalfEdgeWord::GetIndex(word));
    if (!NavHalfEdgeWord::IsLink(word)) return NavHalfEdgeRawPtr();
    const NavHalfEdgeRawPtr link = h.m_navFloor->GetLinks()[NavHalfEdgeWord::GetIndex(word)];
    return link.IsUsable() ? NavHalfEdgeRawPtr(link.m_navFloor, link.GetHalfEdgeIndex())
                           : NavHalfEdgeRawPtr();
}

// Pops one node and expands it according to its type. The open list must not be empty. True means
// that memory sufficed, also when the node was dropped by the bounds, so a caller looks at the
// open list and the visited index to learn whether the search is over. Clearing the list is how
// this method ends it.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::VisitNode(AStarVisitedElement &visited) {
    AStarTraversalContext &c = *m_context;
    const AstarNodeIndex n = c.m_binaryHeap.ExtractFirst();
    visited.m_nodeIndex = n;
    // With 3 destinations, nodes 1 to 3 are theirs. The start, node 0, is kept out by the lower
    // bound.
    if (m_destinations && n >= 1 && n <= m_destinations->m_count) {
        // A destination is a leaf; the search goes on until every awaited one has a parent.
        if (AllDestinationsReached()) c.m_binaryHeap.Clear();
        return true;
    }
    // The destination's key is its cost without an estimate. When it is popped, the nodes still
    // open have keys at least as large, so they are dropped unexpanded.
    if (!m_destinations && n == AstarNodeIndex_DestNode) {
        c.m_binaryHeap.Clear();
        return true;
    }
    const AStarNode &node = Node(n);
    const AstarNodeType type = node.GetType();
    // Bounds are applied when a node is popped, not when it is created: a node outside them can
    // exist and have a cost, but nothing is expanded from it. The box looks at the node's
    // position, the filter at the cell of its floor, and abstract nodes pass both by.
    if (type != AstarNodeType_OnAbstractGraphNode) {
        if (m_propagationBox.IsInUse()) {
            if (!m_propagationBox.IsInside2d(node.m_position.x, node.m_position.y)) return true;
        } else if (const CellBoxFilter *filter = m_query->GetCellFilter();
                   filter && (type == AstarNodeType_OnNavHalfEdge || type == AstarNodeType_InTriangle)) {
            if (!filter->IsCellAllowed(c.m_halfEdges[node.GetElementIndex()].m_navFloor->m_cellPos))
                return true;
        }
    }
    if (type == AstarNodeType_OnNavGraphVertex) {
        NavGraphVertexRawPtr vertex;
        return ExploreNavGraphVertex(n, vertex);
    }
    if (type == AstarNodeType_OnAbstractGraphNode) {
        // Copied rather than referenced, because exploring one side adds abstract nodes and may
        // move the array before the other side is explored. The node stands for both sides of the
        // border, so both graphs are expanded from it.
        const AbstractGraphNodeRawPtr a = c.m_abstractNodes[node.GetElementIndex()];
        const AbstractGraphNodeRawPtr b = GetPairedNode(a);
        return ExploreAbstractGraphNode(n, a) && ExploreAbstractGraphNode(n, b);
    }
    // What remains are nodes in a triangle or on a graph edge. Those types are given to the start,
    // which ExpandStartNode expands, and to destinations, which are leaves.
    if (type != AstarNodeType_OnNavHalfEdge) return true;
    // The node does not record from which side the search came, so the triangles on both sides are
    // explored. On the side already crossed, UpdateNodeCost leaves alone the nodes that would not
    // become cheaper.
    const NavHalfEdgeRawPtr h = c.m_halfEdges[node.GetElementIndex()];
    const NavHalfEdgeRawPtr pair = FindUsablePair(h);
    if (pair.IsValid() && !ExploreTriangleFromEdge(n, pair)) return false;
    return ExploreTriangleFromEdge(n, h);
}

// Expands n into a whole triangle when n does not stand on one of its edges as an edge node: from
// the start, from a graph vertex or from an abstract node. The single answer of the traverse logic
// weighs the steps to edges, graph vertices and destinations alike. The chain stops at the first
// step that runs out of memory.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreTriangle(const NavTriangleRawPtr &triangle, AstarNodeIndex n) {
    const Crossing crossing = AskCrossing(triangle);
    return ExploreTriangleEdges(triangle, n, crossing) &&
           VisitNavGraphVerticesInTriangle(triangle, n, crossing) &&
           (!IsAbstractMode() || VisitAbstractNodesOfTriangle(triangle, n)) &&
           TryReachDestInTriangle(triangle, n, crossing);
}

template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreTriangleEdges(const NavTriangleRawPtr &triangle, AstarNodeIndex n,
                                                         const Crossing &crossing) {
    u32 *block = nullptr;
    // The search may not have touched this floor before, so its block is made here.
    // CreateNavHalfEdgeNode later looks the block up without testing for null and depends on this.
    if (!m_context->m_nodeIndexGrid.GetOrCreateTriangleSlot(triangle.m_navFloor, block)) {
        OSTRA_LOG_WARNING("This traversal reached the maximum size of propagation memory in the activeData");
        return false;
    }
    const u32 first = 3 * triangle.m_triangleIndex;
    // Read before any visit: a visit may make another floor's block and move this one.
    const u32 nodes[3] = {block[first], block[first + 1], block[first + 2]};
    Vec3f v[3];
    // Corner positions serve to place new nodes. When the three edges have nodes already, they are
    // not worked out, and VisitTriangleEdge returns before it would read them.
    if (nodes[0] == NodeIndexInGrid::None || nodes[1] == NodeIndexInGrid::None ||
        nodes[2] == NodeIndexInGrid::None)
        triangle.GetVerticesPos3f(v[0], v[1], v[2]);
    // Half-edge first + i runs from corner i to corner (i + 1) % 3. Triangle 4 has the half-edges
    // 12, 13 and 14, and 14 runs from corner 2 back to corner 0.
    for (u32 i = 0; i < 3; ++i)
        if (!VisitTriangleEdge(NavHalfEdgeRawPtr(triangle.m_navFloor, first + i), nodes[i], v[i],
                               v[(i + 1) % 3], n, crossing))
            return false;
    return true;
}

// Expands n through one triangle when n lies on its given edge, so just the two other edges are
// visited. The edge's floor must have a block; it does, because creating n registered the index
// under both half-edges of its edge.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreTriangleFromEdge(AstarNodeIndex n, const NavHalfEdgeRawPtr &edge) {
    const u32 e = edge.GetHalfEdgeIndex();
    const NavHalfEdgeRawPtr next(edge.m_navFloor, NavHalfEdgeNext(e)),
        prev(edge.m_navFloor, NavHalfEdgePrev(e));
    const u32 *block = m_context->m_nodeIndexGrid.FindFloorBlock(edge.m_navFloor);
    // Copied out before the visits below, which may add blocks and move this one.
    const u32 nextNode = block[next.GetHalfEdgeIndex()], prevNode = block[prev.GetHalfEdgeIndex()];
    Vec3f edgeStart, nextStart, prevStart;
    if (nextNode == NodeIndexInGrid::None || prevNode == NodeIndexInGrid::None) {
        edgeStart = edge.GetStartVertexPos3f();
        nextStart = next.GetStartVertexPos3f();
        prevStart = prev.GetStartVertexPos3f();
    }
    const NavTriangleRawPtr triangle{edge.m_navFloor, NavHalfEdgeTriangle(e)};
    // The edge n lies on is asked too: a half-edge can carry an abstract node as well as a search
    // node.
    if (IsAbstractMode() && !(VisitAbstractNodeOfHalfEdge(edge, n) && VisitAbstractNodeOfHalfEdge(next, n) &&
                              VisitAbstractNodeOfHalfEdge(prev, n)))
        return false;
    const Crossing crossing = AskCrossing(triangle);
    // Corners follow the order of the half-edges: next runs from nextStart to prevStart, and prev
    // from there back to edgeStart.
    return VisitTriangleEdge(next, nextNode, nextStart, prevStart, n, crossing) &&
           VisitTriangleEdge(prev, prevNode, prevStart, edgeStart, n, crossing) &&
           VisitNavGraphVerticesInTriangle(triangle, n, crossing) &&
           TryReachDestInTriangle(triangle, n, crossing);
}

// Handles the step from n to edge h inside one triangle, by improving the node on h or by opening
// one. The caller passes m as read from the index grid; a and b matter just when m is None. A
// skipped step returns true, since false is kept for memory running out.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::VisitTriangleEdge(const NavHalfEdgeRawPtr &h, AstarNodeIndex m,
                                                      const Vec3f &a, const Vec3f &b, AstarNodeIndex n,
                                                      const Crossing &crossing) {
    // h's triangle refused: no step through it, whether to an edge node or a new one.
    if (!crossing.traversable) return true;
    if (m != NodeIndexInGrid::None) {
        // Stepping straight back cannot help: the parent's cost plus two steps of zero or more is
        // no less than the parent's cost.
        if (m == Node(n).m_parent) return true;
        // The weight is that of the triangle being crossed, not of the one beyond the edge. A
        // distance of 2.5 under a multiplier of 2 costs 5.
        const float step =
            AStarTraversalMath::Distance(Node(m).m_position, Node(n).m_position) * crossing.multiplier;
        return UpdateNodeCost(m, n, step, crossing.multiplier);
    }
    const NavHalfEdgeRawPtr pair = FindUsablePair(h);
    if (!pair.IsValid()) return true;
    // The far triangle is asked for a plain yes or no, so that no node is opened in front of a
    // refused triangle. Its multiplier is asked for when the new node is expanded.
    if (!CanTraverse(NavTriangleRawPtr{pair.m_navFloor, NavHalfEdgeTriangle(pair.GetHalfEdgeIndex())},
                     nullptr))
        return true;
    // A pair in h's own floor shares h's cell, which has a block and so lies in the boxes.
    if (pair.m_navFloor != h.m_navFloor &&
        !m_context->m_nodeIndexGrid.IsCellInBoxes(pair.m_navFloor->m_cellPos))
        return true;
    if (!IsEdgeWorthOpening(h, pair)) return true;
    return CreateNavHalfEdgeNode(h, pair, a, b, n, crossing.multiplier);
}

// Saves nodes by refusing an edge whose far triangle has obstacles on both other sides, since the
// mesh does not go on from there. A triangle that holds a destination is still opened, as
// otherwise a destination in such a corner could not be reached.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::IsEdgeWorthOpening(const NavHalfEdgeRawPtr &,
                                                       const NavHalfEdgeRawPtr &pair) const {
    NavFloor *floor = pair.m_navFloor;
    const u32 p = pair.GetHalfEdgeIndex();
    const NavTriangleRawPtr triangle{floor, NavHalfEdgeTriangle(p)};
    // A triangle holding a graph link leads somewhere even when it is otherwise closed.
    if (floor->GetNavGraphLinks()->IsTriangleConnected(triangle.m_triangleIndex)) return true;
    const NavFloorBlob &blob = *floor->m_navFloorBlob;
    const bool deadEnd =
        NavHalfEdgeWord::GetType(blob.GetHalfEdgeWord(NavHalfEdgeNext(p))) == NavHalfEdgeType_Obstacle &&
        NavHalfEdgeWord::GetType(blob.GetHalfEdgeWord(NavHalfEdgePrev(p))) == NavHalfEdgeType_Obstacle;
    return !deadEnd || IsDestTriangle(triangle);
}

// Adds a node on the edge shared by h and pair, records its index under both half-edges and opens
// it, so that arriving from either side finds the same node. Memory for the node, its side array
// entry and its heap place is secured first, which lets the pushes go unchecked. The pair's block
// may still have to be made after them; failing there ends the search.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateNavHalfEdgeNode(const NavHalfEdgeRawPtr &h,
                                                          const NavHalfEdgeRawPtr &pair, const Vec3f &a,
                                                          const Vec3f &b, AstarNodeIndex parent,
                                                          float multiplier) {
    AStarTraversalContext &c = *m_context;
    const Vec3f position = ComputeNodePositionOnEdge(a, b, parent);
    const float step = AStarTraversalMath::Distance(Node(parent).m_position, position) * multiplier;
    if (!c.m_nodes.Reserve(c.m_nodes.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes");
        return false;
    }
    if (!c.m_halfEdges.Reserve(c.m_halfEdges.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes and "
            "corresponding NavHalfEdgeRawPtr");
        return false;
    }
    if (!MakeHeapRoom()) return false;
    const AstarNodeIndex index = c.m_nodes.GetCount();
    c.m_nodes.PushBack(AStarNode(position, AstarNodeType_OnNavHalfEdge, c.m_halfEdges.GetCount(), parent));
    c.m_halfEdges.PushBack(NavHalfEdgeRawPtr(h.m_navFloor, h.GetHalfEdgeIndex()));
    u32 *block = c.m_nodeIndexGrid.FindFloorBlock(h.m_navFloor);
    // Written before the pair's block is made, because making it may move this block.
    block[h.GetHalfEdgeIndex()] = index;
    u32 *pairBlock = pair.m_navFloor == h.m_navFloor ? block : nullptr;
    if (!pairBlock && !c.m_nodeIndexGrid.GetOrCreateTriangleSlot(pair.m_navFloor, pairBlock)) {
        OSTRA_LOG_WARNING("This traversal reached the maximum size of propagation memory in the activeData");
        return false;
    }
    pairBlock[pair.GetHalfEdgeIndex()] = index;
    AStarNode &node = Node(index);
    // Cost and estimate must be in place before Insert, which copies the key. With a parent cost
    // of 4, a distance of 3, a multiplier of 2 and an estimate of 5, the node costs 10 and enters
    // the heap with key 15.
    node.m_estimatedCost = Estimate(position);
    node.m_cost = Node(parent).m_cost + step;
    node.m_costMultiplier = multiplier;
    c.m_binaryHeap.Insert(index);
    return true;
}

template <typename TraverseLogic>
Vec3f AStarTraversal<TraverseLogic>::ComputeNodePositionOnEdge(const Vec3f &a, const Vec3f &b,
                                                               AstarNodeIndex parent) const {
    const AStarNode &p = Node(parent);
    const AStarNode *grandParent = nullptr;
    // Without a grandparent the position leans from the parent towards the destination. That is so
    // for steps from the start, and from a graph vertex, where the line along the graph is not
    // carried on into the mesh.
    if (parent != AstarNodeIndex_StartNode && p.GetType() != AstarNodeType_OnNavGraphVertex &&
        p.m_parent != AstarNodeIndex_Invalid)
        grandParent = &Node(p.m_parent);
    // Towards many destinations there is no one way to lean: the node goes straight on, or
    // nearest its parent.
    return AStarTraversalMath::ComputeNodePositionOnEdge(a, b, grandParent, p.m_position,
                                                         m_destinations ? p.m_position : GetDestPos());
}

// Several destinations may share a triangle, so the loop goes on after a match. A refused triangle
// offers no step, even when it holds a destination.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::TryReachDestInTriangle(const NavTriangleRawPtr &triangle,
                                                           AstarNodeIndex n, const Crossing &crossing) {
    if (!crossing.traversable) return true;
    if (!m_destinations)
        return !IsDestTriangle(triangle) || ReachDestNode(AstarNodeIndex_DestNode, n, crossing);
    for (u32 d = 0; d < m_destinations->m_count; ++d)
        if (m_destinations->m_triangles[d].IsValid() &&
            SameTriangle(triangle, m_destinations->m_triangles[d]) && !ReachDestNode(d + 1, n, crossing))
            return false;
    return true;
}

// The first arrival opens the destination; later ones go through UpdateNodeCost and take over as
// parent if they are cheaper. The reference is taken after room in the heap has been made, and the
// fields are set before Insert reads the key.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ReachDestNode(AstarNodeIndex d, AstarNodeIndex n,
                                                  const Crossing &crossing) {
    const float multiplier = crossing.multiplier;
    const float step = AStarTraversalMath::Distance(Node(n).m_position, Node(d).m_position) * multiplier;
    if (Node(d).m_heapIndex != AStarNode::HeapIndex_NeverOpened)
        return UpdateNodeCost(d, n, step, multiplier);
    if (!MakeHeapRoom()) return false;
    AStarNode &dest = Node(d);
    dest.m_cost = Node(n).m_cost + step;
    dest.m_costMultiplier = multiplier;
    dest.m_parent = n;
    m_context->m_binaryHeap.Insert(d);
    return true;
}

// Makes n the parent of m when the way through n is strictly cheaper. With m at 12 and n at 7, a
// step of 4 gives 11 and is taken, while a step of 5 gives 12 and changes nothing. The strict test
// also stops loops of steps that cost 0. The estimate stays, as m does not move.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::UpdateNodeCost(AstarNodeIndex m, AstarNodeIndex n, float stepCost,
                                                   float multiplier) {
    const float cost = Node(n).m_cost + stepCost;
    AStarNode &node = Node(m);
    if (node.m_cost <= cost) return true;
    node.m_cost = cost;
    node.m_costMultiplier = multiplier;
    node.m_parent = n;
    // Values below HeapIndex_Closed are real heap places, because the heap refuses to grow into
    // the two sentinels. The new cost is written above since UpdateAt reads the key from the node.
    if (node.m_heapIndex < AStarNode::HeapIndex_Closed) {
        m_context->m_binaryHeap.UpdateAt(node.m_heapIndex);
        return true;
    }
    // Never opened, or closed and now cheaper: (re)open it.
    if (!MakeHeapRoom()) return false;
    m_context->m_binaryHeap.Insert(m);
    return true;
}

// Unlike CanTraverse, this reads and writes through multiplier without a null test, so callers
// must pass one.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CanTraverseEdge(const NavGraphEdgeRawPtr &edge, float *multiplier) const {
    const bool can =
        NavGraphEdgeRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData, edge, multiplier);
    if (*multiplier < 0.0f) *multiplier = 0.0f; // as for triangles: no loop may lower costs forever
    return can;
}

// The block is indexed by vertex and holds AstarNodeIndex_Invalid for a vertex without a node.
// Null means that memory ran out, and callers pass that on as false.
template <typename TraverseLogic> u32 *AStarTraversal<TraverseLogic>::GraphBlock(NavGraph *graph) const {
    u32 *block = nullptr;
    if (m_context->m_nodeIndexGrid.GetOrCreateNavGraphVertexSlot(graph, block)) return block;
    OSTRA_LOG_WARNING("No more memory to store the AstarNodeIndex of a new encountered NavGraph");
    return nullptr;
}

// Steps from n onto the graph vertices linked to the triangle, which is how a path leaves the mesh
// for a graph. A floor keeps one list of connections for its triangles, so entries of other
// triangles are filtered out; the test in front spares unlinked triangles the walk.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::VisitNavGraphVerticesInTriangle(const NavTriangleRawPtr &triangle,
                                                                    AstarNodeIndex n,
                                                                    const Crossing &crossing) {
    NavFloorToNavGraphLinks &links = *triangle.m_navFloor->GetNavGraphLinks();
    if (links.m_connections.IsEmpty() || !links.IsTriangleConnected(triangle.m_triangleIndex)) return true;
    for (uptr i = 0; i < links.m_connections.GetSize(); ++i) {
        const NavFloorToNavGraphConnection &link = *links.m_connections[i];
        if (link.m_triangleIdx != triangle.m_triangleIndex) continue;
        const u32 *block = GraphBlock(link.m_navGraph);
        if (!block) return false;
        const AstarNodeIndex m = block[link.m_vertexIdx];
        // The vertex n itself turns up here when the triangle is being expanded from that vertex.
        if (m == n || !crossing.traversable) continue;
        const float multiplier = crossing.multiplier;
        const NavGraphVertexRawPtr v{link.m_navGraph, link.m_vertexIdx};
        const float step = AStarTraversalMath::Distance(
                               Node(n).m_position, link.m_navGraph->GetVertexPosition(link.m_vertexIdx)) *
                           multiplier;
        if (!CreateOrUpdateNavGraphVertexNode(v, m, n, step, multiplier)) return false;
    }
    return true;
}

// The caller looks up m because it holds the block. A vertex that is n's parent is left alone, for
// the same reason as in VisitTriangleEdge.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateOrUpdateNavGraphVertexNode(const NavGraphVertexRawPtr &v,
                                                                     AstarNodeIndex m, AstarNodeIndex n,
                                                                     float stepCost, float multiplier) {
    if (m == AstarNodeIndex_Invalid) return CreateNavGraphVertexNode(v, n, stepCost, multiplier);
    if (m == Node(n).m_parent) return true;
    return UpdateNodeCost(m, n, stepCost, multiplier);
}

// Keeps the order of CreateNavHalfEdgeNode: secure memory, push, register the index, set the
// costs, insert. The step cost already contains the multiplier, which is stored in the node
// without being applied again.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateNavGraphVertexNode(const NavGraphVertexRawPtr &v,
                                                             AstarNodeIndex parent, float stepCost,
                                                             float multiplier) {
    AStarTraversalContext &c = *m_context;
    if (!c.m_nodes.Reserve(c.m_nodes.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes");
        return false;
    }
    if (!c.m_graphVertices.Reserve(c.m_graphVertices.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes and "
            "corresponding NavGraphVertexRawPtr");
        return false;
    }
    if (!MakeHeapRoom()) return false;
    const AstarNodeIndex index = c.m_nodes.GetCount();
    const Vec3f position = v.m_navGraph->GetVertexPosition(v.m_vertexIdx);
    c.m_nodes.PushBack(
        AStarNode(position, AstarNodeType_OnNavGraphVertex, c.m_graphVertices.GetCount(), parent));
    c.m_graphVertices.PushBack(v);
    // The block exists: whoever found this vertex made it.
    u32 *block = nullptr;
    c.m_nodeIndexGrid.GetOrCreateNavGraphVertexSlot(v.m_navGraph, block);
    block[v.m_vertexIdx] = index;
    AStarNode &node = Node(index);
    node.m_estimatedCost = Estimate(position);
    node.m_cost = Node(parent).m_cost + stepCost;
    node.m_costMultiplier = multiplier;
    c.m_binaryHeap.Insert(index);
    return true;
}

// Expands a graph vertex in two ways: along its outgoing edges to the neighbouring vertices, and
// through its link, if there is one, into the navmesh triangle it is joined to. The vertex found
// is also handed back through the second parameter.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreNavGraphVertex(AstarNodeIndex n, NavGraphVertexRawPtr &vertex) {
    vertex = m_context->m_graphVertices[Node(n).GetElementIndex()];
    NavGraph *graph = vertex.m_navGraph;
    const u32 v = vertex.m_vertexIdx;
    const u32 count = graph->GetNeighborCount(v);
    for (u32 i = 0; i < count; ++i) {
        const NavGraphEdgeRawPtr edge{graph, u16(v), u16(i)};
        const NavGraphVertexRawPtr end = GetEndVertex(edge);
        const u32 *block = GraphBlock(graph);
        if (!block) return false;
        const AstarNodeIndex m = block[end.m_vertexIdx];
        // The edge is asked in the direction of travel, from v to its neighbour. A refusal says
        // nothing about the opposite edge, which is asked when the search comes from the other
        // end.
        float multiplier = 1.0f;
        if (!CanTraverseEdge(edge, &multiplier)) continue;
        const float step = AStarTraversalMath::Distance(graph->GetVertexPosition(v),
                                                        graph->GetVertexPosition(end.m_vertexIdx)) *
                           multiplier;
        if (m == AstarNodeIndex_Invalid) {
            if (!CreateNavGraphVertexNode(end, n, step, multiplier)) return false;
        } else if (m != Node(n).m_parent) {
            if (!UpdateNodeCost(m, n, step, multiplier)) return false;
        }
        // Tried also when the end vertex is n's parent, because the destination may lie partway
        // along this edge.
        if (!TryReachDestOnNavGraphEdge(edge, n)) return false;
    }
    // Vertex data is read from a loaded graph alone. Without a connected link that has a floor,
    // the vertex leads just along its edges.
    const NavGraphLink *link = graph->IsLoaded() ? graph->GetVertexData(v).m_link : nullptr;
    if (link && link->IsConnected() && link->m_navFloor) {
        const NavTriangleRawPtr triangle{link->m_navFloor, link->m_triangleIdx};
        if (CanTraverse(triangle, nullptr)) return ExploreTriangle(triangle, n);
    }
    return true;
}

// Expands a start that lies partway along an edge. It can leave forwards to the edge's end vertex
// and, when both is set, backwards to the edge's start vertex if the opposite edge may be taken.
// Steps are measured from the start position: 3 units along a straight edge of 10, with
// multipliers of 1, they cost 7 forwards and 3 back.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreStartNavGraphEdge(const Vec3f &start,
                                                             const NavGraphEdgeRawPtr &edge, AstarNodeIndex n,
                                                             bool both) {
    NavGraph *graph = edge.m_navGraph;
    float multiplier = 1.0f;
    if (CanTraverseEdge(edge, &multiplier)) {
        const NavGraphVertexRawPtr end = GetEndVertex(edge);
        const u32 *block = GraphBlock(graph);
        if (!block) return false;
        const float step =
            AStarTraversalMath::Distance(start, graph->GetVertexPosition(end.m_vertexIdx)) * multiplier;
        if (!CreateOrUpdateNavGraphVertexNode(end, block[end.m_vertexIdx], n, step, multiplier) ||
            !TryReachDestOnNavGraphEdge(edge, n))
            return false;
    }
    if (!both) return true;
    const NavGraphEdgeRawPtr opposite = edge.GetOppositeEdge();
    if (!opposite.IsValid() || !CanTraverseEdge(opposite, &multiplier)) return true;
    const NavGraphVertexRawPtr startVertex{graph, edge.m_startVertexIdx};
    const u32 *block = GraphBlock(graph);
    if (!block) return false;
    const float step =
        AStarTraversalMath::Distance(start, graph->GetVertexPosition(edge.m_startVertexIdx)) * multiplier;
    return CreateOrUpdateNavGraphVertexNode(startVertex, block[edge.m_startVertexIdx], n, step, multiplier) &&
           TryReachDestOnNavGraphEdge(opposite, n);
}

// Compares the edge with the one or two directions in which the destination edge may be taken. Two
// edges are the same when graph, start vertex and neighbour number agree, so the opposite
// directions of one connection count as different edges.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::TryReachDestOnNavGraphEdge(const NavGraphEdgeRawPtr &edge,
                                                               AstarNodeIndex n) {
    auto same = [](const NavGraphEdgeRawPtr &a, const NavGraphEdgeRawPtr &b) {
        return a.m_navGraph == b.m_navGraph && a.m_startVertexIdx == b.m_startVertexIdx &&
               a.m_neighborNumber == b.m_neighborNumber;
    };
    for (const NavGraphEdgeRawPtr *destEdge : {&m_destEdge, &m_oppositeDestEdge}) {
        if (!destEdge->IsValid() || !same(edge, *destEdge)) continue;
        float multiplier = 1.0f;
        if (!CanTraverseEdge(edge, &multiplier)) continue;
        AStarTraversalContext &c = *m_context;
        const float step =
            AStarTraversalMath::Distance(Node(n).m_position, Node(AstarNodeIndex_DestNode).m_position) *
            multiplier;
        const float cost = Node(n).m_cost + step;
        const bool neverOpened =
            Node(AstarNodeIndex_DestNode).m_heapIndex == AStarNode::HeapIndex_NeverOpened;
        // Tested here although UpdateNodeCost tests it again: a step that improves nothing must
        // not append a graph vertex or change the destination's element.
        if (!neverOpened && Node(AstarNodeIndex_DestNode).m_cost <= cost) continue;
        if (neverOpened && !MakeHeapRoom()) return false;
        // The end vertex goes in first: node 1 must not name an element that is not there.
        if (!c.m_graphVertices.PushBack(GetEndVertex(edge))) {
            OSTRA_LOG_WARNING(
                "This traversal has reached its maximum working memory size for storing astarNodes and "
                "corresponding NavGraphVertexRawPtr");
            return false;
        }
        AStarNode &dest = Node(AstarNodeIndex_DestNode);
        // The element follows the direction that gives the cost, also when a later pass improves it.
        dest.m_typeAndIndex =
            AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphEdge, c.m_graphVertices.GetCount() - 1);
        if (neverOpened) {
            dest.m_cost = cost;
            dest.m_costMultiplier = multiplier;
            dest.m_parent = n;
            c.m_binaryHeap.Insert(AstarNodeIndex_DestNode);
        } else if (!UpdateNodeCost(AstarNodeIndex_DestNode, n, step, multiplier)) {
            return false;
        }
    }
    return true;
}

// Bounds the search to the surroundings of the line from start to destination, as an oriented box
// for node positions and as a range of cells in the configuration. It has to run before
// InitStartNode, which hands that configuration to the context. Without a positive extent, or when
// abstract graphs are the bounds, the oriented box stays cleared and this method sets no cell
// range.
template <typename TraverseLogic> void AStarTraversal<TraverseLogic>::ComputePropagationLimits() {
    BaseAStarQuery &q = *m_query;
    q.SetupAbstractGraphPropagation();
    m_propagationBox.Clear();
    PathFinderConfig &config = q.GetPathFinderConfig();
    if (config.m_boundedByAbstractGraphs == 1 || q.m_propagationBoxExtent <= 0.0f) return;
    Database *database = q.GetDatabase();
    m_propagationBox.InitAroundSegment(q.GetComputedStartPos(), q.GetComputedDestPos(),
                                       q.m_propagationBoxExtent);
    // The cell range is taken from the upright box around the oriented one, so it can include
    // cells that the oriented box misses. The position test in VisitNode makes the finer cut.
    const Box3f bounds = m_propagationBox.ComputeAABB();
    if (!database) return;
    if (!database->HasMetrics()) OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
    WorldIntegerPos low, high;
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(bounds.m_min, low);
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(bounds.m_max, high);
    const CellBox box(low.m_cellPos.x, low.m_cellPos.y, high.m_cellPos.x, high.m_cellPos.y);
    // An empty intersection is used as it comes out.
    config.m_propagationCellBox = box;
    // Cells beyond the active grid have no floors to search, so the range is cut down to the
    // grid's own box.
    if (database->m_activeNavFloorGrid)
        CellBox::Intersect(box, database->m_activeNavFloorGrid->GetCellBox(), config.m_propagationCellBox);
}

// Must be the first push into the node array, because the start is taken to be node 0. Its cost is
// 0, which steps of zero or more cannot undercut, so it does not gain a parent later and parent
// links end here.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::AppendStartNode(AstarNodeType type, u32 element) {
    AStarNode start(m_query->GetComputedStartPos(), type, element, AstarNodeIndex_Invalid);
    start.m_cost = 0.0f;
    start.m_estimatedCost = Estimate(start.m_position);
    if (m_context->m_nodes.PushBack(start)) return true;
    OSTRA_LOG_WARNING("This traversal has reached its maximum working memory size for storing astarNodes");
    return false;
}

template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::InitStartNodeInTriangle(const NavTriangleRawPtr &triangle) {
    // Element 0 relies on the half-edge array being empty at this point, so that the push below
    // lands there.
    if (!AppendStartNode(AstarNodeType_InTriangle, 0)) return false;
    if (m_context->m_halfEdges.PushBack(NavHalfEdgeRawPtr(triangle.m_navFloor, 3 * triangle.m_triangleIndex)))
        return true;
    OSTRA_LOG_WARNING("This traversal has reached its maximum working memory size for storing astarNodes and "
                      "corresponding NavHalfEdgeRawPtr");
    return false;
}

// The side array entry is the end vertex of the start's edge. Making the graph's block now brings
// a lack of memory to light during seeding.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::InitStartNodeOnNavGraphEdge(const NavGraphEdgeRawPtr &edge) {
    if (!AppendStartNode(AstarNodeType_OnNavGraphEdge, m_context->m_graphVertices.GetCount())) return false;
    if (!m_context->m_graphVertices.PushBack(GetEndVertex(edge))) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes and "
            "corresponding NavGraphVertexRawPtr");
        return false;
    }
    return GraphBlock(edge.m_navGraph) != nullptr;
}

// A start position that differs from the vertex is logged and does not stop the search. The node
// keeps the query's position, while ExploreNavGraphVertex measures its steps from the vertex.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::InitStartNodeOnNavGraphVertex(const NavGraphVertexRawPtr &vertex) {
    const Vec3f at = vertex.m_navGraph->GetVertexPosition(vertex.m_vertexIdx);
    const Vec3f &start = m_query->GetComputedStartPos();
    if (at.x != start.x || at.y != start.y || at.z != start.z)
        OSTRA_LOG_ERROR("Error, the input position is not the NavGraphVertex Position");
    if (!AppendStartNode(AstarNodeType_OnNavGraphVertex, m_context->m_graphVertices.GetCount())) return false;
    if (!m_context->m_graphVertices.PushBack(vertex)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes and "
            "corresponding NavGraphVertexRawPtr");
        return false;
    }
    u32 *block = GraphBlock(vertex.m_navGraph);
    if (!block) return false;
    // Keeps a path that comes back to this vertex from making a second node there.
    block[vertex.m_vertexIdx] = AstarNodeIndex_StartNode;
    return true;
}

// Chooses the start by priority: graph edge, graph vertex, then triangle. References to graphs
// that are no longer loaded are dropped first, so that the next choice applies. With neither edge
// nor vertex, the query must hold a valid start triangle. The context is created on the first use
// of a working memory, and InitWorkingMemory has to run before the first node is pushed.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::InitStartNode(WorkingMemory *workingMemory) {
    BaseAStarQuery &q = *m_query;
    m_config = &q.GetPathFinderConfig();
    NavGraphEdgePtr &edge = q.GetStartNavGraphEdgePtr();
    NavGraphVertexPtr &vertex = q.GetStartNavGraphVertexPtr();
    NavTrianglePtr &triangle = q.GetStartTrianglePtr();
    if (edge.m_navGraph.Get() && !edge.m_navGraph.Get()->IsLoaded()) edge.Invalidate();
    if (vertex.m_navGraph.Get() && !vertex.m_navGraph.Get()->IsLoaded()) vertex.Invalidate();
    if (!workingMemory->GetAStarTraversalContext()) workingMemory->CreatePathFinderContexts();
    m_context = workingMemory->GetAStarTraversalContext();
    if (!m_context) return false;
    if (edge.IsValid()) {
        if (triangle.IsValid())
            OSTRA_LOG_WARNING("The start NavGraph Edge ptr will override the start Triangle ptr!");
        if (vertex.IsValid())
            OSTRA_LOG_WARNING("The start NavGraph Edge ptr will override the start NavGraphEdge ptr!");
        if (!m_context->InitWorkingMemory(q.GetDatabase(), workingMemory, *m_config)) return false;
        return InitStartNodeOnNavGraphEdge(
            {edge.m_navGraph.Get(), edge.m_startVertexIndex, edge.m_neighborNumber});
    }
    if (vertex.IsValid()) {
        if (triangle.IsValid())
            OSTRA_LOG_WARNING("The start NavGraph Edge ptr will override the start Triangle ptr!");
        if (!m_context->InitWorkingMemory(q.GetDatabase(), workingMemory, *m_config)) return false;
        return InitStartNodeOnNavGraphVertex({vertex.m_navGraph.Get(), vertex.m_vertexIndex});
    }
    if (!m_context->InitWorkingMemory(q.GetDatabase(), workingMemory, *m_config)) return false;
    return InitStartNodeInTriangle(triangle.GetRawPtr());
}

// Needs InitStartNode first, for the context and so that the node pushed here becomes node 1. The
// priority is the same as for the start. A triangle that can no longer be validated gives false,
// and the search does not start.
template <typename TraverseLogic> bool AStarTraversal<TraverseLogic>::InitDestNode() {
    BaseAStarQuery &q = *m_query;
    NavGraphEdgePtr &edge = q.GetDestNavGraphEdgePtr();
    NavGraphVertexPtr &vertex = q.GetDestNavGraphVertexPtr();
    NavTrianglePtr &triangle = q.GetDestTrianglePtr();
    if (edge.m_navGraph.Get() && !edge.m_navGraph.Get()->IsLoaded()) edge.Invalidate();
    if (vertex.m_navGraph.Get() && !vertex.m_navGraph.Get()->IsLoaded()) vertex.Invalidate();
    // Reset so that a destination left from an earlier search on this object is not matched. The
    // Create methods then set what applies.
    m_destTriangle = NavTriangleRawPtr();
    m_destEdge = m_oppositeDestEdge = NavGraphEdgeRawPtr();
    if (edge.IsValid())
        return CreateDestNodeOnNavGraphEdge({edge.m_navGraph.Get(), edge.m_startVertexIndex, edge.m_neighborNumber},
                                            q.GetDestEdgeBothDirections() == 1, q.GetComputedDestPos());
    if (vertex.IsValid()) return CreateDestNodeOnNavGraphVertex({vertex.m_navGraph.Get(), vertex.m_vertexIndex});
    if (triangle.ValidateOrRelease()) return CreateDestNodeInTriangle(triangle.GetRawPtr(), q.GetComputedDestPos());
    return false;
}

// Without a parent and with a cost of FLT_MAX the node counts as not reached. It stays out of the
// open list until a step arrives at it.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::PushDestNode(const Vec3f &position, AstarNodeType type, u32 element) {
    if (m_context->m_nodes.PushBack(AStarNode(position, type, element, AstarNodeIndex_Invalid))) return true;
    OSTRA_LOG_WARNING("This traversal has reached its maximum working memory size for storing astarNodes");
    return false;
}

template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::PushDestGraphVertex(const NavGraphVertexRawPtr &v) {
    if (m_context->m_graphVertices.PushBack(v)) return true;
    OSTRA_LOG_WARNING(
        "This traversal has reached its maximum working memory size for storing astarNodes and "
        "corresponding NavGraphVertexRawPtr");
    return false;
}

// The element index is read before the half-edge is pushed, so it is the index that the push
// fills. Setting m_destTriangle is what makes the triangle steps recognise the destination.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateDestNodeInTriangle(const NavTriangleRawPtr &triangle,
                                                             const Vec3f &position) {
    AStarTraversalContext &c = *m_context;
    m_destTriangle = triangle;
    if (!PushDestNode(position, AstarNodeType_InTriangle, c.m_halfEdges.GetCount())) return false;
    if (c.m_halfEdges.PushBack(NavHalfEdgeRawPtr(triangle.m_navFloor, 3 * triangle.m_triangleIndex))) return true;
    OSTRA_LOG_WARNING(
        "This traversal has reached its maximum working memory size for storing astarNodes and "
        "corresponding NavHalfEdgeRawPtr");
    return false;
}

// The element begins as the edge's start vertex; on arrival, TryReachDestOnNavGraphEdge replaces
// it with the end vertex in the direction travelled. With one direction allowed, the opposite edge
// keeps its invalid value from InitDestNode.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateDestNodeOnNavGraphEdge(const NavGraphEdgeRawPtr &edge,
                                                                 bool bothDirections, const Vec3f &position) {
    m_destEdge = edge;
    if (bothDirections) m_oppositeDestEdge = edge.GetOppositeEdge();
    if (!PushDestNode(position, AstarNodeType_OnNavGraphEdge, m_context->m_graphVertices.GetCount())) return false;
    const NavGraphVertexRawPtr start{edge.m_navGraph, edge.m_startVertexIdx};
    return PushDestGraphVertex(start) && GraphBlock(start.m_navGraph);
}

// The entry in the graph's block is what ties the destination to the search. Steps to this vertex
// find node 1 there and open it through UpdateNodeCost, because the first real cost is below
// FLT_MAX. The node takes the vertex's position, not the one in the query.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateDestNodeOnNavGraphVertex(const NavGraphVertexRawPtr &vertex) {
    const Vec3f position = vertex.m_navGraph->GetVertexPosition(vertex.m_vertexIdx);
    if (!PushDestNode(position, AstarNodeType_OnNavGraphVertex, m_context->m_graphVertices.GetCount()))
        return false;
    if (!PushDestGraphVertex(vertex)) return false;
    u32 *block = GraphBlock(vertex.m_navGraph);
    if (!block) return false;
    block[vertex.m_vertexIdx] = AstarNodeIndex_DestNode;
    return true;
}

// Gives VisitNode something to pop. A start in a triangle or on a graph edge is expanded right
// here and does not enter the open list, while a start on a graph vertex is put into the list and
// expanded by the first VisitNode.
template <typename TraverseLogic> bool AStarTraversal<TraverseLogic>::ExpandStartNode() {
    AStarTraversalContext &c = *m_context;
    const AStarNode &start = Node(AstarNodeIndex_StartNode);
    switch (start.GetType()) {
    case AstarNodeType_OnNavGraphEdge: {
        NavGraphEdgePtr &edge = m_query->GetStartNavGraphEdgePtr();
        return ExploreStartNavGraphEdge(
            m_query->GetComputedStartPos(),
            {edge.m_navGraph.Get(), edge.m_startVertexIndex, edge.m_neighborNumber}, AstarNodeIndex_StartNode,
            m_query->GetStartEdgeBothDirections() == 1);
    }
    case AstarNodeType_OnNavGraphVertex: {
        const AStarNode &dest = Node(AstarNodeIndex_DestNode);
        // Start and destination on the same vertex need no search. The destination gets its parent
        // and the open list stays empty, so a loop that runs while it has nodes ends at once.
        if (dest.GetType() == AstarNodeType_OnNavGraphVertex &&
            c.m_graphVertices[dest.GetElementIndex()] == c.m_graphVertices[start.GetElementIndex()]) {
            Node(AstarNodeIndex_DestNode).m_parent = AstarNodeIndex_StartNode;
            return true;
        }
        if (!MakeHeapRoom()) return false;
        c.m_binaryHeap.Insert(AstarNodeIndex_StartNode);
        return true;
    }
    default: {
        // The element is the first half-edge of the start's triangle, so dividing by 3 gives the
        // triangle back: half-edge 21 belongs to triangle 7.
        const NavHalfEdgeRawPtr first = c.m_halfEdges[start.GetElementIndex()];
        return ExploreTriangle(NavTriangleRawPtr{first.m_navFloor, first.GetHalfEdgeIndex() / 3},
                               AstarNodeIndex_StartNode);
    }
    }
}

// The graph on the other side is looked up by index, so it may be absent from the grid or have
// fewer nodes than the link names; both count as not joined. Callers test m_graph of the result
// for null.
template <typename TraverseLogic>
AbstractGraphNodeRawPtr AStarTraversal<TraverseLogic>::GetPairedNode(const AbstractGraphNodeRawPtr &a) const {
    if (!a.m_graph || a.m_nodeIdx >= a.m_graph->GetNodeCount() || !a.m_graph->IsNodeLinked(a.m_nodeIdx))
        return AbstractGraphNodeRawPtr();
    const AbstractGraphNodeLink &link = a.m_graph->m_links[a.m_nodeIdx];
    const AbstractGraphCellGrid *grid = AbstractGrid();
    AbstractGraph *graph = grid ? grid->GetAbstractGraph(link.m_graphIdx) : nullptr;
    if (!graph || link.m_nodeIdx >= graph->GetNodeCount()) return AbstractGraphNodeRawPtr();
    return {graph, link.m_nodeIdx};
}

template <typename TraverseLogic>
u32 *AStarTraversal<TraverseLogic>::AbstractBlock(AbstractGraph *graph, const char *message) const {
    u32 *block = nullptr;
    if (m_context->m_nodeIndexGrid.GetOrCreateAbstractGraphSlot(graph, block)) return block;
    OSTRA_LOG_WARNING("%s", message);
    return nullptr;
}

template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::VisitAbstractNodesOfTriangle(const NavTriangleRawPtr &triangle,
                                                                 AstarNodeIndex n) {
    const u32 first = 3 * triangle.m_triangleIndex;
    for (u32 i = 0; i < 3; ++i)
        if (!VisitAbstractNodeOfHalfEdge(NavHalfEdgeRawPtr(triangle.m_navFloor, first + i), n)) return false;
    return true;
}

// Lets the search pass from the mesh onto an abstract graph at half-edge h. A half-edge without an
// abstract node, or with one that is not joined to another graph, is passed over.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::VisitAbstractNodeOfHalfEdge(const NavHalfEdgeRawPtr &h,
                                                                AstarNodeIndex n) {
    const AbstractGraphCellGrid *grid = AbstractGrid();
    AbstractGraphNodeRawPtr a;
    if (!grid || !grid->GetNodeFromNavHalfEdge(h, a)) return true;
    const AbstractGraphNodeRawPtr paired = GetPairedNode(a);
    if (!paired.m_graph) return true;
    const u32 *block =
        AbstractBlock(a.m_graph, "No more memory to store the AstarNodeIndex of a new encountered NavGraph");
    if (!block) return false;
    const AstarNodeIndex m = block[a.m_nodeIdx];
    // Both nodes of a joined pair carry the same index, so n can turn up here when the mesh is
    // entered from n itself.
    if (m == n) return true;
    // Stepping from the mesh onto the graph is free: the graph's costs start at its node.
    if (m != AstarNodeIndex_Invalid) return m == Node(n).m_parent || UpdateNodeCost(m, n, 0.0f, 1.0f);
    return CreateAbstractGraphNode(a, paired, n, 0.0f);
}

// One search node stands for a and for its counterpart across the border, so its index goes into
// the blocks of both graphs and crossing the border costs nothing. The position is that of a. The
// multiplier keeps its default of 1, as the step cost is taken as given.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::CreateAbstractGraphNode(const AbstractGraphNodeRawPtr &a,
                                                            const AbstractGraphNodeRawPtr &paired,
                                                            AstarNodeIndex parent, float stepCost) {
    AStarTraversalContext &c = *m_context;
    if (!c.m_nodes.Reserve(c.m_nodes.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes");
        return false;
    }
    if (!c.m_abstractNodes.Reserve(c.m_abstractNodes.GetCount() + 1)) {
        OSTRA_LOG_WARNING(
            "This traversal has reached its maximum working memory size for storing astarNodes and "
            "corresponding AbstractGraphNodeRawPtr");
        return false;
    }
    if (!MakeHeapRoom()) return false;
    const AstarNodeIndex index = c.m_nodes.GetCount();
    const Vec3f position = a.m_graph->GetNodePosition(a.m_nodeIdx);
    c.m_nodes.PushBack(
        AStarNode(position, AstarNodeType_OnAbstractGraphNode, c.m_abstractNodes.GetCount(), parent));
    c.m_abstractNodes.PushBack(a);
    // a's block exists: whoever found a made it.
    u32 *block = nullptr;
    c.m_nodeIndexGrid.GetOrCreateAbstractGraphSlot(a.m_graph, block);
    // Written before the counterpart's block is asked for, since making that one may move this
    // one.
    block[a.m_nodeIdx] = index;
    u32 *pairedBlock = AbstractBlock(
        paired.m_graph, "This traversal reached the maximum size of propagation memory in the activeData");
    if (!pairedBlock) return false;
    pairedBlock[paired.m_nodeIdx] = index;
    AStarNode &node = Node(index);
    node.m_estimatedCost = Estimate(position);
    node.m_cost = Node(parent).m_cost + stepCost;
    c.m_binaryHeap.Insert(index);
    return true;
}

// Offers n's cost to the nodes that a leads to within its graph, then tries to enter the mesh.
// VisitNode calls it for both sides of a border. For a node without a counterpart, including the
// empty one that GetPairedNode returns, it does nothing.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ExploreAbstractGraphNode(AstarNodeIndex n,
                                                             const AbstractGraphNodeRawPtr &a) {
    if (!GetPairedNode(a).m_graph) return true;
    AbstractGraph *graph = a.m_graph;
    const u32 count = graph->GetNodeCount();
    for (u32 i = 0; i < count; ++i) {
        const float cost = graph->GetNeighborCost(a.m_nodeIdx, i);
        // A negative cost means that there is no way between the two nodes; 0 is a cost like
        // others.
        if (cost < 0.0f) continue;
        // Fetched anew on each turn, because creating a node may make another graph's block and
        // move this one.
        const u32 *block =
            AbstractBlock(graph, "No more memory to store the AstarNodeIndex of a new encountered NavGraph");
        if (!block) return false;
        const AstarNodeIndex m = block[i];
        if (m == AstarNodeIndex_Invalid) {
            // A node that leads to no other graph is only a way through its own graph.
            const AbstractGraphNodeRawPtr node{graph, i};
            const AbstractGraphNodeRawPtr paired = GetPairedNode(node);
            if (paired.m_graph && !CreateAbstractGraphNode(node, paired, n, cost)) return false;
        } else if (m != Node(n).m_parent && !UpdateNodeCost(m, n, cost, 1.0f)) {
            return false;
        }
    }
    return ReenterMesh(n, a);
}

// Goes from the abstract node to its cell, floor and side, picks the first border edge that holds
// the node's place and altitude, and explores from n the triangles whose half-edges lie within
// that edge. Where a cell, floor or record is absent the result is true: the search goes on
// without this entry into the mesh.
template <typename TraverseLogic>
bool AStarTraversal<TraverseLogic>::ReenterMesh(AstarNodeIndex n, const AbstractGraphNodeRawPtr &a) {
    AbstractGraphCellGrid *grid = AbstractGrid();
    AbstractGraph *graph = a.m_graph;
    if (!grid || !CoversDestination(*grid, graph)) return true;
    if (graph->m_links[a.m_nodeIdx].m_meshPresent != 1) return true;

    const AbstractGraphBlob &blob = *graph->m_blob;
    const AbstractGraphNodeBlob &nodeBlob = blob.m_nodes.GetValues()[a.m_nodeIdx];
    const AbstractGraphCellBlob &cellBlob = *blob.m_cells.GetValues()[nodeBlob.m_cellIdx].Get();
    const AbstractGraphFloorBlob &floorBlob = *cellBlob.m_floors.GetValues()[nodeBlob.m_floorIdx].Get();
    // The direction is looked up by the node's number within its floor, so the floor's first node
    // is taken off: node 17 of a floor that starts at 15 is number 2.
    const i32 side = AbstractGraphBlob::GetNodeCardinalDir(floorBlob, a.m_nodeIdx - floorBlob.m_firstNodeIdx);
    if (side < 0) return true;
    AbstractGraphNodePosBlob pos;
    float altitude = 0.0f;
    blob.GetNodeFloorAndAltitude(a.m_nodeIdx, pos, altitude);

    NavCellGrid *cells = m_query->GetDatabase()->m_navCellGrid;
    NavCell *cell = cells ? cells->GetNavCellAtCellPos(cellBlob.m_cellPos) : nullptr;
    // The abstract graph can name a cell or floor that is not there in the mesh at the moment, so
    // cell, floor index, boundary record and floor are tested in turn.
    if (!cell || floorBlob.m_floorIdx >= cell->m_floorCount) return true;
    const NavFloorRecord &record = cell->m_floors[floorBlob.m_floorIdx];
    NavFloor *floor = record.m_currentFloor;
    if (!record.m_boundary || !floor || !floor->m_navFloorBlob) return true;

    // Coordinates along the side: y on the east and west sides, x on the others.
    const bool alongY = (side & 1) == 0;
    const u32 along = alongY ? pos.y : pos.x;
    const NavFloorBoundaryBlob &boundary = *record.m_boundary;
    const u32 first = boundary.m_firstEdge[side];
    // A side's edges form a run within one shared list. The second bound keeps a run longer than
    // the list from being read past its end.
    for (u32 e = first; e < first + boundary.m_edgeCount[side] && e < boundary.m_edges.GetCount(); ++e) {
        const u32 word = boundary.m_edges.GetValues()[e];
        const u32 s = NavFloorBoundaryBlob::EdgeStart(word), t = NavFloorBoundaryBlob::EdgeEnd(word);
        if (s >= boundary.m_vertices.GetCount() || t >= boundary.m_vertices.GetCount() ||
            s >= boundary.m_altitudes.GetCount() || t >= boundary.m_altitudes.GetCount())
            continue;
        const NavVertex &vs = boundary.m_vertices.GetValues()[s], &vt = boundary.m_vertices.GetValues()[t];
        const u32 ps = alongY ? vs.y : vs.x, pt = alongY ? vt.y : vt.x;
        // An edge may run either way along its side, so the ends are sorted before the range test,
        // which includes both.
        const u32 lo = ps < pt ? ps : pt, hi = ps < pt ? pt : ps;
        const float as = boundary.m_altitudes.GetValues()[s], at = boundary.m_altitudes.GetValues()[t];
        const float altLo = as < at ? as : at, altHi = as < at ? at : as;
        // For an edge from 40 to 10 with altitudes 2 and 3, a node at 25 with altitude 2.5
        // matches, while one at 25 with altitude 4 does not.
        if (along < lo || along > hi || altitude < altLo || altitude > altHi) continue;
        // The record keeps no half-edges per border edge: they are the floor's half-edges on the
        // same side that lie within the edge's span.
        const NavFloorBlob &floorData = *floor->m_navFloorBlob;
        for (u32 h = 0; h < floorData.GetHalfEdgeCount(); ++h) {
            const u32 hw = floorData.GetHalfEdgeWord(h);
            if (u32(NavHalfEdgeWord::GetType(hw)) != u32(side)) continue;
            const NavVertex &ha = floorData.m_vertices.GetValues()[NavHalfEdgeWord::GetStartVertex(hw)];
            const NavVertex &hb = floorData.m_vertices.GetValues()[NavHalfEdgeWord::GetStartVertex(
                floorData.GetHalfEdgeWord(NavHalfEdgeNext(h)))];
            const u32 pa = alongY ? ha.y : ha.x, pb = alongY ? hb.y : hb.x;
            // Both ends have to lie within the span. With a span of 10 to 40, a half-edge from 10
            // to 30 is taken and one from 30 to 50 is left out.
            if (pa < lo || pa > hi || pb < lo || pb > hi) continue;
            const NavTriangleRawPtr triangle{floor, NavHalfEdgeTriangle(h)};
            if (CanTraverse(triangle, nullptr) && !ExploreTriangle(triangle, n)) return false;
        }
        // One border edge is enough. A node on the common end of two edges goes with the one
        // listed first.
        return true;
    }
    return true;
}

} // namespace Ostra
