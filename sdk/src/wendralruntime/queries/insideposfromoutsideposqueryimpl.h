// The inside-position query's algorithm, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/queries/insideposfromoutsideposquery.h"
#include "wendralruntime/queries/nearestborderhalfedgefromposqueryimpl.h"
#include "wendralruntime/queries/raycastqueryimpl.h"
#include "wendralruntime/querysystem/queryprofilinghook.h"

namespace Ostra {

// Tests the input in floating point, searches the border half-edges crossed by a segment, then
// derives the neighbours from the best one. The nearest, prev, next and position outputs are
// written on success alone; the false returns set m_result instead.
template <typename TraverseLogic>
bool BaseInsidePosFromOutsidePosQuery::FindNearestBorderInDirection(WorkingMemory *workingMemory,
                                                                    NavHalfEdgePtr &nearest,
                                                                    NavHalfEdgePtr &prev,
                                                                    NavHalfEdgePtr &next, Vec3f &nearestPos,
                                                                    WorldIntegerPos &nearestIntegerPos) {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    // A direction that points nowhere, or a segment end no integer coordinate holds, crosses
    // nothing: said before the end is converted.
    const float tolerance = std::fabs(m_horizontalTolerance);
    // The direction is not normalised, so its length scales the segment. From x = 1 with a
    // tolerance of 2, a direction of (1,0) ends at 5 and one of (0.5,0) ends at 3.
    const float endX = m_outsidePos3f.x + 2.0f * tolerance * m_direction.x;
    const float endY = m_outsidePos3f.y + 2.0f * tolerance * m_direction.y;
    const double endCoordX = std::round(double(endX * metrics.invIntegerPrecision));
    const double endCoordY = std::round(double(endY * metrics.invIntegerPrecision));
    // Converting a double outside the range of i64 is undefined in C++; 2^62 stays well inside
    // that range.
    constexpr double Limit = double(1ll << 62);
    if (!std::isfinite(m_direction.x) || !std::isfinite(m_direction.y) ||
        (m_direction.x == 0.0f && m_direction.y == 0.0f) || !std::isfinite(endCoordX) ||
        !std::isfinite(endCoordY) || std::fabs(endCoordX) >= Limit || std::fabs(endCoordY) >= Limit) {
        m_result = InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
        return false;
    }
    DirectedBorderHalfEdgeSearchContext context;
    if (!context.Init(metrics, m_inputIntegerPos, m_outsidePos3f, tolerance, m_rangeAbove, m_rangeBelow)) {
        m_result = InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
        return false;
    }
    // The context starts from the input position; this adds the other end of the segment and must
    // be in place before the search.
    context.m_segmentEnd = CoordPos64{i64(endCoordX), i64(endCoordY)};
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    if (!utils.SearchBorderHalfEdges<TraverseLogic>(context)) {
        OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
        m_result = InsidePosFromOutsidePosQueryResult_LackOfWorkingMemory;
        return false;
    }
    // FLT_MAX still standing as the best distance means that no half-edge was kept.
    if (context.m_bestSquareDistance == FLT_MAX) {
        m_result = InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
        return false;
    }
    const NavHalfEdgeRawPtr &best = context.m_bestHalfEdge;
    nearest.Set(best);
    // Both neighbours are found with the same traverse logic and user data as the search, so they
    // follow the border as this query sees it.
    next.Set(best.template GetNextBorderHalfEdge<TraverseLogic>(m_traverseLogicUserData));
    prev.Set(best.template GetPrevBorderHalfEdge<TraverseLogic>(m_traverseLogicUserData));
    nearestPos = context.m_bestPosition;
    // Taken from the integer point the search kept, not converted back from the float position,
    // which avoids a second rounding.
    metrics.GetWorldIntegerPos(context.m_bestPoint, nearestIntegerPos);
    return true;
}

// Goes in three steps: find the nearest border, directed or plain; try its corners; otherwise cast
// a short ray inward. A step that settles the outcome sets m_result and ends the run.
template <typename TraverseLogic>
void BaseInsidePosFromOutsidePosQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    ScopedQueryProfile profile("Navigation InsidePosFromOutsidePosQuery");
    if (m_result != InsidePosFromOutsidePosQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a position or distance that is not a number, or a negative
    // distance, places nothing.
    if (!m_database || !m_database->HasMetrics() || !raycastquery::IsFinite(m_outsidePos3f) ||
        !std::isfinite(m_distanceToInsidePos) || m_distanceToInsidePos < 0.0f) {
        m_result = InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
        return;
    }
    // Comes after the null test on the database, whose own working memory is the fallback.
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);

