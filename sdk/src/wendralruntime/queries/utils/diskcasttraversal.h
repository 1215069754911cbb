/*
 * Walks the navmesh triangles under a moving disk, nearest first, to find the first border it
 * touches. The caller fills in the disk, the cell box and the swept shape, then calls Run on an
 * object whose contact is still unset. Run takes triangles from a heap, records contacts on edges
 * that cannot be crossed and pushes neighbours across the edges the shape meets. The walk ends
 * when the heap is empty, a buffer or output runs out, or the kept contact is nearer than the
 * triangle just taken.
 */
#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/queries/utils/trianglebinaryheap.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

#include <cfloat>

namespace Ostra {

// The shape a disk cast sweeps: the full one (a rectangle of the disk's width along the move and
// the disks at both ends), or the reduced one of a disk that starts against a border (a rectangle
// between the side rooms along the move and, past the destination, the same width clipped by the
// disk there).
struct DiskCastSweptShape {
    // Selects the test in IsMetBy: the body with the clipped cap when true, the body with both end
    // disks when false.
    bool m_reduced = false;
    OrientedRectangle2d m_body;
    OrientedRectangle2d m_cap; // reduced only
    Vec3f m_start, m_destination;
    float m_radius = 0.0f;

    static DiskCastSweptShape Full(const Vec3f &start, const Vec2f &direction, float distance, float radius);
    static DiskCastSweptShape Reduced(const Vec3f &start, const Vec2f &direction, float distance,
                                      float radius, float rightRoom, float leftRoom);
    bool IsMetBy(const Vec3f &a, const Vec3f &b) const;
};

// The best-first walk under a swept disk: triangles by the squared distance the disk travels before
// touching them, until no unexplored triangle can hold a nearer contact with a border.
struct DiskCastTraversal {
    enum Status : u32 { Status_Done = 0, Status_NoBuffer = 1, Status_HeapFull = 2, Status_OutputFull = 3 };

    QueryUtils *m_utils = nullptr;
    Vec3f m_start;
    Vec2f m_direction;
    float m_distance = 0.0f;
    float m_radius = 0.0f;
    CellBox m_cellBox;
    // Borrowed and dereferenced without a check, so it must be set and stay alive for the whole of
    // Run.
    const DiskCastSweptShape *m_shape = nullptr;
    QueryDynamicOutputCollector *m_collector = nullptr; // visited triangles, when the mode asks

    // Outputs: the nearest contact, FLT_MAX when none.
    float m_collisionSquareDistance = FLT_MAX;
    Vec3f m_collisionPos;
    NavHalfEdgeRawPtr m_collisionHalfEdge;

