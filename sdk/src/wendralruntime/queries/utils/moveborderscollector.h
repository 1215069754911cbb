#pragma once

#include "wendralruntime/math/box2f.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/queries/utils/diskcasttraversal.h"
#include "wendralruntime/queries/utils/floodedtriangle.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cmath>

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

    // The band around the move: along it from -r to length + r, across it from -r to r. Edges
    // clearly apart from the band miss the shape and edges clearly inside its rectangle meet it:
    // "clearly" is the slack, far above the rounding of the exact test, which decides the rest.
    Vec3f m_origin;
    Vec2f m_axis;
    float m_length = 0.0f, m_radius = 0.0f, m_slack = 0.0f;

    bool MeetsShape(const Vec3f &a, const Vec3f &b) const {
        const Box2f &box = m_shapeBox;
        if ((a.x < box.m_minX && b.x < box.m_minX) || (a.x > box.m_maxX && b.x > box.m_maxX) ||
            (a.y < box.m_minY && b.y < box.m_minY) || (a.y > box.m_maxY && b.y > box.m_maxY))
            return false;
        const float ax = a.x - m_origin.x, ay = a.y - m_origin.y, bx = b.x - m_origin.x,
                    by = b.y - m_origin.y;
        const float sa = m_axis.x * ay - m_axis.y * ax, sb = m_axis.x * by - m_axis.y * bx;
        const float ta = m_axis.x * ax + m_axis.y * ay, tb = m_axis.x * bx + m_axis.y * by;
        const float across = m_radius + m_slack, before = -across, beyond = m_length + across;
        if ((sa > across && sb > across) || (sa < -across && sb < -across) || (ta < before && tb < before) ||
            (ta > beyond && tb > beyond))
            return false;
        const float inner = m_radius - 2.0f * m_slack, first = m_slack, last = m_length - m_slack;
        if (inner > 0.0f && first < last) {
            if (std::fabs(sa) < inner && first < ta && ta < last) return true;
            if (std::fabs(sb) < inner && first < tb && tb < last) return true;
            // Across the move's line within its length.
            if ((sa > 0.0f && sb < 0.0f) || (sa < 0.0f && sb > 0.0f)) {
                const float t = ta + (tb - ta) * (sa / (sa - sb));
                if (first < t && t < last) return true;
            }
        }
        return m_shape->IsMetBy(a, b);
    }

    // Within the corners' closed box: outside it no rule puts the point in the triangle.
    static bool IsInBox(const CoordPos64 &p, const CoordPos64 (&c)[3]) {
        return !((p.x < c[0].x && p.x < c[1].x && p.x < c[2].x) ||
                 (p.x > c[0].x && p.x > c[1].x && p.x > c[2].x) ||
                 (p.y < c[0].y && p.y < c[1].y && p.y < c[2].y) ||
                 (p.y > c[0].y && p.y > c[1].y && p.y > c[2].y));
    }

    void Visit(const NavTriangleRawPtr &triangle, const TriangleStatusInGrid &visited) {
        const FloodedTriangle<TraverseLogic> t(triangle, m_integerPrecision, m_traverseLogicUserData,
                                               visited);
        if (IsInBox(m_far, t.m_corners) && Intersections::IsPointInTriangleTieBreakCoordPos64(
                                               m_far, t.m_corners[0], t.m_corners[1], t.m_corners[2])) {
            ++m_farTriangleCount;
            m_farTriangle = triangle;
        }
        for (u32 i = 0; i < 3; ++i) {
            m_neighbours[i] = t.m_neighbours[i];
            const bool crosses = t.m_visited[i] || MeetsShape(t.EdgeStart(i), t.EdgeEnd(i));
            m_push[i] = t.m_traversable[i] && !t.m_visited[i] && crosses && t.IsNeighbourInBox(i, m_cellBox);
            // A full list skips the edge: the move may then pass closer to it.
            if (!t.m_traversable[i] && crosses) (void)m_borders->PushBack(t.HalfEdge(i));
        }
    }
};

} // namespace Ostra
