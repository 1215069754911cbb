#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/pathfollower/circlearcsplinesection.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/queries/utils/trianglebinaryheap.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

#include <cmath>

namespace Ostra {

// Whether a circle-arc spline section (an arc of its bubble's circle, or a straight piece) stays
// on the navmesh: a best-first walk over the triangles whose edges the section crosses, from the
// triangle that holds its start. The walk only opens the edges the section crosses; an edge it
// crosses without a triangle behind it (a border, or one the traverse logic refuses) blocks it.
class CircleArcCanGo {
public:
    enum Result : u32 { Result_CanGo = 0, Result_Blocked = 1, Result_NoBuffer = 2, Result_NoStart = 3 };

    explicit CircleArcCanGo(const CircleArcSplineSection &section) {
        m_start = Vec2f{section.m_startPos.x, section.m_startPos.y};
        m_end = Vec2f{section.m_endPos.x, section.m_endPos.y};
        m_straight = section.IsStraight() || section.m_bubble.m_radius <= 0.0f;
        if (m_straight) return;
        m_center = section.m_bubble.GetCenter2d();
        m_radius = section.m_bubble.m_radius;
        m_clockwise = section.IsClockwise();
        m_startRadial = Vec2f{m_start.x - m_center.x, m_start.y - m_center.y};
        m_turn = AngleFromStart(m_end);
    }

    // The shape test of one edge of a visited triangle, given its two ends: true when the section
    // crosses or touches it. Crossing an edge without a neighbour marks the section blocked.
    bool CanGoThroughChannel(const Vec3f &edgeStart, const Vec3f &edgeEnd, bool neighbourExists) {
        const bool crosses = Meets(Vec2f{edgeStart.x, edgeStart.y}, Vec2f{edgeEnd.x, edgeEnd.y});
        if (crosses && !neighbourExists) m_blocked = true;
        return crosses;
    }

    // Whether the section meets the segment [a, b] in 2D, ends included.
    bool Meets(const Vec2f &a, const Vec2f &b) const {
        if (m_straight) return SegmentsMeet(m_start, m_end, a, b);
        const Vec2f d{b.x - a.x, b.y - a.y}, f{a.x - m_center.x, a.y - m_center.y};
        const float qa = d.x * d.x + d.y * d.y;
        if (qa == 0.0f) return OnCircle(a) && OnArc(a);
        const float qb = 2.0f * (d.x * f.x + d.y * f.y);
        const float qc = f.x * f.x + f.y * f.y - m_radius * m_radius;
        float discriminant = qb * qb - 4.0f * qa * qc;
        // A segment grazing the circle within rounding still touches it.
        if (discriminant < 0.0f && discriminant > -1e-5f * qb * qb) discriminant = 0.0f;
        if (discriminant < 0.0f) return false;
        const float root = std::sqrt(discriminant);
        for (const float t : {(-qb - root) / (2.0f * qa), (-qb + root) / (2.0f * qa)}) {
            if (t < -ParameterTolerance || t > 1.0f + ParameterTolerance) continue;
            if (OnArc(Vec2f{a.x + t * d.x, a.y + t * d.y})) return true;
        }
        return false;
    }

    bool IsBlocked() const { return m_blocked; }

    // The cells the section may reach: those under its bounding box, one more on every side.
    CellBox ComputeCellBox(const DatabaseGenMetrics &metrics) const {
        Vec2f lo = m_start, hi = m_start;
        const auto grow = [&lo, &hi](const Vec2f &p) {
            lo = Vec2f{p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y};
            hi = Vec2f{p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y};
        };
        grow(m_end);
        if (!m_straight) {
            // The circle's extreme points that lie on the arc.
            const Vec2f extremes[4] = {{m_center.x + m_radius, m_center.y},
                                       {m_center.x - m_radius, m_center.y},
                                       {m_center.x, m_center.y + m_radius},
                                       {m_center.x, m_center.y - m_radius}};
            for (const Vec2f &p : extremes)
                if (OnArc(p)) grow(p);
        }
        WorldIntegerPos low, high;
        metrics.GetWorldIntegerPosFromVec3f(Vec3f{lo.x, lo.y, 0.0f}, low);
        metrics.GetWorldIntegerPosFromVec3f(Vec3f{hi.x, hi.y, 0.0f}, high);
        return CellBox(low.m_cellPos.x - 1, low.m_cellPos.y - 1, high.m_cellPos.x + 1, high.m_cellPos.y + 1);
    }

    // The walk from the triangle holding the section's start. Every buffer it takes is given back.
    template <typename TraverseLogic> Result Run(QueryUtils &utils, const NavTriangleRawPtr &start);

private:
    static constexpr float ParameterTolerance = 1e-5f;
    static constexpr float AngleTolerance = 1e-4f;
    static constexpr float TwoPi = 6.2831853f;

