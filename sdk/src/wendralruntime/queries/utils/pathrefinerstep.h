// The path refiner's step, compiled once per traverse logic with the path finder.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/raycastqueryimpl.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/queries/utils/nearestcornerfinder.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"

#include <cmath>

namespace Ostra {

namespace PathRefinerMath {
inline float Distance2d(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}
// Unit 2D direction from a to b; zero when they share x and y.
inline Vec2f Direction2d(const Vec3f &a, const Vec3f &b) {
    const float length = PathRefinerMath::Distance2d(a, b);
    return length > 0.0f ? Vec2f{(b.x - a.x) / length, (b.y - a.y) / length} : Vec2f{0.0f, 0.0f};
}
} // namespace PathRefinerMath

// A ray-can-go as the refiner measures with it: margin mode 3, cost computed, multipliers kept.
template <typename TraverseLogic>
void SetupRefinerRayCanGo(const PathFinderQueryUtils &utils,
                          MonodirectionalRayCanGoQuery<TraverseLogic> &query) {
    query.BindToDatabase(utils.m_database);
    query.SetTraverseLogicUserData(utils.m_traverseLogicUserData);
    query.SetMarginMode(3);
    query.SetComputeCostMode(1);
    query.SetPerformQueryStat(utils.m_queryStat);
    // Under a logic that tests nothing every multiplier is 1: no sub-segments to record.
    query.SetDynamicOutputMode(
        TraverseLogic::TestsNothing ? 0u : u32(QueryDynamicOutputMode_CostMultiplierSubsegments));
}

// What one refiner walk measured: whether it went, its cost and its highest multiplier.
struct RefinerWalk {
    bool m_went = false;
    float m_cost = 0.0f;
    float m_multiplier = 1.0f;
};

template <typename TraverseLogic>
RefinerWalk RefinerRayCanGo(const PathFinderQueryUtils &utils, const Vec3f &from,
                            const NavTrianglePtr &triangle, const WorldIntegerPos &fromInteger,
                            const Vec3f &to, const WorldIntegerPos &toInteger, u32 &work) {
    RefinerWalk walk;
    ++work;
    if (!triangle.IsValid()) return walk;
    MonodirectionalRayCanGoQuery<TraverseLogic> canGo;
    SetupRefinerRayCanGo(utils, canGo);
    utils.InitRayCanGo(canGo, from, triangle, to, fromInteger, toInteger);
    canGo.PerformQuery(utils.m_workingMemory);
    if (canGo.GetResult() != RayCanGoQueryResult_Success) return walk;
    walk.m_went = true;
    walk.m_cost = canGo.GetCost();
    const float highest = !TraverseLogic::TestsNothing && canGo.GetDynamicOutput()
                              ? PathFinderQueryUtils::GetMaxCostMultiplier(canGo.GetDynamicOutput())
                              : 1.0f;
    walk.m_multiplier = highest < 0.0f ? 1.0f : highest; // only slivers at the ends
    return walk;
}

// Where a refiner ray cast arrived.
struct RefinerArrival {
    Vec3f m_position{0.0f, 0.0f, 0.0f};
    WorldIntegerPos m_integerPos = InvalidWorldIntegerPos;
    NavTrianglePtr m_triangle;
};

template <typename TraverseLogic>
bool RefinerRayCast(const PathFinderQueryUtils &utils, const Vec3f &from, const NavTrianglePtr &triangle,
                    const WorldIntegerPos &fromInteger, const Vec3f &to, RefinerArrival &arrival, u32 &work) {
    ++work;
    if (!triangle.IsValid()) return false;
    RayCastQuery<TraverseLogic> ray;
    ray.BindToDatabase(utils.m_database);
    ray.SetTraverseLogicUserData(utils.m_traverseLogicUserData);
    ray.SetPerformQueryStat(utils.m_queryStat);
    ray.Initialize(from, Vec2f{to.x - from.x, to.y - from.y});
    ray.SetStartTrianglePtr(triangle);
    ray.SetStartIntegerPos(fromInteger);
    ray.template PerformQueryWithInputCoordPos<TraverseLogic>(utils.m_workingMemory);
    if (ray.GetResult() != RayCastQueryResult_Arrival) return false;
    arrival.m_position = ray.GetArrivalPos();
    arrival.m_integerPos = ray.GetArrivalIntegerPos();
    arrival.m_triangle = ray.GetArrivalTrianglePtr();
    return true;
}

// The triangle a refiner node stands in: its own, or the one its graph vertex is linked to.
inline NavTrianglePtr RefinerNodeTriangle(const PathRefinerContext &context, const RefinerNode &node) {
    NavTrianglePtr triangle;
    const u32 type = node.m_typeAndIndex >> 29, index = node.m_typeAndIndex & 0x1FFFFFFF;
    if (type == AstarNodeType_OnNavHalfEdge || type == AstarNodeType_InTriangle) {
        if (index < context.m_triangles.GetCount()) triangle.Set(context.m_triangles[index]);
    } else if (type == AstarNodeType_OnNavGraphVertex && index < context.m_graphVertices.GetCount()) {
        const NavGraphVertexRawPtr &v = context.m_graphVertices[index];
        if (v.m_navGraph) triangle.Set(v.m_navGraph->GetLinkedTriangle(v.m_vertexIdx));
    }
    return triangle;
}

// Where a corner is cut: its kind (PathFinderQueryUtils::Corner_*), the obstacle inside the turn it
// keeps clear of (or the probe beyond the shorter leg), and how far along each leg it may move.
struct RefinerCut {
    u32 m_kind = 0;
    Vec3f m_corner{0.0f, 0.0f, 0.0f};
    float m_reach = 0.0f;
};

// Searches the inside of the turn at `cn` (legs along u1 of length x, then u2 of length y), up to a
// probe beyond the shorter leg, for the nearest obstacle. 0 when working memory is short, 1 when the
// corner stays, 2 with `cut` set.
template <typename TraverseLogic>
u32 FindRefinerCut(const PathFinderQueryUtils &utils, const CellBox &cellBox, const RefinerNode &cn,
                   const NavTrianglePtr &cTriangle, const Vec2f &u1, const Vec2f &u2, float x, float y,
                   float d0, float m, u32 &work, RefinerCut &cut) {
    const Vec2f bend{u2.x - u1.x, u2.y - u1.y};
    const float bendLength = std::sqrt(bend.x * bend.x + bend.y * bend.y);
    if (bendLength <= 0.0f) return 1;
    const Vec2f axis{bend.x / bendLength, bend.y / bendLength};
    const float s = 2.0f / bendLength;
    const Vec3f &at = cn.m_position;
    const Vec3f probe = x <= y ? Vec3f{at.x - u1.x * (x + s * d0), at.y - u1.y * (x + s * d0), at.z}
                               : Vec3f{at.x + u2.x * (y + s * d0), at.y + u2.y * (y + s * d0), at.z};
    const Vec2f toProbe{probe.x - at.x, probe.y - at.y};
    const float length = toProbe.x * axis.x + toProbe.y * axis.y;
    const float halfWidth = std::fabs(toProbe.x * axis.y - toProbe.y * axis.x);
    NearestCornerFinder<TraverseLogic> finder(utils.m_database, utils.m_workingMemory,
                                              utils.m_traverseLogicUserData, cellBox, m);
    finder.SetSearchTriangle(at, axis, length, halfWidth);
    work += 5;
    if (!cTriangle.IsValid()) return 1;
    if (finder.AddSeed(cTriangle.GetRawPtr()) != 0 || finder.Propagate() != 0) return 0;
    cut.m_kind = finder.HasFound() ? PathFinderQueryUtils::Corner_InnerCorner
                 : x <= y          ? PathFinderQueryUtils::Corner_PrevNode
                                   : PathFinderQueryUtils::Corner_NextNode;
    cut.m_corner = finder.HasFound() ? finder.GetCorner() : probe;
    const float a = (cut.m_corner.x - at.x) * axis.x + (cut.m_corner.y - at.y) * axis.y;
    if (a <= d0) return 1;
    cut.m_reach = (a - d0) * s;
    return 2;
}

// A refined node moved to where a ray cast arrived.
inline void PlaceRefinerNode(PathRefinerContext &context, u16 node, const RefinerArrival &arrival) {
    RefinerNode &moved = context.m_nodes[node];
    moved.m_position = arrival.m_position;
    moved.m_integerPos = arrival.m_integerPos;
    // Only nodes on navmesh edges are refined: the index names a triangle.
    context.m_triangles[moved.m_typeAndIndex & 0x1FFFFFFF] = arrival.m_triangle.GetRawPtr();
}

// Corner c, between its start-side neighbour and n, moved to its arrival with the walks to it and on
// from it; it and `alsoReinserted` go back into the open list.
inline u32 MoveRefinerCorner(PathRefinerContext &context, u16 c, u16 n, const RefinerArrival &arrival,
                             const RefinerWalk &toC, const RefinerWalk &toN, u16 alsoReinserted) {
    PlaceRefinerNode(context, c, arrival);
    context.m_nodes[c].m_cost = toC.m_cost;
    context.m_nodes[c].m_costMultiplier = toC.m_multiplier;
    context.m_nodes[n].m_cost = toN.m_cost;
    context.m_nodes[n].m_costMultiplier = toN.m_multiplier;
    return context.Reinsert(alsoReinserted) && context.Reinsert(c) ? 1 : 0;
}

// Corner c split in two: c moves to a1 on its start-side leg and a new node at a2 on the leg to n
// follows it, each stretch with its walk. 0 when working memory is short.
inline u32 SplitRefinerCorner(PathRefinerContext &context, u16 c, u16 n, const RefinerArrival &a1,
                              const RefinerArrival &a2, const RefinerWalk &side1, const RefinerWalk &middle,
                              const RefinerWalk &side2) {
    const u32 added = context.m_nodes.GetCount();
    if (added >= RefinerNode::NotInHeap - 1) return 0;
    RefinerNode split;
    split.m_integerPos = a2.m_integerPos;
    split.m_position = a2.m_position;
    split.m_typeAndIndex =
        AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavHalfEdge, context.m_triangles.GetCount());
    split.m_previous = n;
    split.m_next = c;
    split.m_heapIndex = RefinerNode::None;
    split.m_cost = middle.m_cost;
    split.m_costMultiplier = middle.m_multiplier;
    if (!context.m_triangles.PushBack(a2.m_triangle.GetRawPtr()) || !context.m_nodes.PushBack(split)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        return 0;
    }
    PlaceRefinerNode(context, c, a1);
    context.m_nodes[c].m_previous = u16(added);
    context.m_nodes[c].m_cost = side1.m_cost;
    context.m_nodes[c].m_costMultiplier = side1.m_multiplier;
    context.m_nodes[n].m_next = u16(added);
    context.m_nodes[n].m_cost = side2.m_cost;
    context.m_nodes[n].m_costMultiplier = side2.m_multiplier;
    return context.Reinsert(c) && context.Reinsert(u16(added)) ? 1 : 0;
}

