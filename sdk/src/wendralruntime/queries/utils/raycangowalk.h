/*
 * Follows a straight line across the navmesh, triangle by triangle, for the ray-can-go queries.
 * The caller fills the input, then the walk finds the start triangle, checks it with the traverse
 * logic and loops: stop if the line ends before the exit half-edge, otherwise cross it, check the
 * triangle entered and pick the next exit. Integer coordinates steer the walk, while the float
 * ends serve what is recorded and the cost. Margin tests, when asked for, are interleaved with
 * these steps and can end the walk early.
 */
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/checkmargin.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/raycangomarginside.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

namespace Ostra {

// How a ray-can-go walk ended; each query maps it to its own result numbers.
enum class RayCanGoWalkEnd : u32 {
    Arrived, // the query's arrival step ran and set its result
    StartOutside,
    StartNavTagForbidden,
    // The exit half-edge has no valid one across it, or the traverse logic refuses the triangle
    // behind it.
    Collision,
    BorderWithinMargin,
    LackOfWorkingMemory,
};

// The inputs of one straight walk over the mesh, shared by the three ray-can-go queries.
struct RayCanGoWalkInput {
    Database *m_database = nullptr;
    WorkingMemory *m_workingMemory = nullptr;
    void *m_traverseLogicUserData = nullptr;
    u32 m_queryType = 0;
    u32 m_queryStat = PerformQueryStat_None;
    u32 m_dynamicOutputMode = 0;
    // Compared with 1 only: that value makes the walk ask for multipliers and add the last piece
    // of cost.
    u32 m_computeCostMode = 0;
    // The start triangle: kept when still valid, else located from this position.
    NavTrianglePtr *m_startTriangle = nullptr;
    Vec3f m_startPos;
    WorldIntegerPos m_startIntegerPos;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    // Crossing positions, sub-segments and cost run between these two floats...
    Vec3f m_rayStart;
    Vec3f m_rayEnd;
    // ...and every decision is taken on this integer line.
    WorldIntegerPos m_lineStart;
    WorldIntegerPos m_lineEnd;
    u32 m_margin = 0; // in coordinates; 0 tests none
    RayCanGoMarginSide m_marginSide = RayCanGoMarginSide::Exit;

