// The ray casts' algorithms, for the files that instantiate them per traverse logic.
#pragma once

#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/utils/raycastwalkimpl.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

namespace raycastquery {
// Infinities fail here as well as NaN.
inline bool IsFinite(const Vec3f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// Where the start triangle's multiplier goes: only runs that record cost runs ask for it, and only
// of a logic that weighs triangles.
template <typename TraverseLogic> float *StartCostMultiplier(u32 dynamicOutputMode, float &multiplier) {
    // On null the caller's variable keeps its starting value, which is 1.0 in both ray casts.
    if (TraverseLogic::TestsNothing ||
        !(dynamicOutputMode & QueryDynamicOutputMode_CostMultiplierSubsegments))
        return nullptr;
    return &multiplier;
}
} // namespace raycastquery

// Turns the float start into an integer position, then hands over to
// PerformQueryWithInputCoordPos. The result must still be NotProcessed at that point, because the
// second method tests it again.
template <typename TraverseLogic> void BaseRayCastQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    // A finished query keeps its outputs: a second call returns here until Initialize runs again.
    if (m_result != RayCastQueryResult_NotProcessed) return;
    // Misuse was reported at binding. A start that is not a number would make integers of nothing.
    if (!m_database || !m_database->HasMetrics() || !raycastquery::IsFinite(m_startPos3f)) {
        m_result = RayCastQueryResult_StartOutside;
        return;
    }
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
}

template <typename TraverseLogic>
void BaseRayCastQuery::PerformQueryWithInputCoordPos(WorkingMemory *workingMemory) {
    // Can be entered directly, with the integer position set by the caller after Initialize. The
    // float start is needed as well, since the destination is computed from it.
    if (m_result != RayCastQueryResult_NotProcessed) return;
    // A destination that is not a number is nowhere either.
    if (!m_database || !m_database->HasMetrics() || !raycastquery::IsFinite(m_startPos3f) ||
        !std::isfinite(m_startPos3f.x + m_maxMove2D.x) || !std::isfinite(m_startPos3f.y + m_maxMove2D.y) ||
        m_startIntegerPos.m_cellPos.x == INT_MAX) {
        // The sums are tested rather than the move alone, because two finite floats can overflow:
        // 3e38 + 3e38 exceeds the float limit of about 3.4e38. A cell x of INT_MAX is refused in
        // the same way.
        m_result = RayCastQueryResult_StartOutside;
        return;
    }
    // Reads the database, so it has to stay behind the null test above.
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    // The lambda gives the early returns one common exit: whatever the result, the collector is
    // handed to SetFromWorkingMemory afterwards.
    m_result = [&]() -> u32 {
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return RayCastQueryResult_LackOfWorkingMemory;
        // Comes before the traversal test and the walk, which both need a start triangle. The
        // vertical ranges bound the search when the caller supplied no valid one.
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return RayCastQueryResult_StartOutside;
        float startCost = 1.0f;
        // The start triangle is tested before the walk begins, so a forbidden start has its own
        // result and leaves the arrival outputs as Initialize set them.
        if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                m_traverseLogicUserData, m_startTrianglePtr.GetRawPtr(),
                raycastquery::StartCostMultiplier<TraverseLogic>(m_dynamicOutputMode, startCost)))
            return RayCastQueryResult_StartNavTagForbidden;

        // The walk receives the query's output members themselves. Nothing is copied back after
        // Run, so these must outlive it.
        RayCastWalk walk(m_arrivalIntegerPos, m_arrivalPos3f, m_collisionPos3f, m_arrivalTrianglePtr,
                         m_collisionHalfEdgePtr);
        walk.SetStart(m_database, workingMemory, m_traverseLogicUserData, m_queryStat, m_dynamicOutputMode,
                      collector, m_startPos3f, m_startIntegerPos, m_startTrianglePtr);
        // The move is horizontal, so the destination keeps the start's altitude.
        walk.m_destPos =
            Vec3f{m_startPos3f.x + m_maxMove2D.x, m_startPos3f.y + m_maxMove2D.y, m_startPos3f.z};
        metrics.GetWorldIntegerPosFromVec3f(walk.m_destPos, walk.m_destIntegerPos);
        const i64 cellSize = metrics.GetCellSizeInCoordChecked();
        // Start and destination may lie in different cells, so both are brought into one 64-bit
        // coordinate space. The line goes through the converted destination, not through the float
        // one.
        walk.m_lineStart = ToCoordPos64(m_startIntegerPos, cellSize);
        walk.m_lineThrough = ToCoordPos64(walk.m_destIntegerPos, cellSize);
        // The segment cast passes its start position here instead of the destination.
        walk.m_arrivalAtStartPos = walk.m_destPos;
        // The segment cast does not set this flag; it compares the cells of its segment's ends
        // before its walk.
        walk.m_guardSpan = true;
        walk.m_startCostMultiplier = startCost;
        return walk.template Run<TraverseLogic>();
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

