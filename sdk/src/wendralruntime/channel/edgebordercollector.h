#pragma once

#include "wendralruntime/channel/borderinterval.h"
#include "wendralruntime/channel/corridorshape.h"

#include <cmath>

namespace Ostra {

// For one path edge, the nearest navmesh border on each side inside a corridor around the edge:
// two interval lists over the sweep parameter t, split at the same parameters, each a lower
// envelope of the border segments handed in and of the corridor's own side where none is nearer.
//
// The corridor is startLeft -> endLeft -> endRight -> startRight; the sweep line L(t) turns from
// the start gate line (t = 0) to the end gate line (t = 1).
class EdgeBorderCollector {
public:
    enum ShapeKind : u32 {
        Shape_Quad = 0,
        Shape_RightCollapsed = 1, // startRight = endRight
        Shape_LeftCollapsed = 2   // startLeft = endLeft
    };
    static constexpr u32 SlotsPerChunk = 256;
    static constexpr float MinSweepLength = 0.0001f;

    EdgeBorderCollector();
    EdgeBorderCollector(const EdgeBorderCollector &) = delete;
    EdgeBorderCollector &operator=(const EdgeBorderCollector &) = delete;
    ~EdgeBorderCollector() { Clear(); }

    // Each list starts as one limit interval over [0, 1]. False for an edge of no 2D length or an
    // end gate parallel to the edge, where no parameter exists: nothing is inserted then.
    bool Initialize(u32 shapeKind, float precision, const Vec3f &start, const Vec3f &end,
                    const Vec3f &startLeft, const Vec3f &endLeft, const Vec3f &startRight,
                    const Vec3f &endRight);
    bool InitializeQuad(float precision, const Vec3f &start, const Vec3f &end, const Vec3f &startLeft,
                        const Vec3f &endLeft, const Vec3f &startRight, const Vec3f &endRight) {
        return Initialize(Shape_Quad, precision, start, end, startLeft, endLeft, startRight, endRight);
    }
    bool InitializeRightCollapsed(float precision, const Vec3f &start, const Vec3f &end,
                                  const Vec3f &startLeft, const Vec3f &endLeft, const Vec3f &right) {
        return Initialize(Shape_RightCollapsed, precision, start, end, startLeft, endLeft, right, right);
    }
    bool InitializeLeftCollapsed(float precision, const Vec3f &start, const Vec3f &end, const Vec3f &left,
                                 const Vec3f &startRight, const Vec3f &endRight) {
        return Initialize(Shape_LeftCollapsed, precision, start, end, left, left, startRight, endRight);
    }

    // Insertion mode: 1 when handled (outside the corridor included), 0 when a point of the segment
    // could not be computed (nothing stored). Test mode: 1 when the half-edge would change the
    // borders or crosses the edge.
    u32 AddBorderHalfEdge(const NavHalfEdgeRawPtr &halfEdge, bool testOnly);
    // The same with the half-edge's ends already in world units.
    u32 AddBorderHalfEdge(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &a, const Vec3f &b, bool testOnly);
    // The same for a border segment given by its ends.
    u32 AddBorderSegment(const Vec3f &a, const Vec3f &b, const NavHalfEdgePtr &halfEdge, bool testOnly);
    // Empties both lists and frees the pool's chunks and the insertion's scratch.
    void Clear();
    // Empties both lists; the pool keeps its chunks for the next corridor.
    void ReleaseIntervals();

    // The sweep parameter of a point, within [0, 1].
    float ParameterOfPoint(const Vec3f &p) const;
    // The point of segment a -> b on L(t); false when the segment is parallel to it.
    bool PointAtParameter(const Vec3f &a, const Vec3f &b, float t, Vec3f &out) const;
    float CrossOf(const Vec3f &p) const;
    // Splits and replacements nearer than this to an interval's end go to that end.
    float GetRangeTolerance() const { return m_tolerance; }
    bool IsValid() const { return m_valid; }

    Vec3f m_start, m_end;
    Vec3f m_startLeft, m_startRight, m_endLeft, m_endRight;
    Vec3f m_direction; // 2D unit
    float m_length = 0.0f;
    Vec3f m_extension; // along the edge; the test mode lengthens the edge by it at both ends
    u32 m_shapeKind = Shape_Quad;
    float m_rho = 0.0f;
    ChunkPool m_pool; // of both lists' nodes; declared before them, so it outlives them
    BorderIntervalList m_leftIntervals;
    BorderIntervalList m_rightIntervals;

private:
    // The part [t0, t1] of an interval that an inserted segment takes over.
    struct Replacement {
        BorderIntervalNode *m_node = nullptr;  // on the segment's side
        BorderIntervalNode *m_other = nullptr; // its pair on the other side
        float m_t0 = 0.0f, m_t1 = 0.0f;
        float m_crossStart = 0.0f, m_crossEnd = 0.0f;
        Vec3f m_startPos, m_endPos;
    };