    void SetQuery(Database *database, WorkingMemory *workingMemory, void *traverseLogicUserData,
                  u32 queryType, u32 queryStat, u32 dynamicOutputMode, u32 computeCostMode) {
        m_database = database;
        m_workingMemory = workingMemory;
        m_traverseLogicUserData = traverseLogicUserData;
        m_queryType = queryType;
        m_queryStat = queryStat;
        m_dynamicOutputMode = dynamicOutputMode;
        m_computeCostMode = computeCostMode;
    }
    // The handle is held by pointer and the walk may replace the triangle in it, so it must
    // outlive the walk and the caller sees the result.
    void SetStart(NavTrianglePtr *triangle, const Vec3f &position, const WorldIntegerPos &integerPos,
                  float rangeAbove, float rangeBelow) {
        m_startTriangle = triangle;
        m_startPos = position;
        m_startIntegerPos = integerPos;
        m_rangeAbove = rangeAbove;
        m_rangeBelow = rangeBelow;
    }
    void SetRay(const Vec3f &start, const Vec3f &end, const WorldIntegerPos &lineStart,
                const WorldIntegerPos &lineEnd) {
        m_rayStart = start;
        m_rayEnd = end;
        m_lineStart = lineStart;
        m_lineEnd = lineEnd;
    }
};

// Walks the triangles the line crosses from the start triangle until the one holding the line's
// end, asking the traverse logic about each. On arrival calls
// `arrive(arrivalHalfEdge, openSubsegments, collector)`, which sets the query's result and returns
// false when closing the sub-segments ran out of working memory; then adds the last piece of cost.
// The collected arrays go to `output` whatever the end.
template <typename TraverseLogic, typename Arrive>
RayCanGoWalkEnd RunRayCanGoWalk(const RayCanGoWalkInput &in, Ptr<QueryDynamicOutput> &output, float &cost,
                                Arrive &&arrive) {
    ScopedQueryStat stat(in.m_queryType, in.m_database, in.m_queryStat);
    QueryUtils utils(in.m_database, in.m_workingMemory, in.m_traverseLogicUserData);
    utils.SetPerformQueryStat(in.m_queryStat);
    void *const userData = in.m_traverseLogicUserData;
    const u32 mode = in.m_dynamicOutputMode;
    cost = 0.0f;

    QueryDynamicOutputCollector collector(&output);
    // Wrapped in a lambda so that each early return still reaches the hand-over of the collected
    // arrays below.
    const RayCanGoWalkEnd end = [&]() -> RayCanGoWalkEnd {
        if (!collector.Init(in.m_workingMemory, mode)) return RayCanGoWalkEnd::LackOfWorkingMemory;
        // When false, null is passed in place of a multiplier address and the multipliers stay at
        // 1.
        const bool tracking =
            (mode & QueryDynamicOutputMode_CostMultiplierSubsegments) || in.m_computeCostMode == 1;
        NavTrianglePtr &startTrianglePtr = *in.m_startTriangle;
        if (!utils.FindTriangleFromPositionIfNotValid(startTrianglePtr, in.m_startPos, in.m_startIntegerPos,
                                                      in.m_rangeAbove, in.m_rangeBelow))
            return RayCanGoWalkEnd::StartOutside;
        const NavTriangleRawPtr startTriangle = startTrianglePtr.GetRawPtr();
        float startMultiplier = 1.0f;
        if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(userData, startTriangle,
                                                              tracking ? &startMultiplier : nullptr))
            return RayCanGoWalkEnd::StartNavTagForbidden;

        RayQueryUtils ray(in.m_rayStart, in.m_rayEnd, userData, &collector, mode, startMultiplier,
                          in.m_computeCostMode);
        // The loop only handles triangles the line crosses into, so the start triangle is saved
        // beforehand.
        if (!ray.SaveCrossedTriangle(startTriangle)) return RayCanGoWalkEnd::LackOfWorkingMemory;
        RayOpenSubsegments open;
        if (mode & QueryDynamicOutputMode_NavTagSubsegments) open.m_navTag.m_triangle = startTrianglePtr;
        open.m_navTag.m_start = in.m_rayStart;
        open.m_costMultiplier.m_start = in.m_rayStart;
        open.m_costMultiplier.m_costMultiplier = startMultiplier;

        const i64 cellSize = in.m_database->m_genMetrics.GetCellSizeInCoordChecked();
        const CoordPos64 s = ToCoordPos64(in.m_lineStart, cellSize);
        const CoordPos64 d = ToCoordPos64(in.m_lineEnd, cellSize);
        RayWalkFloor floor = RayWalkFloor::Of(startTriangle.m_navFloor);
        // Half-edges are numbered three per triangle: triangle 7 owns 21 to 23, and an exit offset
        // of 1 gives 22.
        u32 h = 3 * startTriangle.m_triangleIndex + RayQueryUtils::GetExitHalfEdge(startTriangle, s, d);

        // One context serves the whole walk and is passed by reference, so what a test changes in
        // it carries over to later tests.
        RayCanGoMarginContext margin(s, d, in.m_margin);
        // Reads `floor` by reference: the index is taken on the floor current at the call, so
        // `floor` must be switched before testing a half-edge of a new one.
        auto marginHolds = [&](u32 halfEdge) {
            return utils.CheckMargin<TraverseLogic>(NavHalfEdgeRawPtr(floor.m_floor, halfEdge), margin);
        };
        const bool testMargin = in.m_margin != 0;
        // Covers the two half-edges the line does not leave the start triangle by; the exit itself
        // is tested on arrival if the line ends in this triangle.
        if (testMargin && (!marginHolds(NavHalfEdgeNext(h)) || !marginHolds(NavHalfEdgePrev(h))))
            return RayCanGoWalkEnd::BorderWithinMargin;

        // Multipliers are only asked for when something uses them; crossings are only followed
        // when something records them.
        const u32 recorded = QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_NavTagSubsegments |
                             QueryDynamicOutputMode_HalfEdges;
        // With cost alone under a logic that tests nothing this is false, and the cost is added in
        // a single call on arrival.
        const bool followCrossings = (mode & recorded) || (!TraverseLogic::TestsNothing && tracking);
        // Stays invalid while the walk is in the start triangle; the arrival test relies on that.
        u32 entry = NavHalfEdgeRawPtr::InvalidIndex;
        for (;;) {
            // Checked before crossing, so a line ending in front of a border arrives instead of
            // colliding with it.
            if (RayQueryUtils::EdgeIsBeyondDestPos(floor, h, s, d)) {
                if (testMargin) {
                    // After a crossing, both half-edges other than the entry must hold, since the
                    // loop tested only one of them. In the start triangle those two already
                    // passed, which leaves the exit.
                    const bool holds =
                        entry != NavHalfEdgeRawPtr::InvalidIndex
                            ? marginHolds(NavHalfEdgeNext(entry)) && marginHolds(NavHalfEdgePrev(entry))
                            : marginHolds(h);
                    if (!holds) return RayCanGoWalkEnd::BorderWithinMargin;
                }
                // A false return skips the last piece of cost, yet the end is still Arrived: the
                // query's own result has to carry the memory failure.
                if (arrive(NavHalfEdgeRawPtr(floor.m_floor, h), open, collector) && in.m_computeCostMode == 1)
                    ray.AddCostUpToPosition(in.m_rayEnd, cost);
                return RayCanGoWalkEnd::Arrived;
            }
            const NavHalfEdgeRawPtr next = RayQueryUtils::CrossHalfEdge(floor, h);
            if (!next.IsValid()) return RayCanGoWalkEnd::Collision;
            const NavTriangleRawPtr entered{next.m_navFloor, NavHalfEdgeTriangle(next.GetHalfEdgeIndex())};
            float multiplier = 1.0f;
            if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(userData, entered,
                                                                  tracking ? &multiplier : nullptr))
                return RayCanGoWalkEnd::Collision;
            // Must come before the next exit is looked up, because `entry` is an index on the
            // floor just entered.
            if (next.m_navFloor != floor.m_floor) floor = RayWalkFloor::Of(next.m_navFloor);
            if (followCrossings && !ray.OnCrossTriangle(next, open, multiplier,
                                                        !TraverseLogic::TestsNothing && tracking, cost)) {
                OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
                return RayCanGoWalkEnd::LackOfWorkingMemory;
            }
            entry = next.GetHalfEdgeIndex();
            h = RayQueryUtils::GetNextExitHalfEdge(floor, entry, s, d);
            if (testMargin) {
                // If entry 21 has 22 as next and 23 as previous and the line leaves by 22, Exit
                // tests 22 and OtherEdge tests 23.
                const u32 tested = in.m_marginSide == RayCanGoMarginSide::Exit ? h
                                   : h == NavHalfEdgeNext(entry)               ? NavHalfEdgePrev(entry)
                                                                               : NavHalfEdgeNext(entry);
                if (!marginHolds(tested)) return RayCanGoWalkEnd::BorderWithinMargin;
            }
        }
    }();
    // Runs for failed walks too, so a collision still delivers what was collected up to it.
    QueryDynamicOutput::SetFromWorkingMemory(collector);
    return end;
}

} // namespace Ostra
