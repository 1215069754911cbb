/*
 * Tests a shape against the navmesh with a breadth-first walk over triangles. Seeds enter a queue,
 * the three half-edges of each triangle taken from it are tested against the shape, and accepted
 * neighbours behind crossed edges join the queue. A status grid over the cell box marks what was
 * queued, so that no triangle is walked twice. Both containers live in the database's working
 * memory.
 */
#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// Whether a shape lies on mesh the traverse logic accepts: a flood fill from the triangles a
// segment query crossed, within the cell box, over the triangles whose edges cross the shape. An
// edge crossing the shape with nothing acceptable behind it blocks. False too when the seeds are
// missing or the working memory runs out.
template <typename TraverseLogic, typename Shape>
bool IsShapeOnTraversableNavMesh(Database *database, void *traverseLogicData, const CellBox &box,
                                 const QueryDynamicOutput *crossed, const Shape &shape) {
    if (!database || !crossed || !database->m_activeNavFloorGrid) return false;
    const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;
    auto inBox = [&box](const NavFloor *floor) {
        const CellPos &c = floor->m_cellPos;
        return c.x >= box.m_minX && c.x <= box.m_maxX && c.y >= box.m_minY && c.y <= box.m_maxY;
    };
    WorkingMemArray<NavTriangleRawPtr> queue;
    TriangleStatusInGrid visited;
    if (!queue.Init(&database->m_workingMemory)) return false;
    if (!visited.Init(&database->m_workingMemory, box)) return false;
    bool ok = true, newly = false;
    for (u32 i = 0; ok && i < crossed->m_triangles.GetCount(); ++i) {
        const NavTriangleRawPtr seed = crossed->m_triangles[i].GetRawPtr();
        if (!seed.IsValid() || !inBox(seed.m_navFloor)) continue;
        // A seed listed twice comes back with newly false; it is skipped and is no failure.
        ok = visited.SetTriangleVisited(grid, seed, newly) == TriangleStatusInGrid::Code_Done &&
             (!newly || queue.PushBack(seed));
    }
    // The queue grows while it is read and entries are not removed, so the loop ends once head
    // catches up with the last triangle added.
    for (u32 head = 0; ok && head < queue.GetCount(); ++head) {
        const NavTriangleRawPtr triangle = queue[head];
        const RayWalkFloor floor = RayWalkFloor::Of(triangle.m_navFloor);
        for (u32 k = 0; ok && k < 3; ++k) {
            // Triangle t owns the half-edges 3t to 3t + 2: triangle 5 has 15, 16 and 17.
            const u32 halfEdge = 3 * triangle.m_triangleIndex + k;
            const NavHalfEdgeRawPtr edge(triangle.m_navFloor, halfEdge);
            const NavHalfEdgeRawPtr across = RayQueryUtils::CrossHalfEdge(floor, halfEdge);
            NavTriangleRawPtr neighbour;
            // Without a half-edge on the other side the neighbour stays invalid, so a mesh border
            // counts as not accepted.
            if (across.IsValid())
                neighbour =
                    NavTriangleRawPtr{across.m_navFloor, NavHalfEdgeTriangle(across.GetHalfEdgeIndex())};
            const bool accepted = neighbour.IsValid() && NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                                                             traverseLogicData, neighbour, nullptr);
            // A visited neighbour can neither block nor be queued again, so the crossing test is
            // skipped for it.
            const bool seen = accepted && visited.IsTriangleVisited(neighbour);
            const bool crosses =
                seen || shape.IsCrossedBy(edge.GetStartVertexCoordPos64(), edge.GetEndVertexCoordPos64());
            if (!crosses) continue;
            if (!accepted) {
                ok = false;
                break;
            }
            // An accepted neighbour outside the box ends the walk in that direction without
            // failing the test.
            if (seen || !inBox(neighbour.m_navFloor)) continue;
            ok = visited.SetTriangleVisited(grid, neighbour, newly) == TriangleStatusInGrid::Code_Done &&
                 queue.PushBack(neighbour);
        }
    }
    // The loops leave through ok rather than by a return, so these releases also run when the
    // shape is blocked or a container fails during the walk.
    visited.ReleaseWorkingMemoryBuffer();
    queue.ReleaseWorkingMemoryBuffer();
    return ok;
}

} // namespace Ostra
