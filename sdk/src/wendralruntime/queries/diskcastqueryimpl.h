// The disk cast's algorithm, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/raycastqueryimpl.h"
#include "wendralruntime/queries/utils/diskcasttraversal.h"

#include <cmath>

namespace Ostra {

// Runs once per Initialize. It validates the inputs, resolves the start triangle, asks the
// traverse logic whether that triangle may be entered, then hands the full swept shape to Sweep.
template <typename TraverseLogic> void BaseDiskCastQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != DiskCastQueryResult_NotProcessed) return;
    // Misuse was reported at binding. Inputs that are not numbers, a negative radius or distance
    // and a direction without length move no disk: the start is then nowhere.
    const float directionLength2 = m_direction.x * m_direction.x + m_direction.y * m_direction.y;
    // The end point is tested too, because finite inputs can still overflow: a start x of 3e38
    // plus a move of 3e38 exceeds the float range and becomes infinite.
    if (!m_database || !m_database->HasMetrics() || !raycastquery::IsFinite(m_startPos3f) ||
        !std::isfinite(m_radius) || m_radius < 0.0f || !std::isfinite(m_distance) || m_distance < 0.0f ||
        !std::isfinite(directionLength2) || !(directionLength2 > 0.0f) ||
        !std::isfinite(m_startPos3f.x + m_direction.x * m_distance) ||
        !std::isfinite(m_startPos3f.y + m_direction.y * m_distance) || !m_database->m_activeNavFloorGrid) {
        m_result = DiskCastQueryResult_StartOutside;
        return;
    }
    // Without a memory from the caller, the run uses the one owned by the database, so such runs
    // on one database share it.
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    // Must precede the triangle search and the ray casts, which both take this integer position.
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    // The lambda gives all early returns a single exit, so the collector is handed to the dynamic
    // output whatever the outcome.
    m_result = [&]() -> u32 {
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return DiskCastQueryResult_StartOutside;
        if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData,
                                                              m_startTrianglePtr.GetRawPtr(), nullptr))
            return DiskCastQueryResult_StartNavTagForbidden;
        if (!collector.Init(workingMemory, m_dynamicOutputMode & QueryDynamicOutputMode_Triangles))
            return DiskCastQueryResult_LackOfWorkingMemory;
        const DiskCastSweptShape shape =
            DiskCastSweptShape::Full(m_startPos3f, m_direction, m_distance, m_radius);
        // Mode 1 allows a second, narrowed sweep when a border already touches the disk at the
        // start; with other values that case ends as CannotMove.
        return Sweep<TraverseLogic>(utils, collector, shape, m_startOverlapMode == 1);
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

