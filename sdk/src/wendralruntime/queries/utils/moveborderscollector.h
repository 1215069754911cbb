#pragma once

#include "wendralruntime/math/box2f.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/queries/utils/diskcasttraversal.h"
#include "wendralruntime/queries/utils/floodedtriangle.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// Floods the triangles under the shape a move sweeps and keeps the border half-edges it meets.
template <typename TraverseLogic> struct MoveBorderCollector {
    float m_integerPrecision = 0.0f;
    void *m_traverseLogicUserData = nullptr;
    CellBox m_cellBox;
    const DiskCastSweptShape *m_shape = nullptr;
    Box2f m_shapeBox; // around the shape: an edge apart from it misses the shape
    WorkingMemArray<NavHalfEdgeRawPtr> *m_borders = nullptr;
    // The visited triangles that hold the far end of the move, the last of them.
    CoordPos64 m_far;
    u32 m_farTriangleCount = 0;
    NavTriangleRawPtr m_farTriangle;

    NavTriangleRawPtr m_neighbours[3];
    bool m_push[3] = {false, false, false};

    bool ShouldStop() const { return false; }

    bool MayMeetShape(const Vec3f &a, const Vec3f &b) const {
        const Box2f &box = m_shapeBox;
        return !((a.x < box.m_minX && b.x < box.m_minX) || (a.x > box.m_maxX && b.x > box.m_maxX) ||
                 (a.y < box.m_minY && b.y < box.m_minY) || (a.y > box.m_maxY && b.y > box.m_maxY));
    }

    void Visit(const NavTriangleRawPtr &triangle, const TriangleStatusInGrid &visited) {
        const FloodedTriangle<TraverseLogic> t(triangle, m_integerPrecision, m_traverseLogicUserData,
                                               visited);
        if (Intersections::IsPointInTriangleTieBreakCoordPos64(m_far, t.m_corners[0], t.m_corners[1],
                                                               t.m_corners[2])) {
            ++m_farTriangleCount;
            m_farTriangle = triangle;
        }
        for (u32 i = 0; i < 3; ++i) {
            m_neighbours[i] = t.m_neighbours[i];
            const bool crosses = t.m_visited[i] || (MayMeetShape(t.EdgeStart(i), t.EdgeEnd(i)) &&
                                                    m_shape->IsMetBy(t.EdgeStart(i), t.EdgeEnd(i)));
            m_push[i] = t.m_traversable[i] && !t.m_visited[i] && crosses && t.IsNeighbourInBox(i, m_cellBox);
            // A full list skips the edge: the move may then pass closer to it.
            if (!t.m_traversable[i] && crosses) (void)m_borders->PushBack(t.HalfEdge(i));
        }
    }
};

} // namespace Ostra
