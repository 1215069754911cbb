// The path refiner's step, compiled once per traverse logic with the path finder.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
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
    const float length = Distance2d(a, b);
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
    query.SetDynamicOutputMode(0x20);
}

// Refines the sharpest corner of the open list: drops it when a straight way from its start-side
// neighbour to its destination-side neighbour costs no more than the two edges (plus 0.05) and
// crosses no dearer ground. Every ray query adds 1 to `work`. Returns 0 only when working memory
// is short.
template <typename TraverseLogic>
u32 RefineOneNode(const PathFinderQueryUtils &utils, PathRefinerContext &context,
                  const PathRefinerConfig &config, u32 &work) {
    const u16 c = context.PopFirst();
    if (c == RefinerNode::None) return 1;
    RefinerNode *nodes = context.m_nodes.GetBuffer();
    // P is the start side (the next link), N the destination side.
    const u16 p = nodes[c].m_next, n = nodes[c].m_previous;
    if (p == RefinerNode::None || n == RefinerNode::None) return 1;
    const float b = config.m_second;
    RefinerNode &cn = nodes[c], &pn = nodes[p], &nn = nodes[n];
    using namespace PathRefinerMath;
    const float x = Distance2d(pn.m_position, cn.m_position), y = Distance2d(cn.m_position, nn.m_position);
    if (y >= b && x >= b && Distance2d(pn.m_position, nn.m_position) < b) return 1;

    const float k = cn.m_cost + nn.m_cost + 0.05f;
    if (cn.m_costMultiplier < 0.0f || nn.m_costMultiplier < 0.0f) OSTRA_LOG_ERROR("Negative cost !");
    const float m = cn.m_costMultiplier > nn.m_costMultiplier ? cn.m_costMultiplier : nn.m_costMultiplier;

    const u32 pType = pn.m_typeAndIndex >> 29, pIndex = pn.m_typeAndIndex & 0x1FFFFFFF;
    NavTrianglePtr pTriangle;
    if (pType == AstarNodeType_OnNavHalfEdge || pType == AstarNodeType_InTriangle)
        pTriangle.Set(context.m_triangles[pIndex]);
    else if (pType == AstarNodeType_OnNavGraphVertex && context.m_graphVertices[pIndex].m_navGraph)
        pTriangle.Set(context.m_graphVertices[pIndex].m_navGraph->GetLinkedTriangle(
            context.m_graphVertices[pIndex].m_vertexIdx));
    if (pTriangle.IsValid()) {
        MonodirectionalRayCanGoQuery<TraverseLogic> canGo;
        SetupRefinerRayCanGo(utils, canGo);
        utils.InitRayCanGo(canGo, pn.m_position, pTriangle, nn.m_position, pn.m_integerPos, nn.m_integerPos);
        canGo.PerformQuery(utils.m_workingMemory);
        ++work;
        if (canGo.GetResult() == RayCanGoQueryResult_Success && canGo.GetCost() <= k) {
            float highest = canGo.GetDynamicOutput()
                                ? PathFinderQueryUtils::GetMaxCostMultiplier(canGo.GetDynamicOutput())
                                : 1.0f;
            if (highest < 0.0f) highest = 1.0f; // only slivers at the ends
            if (highest <= m) {
                pn.m_previous = n;
                nn.m_next = p;
                nn.m_cost = canGo.GetCost();
                nn.m_costMultiplier = highest;
                return context.Reinsert(p) && context.Reinsert(n) ? 1 : 0;
            }
        }
    }
    // The corner stays where it is when both legs are short or it barely turns.
    const Vec2f u1 = Direction2d(pn.m_position, cn.m_position),
                u2 = Direction2d(cn.m_position, nn.m_position);
    if (x <= b && y <= b) return 1;
    if (u1.x * u2.x + u1.y * u2.y > -config.m_cosMaxAngle) return 1;
    return 1;
}

} // namespace Ostra