// The traversal finds the blocking border, plane geometry turns it into a distance the centre may
// travel, and a ray cast of that length supplies the arrival position and triangle. If the
// traversal fails, the arrival keeps its unset value.
template <typename TraverseLogic>
u32 BaseDiskCastQuery::Sweep(QueryUtils &utils, QueryDynamicOutputCollector &collector,
                             const DiskCastSweptShape &shape, bool mayReduce) {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const i64 cellSize = metrics.GetCellSizeInCoordChecked();
    const Vec3f destination{m_startPos3f.x + m_direction.x * m_distance,
                            m_startPos3f.y + m_direction.y * m_distance, m_startPos3f.z};
    WorldIntegerPos destinationIntegerPos;
    metrics.GetWorldIntegerPosFromVec3f(destination, destinationIntegerPos);
    // The radius in whole cells, rounded down, plus one, so the box also covers a partly reached
    // cell. A radius of 2.5 cells gives a margin of 3.
    i64 margin = metrics.WorldToInteger(m_radius) / cellSize + 1;
    if (margin > (1 << 24)) margin = 1 << 24; // keeps the box in cell numbers; its marks fail long before
    const CellPos &startCell = m_startTrianglePtr.GetNavFloor()->m_cellPos;
    const CellPos &destinationCell = destinationIntegerPos.m_cellPos;
    // With cells 4 and 9 and a margin of 3, lo gives 1 and hi gives 12. The arithmetic is done in
    // 64 bits and narrowed at the end.
    auto lo = [margin](i32 a, i32 b) { return i32((a < b ? i64(a) : i64(b)) - margin); };
    auto hi = [margin](i32 a, i32 b) { return i32((a > b ? i64(a) : i64(b)) + margin); };

    DiskCastTraversal traversal;
    traversal.m_utils = &utils;
    traversal.m_start = m_startPos3f;
    traversal.m_direction = m_direction;
    traversal.m_distance = m_distance;
    traversal.m_radius = m_radius;
    traversal.m_cellBox = CellBox(lo(startCell.x, destinationCell.x), lo(startCell.y, destinationCell.y),
                                  hi(startCell.x, destinationCell.x), hi(startCell.y, destinationCell.y));
    traversal.m_shape = &shape;
    traversal.m_collector = (m_dynamicOutputMode & QueryDynamicOutputMode_Triangles) ? &collector : nullptr;
    const u32 status = traversal.Run<TraverseLogic>(m_startTrianglePtr.GetRawPtr());
    if (status != DiskCastTraversal::Status_Done) return GetResultFromTraversalResult(status);

    float freeDistance = m_distance;
    // FLT_MAX means no border was met, and the full distance stays free.
    if (traversal.m_collisionSquareDistance != FLT_MAX) {
        const NavHalfEdgeRawPtr &blocking = traversal.m_collisionHalfEdge;
        Vec3f v0, v1, v2;
        blocking.GetTriangleVerticesPos3f(v0, v1, v2);
        const Vec3f &c = traversal.m_collisionPos;
        // x and y come from the traversal; the altitude is recomputed on the plane of the blocking
        // half-edge's triangle.
        m_collisionPos3f = Vec3f{c.x, c.y, PlaneAltitudeAt(v0, v1, v2, c.x, c.y)};
        m_collisionHalfEdgePtr.Set(blocking);
        const float cx = c.x - m_startPos3f.x, cy = c.y - m_startPos3f.y;
        // The comparison is strict, so a border exactly one radius away does not count as overlap.
        // If it lies straight ahead, the free distance below becomes minus the safety distance and
        // the result is still CannotMove.
        const bool overlapsStart = cx * cx + cy * cy < m_radius * m_radius;
        // SweepFromOverlap calls back with mayReduce false, so there is at most one retry.
        if (overlapsStart && mayReduce) return SweepFromOverlap<TraverseLogic>(utils, collector);
        if (overlapsStart) {
            SetArrivalAtStart();
            return DiskCastQueryResult_CannotMove;
        }
        const float along = cx * m_direction.x + cy * m_direction.y;
        const float e = std::fabs(m_direction.x * cy - m_direction.y * cx);
        // The centre stops where the disk's rim meets the point, less the safety distance. With
        // radius 0.5, safety 0.01, a point 3 ahead and 0.3 to the side, the rim reaches sqrt(0.25
        // - 0.09) = 0.4 ahead, leaving 3 - 0.01 - 0.4 = 2.59. The formula needs a direction of
        // length 1, and the test on e keeps the root's argument from going negative.
        freeDistance = along - m_safetyDist - (e <= m_radius ? std::sqrt(m_radius * m_radius - e * e) : 0.0f);
        if (freeDistance < 0.0f) {
            SetArrivalAtStart();
            return DiskCastQueryResult_CannotMove;
        }
    }

    RayCastQuery<TraverseLogic> ray;
    StartRayCast(ray, Vec2f{m_direction.x * freeDistance, m_direction.y * freeDistance});
    ray.template PerformQueryWithInputCoordPos<TraverseLogic>(utils.m_workingMemory);
    // The sweep has just found this path free for the centre, so anything but an arrival is
    // treated as an internal error.
    if (ray.GetResult() != RayCastQueryResult_Arrival) {
        OSTRA_LOG_ERROR("Unexpected error in DiskCastQuery");
        return DiskCastQueryResult_UnexpectedError;
    }
    m_arrivalPos3f = ray.GetArrivalPos();
    m_arrivalIntegerPos = ray.GetArrivalIntegerPos();
    m_arrivalTrianglePtr = ray.GetArrivalTrianglePtr();
    // Exact float equality works here because without a collision freeDistance is an untouched
    // copy of m_distance.
    return freeDistance == m_distance ? DiskCastQueryResult_Arrival : DiskCastQueryResult_Collision;
}

