// A least A* search written on the engine's traversal context (node index grid, open list, nodes
// and half-edges), over the graph whose nodes are the middles of the navmesh edges: inside a
// triangle every two of its edges are joined, and start and destination join the edges of their
// triangles. Costs are 3D distances. The property test checks it against a plain Dijkstra; the
// benchmark times it.
#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/pathfinderconfig.h"

#include <cmath>
#include <vector>

namespace navtest {

inline float Distance3(const Ostra::Vec3f &a, const Ostra::Vec3f &b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class MidpointAStar {
public:
    MidpointAStar(Ostra::Database &database, Ostra::WorkingMemory &workingMemory)
        : m_database(database), m_workingMemory(workingMemory) {
        m_workingMemory.CreatePathFinderContexts();
        m_context = m_workingMemory.GetAStarTraversalContext();
        m_config.Reset(&database);
    }
    ~MidpointAStar() { m_context->ReleaseWorkingMemory(); }

    // False when the working memory ran out. reached/cost tell the outcome; keys, when given,
    // receive the key of every node taken from the open list.
    bool Run(const Ostra::NavTriangleRawPtr &startTriangle, const Ostra::Vec3f &start,
             const Ostra::NavTriangleRawPtr &destTriangle, const Ostra::Vec3f &dest,
             std::vector<float> *keys = nullptr) {
        using namespace Ostra;
        reached = false;
        cost = 0.0f;
        m_dest = dest;
        m_destTriangle = destTriangle;
        AStarTraversalContext &c = *m_context;
        if (!c.InitWorkingMemory(&m_database, &m_workingMemory, m_config)) return false;
        c.m_halfEdges.PushBack(
            NavHalfEdgeRawPtr(startTriangle.m_navFloor, 3 * startTriangle.m_triangleIndex));
        c.m_halfEdges.PushBack(NavHalfEdgeRawPtr(destTriangle.m_navFloor, 3 * destTriangle.m_triangleIndex));
        AStarNode startNode(start, AstarNodeType_InTriangle, 0, AstarNodeIndex_Invalid);
        startNode.m_cost = 0.0f;
        startNode.m_estimatedCost = Distance3(start, dest);
        c.m_nodes.PushBack(startNode);
        c.m_nodes.PushBack(AStarNode(dest, AstarNodeType_InTriangle, 1, AstarNodeIndex_Invalid));
        if (!ExploreTriangle(startTriangle.m_navFloor, startTriangle.m_triangleIndex, 0)) return false;
        while (!c.m_binaryHeap.IsEmpty()) {
            const AstarNodeIndex n = c.m_binaryHeap.ExtractFirst();
            if (keys) keys->push_back(c.m_nodes[n].GetKey());
            if (n == AstarNodeIndex_DestNode) {
                c.m_binaryHeap.Clear();
                reached = true;
                cost = c.m_nodes[1].m_cost;
                return true;
            }
            const NavHalfEdgeRawPtr h = c.m_halfEdges[c.m_nodes[n].GetElementIndex()];
            const NavHalfEdgeRawPtr pair = h.GetPairHalfEdgeRawPtr();
            if (pair.IsUsable() && !ExploreTriangle(pair.m_navFloor, pair.GetHalfEdgeIndex() / 3, n))
                return false;
            if (!ExploreTriangle(h.m_navFloor, h.GetHalfEdgeIndex() / 3, n)) return false;
        }
        return true;
    }

    Ostra::PathFinderConfig &Config() { return m_config; }
    Ostra::AStarTraversalContext &Context() { return *m_context; }

    bool reached = false;
    float cost = 0.0f;

private:
    // The node index word of a half-edge; null when its floor gets no block.
    Ostra::u32 *Slot(Ostra::NavFloor *floor, Ostra::u32 halfEdge) {
        Ostra::u32 *block = nullptr;
        return m_context->m_nodeIndexGrid.GetOrCreateTriangleSlot(floor, block) ? block + halfEdge : nullptr;
    }

    bool ExploreTriangle(Ostra::NavFloor *floor, Ostra::u32 triangle, Ostra::AstarNodeIndex from) {
        for (Ostra::u32 i = 0; i < 3; ++i)
            if (!VisitEdge(floor, 3 * triangle + i, from)) return false;
        if (floor == m_destTriangle.m_navFloor && triangle == m_destTriangle.m_triangleIndex)
            return Relax(Ostra::AstarNodeIndex_DestNode, from);
        return true;
    }

    bool VisitEdge(Ostra::NavFloor *floor, Ostra::u32 halfEdge, Ostra::AstarNodeIndex from) {
        using namespace Ostra;
        AStarTraversalContext &c = *m_context;
        const u32 *slot = Slot(floor, halfEdge);
        if (!slot) return false;
        const u32 existing = *slot;
        if (existing == from) return true;
        if (existing != NodeIndexInGrid::None) return Relax(existing, from);

        // One node per edge: both half-edges lead to it.
        const NavHalfEdgeRawPtr h(floor, halfEdge);
        const u32 index = c.m_nodes.GetCount();
        AStarNode node(h.ComputeMiddlePosition(), AstarNodeType_OnNavHalfEdge, c.m_halfEdges.GetCount(),
                       from);
        node.m_cost = c.m_nodes[from].m_cost + Distance3(c.m_nodes[from].m_position, node.m_position);
        node.m_estimatedCost = Distance3(node.m_position, m_dest);
        if (!c.m_nodes.PushBack(node) || !c.m_halfEdges.PushBack(h)) return false;
        *Slot(floor, halfEdge) = index;
        const NavHalfEdgeRawPtr pair = h.GetPairHalfEdgeRawPtr();
        if (pair.IsUsable()) {
            u32 *pairSlot = Slot(pair.m_navFloor, pair.GetHalfEdgeIndex());
            if (!pairSlot) return false;
            *pairSlot = index;
        }
        if (!c.m_binaryHeap.MakeRoomForOne()) return false;
        c.m_binaryHeap.Insert(index);
        return true;
    }

    bool Relax(Ostra::AstarNodeIndex m, Ostra::AstarNodeIndex n) {
        using namespace Ostra;
        AStarTraversalContext &c = *m_context;
        const float newCost =
            c.m_nodes[n].m_cost + Distance3(c.m_nodes[n].m_position, c.m_nodes[m].m_position);
        if (c.m_nodes[m].m_cost <= newCost) return true;
        c.m_nodes[m].m_cost = newCost;
        c.m_nodes[m].m_parent = n;
        if (c.m_nodes[m].m_heapIndex < AStarNode::HeapIndex_Closed) {
            c.m_binaryHeap.UpdateAt(c.m_nodes[m].m_heapIndex);
            return true;
        }
        if (!c.m_binaryHeap.MakeRoomForOne()) return false;
        c.m_binaryHeap.Insert(m);
        return true;
    }

    Ostra::Database &m_database;
    Ostra::WorkingMemory &m_workingMemory;
    Ostra::AStarTraversalContext *m_context = nullptr;
    Ostra::PathFinderConfig m_config;
    Ostra::Vec3f m_dest;
    Ostra::NavTriangleRawPtr m_destTriangle;
};

} // namespace navtest
