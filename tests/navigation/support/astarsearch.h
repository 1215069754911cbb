// A path search driven the way the path finder drives it: bounds, node 0, node 1, the first
// expansion, then one node at a time until the open list is empty. The traverse logic reads its
// answers from the search's rules.
#pragma once

#include "navigation/support/testastarquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/utils/astartraversal.h"

#include <algorithm>
#include <vector>

namespace navtest {

struct TraversalRules {
    float triangleMultiplier = 1.0f;
    float edgeMultiplier = 1.0f;
    std::vector<Ostra::NavTriangleRawPtr> refused;

    bool Refuses(const Ostra::NavTriangleRawPtr &t) const {
        return std::any_of(refused.begin(), refused.end(), [&](const Ostra::NavTriangleRawPtr &r) {
            return r.m_navFloor == t.m_navFloor && r.m_triangleIndex == t.m_triangleIndex;
        });
    }
};

struct RuleTraverseLogic : Ostra::SimpleTraverseLogic {
    static bool CanTraverseTriangle(void *data, const Ostra::NavTriangleRawPtr &t, float *multiplier) {
        const TraversalRules &rules = *static_cast<const TraversalRules *>(data);
        if (multiplier) *multiplier = rules.triangleMultiplier;
        return !rules.Refuses(t);
    }
    static bool CanTraverseNavGraphEdge(void *data, const Ostra::NavGraphEdgeRawPtr &, float *multiplier) {
        *multiplier = static_cast<const TraversalRules *>(data)->edgeMultiplier;
        return true;
    }
};

class AStarSearch {
public:
    explicit AStarSearch(Ostra::Database &database) : m_database(database) {
        query.Adopt(new TestAStarQuery());
        query->BindToDatabase(&database);
        traversal.m_query = query.Get();
        traversal.m_traverseLogicUserData = &rules;
    }
    ~AStarSearch() {
        if (traversal.m_context) traversal.m_context->ReleaseWorkingMemory();
    }

    // Positions and triangles; the propagation box extent stays the query's.
    void Set(const Ostra::Vec3f &start, const Ostra::NavTriangleRawPtr &startTriangle,
             const Ostra::Vec3f &dest, const Ostra::NavTriangleRawPtr &destTriangle) {
        const float extent = query->m_propagationBoxExtent;
        query->Initialize(start, dest);
        query->m_propagationBoxExtent = extent;
        if (startTriangle.IsValid()) query->GetStartTrianglePtr().Set(startTriangle);
        if (destTriangle.IsValid()) query->GetDestTrianglePtr().Set(destTriangle);
    }

    // The four seeding steps; false at the first that fails.
    bool Seed() {
        traversal.ComputePropagationLimits();
        return traversal.InitStartNode(&m_database.m_workingMemory) && traversal.InitDestNode() &&
               traversal.ExpandStartNode();
    }
    // Every node popped, in order; false when a visit ran out of memory.
    bool Drain(std::vector<Ostra::AstarNodeIndex> *popped = nullptr) {
        while (!Heap().IsEmpty()) {
            Ostra::AStarVisitedElement visited;
            if (!traversal.VisitNode(visited)) return false;
            if (popped) popped->push_back(visited.m_nodeIndex);
        }
        return true;
    }
    bool Run() { return Seed() && Drain(); }

    Ostra::AStarTraversalContext &Context() const { return *traversal.m_context; }
    Ostra::AStarBinaryHeap &Heap() const { return traversal.m_context->m_binaryHeap; }
    Ostra::AStarNode &Node(Ostra::u32 i) const { return traversal.m_context->m_nodes[i]; }
    Ostra::u32 NodeCount() const { return traversal.m_context->m_nodes.GetCount(); }
    bool Reached() const {
        return Node(Ostra::AstarNodeIndex_DestNode).m_parent != Ostra::AstarNodeIndex_Invalid;
    }
    // From node 1 back to node 0.
    std::vector<Ostra::AstarNodeIndex> ParentChain() const {
        std::vector<Ostra::AstarNodeIndex> chain;
        for (Ostra::AstarNodeIndex i = Ostra::AstarNodeIndex_DestNode; i != Ostra::AstarNodeIndex_Invalid;
             i = Node(i).m_parent) {
            chain.push_back(i);
            if (chain.size() > NodeCount()) break;
        }
        return chain;
    }

    Ostra::Ptr<TestAStarQuery> query;
    TraversalRules rules;
    Ostra::AStarTraversal<RuleTraverseLogic> traversal;

private:
    Ostra::Database &m_database;
};

} // namespace navtest
