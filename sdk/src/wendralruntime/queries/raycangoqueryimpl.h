// The bodies of the ray-can-go templates, for the files that instantiate them for a traverse logic.
#pragma once

#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/raycangowalk.h"

namespace Ostra {

template <typename TraverseLogic>
void BaseRayCanGoQuery::PerformQueryWith(WorkingMemory *workingMemory, RayCanGoMarginSide marginSide) {
    if (m_result != RayCanGoQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a query without a navigation mesh has no start triangle.
    if (!m_database || !m_database->HasMetrics()) {
        m_result = RayCanGoQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_destPos3f, m_destIntegerPos);

    RayCanGoWalkInput in;
    in.m_database = m_database;
    in.m_workingMemory = workingMemory;
    in.m_traverseLogicUserData = m_traverseLogicUserData;
    in.m_queryType = Type;
    in.m_queryStat = m_queryStat;
    in.m_dynamicOutputMode = m_dynamicOutputMode;
    in.m_computeCostMode = m_computeCostMode;
    in.m_startTriangle = &m_startTrianglePtr;
    in.m_startPos = m_startPos3f;
    in.m_startIntegerPos = m_startIntegerPos;
    in.m_rangeAbove = m_rangeAbove;
    in.m_rangeBelow = m_rangeBelow;
    in.m_rayStart = m_startPos3f;
    in.m_rayEnd = m_destPos3f;
    in.m_lineStart = m_startIntegerPos;
    in.m_lineEnd = m_destIntegerPos;
    in.m_margin = GetMarginInCoord(m_marginMode);
    in.m_marginSide = marginSide;
    const RayCanGoWalkEnd end =
        RunRayCanGoWalk<TraverseLogic>(in, m_dynamicOutput, m_cost,
                                       [this](const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                                              QueryDynamicOutputCollector &collector) {
                                           SetArrivalResult(arrival, open, collector);
                                           return m_result != RayCanGoQueryResult_LackOfWorkingMemory;
                                       });
    switch (end) {
    case RayCanGoWalkEnd::Arrived:
        break;
    case RayCanGoWalkEnd::StartOutside:
        m_result = RayCanGoQueryResult_StartOutside;
        break;
    case RayCanGoWalkEnd::StartNavTagForbidden:
        m_result = RayCanGoQueryResult_StartNavTagForbidden;
        break;
    case RayCanGoWalkEnd::Collision:
        m_result = RayCanGoQueryResult_Collision;
        break;
    case RayCanGoWalkEnd::BorderWithinMargin:
        m_result = RayCanGoQueryResult_BorderWithinMargin;
        break;
    case RayCanGoWalkEnd::LackOfWorkingMemory:
        m_result = RayCanGoQueryResult_LackOfWorkingMemory;
        break;
    }
}

template <typename TraverseLogic>
void BaseRayCanGoOnSegmentQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != RayCanGoOnSegmentQueryResult_NotProcessed) return;
    if (!m_database || !m_database->HasMetrics()) {
        m_result = RayCanGoOnSegmentQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentStartPos3f, m_segmentStartIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentEndPos3f, m_segmentEndIntegerPos);

    RayCanGoWalkInput in;
    in.m_database = m_database;
    in.m_workingMemory = workingMemory;
    in.m_traverseLogicUserData = m_traverseLogicUserData;
    in.m_queryType = Type;
    in.m_queryStat = m_queryStat;
    in.m_dynamicOutputMode = m_dynamicOutputMode;
    in.m_computeCostMode = m_computeCostMode;
    in.m_startTriangle = &m_startTrianglePtr;
    in.m_startPos = m_startPos3f;
    in.m_startIntegerPos = m_startIntegerPos;
    in.m_rangeAbove = m_rangeAbove;
    in.m_rangeBelow = m_rangeBelow;
    in.m_rayStart = m_startPos3f;
    in.m_rayEnd = m_segmentEndPos3f;
    in.m_lineStart = m_segmentStartIntegerPos;
    in.m_lineEnd = m_segmentEndIntegerPos;
    const RayCanGoWalkEnd end = RunRayCanGoWalk<TraverseLogic>(
        in, m_dynamicOutput, m_cost,
        [this](const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
               QueryDynamicOutputCollector &collector) {
            SetArrivalResult(arrival, open, collector);
            return m_result != RayCanGoOnSegmentQueryResult_LackOfWorkingMemory;
        });
    switch (end) {
    case RayCanGoWalkEnd::Arrived:
        break;
    case RayCanGoWalkEnd::StartOutside:
        m_result = RayCanGoOnSegmentQueryResult_StartOutside;
        break;
    case RayCanGoWalkEnd::StartNavTagForbidden:
        m_result = RayCanGoOnSegmentQueryResult_StartNavTagForbidden;
        break;
    case RayCanGoWalkEnd::Collision:
    case RayCanGoWalkEnd::BorderWithinMargin: // no margin here: never
        m_result = RayCanGoOnSegmentQueryResult_Collision;
        break;
    case RayCanGoWalkEnd::LackOfWorkingMemory:
        m_result = RayCanGoOnSegmentQueryResult_LackOfWorkingMemory;
        break;
    }
}

} // namespace Ostra