// Casts one ray of a radius' length to each side, uses the lengths as the half-widths of a reduced
// shape, and sweeps again with it.
template <typename TraverseLogic>
u32 BaseDiskCastQuery::SweepFromOverlap(QueryUtils &utils, QueryDynamicOutputCollector &collector) {
    if (!m_startTrianglePtr.IsValid())
        OSTRA_LOG_ERROR("m_startTrianglePtr must have been computed here. It must be valid !");
    // Drops the triangles gathered by the first sweep, so the output describes the narrowed one
    // alone.
    collector.m_triangles.Clear();
    // For a direction of (1, 0), right is (0, -1) and left is (0, 1).
    const Vec2f right{m_direction.y, -m_direction.x}, left{-m_direction.y, m_direction.x};
    float rooms[2];
    u32 rayResults[2];
    const Vec2f *sides[2] = {&right, &left};
    for (u32 i = 0; i < 2; ++i) {
        RayCastQuery<TraverseLogic> ray;
        StartRayCast(ray, Vec2f{sides[i]->x * m_radius, sides[i]->y * m_radius});
        ray.template PerformQueryWithInputCoordPos<TraverseLogic>(utils.m_workingMemory);
        rayResults[i] = ray.GetResult();
        // This outcome on either side ends the query, and the ray's border replaces the one the
        // first sweep stored.
        if (rayResults[i] == RayCastQueryResult_CollisionWithoutArrivalTriangle) {
            m_collisionHalfEdgePtr = ray.GetCollisionNavHalfEdgePtr();
            m_collisionPos3f = ray.GetCollisionPos();
            SetArrivalAtStart();
            return DiskCastQueryResult_CannotMove;
        }
        const Vec3f &arrival = ray.GetArrivalPos();
        const float dx = arrival.x - m_startPos3f.x, dy = arrival.y - m_startPos3f.y;
        // With radius 0.5, an unobstructed side has room 0.5, a side whose ray stops after 0.2 has
        // room 0.2, and a side that can't move has none.
        rooms[i] = rayResults[i] == RayCastQueryResult_CannotMove ? 0.0f
                   : rayResults[i] == RayCastQueryResult_Arrival  ? m_radius
                                                                  : std::sqrt(dx * dx + dy * dy);
    }
    // Both sides must be stuck to give up; one stuck side just gets zero width. The collision from
    // the first sweep is kept as the reported one.
    if (rayResults[0] == RayCastQueryResult_CannotMove && rayResults[1] == RayCastQueryResult_CannotMove) {
        SetArrivalAtStart();
        return DiskCastQueryResult_CannotMove;
    }
    // The border it stood against is no collision of the narrowed sweep.
    m_collisionPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_collisionHalfEdgePtr.Invalidate();
    const DiskCastSweptShape shape =
        DiskCastSweptShape::Reduced(m_startPos3f, m_direction, m_distance, m_radius, rooms[0], rooms[1]);
    return Sweep<TraverseLogic>(utils, collector, shape, false);
}

// Passes on the start triangle and integer position already found, so each ray begins exactly
// where the disk does. They are set last, after the ray's own Initialize.
template <typename TraverseLogic>
void BaseDiskCastQuery::StartRayCast(RayCastQuery<TraverseLogic> &ray, const Vec2f &move) {
    ray.BindToDatabase(m_database);
    ray.SetTraverseLogicUserData(m_traverseLogicUserData);
    ray.SetPositionSpatializationRange(m_rangeAbove, m_rangeBelow);
    ray.SetPerformQueryStat(m_queryStat);
    ray.Initialize(m_startPos3f, move);
    ray.SetStartTrianglePtr(m_startTrianglePtr);
    ray.SetStartIntegerPos(m_startIntegerPos);
}

} // namespace Ostra
