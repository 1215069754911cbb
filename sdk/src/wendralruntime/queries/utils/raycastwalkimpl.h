// The ray-cast walk, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/raycastwalk.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

namespace Ostra {

namespace raycastwalk {
// The bound is symmetric, so -2147483648 counts as wide. Two products of narrow values sum to less
// than 2^63, which is what lets the test below stay in i64.
inline bool IsNarrow(i64 v) {
    return v <= RayWalkMath::PrecisionLimit && v >= -RayWalkMath::PrecisionLimit;
}

// RayQueryUtils::EdgeIsBeyondDestPos for one walk, the same decision: the destination's square
// distance and the check of the line's direction made once, the products in 64 bits while no
// difference passes 32 bits. Wider values take the shared test, which warns about them.
struct EdgeBeyondDest {
    // s and d describe the walk's line, while dest is the point to reach; d need not equal dest -
    // s.
    CoordPos64 s, d, dest;
    __int128 square;
    bool narrow;

    EdgeBeyondDest(const CoordPos64 &start, const CoordPos64 &direction, const CoordPos64 &destination)
        : s(start), d(direction), dest(destination) {
        const __int128 x = dest.x - s.x, y = dest.y - s.y;
        // Kept in 128 bits because the destination's distance from s is not covered by the narrow
        // checks.
        square = x * x + y * y;
        narrow = IsNarrow(d.x) && IsNarrow(d.y);
    }
    bool operator()(const RayWalkFloor &floor, u32 h) const {
        const CoordPos64 a = floor.Vertex(h), b = floor.Vertex(NavHalfEdgeNext(h));
        const i64 asx = a.x - s.x, asy = a.y - s.y, bsx = b.x - s.x, bsy = b.y - s.y;
        const i64 ex = b.x - a.x, ey = b.y - a.y, dax = dest.x - a.x, day = dest.y - a.y;
        // Every difference used in the products below must be narrow, since a single wide one
        // could overflow them. The shared test gives the same answer in 128 bits.
        if (!narrow || !IsNarrow(asx) || !IsNarrow(asy) || !IsNarrow(bsx) || !IsNarrow(bsy) ||
            !IsNarrow(ex) || !IsNarrow(ey) || !IsNarrow(dax) || !IsNarrow(day) || !IsNarrow(dest.x - b.x) ||
            !IsNarrow(dest.y - b.y))
            return RayQueryUtils::EdgeIsBeyondDestPos(floor, h, s, d, dest);
        // Both ends fall short of the destination along the line, so the walk has to go on past
        // this half-edge. This settles most of a long walk without the side test.
        if (d.x * asx + d.y * asy < square && d.x * bsx + d.y * bsy < square) return false;
        const i64 c = ex * day - ey * dax;
        // With s=(0,0), dest=(20,0) and a half-edge from (20,-5) to (20,5), c is 0 and the upward
        // half-edge accepts it. Its pair points down and refuses, so a destination on a shared
        // half-edge belongs to just one of the two triangles.
        return (ex > 0 || (ex == 0 && ey > 0)) ? c >= 0 : c > 0;
    }
};
} // namespace raycastwalk

// Walks triangle by triangle: test whether the destination comes before the exit half-edge,
// otherwise cross it, record the crossing and choose the next exit. The loop ends by arriving, by
// running out of working memory, or by breaking out with h as the blocking half-edge, which the
// code after it turns into a collision. The inputs outside SetStart, such as the destination and
// the line, must be filled in as well.
template <typename TraverseLogic> u32 RayCastWalk::Run() {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const i64 cellSize = metrics.GetCellSizeInCoordChecked();
    QueryDynamicOutputCollector &collector = *m_collector;
    const u32 mode = m_dynamicOutputMode;

    RayQueryUtils ray(m_startPos, m_destPos, m_traverseLogicData, &collector, mode, m_startCostMultiplier, 0);
    const NavTriangleRawPtr startTriangle = m_startTriangle->GetRawPtr();
    // Recorded before any crossing, so the triangle list starts with the start triangle and
    // follows the walk's order.
    if (!ray.SaveCrossedTriangle(startTriangle)) return RayCastQueryResult_LackOfWorkingMemory;
    RayOpenSubsegments open;
    if (mode & QueryDynamicOutputMode_NavTagSubsegments) open.m_navTag.m_triangle = *m_startTriangle;
    open.m_navTag.m_start = m_startPos;
    open.m_costMultiplier.m_start = m_startPos;
    open.m_costMultiplier.m_costMultiplier = m_startCostMultiplier;

    // Equal integer positions leave nothing to walk, so this returns before the span check and
    // before any exit is chosen. The open sub-segments still have to be closed.
    if (m_destIntegerPos == m_startIntegerPos) {
        if (!SaveCrossedPoint(mode, collector, m_arrivalAtStartPos, open))
            return RayCastQueryResult_LackOfWorkingMemory;
        m_arrivalPos = m_arrivalAtStartPos;
        m_arrivalIntegerPos = m_startIntegerPos;
        m_arrivalTriangle = *m_startTriangle;
        return RayCastQueryResult_Arrival;
    }

    if (m_guardSpan && AreCellsTooFarApart(m_startIntegerPos, m_destIntegerPos, cellSize)) {
        OSTRA_LOG_WARNING(
            "startPos and destPos are too far from each other, overflow may occur during computation, "
            "result may be incoherent");
        return RayCastQueryResult_StartAndDestinationTooFar;
    }
    // s and d follow the line given by the caller, while start is the true start position and
    // serves only the collision part below.
    const CoordPos64 s = m_lineStart;
    const CoordPos64 d = raycastwalk::Sub(m_lineThrough, s);
    const CoordPos64 dest = ToCoordPos64(m_destIntegerPos, cellSize);
    const CoordPos64 start = ToCoordPos64(m_startIntegerPos, cellSize);
    RayWalkFloor floor = RayWalkFloor::Of(startTriangle.m_navFloor);
    u32 h =
        3 * startTriangle.m_triangleIndex + RayQueryUtils::GetExitHalfEdge(startTriangle, s, m_lineThrough);
    float unusedCost = 0.0f;
    const raycastwalk::EdgeBeyondDest edgeIsBeyondDest(s, d, dest);
    // On each pass h is the exit half-edge of the current triangle and floor is the floor that h
    // belongs to; the two must change together.
    for (;;) {
        // Tested before crossing, so a destination in front of a blocked half-edge is an arrival
        // and not a collision.
        if (edgeIsBeyondDest(floor, h)) {
            const NavHalfEdgeRawPtr arrival(floor.m_floor, h);
            Vec3f v0, v1, v2;
            arrival.GetTriangleVerticesPos3f(v0, v1, v2);
            m_arrivalIntegerPos = m_destIntegerPos;
            m_arrivalPos =
                Vec3f{m_destPos.x, m_destPos.y, PlaneAltitudeAt(v0, v1, v2, m_destPos.x, m_destPos.y)};
            if (!SaveCrossedPoint(mode, collector, m_arrivalPos, open))
                return RayCastQueryResult_LackOfWorkingMemory;
            m_arrivalTriangle.Set(NavTriangleRawPtr{floor.m_floor, NavHalfEdgeTriangle(h)});
            return RayCastQueryResult_Arrival;
        }
        NavHalfEdgeRawPtr next = RayQueryUtils::CrossHalfEdge(floor, h);
        // Only runs that record cost runs weigh the triangles they enter.
        const bool weighs =
            !TraverseLogic::TestsNothing && (mode & QueryDynamicOutputMode_CostMultiplierSubsegments);
        float multiplier = 1.0f;
        // A neighbour that the traverse logic refuses is treated like a missing one: both leave
        // next invalid. The multiplier stays at 1 unless this run weighs triangles.
        if (next.IsValid() &&
            !NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                m_traverseLogicData,
                NavTriangleRawPtr{next.m_navFloor, NavHalfEdgeTriangle(next.GetHalfEdgeIndex())},
                weighs ? &multiplier : nullptr))
            next = NavHalfEdgeRawPtr();
        if (!next.IsValid()) break; // the collision below
        // Must happen before the next exit is chosen, because half-edge indices and vertices are
        // read from this floor.
        if (next.m_navFloor != floor.m_floor) floor = RayWalkFloor::Of(next.m_navFloor);
        const u32 recorded = QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_NavTagSubsegments |
                             QueryDynamicOutputMode_HalfEdges |
                             (weighs ? u32(QueryDynamicOutputMode_CostMultiplierSubsegments) : 0u);
        // The mask skips the call when the mode records nothing about crossings.
        if ((mode & recorded) && !ray.OnCrossTriangle(next, open, multiplier, weighs, unusedCost)) {
            OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
            return RayCastQueryResult_LackOfWorkingMemory;
        }
        h = RayQueryUtils::GetNextExitHalfEdge(floor, next.GetHalfEdgeIndex(), s, m_lineThrough);
    }

