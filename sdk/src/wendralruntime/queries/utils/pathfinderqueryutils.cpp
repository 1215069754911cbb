/*
 * Gives a path finder's stages their shared arithmetic on refiner nodes and walk outputs, and
 * their drawings of the search. A corner's priority comes from its two neighbours and is the key
 * of a binary min-heap of node indices, so it has to be computed before the node is pushed. Each
 * node also stores its own heap place, and every move in the heap must update both sides. The
 * search drawings read the A* nodes from the working memory's traversal context and draw nothing
 * without one.
 */
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

namespace {

Vec3f Raised(const Vec3f &p, float dz) {
    return Vec3f{p.x, p.y, p.z + dz};
}

float SquareLength(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

DisplayListManager *ManagerOf(const Database *database) {
    return database && database->GetWorld() ? database->GetWorld()->GetDisplayListManager() : nullptr;
}

// The chain from a node to the start along parents, as points and yellow lines raised by 0.03.
void PushShortestPath(DisplayListScope &scope, const AStarTraversalContext &context, u32 node) {
    const WorkingMemArray<AStarNode> &nodes = context.m_nodes;
    const VisualColor yellow(255, 255, 0, 255);
    // A chain is never longer than the nodes; a damaged one must not loop forever.
    for (u32 steps = 0; node < nodes.GetCount() && steps < nodes.GetCount(); ++steps) {
        const AStarNode &n = nodes[node];
        scope.PushPoint(Raised(n.m_position, 0.03f), 0.01f, VisualShapeColor{yellow, yellow});
        // A parent index outside the array ends the chain, so the root still gets its point but no
        // line.
        if (n.m_parent >= nodes.GetCount()) break;
        scope.PushLine(Raised(nodes[n.m_parent].m_position, 0.03f), Raised(n.m_position, 0.03f), yellow,
                       2.0f);
        node = n.m_parent;
    }
}

} // namespace

// Only x and y count, so a neighbour straight above the node is as good as on it. An end node
// keeps whatever priority it had.
void PathFinderQueryUtils::ComputeCornerPriority(RefinerNode *nodes, u16 node) {
    RefinerNode &n = nodes[node];
    if (n.m_previous == RefinerNode::None || n.m_next == RefinerNode::None) return;
    const Vec3f &a = nodes[n.m_previous].m_position, &b = nodes[n.m_next].m_position;
    const float ux = a.x - n.m_position.x, uy = a.y - n.m_position.y;
    const float vx = b.x - n.m_position.x, vy = b.y - n.m_position.y;
    const float squares = (ux * ux + uy * uy) * (vx * vx + vy * vy);
    const float dot = ux * vx + uy * vy;
    const float sign = dot >= 0.0f ? 1.0f : -1.0f;
    // Dot squared over the squared lengths is cos² without a square root; the sign, lost by
    // squaring, is put back to tell acute from obtuse. At 60 degrees this gives 1 - 0.25 = 0.75,
    // at 120 degrees 1 + 0.25 = 1.25. The threshold applies to the product of both squared
    // lengths: legs of 0.1 and 0.05 give 0.000025 and so 3, which sorts behind every real corner.
    n.m_cornerPriority = squares > 0.0001f ? 1.0f - dot * dot * sign / squares : 3.0f;
}

bool PathFinderQueryUtils::PushRefinerNode(WorkingMemArray<u16> &heap, RefinerNode *nodes, u16 node) {
    const u32 place = heap.GetCount();
    // The highest place handed out is 0xFFFD, because a heap index of 0xFFFE or more means that
    // the node is not in the heap.
    if (place >= MaxRefinerNodes - 1) {
        OSTRA_LOG_ERROR("Memory limit reached.");
        return false;
    }
    if (!heap.PushBack(node)) return false;
    // Set before sifting, since the sift writes places only when it swaps; a node that stays at
    // the bottom would otherwise have none.
    nodes[node].m_heapIndex = u16(place);
    SiftUpRefinerNode(heap, nodes, place);
    return true;
}

void PathFinderQueryUtils::SiftUpRefinerNode(WorkingMemArray<u16> &heap, RefinerNode *nodes, u32 place) {
    u16 *entries = heap.GetBuffer();
    while (place > 0) {
        const u32 parent = (place - 1) / 2;
        const u16 child = entries[place], up = entries[parent];
        // Equal priorities stop the climb, so a newcomer stays below an equal parent. From place 5
        // the climb visits places 2 and 0 at most.
        if (!(nodes[up].m_cornerPriority > nodes[child].m_cornerPriority)) return;
        entries[place] = up;
        entries[parent] = child;
        nodes[up].m_heapIndex = u16(place);
        nodes[child].m_heapIndex = u16(parent);
        place = parent;
    }
}

float PathFinderQueryUtils::GetMaxCostMultiplier(const QueryDynamicOutput *output) {
    if (!output) {
        OSTRA_LOG_ERROR("A valid queryDynamlicOutput must be passed to this function");
        return 1.0f;
    }
    const auto &parts = output->m_costMultiplierSubsegments;
    const u32 n = parts.GetCount();
    if (n == 0) {
        OSTRA_LOG_ERROR(
            "A queryDynamlicOutput with at least one CostMultiplierSubSegment must be passed to this "
            "function");
        return 1.0f;
    }
    // A lone sub-segment counts whatever its length, as there is no other to take the multiplier
    // from.
    if (n == 1) return parts[0].m_costMultiplier;
    // The ends of a walk may be slivers of a triangle it barely touches.
    float result =
        SquareLength(parts[0].m_start, parts[0].m_end) >= 0.0001f ? parts[0].m_costMultiplier : -1.0f;
    // Inner pieces count however short they are. With multipliers 5, 1 and 2, where the first
    // piece is 0.005 long and the last 1 long, the result starts at -1, becomes 1 here and ends as
    // 2. With two pieces this loop does not run.
    for (u32 i = 1; i + 1 < n; ++i)
        if (parts[i].m_costMultiplier > result) result = parts[i].m_costMultiplier;
    const CostMultiplierSubsegment &last = parts[n - 1];
    if (SquareLength(last.m_start, last.m_end) >= 0.0001f && last.m_costMultiplier > result)
        result = last.m_costMultiplier;
    return result;
}

void PathFinderQueryUtils::InitRayCanGo(BaseRayCanGoQuery &query, const Vec3f &start,
                                        const NavTrianglePtr &startTriangle, const Vec3f &destination,
                                        const WorldIntegerPos &startIntegerPos,
                                        const WorldIntegerPos &destIntegerPos) const {
    query.Initialize(start, destination);
    query.SetStartTrianglePtr(startTriangle);
    query.SetStartIntegerPos(startIntegerPos);
    query.SetDestIntegerPos(destIntegerPos);
    // All walks readied here share the one cached block, so a walk's output must be read before
    // the next walk refills it. Without working memory the query gets a null output.
    query.SetDynamicOutput(m_workingMemory ? m_workingMemory->GetCachedQueryOutput() : nullptr);
}

void PathFinderQueryUtils::DisplayPropagation(const char *groupName) const {
    const AStarTraversalContext *context =
        m_workingMemory ? m_workingMemory->GetAStarTraversalContext() : nullptr;
    if (!context) return;
    const WorkingMemArray<AStarNode> &nodes = context->m_nodes;
    {
        // The enclosing block ends this scope before DisplayShortestPath opens its own on the same
        // manager.
        DisplayListScope scope(ManagerOf(m_database), true);
        scope.SetPersistentNameAndGroup("Propagation", groupName);
        scope.SetVisibilityFlags(0);
        const VisualColor orange(255, 165, 0, 255);
        for (u32 i = 0; i < nodes.GetCount(); ++i) {
            const AStarNode &n = nodes[i];
            if (n.m_parent >= nodes.GetCount()) continue;
            scope.PushLine(Raised(nodes[n.m_parent].m_position, 0.01f), Raised(n.m_position, 0.01f), orange,
                           1.0f);
        }
    }
    // The destination has a fixed slot, which exists only once the array is long enough; whether
    // the search gave it a parent is checked in the call.
    if (nodes.GetCount() > AstarNodeIndex_DestNode) DisplayShortestPath(groupName, AstarNodeIndex_DestNode);
}

void PathFinderQueryUtils::DisplayShortestPath(const char *groupName, u32 node) const {
    const AStarTraversalContext *context =
        m_workingMemory ? m_workingMemory->GetAStarTraversalContext() : nullptr;
    // Returning before the scope is made means that a node without a parent opens no list at all,
    // rather than one with a single point.
    if (!context || node >= context->m_nodes.GetCount() ||
        context->m_nodes[node].m_parent == AstarNodeIndex_Invalid)
        return;
    DisplayListScope scope(ManagerOf(m_database), true);
    scope.SetPersistentNameAndGroup("Shortest Path", groupName);
    scope.SetVisibilityFlags(0);
    PushShortestPath(scope, *context, node);
}

void PathFinderQueryUtils::DisplayNearestCorner(const char *groupName, const Vec3f &corner, u32 kind,
                                                float value, const VisualColor &color) const {
    // Indexed by CornerKind, so the order must follow that enum; a kind of 4 or more is shown as
    // undefined.
    static const char *const Formats[4] = {"Undefined   %.02f", "PrevNode    %.02f", "InnerCorner %.02f",
                                           "NextNode    %.02f"};
    DisplayListScope scope(ManagerOf(m_database), true);
    scope.SetNameAndGroup("Result - NearestCorner", groupName);
    scope.PushPoint(corner, 0.1f, VisualShapeColor{color, color});
    scope.PushTextFormat(corner, color, Formats[kind < 4 ? kind : 0], double(value));
}

void PathFinderQueryUtils::DisplayRefining(const char *groupName, const RefinerNode *nodes, u16 first) const {
    DisplayListScope scope(ManagerOf(m_database), true);
    scope.SetNameAndGroup("Refining", groupName);
    scope.SetVisibilityFlags(0);
    const VisualColor cyan(0, 255, 255, 255), green(0, 128, 0, 255);
    // The links are 16 bits: no list is longer than that.
    u32 steps = 0;
    // A null array or a first node of None leaves the list empty. The last node gets a point but
    // no line, as it has no next node to join.
    for (u16 i = first; nodes && i != RefinerNode::None && steps < MaxRefinerNodes;
         i = nodes[i].m_next, ++steps) {
        scope.PushPoint(nodes[i].m_position, 0.01f, VisualShapeColor{cyan, cyan});
        if (nodes[i].m_next != RefinerNode::None)
            scope.PushLine(nodes[i].m_position, nodes[nodes[i].m_next].m_position, green, 1.0f);
    }
}

} // namespace Ostra