    static float Cross(const Vec2f &o, const Vec2f &a, const Vec2f &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }
    static bool Within(const Vec2f &a, const Vec2f &b, const Vec2f &p) {
        return (p.x >= (a.x < b.x ? a.x : b.x)) && (p.x <= (a.x > b.x ? a.x : b.x)) &&
               (p.y >= (a.y < b.y ? a.y : b.y)) && (p.y <= (a.y > b.y ? a.y : b.y));
    }
    static bool SegmentsMeet(const Vec2f &p, const Vec2f &q, const Vec2f &a, const Vec2f &b) {
        const float d1 = Cross(a, b, p), d2 = Cross(a, b, q), d3 = Cross(p, q, a), d4 = Cross(p, q, b);
        if (((d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f)) &&
            ((d3 > 0.0f && d4 < 0.0f) || (d3 < 0.0f && d4 > 0.0f)))
            return true;
        return (d1 == 0.0f && Within(a, b, p)) || (d2 == 0.0f && Within(a, b, q)) ||
               (d3 == 0.0f && Within(p, q, a)) || (d4 == 0.0f && Within(p, q, b));
    }
    bool OnCircle(const Vec2f &p) const {
        const float dx = p.x - m_center.x, dy = p.y - m_center.y;
        return std::fabs(std::sqrt(dx * dx + dy * dy) - m_radius) <= ParameterTolerance * m_radius;
    }
    // The angle turned from the start to the radial of p, in the section's sense, in [0, 2 pi).
    float AngleFromStart(const Vec2f &p) const {
        const Vec2f radial{p.x - m_center.x, p.y - m_center.y};
        return m_clockwise ? CircleArcOrientedAngle(radial, m_startRadial)
                           : CircleArcOrientedAngle(m_startRadial, radial);
    }
    bool OnArc(const Vec2f &p) const {
        const float angle = AngleFromStart(p);
        return angle <= m_turn + AngleTolerance || angle >= TwoPi - AngleTolerance;
    }
    static Vec3f VertexPos(const RayWalkFloor &floor, u32 halfEdge, float precision) {
        const CoordPos64 p = floor.Vertex(halfEdge);
        return Vec3f{float(p.x) * precision, float(p.y) * precision, 0.0f};
    }

    Vec2f m_start, m_end, m_center, m_startRadial;
    float m_radius = 0.0f;
    float m_turn = 0.0f; // from the start to the end, in the section's sense
    bool m_straight = true;
    bool m_clockwise = false;
    bool m_blocked = false;
};

template <typename TraverseLogic>
CircleArcCanGo::Result CircleArcCanGo::Run(QueryUtils &utils, const NavTriangleRawPtr &start) {
    m_blocked = false;
    if (!start.m_navFloor) return Result_NoStart;
    Database *database = utils.m_database;
    const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;
    const float precision = database->m_genMetrics.integerPrecision;
    TriangleBinaryHeap heap;
    TriangleStatusInGrid visited;
    if (!heap.Init(utils.m_workingMemory)) return Result_NoBuffer;
    if (!visited.Init(utils.m_workingMemory, ComputeCellBox(database->m_genMetrics))) {
        heap.ReleaseWorkingMemoryBuffer();
        return Result_NoBuffer;
    }
    Result result = Result_CanGo;
    bool newly = false;
    if (!heap.MakeRoomForOne() ||
        visited.SetTriangleVisited(grid, start, newly) != TriangleStatusInGrid::Code_Done)
        result = Result_NoBuffer;
    else
        heap.Insert(TriangleBinaryHeapEntry{start, 0.0f});
    while (result == Result_CanGo && !heap.IsEmpty()) {
        TriangleBinaryHeapEntry entry;
        heap.ExtractFirst(entry);
        const RayWalkFloor floor = RayWalkFloor::Of(entry.m_triangle.m_navFloor);
        const u32 first = 3 * entry.m_triangle.m_triangleIndex;
        Vec3f v[3];
        for (u32 k = 0; k < 3; ++k)
            v[k] = VertexPos(floor, first + k, precision);
        for (u32 k = 0; k < 3 && result == Result_CanGo; ++k) {
            const NavHalfEdgeRawPtr across = RayQueryUtils::CrossHalfEdge(floor, first + k);
            NavTriangleRawPtr neighbour;
            if (across.IsValid())
                neighbour =
                    NavTriangleRawPtr{across.m_navFloor, NavHalfEdgeTriangle(across.GetHalfEdgeIndex())};
            const bool exists = across.IsValid() && NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(
                                                        utils.m_traverseLogicUserData, neighbour, nullptr);
            const bool isVisited = exists && visited.IsTriangleVisited(neighbour);
            const bool crossed = isVisited || CanGoThroughChannel(v[k], v[(k + 1) % 3], exists);
            if (m_blocked) {
                result = Result_Blocked;
                break;
            }
            if (!exists || isVisited || !crossed) continue;
            const TriangleStatusInGrid::Code code = visited.SetTriangleVisited(grid, neighbour, newly);
            if (code == TriangleStatusInGrid::Code_OutsideCellBox) continue; // the section cannot reach it
            if (code != TriangleStatusInGrid::Code_Done || !heap.MakeRoomForOne()) {
                result = Result_NoBuffer;
                break;
            }
            // Nearer edges first: the walk follows the section from its start.
            const float mx = 0.5f * (v[k].x + v[(k + 1) % 3].x) - m_start.x;
            const float my = 0.5f * (v[k].y + v[(k + 1) % 3].y) - m_start.y;
            heap.Insert(TriangleBinaryHeapEntry{neighbour, mx * mx + my * my});
        }
    }
    visited.ReleaseWorkingMemoryBuffer();
    heap.ReleaseWorkingMemoryBuffer();
    return result;
}

} // namespace Ostra
