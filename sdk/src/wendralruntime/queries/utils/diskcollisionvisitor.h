#pragma once

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/queries/utils/floodedtriangle.h"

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
        const FloodedTriangle<TraverseLogic> t(triangle, m_integerPrecision, m_traverseLogicUserData,
                                               visited);
        for (u32 i = 0; i < 3; ++i) {
            m_neighbours[i] = t.m_neighbours[i];
            const bool reached = t.m_visited[i] || Intersections::SegmentVsDisk2d(
                                                       t.EdgeStart(i), t.EdgeEnd(i), m_centre, m_radius);
            if (!t.m_traversable[i] && reached) m_collision = true;
            m_push[i] = t.m_traversable[i] && !t.m_visited[i] && reached && t.IsNeighbourInBox(i, m_cellBox);
        }
    }
};

} // namespace Ostra