template <typename TraverseLogic>
void BaseRayCastOnSegmentQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    // As in the plain ray cast, only a freshly initialised query runs.
    if (m_result != RayCastQueryResult_NotProcessed) return;
    // Misuse was reported at binding. Inputs that are not numbers would make integers of nothing.
    if (!m_database || !m_database->HasMetrics() || !raycastquery::IsFinite(m_startPos3f) ||
        !raycastquery::IsFinite(m_segmentStartPos3f) || !raycastquery::IsFinite(m_segmentEndPos3f) ||
        !std::isfinite(m_maxDistance)) {
        m_result = RayCastQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    // Unlike the plain ray cast, this one has no entry for a preset integer position: the start is
    // converted on each run.
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    // Casts from the segment's start are the common case; the conversion reads x and y only.
    if (m_segmentStartPos3f.x == m_startPos3f.x && m_segmentStartPos3f.y == m_startPos3f.y)
        m_segmentStartIntegerPos = m_startIntegerPos;
    else
        metrics.GetWorldIntegerPosFromVec3f(m_segmentStartPos3f, m_segmentStartIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentEndPos3f, m_segmentEndIntegerPos);

    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    m_result = [&]() -> u32 {
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return RayCastQueryResult_LackOfWorkingMemory;
        float startCost = 1.0f;
        float *startMultiplier =
            raycastquery::StartCostMultiplier<TraverseLogic>(m_dynamicOutputMode, startCost);
        // The direction comes from x and y alone, so a sloped segment's maximum distance is
        // measured horizontally.
        Vec2f direction;
        Vec2f{m_segmentEndPos3f.x - m_segmentStartPos3f.x, m_segmentEndPos3f.y - m_segmentStartPos3f.y}
            .GetNormalized(direction);
        RayCastWalk walk(m_arrivalIntegerPos, m_arrivalPos3f, m_collisionPos3f, m_arrivalTrianglePtr,
                         m_collisionHalfEdgePtr);
        walk.m_destPos = Vec3f{m_startPos3f.x + m_maxDistance * direction.x,
                               m_startPos3f.y + m_maxDistance * direction.y, m_startPos3f.z};
        // Finite inputs can still overflow in the sum: a start x of 2e38 plus a distance of 2e38
        // along x gives 4e38, beyond a float. This must be caught before the conversion to
        // integers.
        if (!raycastquery::IsFinite(walk.m_destPos)) return RayCastQueryResult_StartOutside;
        metrics.GetWorldIntegerPosFromVec3f(walk.m_destPos, walk.m_destIntegerPos);
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return RayCastQueryResult_StartOutside;
        if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                m_traverseLogicUserData, m_startTrianglePtr.GetRawPtr(), startMultiplier))
            return RayCastQueryResult_StartNavTagForbidden;
        const i64 cellSize = metrics.GetCellSizeInCoordChecked();
        // Tested before the end points are used for distances and for the line, where a wide span
        // could overflow.
        if (AreCellsTooFarApart(m_segmentStartIntegerPos, m_segmentEndIntegerPos, cellSize)) {
            OSTRA_LOG_WARNING("startPos and destPos are too far from each other, overflow may occur during "
                              "computation, result may be incoherent");
            return RayCastQueryResult_StartAndDestinationTooFar;
        }
        const CoordPos64 s = ToCoordPos64(m_segmentStartIntegerPos, cellSize);
        const CoordPos64 e = ToCoordPos64(m_segmentEndIntegerPos, cellSize);
        const CoordPos64 d = ToCoordPos64(walk.m_destIntegerPos, cellSize);
        // Squares are compared to stay exact and avoid a root. They need 128 bits: a difference of
        // 4,000,000,000 squares to 1.6e19, above the signed 64-bit limit of about 9.2e18.
        auto squareDistance = [](const CoordPos64 &a, const CoordPos64 &b) {
            const __int128 dx = b.x - a.x, dy = b.y - a.y;
            return dx * dx + dy * dy;
        };
        // Never past the segment's end. A segment without length gives no line: the ray stays.
        if (!(s == e) && squareDistance(s, e) < squareDistance(s, d)) {
            // Both distances are measured from the segment's start, not the ray's. On a segment
            // from x = 0 to 10, a ray from 4 with distance 8 aims at 12; 100 < 144, so it is cut
            // to 10. With distance 5 it aims at 9 and stays, as 100 < 81 is false. Float and
            // integer destination must change together.
            walk.m_destPos = m_segmentEndPos3f;
            walk.m_destIntegerPos = m_segmentEndIntegerPos;
        }
        walk.SetStart(m_database, workingMemory, m_traverseLogicUserData, m_queryStat, m_dynamicOutputMode,
                      collector, m_startPos3f, m_startIntegerPos, m_startTrianglePtr);
        // The line is kept apart from the destination, which was rounded by itself and may lie
        // slightly off the segment.
        walk.m_lineStart = s;
        walk.m_lineThrough = e;
        walk.m_arrivalAtStartPos = m_startPos3f;
        walk.m_startCostMultiplier = startCost;
        return walk.template Run<TraverseLogic>();
    }();
    // Reached after failed runs too, as in the plain ray cast.
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

} // namespace Ostra