    template <typename TraverseLogic> Status Run(const NavTriangleRawPtr &startTriangle);

private:
    // The 2D world position of a half-edge's start vertex (altitude 0).
    static Vec3f VertexPos(const RayWalkFloor &floor, u32 halfEdge, float precision);
    // Lowers the kept contact when edge a-b is touched earlier; the three collision outputs change
    // together.
    void KeepContact(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &a, const Vec3f &b);
};

// Triangles are marked when pushed, not when taken out, so one reached from several sides enters
// the heap once. A start triangle outside the cell box gives Status_Done with no contact. After a
// failure status the outputs may still hold a contact from the triangles already visited, so the
// status has to be read first.
template <typename TraverseLogic>
DiskCastTraversal::Status DiskCastTraversal::Run(const NavTriangleRawPtr &startTriangle) {
    Database *database = m_utils->m_database;
    const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;
    const float precision = database->m_genMetrics.integerPrecision;
    TriangleBinaryHeap heap;
    TriangleStatusInGrid visited;
    if (!heap.Init(m_utils->m_workingMemory)) return Status_NoBuffer;
    if (!visited.Init(m_utils->m_workingMemory, m_cellBox)) {
        heap.ReleaseWorkingMemoryBuffer();
        return Status_NoBuffer;
    }
    auto inBox = [this](const NavFloor *floor) {
        const CellPos &c = floor->m_cellPos;
        return c.x >= m_cellBox.m_minX && c.x <= m_cellBox.m_maxX && c.y >= m_cellBox.m_minY &&
               c.y <= m_cellBox.m_maxY;
    };
    Status status = Status_Done;
    bool newly = false;
    if (inBox(startTriangle.m_navFloor)) {
        if (!heap.MakeRoomForOne())
            status = Status_HeapFull;
        else if (visited.SetTriangleVisited(grid, startTriangle, newly) != TriangleStatusInGrid::Code_Done)
            status = Status_NoBuffer;
        else
            heap.Insert(TriangleBinaryHeapEntry{startTriangle, 0.0f});
    }
    while (status == Status_Done && !heap.IsEmpty()) {
        TriangleBinaryHeapEntry entry;
        heap.ExtractFirst(entry);
        const NavTriangleRawPtr triangle = entry.m_triangle;
        // Triangles are collected as they leave the heap, so those still waiting when the walk
        // stops are not reported.
        if (m_collector && !m_collector->m_triangles.PushBack(NavTrianglePtr(triangle))) {
            status = Status_OutputFull;
            break;
        }
        const RayWalkFloor floor = RayWalkFloor::Of(triangle.m_navFloor);
        // A triangle's half-edges are consecutive: triangle 4 owns 12, 13 and 14.
        const u32 first = 3 * triangle.m_triangleIndex;
        Vec3f v[3];
        for (u32 k = 0; k < 3; ++k)
            v[k] = VertexPos(floor, first + k, precision);
        NavHalfEdgeRawPtr across[3];
        bool blocked[3], crosses[3], propagate[3];
        bool anyBlocked = false;
        for (u32 k = 0; k < 3; ++k) {
            across[k] = RayQueryUtils::CrossHalfEdge(floor, first + k);
            NavTriangleRawPtr neighbour;
            if (across[k].IsValid())
                neighbour = NavTriangleRawPtr{across[k].m_navFloor,
                                              NavHalfEdgeTriangle(across[k].GetHalfEdgeIndex())};
            // The validity test comes first so that the traverse logic is not asked about an unset
            // neighbour. A missing neighbour and a refused one both block the disk.
            blocked[k] = !across[k].IsValid() || !NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                                                     m_utils->m_traverseLogicUserData, neighbour, nullptr);
            anyBlocked |= blocked[k];
            const bool isVisited = !blocked[k] && visited.IsTriangleVisited(neighbour);
            // A visited neighbour skips the shape test because it will not be pushed again. A
            // blocked edge is never counted as visited, so its contact always depends on the real
            // test.
            crosses[k] = isVisited || m_shape->IsMetBy(v[k], v[(k + 1) % 3]);
            // A neighbour outside the cell box is left out without counting as a border.
            propagate[k] = !blocked[k] && !isVisited && crosses[k] && inBox(neighbour.m_navFloor);
        }
        if (anyBlocked)
            for (u32 k = 0; k < 3; ++k)
                if (blocked[k] && crosses[k])
                    KeepContact(NavHalfEdgeRawPtr(floor.m_floor, first + k), v[k], v[(k + 1) % 3]);
        // Tested after this triangle's own borders, which may hold the nearest contact. With a
        // contact at 4 and a key of 9 the walk stops; with equal values it goes on. The start
        // triangle's key of 0 cannot stop it, as no squared distance is below 0.
        if (m_collisionSquareDistance < entry.m_key) break;
        for (u32 k = 0; k < 3 && status == Status_Done; ++k) {
            if (!propagate[k]) continue;
            const NavTriangleRawPtr neighbour{across[k].m_navFloor,
                                              NavHalfEdgeTriangle(across[k].GetHalfEdgeIndex())};
            if (visited.SetTriangleVisited(grid, neighbour, newly) != TriangleStatusInGrid::Code_Done) {
                status = Status_NoBuffer;
                break;
            }
            if (!heap.MakeRoomForOne()) {
                status = Status_HeapFull;
                break;
            }
            // The neighbour may lie on another floor, so its corners are read through its own
            // floor.
            const RayWalkFloor next = RayWalkFloor::Of(neighbour.m_navFloor);
            const u32 n = 3 * neighbour.m_triangleIndex;
            const float key = Intersections::ComputeDiskCastTriangleKey(
                VertexPos(next, n, precision), VertexPos(next, n + 1, precision),
                VertexPos(next, n + 2, precision), m_start, m_radius, m_direction, m_distance);
            heap.Insert(TriangleBinaryHeapEntry{neighbour, key});
        }
    }
    // Both loop exits come through here, so the buffers are given back on failure too, in the
    // reverse order of their Init.
    visited.ReleaseWorkingMemoryBuffer();
    heap.ReleaseWorkingMemoryBuffer();
    return status;
}

} // namespace Ostra
