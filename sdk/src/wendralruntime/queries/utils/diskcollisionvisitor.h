#pragma once

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

namespace Ostra {

// Looks at one triangle under a still disk: which of its edges the disk reaches, whether one of
// them cannot be crossed (a collision), and which neighbours are worth flooding into.
template <typename TraverseLogic> struct DiskCollisionVisitor {
    float m_integerPrecision = 0.0f;
    Vec3f m_centre; // altitude 0
    float m_radius = 0.0f;
    void *m_traverseLogicUserData = nullptr;
    CellBox m_cellBox;
    bool m_collision = false;

    NavTriangleRawPtr m_neighbours[3];
    bool m_push[3] = {false, false, false};

    bool ShouldStop() const { return m_collision; }

    void Visit(const NavTriangleRawPtr &triangle, const TriangleStatusInGrid &visited) {
        const RayWalkFloor floor = RayWalkFloor::Of(triangle.m_navFloor);
        const u32 first = 3 * triangle.m_triangleIndex;
        Vec3f v[3];
        for (u32 i = 0; i < 3; ++i) {
            const CoordPos64 p = floor.Vertex(first + i);
            v[i] = Vec3f{float(p.x) * m_integerPrecision, float(p.y) * m_integerPrecision, 0.0f};
        }
        for (u32 i = 0; i < 3; ++i) {
            const NavHalfEdgeRawPtr across = RayQueryUtils::CrossHalfEdge(floor, first + i);
            m_neighbours[i] =
                across.IsValid()
                    ? NavTriangleRawPtr{across.m_navFloor, NavHalfEdgeTriangle(across.GetHalfEdgeIndex())}
                    : NavTriangleRawPtr();
            const bool traversable =
                across.IsValid() &&
                CanTraverseTriangleWithCost<TraverseLogic>(m_traverseLogicUserData, m_neighbours[i], nullptr);
            const bool isVisited = traversable && visited.IsTriangleVisited(m_neighbours[i]);
            const bool reached =
                isVisited || Intersections::SegmentVsDisk2d(v[i], v[(i + 1) % 3], m_centre, m_radius);
            if (!traversable && reached) m_collision = true;
            const CellPos *cell = traversable ? &m_neighbours[i].m_navFloor->m_cellPos : nullptr;
            m_push[i] = traversable && !isVisited && reached && m_cellBox.ContainsPos(cell->x, cell->y);
        }
    }
};

} // namespace Ostra
