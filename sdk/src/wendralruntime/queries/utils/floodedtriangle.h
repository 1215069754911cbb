#pragma once

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

namespace Ostra {

// What a flood over triangles reads of the triangle it visits: its corners, exact and as flat world
// positions, and across each edge i (corner i to corner i + 1) the neighbour, whether the traverse
// logic lets the flood cross into it and whether the flood already marked it.
template <typename TraverseLogic> struct FloodedTriangle {
    RayWalkFloor m_floor;
    u32 m_firstHalfEdge = 0;
    CoordPos64 m_corners[3];
    Vec3f m_vertices[3];
    NavTriangleRawPtr m_neighbours[3];
    bool m_traversable[3] = {false, false, false};
    bool m_visited[3] = {false, false, false};

    FloodedTriangle(const NavTriangleRawPtr &triangle, float integerPrecision, void *traverseLogicUserData,
                    const TriangleStatusInGrid &visited)
        : m_floor(RayWalkFloor::Of(triangle.m_navFloor)), m_firstHalfEdge(3 * triangle.m_triangleIndex) {
        for (u32 i = 0; i < 3; ++i) {
            m_corners[i] = m_floor.Vertex(m_firstHalfEdge + i);
            m_vertices[i] = Vec3f{float(m_corners[i].x) * integerPrecision,
                                  float(m_corners[i].y) * integerPrecision, 0.0f};
        }
        for (u32 i = 0; i < 3; ++i) {
            const NavHalfEdgeRawPtr across = RayQueryUtils::CrossHalfEdge(m_floor, m_firstHalfEdge + i);
            if (!across.IsValid()) continue;
            m_neighbours[i] =
                NavTriangleRawPtr{across.m_navFloor, NavHalfEdgeTriangle(across.GetHalfEdgeIndex())};
            m_traversable[i] = NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(traverseLogicUserData,
                                                                                m_neighbours[i], nullptr);
            m_visited[i] = m_traversable[i] && visited.IsTriangleVisited(m_neighbours[i]);
        }
    }

    const Vec3f &EdgeStart(u32 i) const { return m_vertices[i]; }
    const Vec3f &EdgeEnd(u32 i) const { return m_vertices[i == 2 ? 0 : i + 1]; }
    NavHalfEdgeRawPtr HalfEdge(u32 i) const {
        return NavHalfEdgeRawPtr(m_floor.m_floor, m_firstHalfEdge + i);
    }
    bool IsNeighbourInBox(u32 i, const CellBox &box) const {
        const CellPos &cell = m_neighbours[i].m_navFloor->m_cellPos;
        return box.ContainsPos(cell.x, cell.y);
    }
};

} // namespace Ostra