    // A segment's part inside the shape, its ends ordered by sweep parameter.
    struct Clipped {
        Vec3f a, b;
        float t0 = 0.0f, t1 = 0.0f;
    };

    // The segment's part inside the shape, its ends as given; false when it misses the shape.
    bool ClipToShape(const Vec3f &a, const Vec3f &b, Clipped &out) const;
    // Works out the ends' parameters and puts the lower first.
    void OrderByParameter(Clipped &c) const;
    // `c` as ClipToShape gives it.
    u32 TestSegment(const Vec3f &a, const Vec3f &b, Clipped c) const;
    u32 InsertClipped(const Clipped &c, const NavHalfEdgePtr &halfEdge);
    u32 InsertSegment(const Vec3f &a, const Vec3f &b, float t0, float t1, bool left,
                      const NavHalfEdgePtr &halfEdge);
    // The part of the node's interval that segment a -> b (ends at t0, t1) is nearer over; false when
    // none, with `failed` set when a point of the segment could not be computed.
    bool PlanReplacement(const Vec3f &a, const Vec3f &b, float t0, float t1, bool left,
                         BorderIntervalNode *node, Replacement &out, bool &failed) const;
    // The replacement's ends moved onto the interval's ends within the range tolerance; the border
    // then runs parallel to the edge, no farther than the segment and the border it replaces.
    void SnapToIntervalEnds(const BorderInterval &interval, bool left, Replacement &r) const;
    // u where a + u * d meets L(t), unbounded; false when parallel.
    bool SolveOnSweep(const Vec3f &a, float dx, float dy, float t, float &u) const;
    // The interval's border on L(t).
    Vec3f BorderAt(const BorderInterval &interval, float t) const;
    // The point of L(t) at that cross, on a border parallel to the edge.
    bool PointAtCross(float t, float cross, float altitude, Vec3f &out) const;
    // Cuts both intervals of a pair at t; the second halves follow them. False when the pool refuses.
    bool SplitPair(BorderIntervalNode *left, BorderIntervalNode *right, float t);

    Vec2f m_startSide;      // S: the start gate's direction towards the left
    float m_crossSE = 0.0f; // cross(S, end - start)
    float m_tolerance = 1.0f;
    bool m_valid = false;
    CorridorShape m_shape;
    Array<Replacement> m_replacements;
};

// The 2D cross product the collector's sweep is written in.
inline float CollectorCross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

inline float EdgeBorderCollector::CrossOf(const Vec3f &p) const {
    return CollectorCross(m_end.x - m_start.x, m_end.y - m_start.y, p.x - m_start.x, p.y - m_start.y);
}

inline float EdgeBorderCollector::ParameterOfPoint(const Vec3f &p) const {
    const float px = p.x - m_start.x, py = p.y - m_start.y;
    const float num = CollectorCross(m_startSide.x, m_startSide.y, px, py);
    const float den = m_crossSE + m_rho * CrossOf(p);
    if (num * den == 0.0f) return 0.0f;
    const float t = num / den;
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

inline bool EdgeBorderCollector::SolveOnSweep(const Vec3f &a, float dx, float dy, float t, float &u) const {
    // L(t): cross(S, P) - t * cross(S, E) - t * rho * cross(E, P) = 0, affine along a + u * d.
    const float sx = m_startSide.x, sy = m_startSide.y;
    const float ex = m_end.x - m_start.x, ey = m_end.y - m_start.y;
    const float ax = a.x - m_start.x, ay = a.y - m_start.y;
    const float fa =
        CollectorCross(sx, sy, ax, ay) - t * m_crossSE - t * m_rho * CollectorCross(ex, ey, ax, ay);
    const float g = CollectorCross(sx, sy, dx, dy) - t * m_rho * CollectorCross(ex, ey, dx, dy);
    if (g == 0.0f) return false;
    u = -fa / g;
    return std::isfinite(u);
}

inline bool EdgeBorderCollector::PointAtParameter(const Vec3f &a, const Vec3f &b, float t, Vec3f &out) const {
    if (a.x == b.x && a.y == b.y) {
        out = a;
        return true;
    }
    float u;
    if (!SolveOnSweep(a, b.x - a.x, b.y - a.y, t, u)) return false;
    const float w = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    out = {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w};
    return true;
}

} // namespace Ostra
