// The bodies of the ray-can-go templates, for the files that instantiate them for a traverse logic.
#pragma once

#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/raycangowalk.h"

namespace Ostra {

// Gathers the query's state into a walk input, lets RunRayCanGoWalk do the traversal and
// translates its end into this query's result. The walk writes the cost and the dynamic output
// straight into the members passed to it.
template <typename TraverseLogic>
void BaseRayCanGoQuery::PerformQueryWith(WorkingMemory *workingMemory, RayCanGoMarginSide marginSide) {
    // Each Initialize allows one run; performing again returns at once and keeps the outputs.
    if (m_result != RayCanGoQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a query without a navigation mesh has no start triangle.
    if (!m_database || !m_database->HasMetrics()) {
        m_result = RayCanGoQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    // An integer position set by the caller is kept, but the float position still goes into the
    // ray, so both must describe the same point.
    if (m_startIntegerPos == InvalidWorldIntegerPos)
        metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    if (m_destIntegerPos == InvalidWorldIntegerPos)
        metrics.GetWorldIntegerPosFromVec3f(m_destPos3f, m_destIntegerPos);

    RayCanGoWalkInput in;
    in.SetQuery(m_database, workingMemory, m_traverseLogicUserData, Type, m_queryStat, m_dynamicOutputMode,
                m_computeCostMode);
    // The start triangle goes in by address, so the walk works on the query's own member, the one
    // GetStartTrianglePtr returns.
    in.SetStart(&m_startTrianglePtr, m_startPos3f, m_startIntegerPos, m_rangeAbove, m_rangeBelow);
    in.SetRay(m_startPos3f, m_destPos3f, m_startIntegerPos, m_destIntegerPos);
    in.m_margin = GetMarginInCoord(m_marginMode);
    in.m_marginSide = marginSide;
    const RayCanGoWalkEnd end =
        RunRayCanGoWalk<TraverseLogic>(in, m_dynamicOutput, m_cost,
                                       [this](const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                                              QueryDynamicOutputCollector &collector) {
                                           // Runs when the walk reaches the destination's
                                           // triangle. Returning false reports that the last point
                                           // could not be saved; a wrong floor still returns true,
                                           // since the walk itself was completed.
                                           SetArrivalResult(arrival, open, collector);
                                           return m_result != RayCanGoQueryResult_LackOfWorkingMemory;
                                       });
    // There is no default case: an end value added to RayCanGoWalkEnd without a case here would
    // leave the result at NotProcessed.
    switch (end) {
    case RayCanGoWalkEnd::Arrived:
        // SetArrivalResult has already chosen between Success and ArrivalInWrongFloor; assigning a
        // result here would lose that choice.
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

// The same walk as above, with the line taken from the segment instead of from the start position
// and with no margin set.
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
    // Rounding can move the start slightly off the segment. Building the line from the segment's
    // own rounded ends gives the same line wherever the bot stands on it: a start at 3 on a
    // segment from 0 to 10 is still tested against the line from 0 to 10.
    metrics.GetWorldIntegerPosFromVec3f(m_segmentStartPos3f, m_segmentStartIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentEndPos3f, m_segmentEndIntegerPos);

    RayCanGoWalkInput in;
    in.SetQuery(m_database, workingMemory, m_traverseLogicUserData, Type, m_queryStat, m_dynamicOutputMode,
                m_computeCostMode);
    // The start position and its triangle only say where the walk begins; the direction comes from
    // the ray set below.
    in.SetStart(&m_startTrianglePtr, m_startPos3f, m_startIntegerPos, m_rangeAbove, m_rangeBelow);
    // The line is the segment's; crossings and cost run from the start position.
    in.SetRay(m_startPos3f, m_segmentEndPos3f, m_segmentStartIntegerPos, m_segmentEndIntegerPos);
    const RayCanGoWalkEnd end = RunRayCanGoWalk<TraverseLogic>(
        in, m_dynamicOutput, m_cost,
        [this](const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
               QueryDynamicOutputCollector &collector) {
            SetArrivalResult(arrival, open, collector);
            return m_result != RayCanGoOnSegmentQueryResult_LackOfWorkingMemory;
        });
    switch (end) {
    case RayCanGoWalkEnd::Arrived:
        // As in the other query, the callback has already stored the arrival result.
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