// Refines the sharpest corner of the open list: drops it when a straight way from its start-side
// neighbour to its destination-side neighbour costs no more than the two edges (plus 0.05) over
// no dearer ground; otherwise cuts the corner, moving the node or splitting it in two towards the
// inside of the turn while keeping clear of the nearest obstacle. Each ray query adds 1 to `work`,
// the obstacle search 5. Returns 0 only when working memory is short.
template <typename TraverseLogic>
u32 RefineOneNode(const PathFinderQueryUtils &utils, PathRefinerContext &context, const CellBox &cellBox,
                  const PathRefinerConfig &config, u32 &work) {
    using namespace PathRefinerMath;
    const u16 c = context.PopFirst();
    if (c == RefinerNode::None) return 1;
    // P is the start side (the next link), N the destination side.
    const u16 p = context.m_nodes[c].m_next, n = context.m_nodes[c].m_previous;
    if (p == RefinerNode::None || n == RefinerNode::None) return 1;
    const float precision = utils.m_database->m_genMetrics.integerPrecision;
    const float d0 = config.m_first > precision * 45.0f * 1.1f ? config.m_first : precision * 45.0f * 1.1f;
    const float b = config.m_second;
    const RefinerNode cn = context.m_nodes[c], pn = context.m_nodes[p], nn = context.m_nodes[n];
    const float x = PathRefinerMath::Distance2d(pn.m_position, cn.m_position),
                y = PathRefinerMath::Distance2d(cn.m_position, nn.m_position);
    if (y >= b && x >= b && PathRefinerMath::Distance2d(pn.m_position, nn.m_position) < b) return 1;

    const float k = cn.m_cost + nn.m_cost + 0.05f;
    if (cn.m_costMultiplier < 0.0f || nn.m_costMultiplier < 0.0f) OSTRA_LOG_ERROR("Negative cost !");
    const float m = cn.m_costMultiplier > nn.m_costMultiplier ? cn.m_costMultiplier : nn.m_costMultiplier;
    const NavTrianglePtr pTriangle = RefinerNodeTriangle(context, pn);
    const NavTrianglePtr cTriangle = RefinerNodeTriangle(context, cn);

    const RefinerWalk drop = RefinerRayCanGo<TraverseLogic>(utils, pn.m_position, pTriangle, pn.m_integerPos,
                                                            nn.m_position, nn.m_integerPos, work);
    if (drop.m_went && drop.m_cost <= k && drop.m_multiplier <= m) {
        context.m_nodes[p].m_previous = n;
        context.m_nodes[n].m_next = p;
        context.m_nodes[n].m_cost = drop.m_cost;
        context.m_nodes[n].m_costMultiplier = drop.m_multiplier;
        return context.Reinsert(p) && context.Reinsert(n) ? 1 : 0;
    }

    // The corner stays where it is when both legs are short or it barely turns.
    const Vec2f u1 = Direction2d(pn.m_position, cn.m_position),
                u2 = Direction2d(cn.m_position, nn.m_position);
    if (x <= b && y <= b) return 1;
    if (u1.x * u2.x + u1.y * u2.y > -config.m_cosMaxAngle) return 1;

    // Search the inside of the turn, up to a probe beyond the shorter leg, for the nearest obstacle.
    RefinerCut cut;
    const u32 found =
        FindRefinerCut<TraverseLogic>(utils, cellBox, cn, cTriangle, u1, u2, x, y, d0, m, work, cut);
    if (found != 2) return found;
    const Vec3f &at = cn.m_position;
    const u32 kind = cut.m_kind;
    const Vec3f corner = cut.m_corner;
    const float r = cut.m_reach;

    // The new places on each leg; an unmoved side stands for a substitute point in the spacing test.
    bool movedP = false, movedN = false;
    Vec3f e1 = corner, e2 = at;
    if (kind != PathFinderQueryUtils::Corner_PrevNode && x > b) {
        const float along = x - b < r ? x - b : r;
        const Vec3f to{at.x - u1.x * along, at.y - u1.y * along, at.z};
        const float dx = to.x - at.x, dy = to.y - at.y;
        movedP = dx * dx + dy * dy >= 1e-4f;
        e1 = movedP ? to : nn.m_position;
    }
    if (kind != PathFinderQueryUtils::Corner_NextNode && y > b) {
        const float along = y - b < r ? y - b : r;
        const Vec3f to{at.x + u2.x * along, at.y + u2.y * along, at.z};
        const float dx = to.x - at.x, dy = to.y - at.y;
        movedN = dx * dx + dy * dy >= 1e-4f;
        e2 = movedN ? to : nn.m_position;
    }
    if (!movedP && !movedN) return 1;
    const float gx = e2.x - e1.x, gy = e2.y - e1.y;
    if (gx * gx + gy * gy < b * b) return 1;

    RefinerArrival a1, a2;
    RefinerWalk side1{true, 0.0f, cn.m_costMultiplier}, side2{true, 0.0f, nn.m_costMultiplier};
    if (movedP) {
        if (!RefinerRayCast<TraverseLogic>(utils, pn.m_position, pTriangle, pn.m_integerPos, e1, a1, work))
            return 1;
        side1 = RefinerRayCanGo<TraverseLogic>(utils, pn.m_position, pTriangle, pn.m_integerPos,
                                               a1.m_position, a1.m_integerPos, work);
        if (!side1.m_went) return 1;
    }
    if (movedN) {
        if (!RefinerRayCast<TraverseLogic>(utils, at, cTriangle, cn.m_integerPos, e2, a2, work)) return 1;
        side2 = RefinerRayCanGo<TraverseLogic>(utils, a2.m_position, a2.m_triangle, a2.m_integerPos,
                                               nn.m_position, nn.m_integerPos, work);
        if (!side2.m_went) return 1;
    }
    if (movedP && movedN) {
        const RefinerWalk middle = RefinerRayCanGo<TraverseLogic>(
            utils, a1.m_position, a1.m_triangle, a1.m_integerPos, a2.m_position, a2.m_integerPos, work);
        if (middle.m_went && side1.m_cost + middle.m_cost + side2.m_cost <= k)
            return SplitRefinerCorner(context, c, n, a1, a2, side1, middle, side2);
    }
    // One side moved: C goes to its arrival when the way on from there is not dearer.
    if (movedP) {
        const RefinerWalk rest = RefinerRayCanGo<TraverseLogic>(
            utils, a1.m_position, a1.m_triangle, a1.m_integerPos, nn.m_position, nn.m_integerPos, work);
        return rest.m_went && side1.m_cost + rest.m_cost <= k
                   ? MoveRefinerCorner(context, c, n, a1, side1, rest, n)
                   : 1;
    }
    const RefinerWalk rest = RefinerRayCanGo<TraverseLogic>(utils, pn.m_position, pTriangle, pn.m_integerPos,
                                                            a2.m_position, a2.m_integerPos, work);
    if (rest.m_went && rest.m_cost + side2.m_cost <= k)
        return MoveRefinerCorner(context, c, n, a2, rest, side2, p);
    return 1;
}

} // namespace Ostra
