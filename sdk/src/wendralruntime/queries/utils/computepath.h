// Building the result path from the clamped nodes, compiled once per traverse logic.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/queryutils.h"

#include <cfloat>
#include <cmath>

namespace Ostra {

namespace ComputePathDetail {
// Measured in 3D, so height counts: 4 along the ground and 3 up gives 5.
inline float Distance(const Vec3f &a, const Vec3f &b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// The index is narrowed to 16 bits, so the vertex index has to be below 65536 to survive the copy.
inline void SetVertex(NavGraphVertexPtr &handle, const NavGraphVertexRawPtr &v) {
    handle.m_navGraph.Set(v.m_navGraph);
    handle.m_vertexIndex = u16(v.m_vertexIdx);
}
// `neighbor` is the rank of the edge in the start vertex's neighbour list, not the index of the
// vertex it leads to. Both numbers are cut to 16 bits.
inline void SetEdge(NavGraphEdgePtr &handle, NavGraph *graph, u32 startVertex, u32 neighbor) {
    handle.m_navGraph.Set(graph);
    handle.m_startVertexIndex = u16(startVertex);
    handle.m_neighborNumber = u16(neighbor);
}
// A node's index refers to the triangle array or to the graph vertex array depending on the node's
// type, so test the type before choosing this or VertexOf. An index past the end gives an empty
// pointer, which FillNode checks for.
inline NavTriangleRawPtr TriangleOf(const PathClamperContext &clamper, const ClampNode &node) {
    return node.GetIndex() < clamper.m_triangles.GetCount() ? clamper.m_triangles[node.GetIndex()]
                                                            : NavTriangleRawPtr();
}
inline NavGraphVertexRawPtr VertexOf(const PathClamperContext &clamper, const ClampNode &node) {
    return node.GetIndex() < clamper.m_graphVertices.GetCount() ? clamper.m_graphVertices[node.GetIndex()]
                                                                : NavGraphVertexRawPtr();
}
// Position and handles of path node i from its clamped node.
inline void FillNode(const PathClamperContext &clamper, Path &path, u32 i, const ClampNode &node) {
    // Set before any handle is looked up, so a node whose vertex or triangle is missing still has
    // its place on the path. A node on a graph edge gets nothing more than this; its edge is
    // recorded by GraphEdgeOfStretch.
    path.NodePosition(i) = node.m_position;
    if (node.GetType() == AstarNodeType_OnNavGraphVertex) {
        const NavGraphVertexRawPtr v = VertexOf(clamper, node);
        if (!v.m_navGraph) return;
        SetVertex(path.NodeNavGraphVertex(i), v);
        // The triangle linked to the vertex is stored as well, because a stretch that leaves the
        // vertex over the mesh starts its ray from this node's triangle.
        const NavTriangleRawPtr linked = v.m_navGraph->GetLinkedTriangle(v.m_vertexIdx);
        if (linked.IsValid()) path.NodeTriangle(i).Set(linked);
    } else if (node.GetType() == AstarNodeType_OnNavHalfEdge || node.GetType() == AstarNodeType_InTriangle) {
        const NavTriangleRawPtr t = TriangleOf(clamper, node);
        if (t.IsValid()) path.NodeTriangle(i).Set(t);
    }
}
} // namespace ComputePathDetail

// The multiplier of a graph edge for the traverse logic; the two faults are reported.
template <typename TraverseLogic>
float NavGraphEdgeCostMultiplier(void *traverseLogicUserData, const NavGraphEdgeRawPtr &edge, float length) {
    float multiplier;
    const bool can =
        NavGraphEdgeRawPtr::CanBeTraversed<TraverseLogic>(traverseLogicUserData, edge, &multiplier);
    if (!can || multiplier * length == FLT_MAX)
        OSTRA_LOG_ERROR(
            "Error in path cost computation, the navGraphEdge must be traversable with a valid cost");
    // A factor per unit of length that callers multiply by the length themselves: 2 over a stretch
    // of 5 costs 10.
    return multiplier;
}

// Path edge i, the stretch from clamped node `cn` to the next one `pn`, where it follows or leaves
// the graph: its type and graph edge set, `cost` the graph edge's cost (kept at the length where the
// graph gives none). False for a straight stretch over the mesh, whose cost a ray gives.
template <typename TraverseLogic>
bool GraphEdgeOfStretch(const QueryUtils &utils, const PathClamperContext &clamper, Path &path, u32 i,
                        const ClampNode &cn, const ClampNode &pn, float length, PathEdgeType &type,
                        float &cost) {
    using namespace ComputePathDetail;
    // `cn` is the end nearer the path's start and `pn` the end nearer the destination, so the
    // direction of travel is from cn to pn.
    if (cn.GetType() == AstarNodeType_OnNavGraphVertex) {
        const NavGraphVertexRawPtr cv = VertexOf(clamper, cn);
        if (pn.GetType() == AstarNodeType_OnNavGraphVertex && cv.m_navGraph &&
            VertexOf(clamper, pn).m_navGraph == cv.m_navGraph) {
            const u32 target = VertexOf(clamper, pn).m_vertexIdx;
            const u32 neighbors = cv.m_navGraph->GetNeighborCount(cv.m_vertexIdx);
            // The graph edge is found by looking for pn's vertex among cn's neighbours. If several
            // edges lead there, the first one is used.
            for (u32 n = 0; n < neighbors; ++n) {
                if (cv.m_navGraph->GetNeighborVertexIdx(cv.m_vertexIdx, n) != target) continue;
                SetEdge(path.EdgeNavGraphEdge(i), cv.m_navGraph, cv.m_vertexIdx, n);
                type = PathEdgeType_OnNavGraph;
                cost = NavGraphEdgeCostMultiplier<TraverseLogic>(
                           utils.m_traverseLogicUserData,
                           NavGraphEdgeRawPtr{cv.m_navGraph, u16(cv.m_vertexIdx), u16(n)}, length) *
                       length;
                return true;
            }
        } else if (pn.GetType() == AstarNodeType_OnNavGraphEdge) {
            const NavGraphEdgePtr &destEdge = clamper.m_destNavGraphEdge;
            if (destEdge.m_navGraph.Get() != cv.m_navGraph)
                OSTRA_LOG_ERROR("Error, they should be in the same graph !");
            // The cost is not touched here, so the caller's preset plain length stands for this
            // last piece along the destination edge.
            path.EdgeNavGraphEdge(i) = destEdge;
            type = PathEdgeType_FromNavGraphToOutside;
            return true;
        }
        // Reached for two vertices with no edge between them or in different graphs, and for a
        // vertex followed by a node on the mesh. Type and cost are still as the caller preset
        // them.
        return false;
    }
    if (cn.GetType() != AstarNodeType_OnNavGraphEdge) return false;
    const NavGraphEdgePtr &startEdge = clamper.m_startNavGraphEdge;
    NavGraph *graph = startEdge.m_navGraph.Get();
    if (!graph || !graph->IsLoaded()) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        // Without a loaded graph no vertex can be read, so just the type is set: the edge handle
        // stays unset and the cost remains the length.
        type = pn.GetType() == AstarNodeType_OnNavGraphVertex ? PathEdgeType_FromOutsideToNavGraph
                                                              : PathEdgeType_OnNavGraphFromEdgeStart;
    } else if (pn.GetType() == AstarNodeType_OnNavGraphVertex) {
        type = PathEdgeType_FromOutsideToNavGraph;
        path.EdgeNavGraphEdge(i) = startEdge;
        const Vec3f at = graph->GetVertexPosition(startEdge.m_startVertexIndex);
        // The comparison is exact, with no tolerance: a position even slightly along the edge
        // keeps the start edge as it is.
        if (at.x == cn.m_position.x && at.y == cn.m_position.y && at.z == cn.m_position.z) {
            // Standing on the start vertex: the edge is taken from its end vertex back.
            const u32 end =
                graph->GetNeighborVertexIdx(startEdge.m_startVertexIndex, startEdge.m_neighborNumber);
            // If the end vertex has no edge leading back, the start edge assigned above remains in
            // place.
            for (u32 n = 0; n < graph->GetNeighborCount(end); ++n)
                if (graph->GetNeighborVertexIdx(end, n) == startEdge.m_startVertexIndex) {
                    SetEdge(path.EdgeNavGraphEdge(i), graph, end, n);
                    break;
                }
        }
    } else {
        type = PathEdgeType_OnNavGraphFromEdgeStart;
        path.EdgeNavGraphEdge(i) = startEdge;
        const NavGraphEdgePtr &destEdge = clamper.m_destNavGraphEdge;
        const NavGraphEdgeRawPtr raw{destEdge.m_navGraph.Get(), destEdge.m_startVertexIndex,
                                     destEdge.m_neighborNumber};
        cost = NavGraphEdgeCostMultiplier<TraverseLogic>(utils.m_traverseLogicUserData, raw, length) * length;
    }
    return true;
}

// The path along the clamper context's nodes, with an extra node at the start or the destination
// where the clamped end is not that position, every edge typed and costed for the traverse logic.
// False, nothing made, when the path cannot be allocated.
template <typename TraverseLogic>
bool ComputePath(const QueryUtils &utils, Ptr<Path> &result, const Vec3f &start, const Vec3f &dest,
                 float rangeAbove, float rangeBelow) {
    using namespace ComputePathDetail;
    const PathClamperContext &clamper = *utils.m_workingMemory->GetPathClamperContext();
    const WorkingMemArray<ClampNode> &nodes = clamper.m_nodes;
    u32 clampCount = 0, last = 0;
    // The nodes form a list from the destination (index 0) back to the start, ended by a next
    // index outside the array. The count test also stops the loop if the links ever form a cycle.
    for (u32 i = 0; i < nodes.GetCount() && clampCount < nodes.GetCount(); i = nodes[i].m_next) {
        ++clampCount;
        last = i;
    }
    if (clampCount == 0) return false;
    const bool destNode = clamper.DiffersFromPosition(nodes[0], dest);
    const bool startNode = clamper.DiffersFromPosition(nodes[last], start);
    // Each flag adds one node: 3 clamped nodes with both ends differing make 5, the start at 0,
    // the clamped nodes at 1 to 3 and the destination at 4.
    const u32 count = clampCount + destNode + startNode;
    Ptr<Path> path = Path::CreatePath(count);
    if (!path) return false;

    // One query is set up here and reused for each stretch that needs a ray; rayCost changes just
    // its ends and start triangle.
    RayCanGoQuery<TraverseLogic> canGo;
    canGo.BindToDatabase(utils.m_database);
    canGo.SetComputeCostMode(1);
    canGo.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    canGo.SetTraverseLogicUserData(utils.m_traverseLogicUserData);
    canGo.SetPerformQueryStat(utils.m_queryStat);

    // The cost of a straight stretch from node i (clamp node c) to node i + 1 (clamp node p).
    auto rayCost = [&](u32 i, const ClampNode &c, const ClampNode &p, float length) {
        // Read from the path rather than the clamper, so FillNode must already have run for node
        // i.
        const NavTrianglePtr &triangle = path->GetNodeTriangle(i);
        if (c.GetType() == AstarNodeType_OnNavGraphVertex && !triangle.IsValid())
            OSTRA_LOG_ERROR(
                "We should have associate a valid NavTrianglePtr to this pathNode since it lies on NavMesh");
        canGo.Initialize(c.m_position, p.m_position);
        canGo.SetStartTrianglePtr(triangle);
        canGo.SetStartIntegerPos(c.m_integerPos);
        canGo.SetDestIntegerPos(p.m_integerPos);
        canGo.PerformQuery(utils.m_workingMemory);
        if (canGo.GetResult() == RayCanGoQueryResult_Success) return canGo.GetCost();
        OSTRA_LOG_ERROR(
            "Error in path cost computation, the canGo along the edge must be successful. No cost "
            "multiplier is applied to the PathEdge");
        // The same as a multiplier of 1, so one failed ray does not spoil the total.
        return length;
    };

    float distance = 0.0f, cost = 0.0f;
    // The path is filled from its last node backwards, matching the order of the clamped list.
    u32 i = count - 1;
    if (destNode) {
        path->NodePosition(i) = dest;
        const float length = Distance(dest, nodes[0].m_position);
        // Edge i - 1 joins nodes i - 1 and i. There is at least one clamped node, so the index
        // cannot drop below 0. This stretch lies outside the mesh and graph, so it costs its
        // length.
        path->SetEdgeType(i - 1, nodes[0].GetType() == AstarNodeType_OnNavGraphVertex
                                     ? PathEdgeType_FromNavGraphToOutside
                                     : PathEdgeType_FromNavMeshToOutside);
        distance += length;
        cost += length;
        --i;
    }
    FillNode(clamper, *path, i, nodes[0]);
    u32 p = 0;
    for (u32 k = 1; k < clampCount; ++k) {
        const u32 c = nodes[p].m_next;
        const ClampNode &cn = nodes[c], &pn = nodes[p];
        --i;
        FillNode(clamper, *path, i, cn);
        const float length = Distance(cn.m_position, pn.m_position);
        // Defaults for a straight stretch over the mesh. GraphEdgeOfStretch leaves both alone when
        // it returns false, and may return true without setting a cost, in which case the length
        // counts.
        float edgeCost = length;
        PathEdgeType type = PathEdgeType_OnNavMesh;
        if (!GraphEdgeOfStretch<TraverseLogic>(utils, clamper, *path, i, cn, pn, length, type, edgeCost))
            edgeCost = rayCost(i, cn, pn, length);
        path->SetEdgeType(i, type);
        distance += length;
        cost += edgeCost;
        p = c;
    }
    // Here i is 1 if a start node is needed and 0 otherwise, so the start always lands on node 0.
    if (startNode) {
        --i;
        path->NodePosition(i) = start;
        const float length = Distance(start, nodes[last].m_position);
        path->SetEdgeType(i, nodes[last].GetType() == AstarNodeType_OnNavGraphVertex
                                 ? PathEdgeType_FromOutsideToNavGraph
                                 : PathEdgeType_FromOutsideToNavMesh);
        distance += length;
        cost += length;
    }
    // Has to come after the last node position is written, since it works on all the nodes of the
    // path.
    if (utils.m_database) path->ComputeNodeIntegerPositionsAndCellBox(utils.m_database->m_genMetrics);
    path->m_database = utils.m_database;
    // Cost and distance differ only where a multiplier applied: stretches of 2, 5 and 1 with a
    // multiplier of 3 on the middle one give distance 8 and cost 18.
    path->m_pathCost = cost;
    path->m_pathDistance = distance;
    // The caller's pointer is assigned only now, so both early returns leave it as it was.
    result = path;
    return true;
}

} // namespace Ostra