    // Collision with h.
    const NavHalfEdgeRawPtr blocking(floor.m_floor, h);
    // Set before the position is computed, so the half-edge is known even when the result is a
    // computation error.
    m_collisionHalfEdge.Set(blocking);
    if (!ComputeCollisionPosOnHalfEdge(floor, h, start, dest))
        return RayCastQueryResult_CollisionComputationError;
    const float precision = metrics.integerPrecision;

    QueryUtils utils(m_database, m_workingMemory, m_traverseLogicData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryUtils::TriangleFilter accepts = nullptr;
    // Without tests the filter stays null; otherwise the search is given the same rule as the
    // walk.
    if constexpr (!TraverseLogic::TestsNothing)
        accepts = [](void *userData, const NavTriangleRawPtr &triangle) {
            return TraverseLogic::CanTraverseTriangle(userData, triangle, nullptr);
        };
    if (!utils.FindValidPositionNearIntersection(m_collisionPos, blocking, m_arrivalIntegerPos,
                                                 m_arrivalTriangle, accepts)) {
        // No position was found near the hit, so the collision point itself serves as the arrival
        // position and closes the sub-segments.
        m_arrivalPos = m_collisionPos;
        return SaveCrossedPoint(mode, collector, m_arrivalPos, open)
                   ? RayCastQueryResult_CollisionWithoutArrivalTriangle
                   : RayCastQueryResult_LackOfWorkingMemory;
    }
    const CoordPos64 q = ToCoordPos64(m_arrivalIntegerPos, cellSize);
    // x and y are rebuilt from the integer position so that the two forms agree; the altitude is
    // the collision's.
    m_arrivalPos = Vec3f{float(q.x) * precision, float(q.y) * precision, m_collisionPos.z};
    // The position found may lie behind the start. With start 0, destination 100 and q at -1 along
    // x, the product is -100, and the agent stays at its start instead of moving backwards.
    if (raycastwalk::Dot(raycastwalk::Sub(q, start), raycastwalk::Sub(dest, start)) < 0) {
        if (!SaveCrossedPoint(mode, collector, m_startPos, open))
            return RayCastQueryResult_LackOfWorkingMemory;
        m_arrivalPos = m_startPos;
        m_arrivalIntegerPos = m_startIntegerPos;
        m_arrivalTriangle = *m_startTriangle;
        return RayCastQueryResult_CannotMove;
    }
    const bool sameTriangle = m_arrivalTriangle.GetNavFloor() == blocking.m_navFloor &&
                              m_arrivalTriangle.GetTriangleIndex() == NavHalfEdgeTriangle(h);
    // The position found may lie in another triangle than the one the walk stopped in; appending
    // it makes the list end with the arrival triangle.
    if ((mode & QueryDynamicOutputMode_Triangles) && !sameTriangle &&
        !ray.SaveCrossedTriangle(m_arrivalTriangle.GetRawPtr()))
        return RayCastQueryResult_LackOfWorkingMemory;
    return SaveCrossedPoint(mode, collector, m_arrivalPos, open) ? RayCastQueryResult_Collision
                                                                 : RayCastQueryResult_LackOfWorkingMemory;
}

} // namespace Ostra