    NavHalfEdgePtr nearest, prev, next;
    Vec3f nearestPos;
    WorldIntegerPos nearestIntegerPos;
    // Both branches start from this integer position, so it is computed before the mode is looked
    // at.
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_outsidePos3f, m_inputIntegerPos);
    if (m_directionMode == 1) {
        if (!FindNearestBorderInDirection<TraverseLogic>(workingMemory, nearest, prev, next, nearestPos,
                                                         nearestIntegerPos))
            return;
    } else {
        NearestBorderHalfEdgeFromPosQuery<TraverseLogic> border;
        border.BindToDatabase(m_database);
        border.SetHorizontalTolerance(std::fabs(m_horizontalTolerance));
        border.SetPositionSpatializationRange(m_rangeAbove, m_rangeBelow);
        border.SetTraverseLogicUserData(m_traverseLogicUserData);
        border.SetPerformQueryStat(m_queryStat);
        border.Initialize(m_outsidePos3f);
        // Hands over the position already converted, so the border search and this query work from
        // identical coordinates.
        border.SetInputIntegerPos(m_inputIntegerPos);
        border.template PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
        if (border.GetResult() != NearestBorderHalfEdgeFromPosQueryResult_BorderFound) {
            // Running out of memory is kept apart from finding nothing; the other failures become
            // NoInsidePosFound.
            m_result = border.GetResult() == NearestBorderHalfEdgeFromPosQueryResult_LackOfWorkingMemory
                           ? InsidePosFromOutsidePosQueryResult_LackOfWorkingMemory
                           : InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
            return;
        }
        nearest = border.GetNearestHalfEdgePtrOnBorder();
        prev = border.GetPrevHalfEdgePtrAlongBorder();
        next = border.GetNextHalfEdgePtrAlongBorder();
        nearestPos = border.GetNearestPos();
        nearestIntegerPos = border.GetNearestIntegerPos();
    }

    Vec3f normal;
    // False means that a corner was accepted and the result members are already filled, so the ray
    // must not overwrite them.
    if (!ComputeInsidePosAtCorners(workingMemory, prev, nearest, next, nearestPos, normal)) return;

    RayCastQuery<TraverseLogic> ray;
    ray.BindToDatabase(m_database);
    ray.SetTraverseLogicUserData(m_traverseLogicUserData);
    ray.SetPerformQueryStat(m_queryStat);
    // The normal has length 1 or 0, so the ray is as long as the inside distance: a normal of
    // (0,1) and 0.05 give (0,0.05). A half-edge without horizontal length gives a zero ray.
    ray.Initialize(nearestPos, Vec2f{normal.x * m_distanceToInsidePos, normal.y * m_distanceToInsidePos});
    // The triangle comes from the half-edge itself. The start lies on the border, where a lookup
    // by position could pick a neighbour or miss the mesh.
    ray.SetStartTrianglePtr(
        NavTrianglePtr(nearest.GetNavFloor(), u16(NavHalfEdgeTriangle(nearest.GetHalfEdgeIndex()))));
    ray.SetStartIntegerPos(nearestIntegerPos);
    ray.template PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
    // A collision is accepted too: on a strip narrower than the inside distance, the ray stops at
    // the opposite border, and that point is taken although it is closer than asked.
    if (ray.GetResult() != RayCastQueryResult_Arrival && ray.GetResult() != RayCastQueryResult_Collision) {
        m_result = InsidePosFromOutsidePosQueryResult_NoInsidePosFound;
        return;
    }
    m_insidePos3f = ray.GetArrivalPos();
    m_insideIntegerPos = ray.GetArrivalIntegerPos();
    m_insideTrianglePtr = ray.GetArrivalTrianglePtr();
    m_result = InsidePosFromOutsidePosQueryResult_InsidePosFound;
}

// Runs a complete plain query as a helper, with this object's database, user data, statistics and
// working memory.
template <typename TraverseLogic>
bool QueryUtils::ComputeInsidePosFromOutsidePos(const Vec3f &outsidePos, float rangeAbove, float rangeBelow,
                                                float horizontalTolerance, float insideDistance,
                                                Vec3f &insidePos, NavTrianglePtr &insideTriangle) const {
    InsidePosFromOutsidePosQuery<TraverseLogic> query;
    query.BindToDatabase(m_database);
    query.SetTraverseLogicUserData(m_traverseLogicUserData);
    query.SetPerformQueryStat(m_queryStat);
    query.Initialize(outsidePos);
    // These follow the binding, which resets all three settings to their defaults.
    query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    query.SetHorizontalTolerance(std::fabs(horizontalTolerance));
    query.SetDistanceToInsidePos(std::fabs(insideDistance));
    query.PerformQuery(m_workingMemory);
    // On failure the caller's insidePos and insideTriangle keep their former values.
    if (query.GetResult() != InsidePosFromOutsidePosQueryResult_InsidePosFound) return false;
    insidePos = query.GetInsidePos();
    insideTriangle = query.GetInsidePosTrianglePtr();
    return true;
}

} // namespace Ostra
