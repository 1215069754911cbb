/*
 * Sets up a corridor around one path edge and takes border segments in, either storing them or
 * only testing whether they would matter. Initialize has to succeed first: it fixes the sweep and
 * gives each side one limit interval, and until then the add calls answer 0. A segment is clipped
 * to the corridor, then either ordered by sweep parameter, given a side and passed to
 * InsertSegment, or compared with the stored borders without changing them. Both lists draw nodes
 * from one pool and are walked in step, so the n-th nodes must cover the same range of t.
 */
#include "wendralruntime/channel/edgebordercollector.h"

#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cmath>
#include <utility>

namespace Ostra {

namespace {

// Positive when b points to the left of a, so a point with a positive cross against the edge lies
// on its left side.
float CrossXY(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

Vec2f FlatXY(const Vec3f &p) {
    return {p.x, p.y};
}

} // namespace

EdgeBorderCollector::EdgeBorderCollector()
    : m_pool(sizeof(BorderIntervalNode)), m_leftIntervals(m_pool), m_rightIntervals(m_pool) {
    m_pool.SetChunkSizeInSlots(SlotsPerChunk);
}

bool EdgeBorderCollector::Initialize(u32 shapeKind, float precision, const Vec3f &start, const Vec3f &end,
                                     const Vec3f &startLeft, const Vec3f &endLeft, const Vec3f &startRight,
                                     const Vec3f &endRight) {
    m_leftIntervals.Clear();
    m_rightIntervals.Clear();
    m_shapeKind = shapeKind;
    m_start = start;
    m_end = end;
    m_startLeft = startLeft;
    m_endLeft = endLeft;
    m_startRight = startRight;
    m_endRight = endRight;
    const float ex = end.x - start.x, ey = end.y - start.y;
    m_length = std::sqrt(ex * ex + ey * ey);
    // An edge of no length gets a zero direction instead of a division by zero, and its extension
    // is then zero too.
    m_direction = m_length > 0.0f ? Vec3f{ex / m_length, ey / m_length, 0.0f} : Vec3f{};
    const float reach = 45.0f * precision;
    m_extension = {m_direction.x * reach, m_direction.y * reach, 0.0f};
    // The gates' directions towards the left; a gate whose left end is its path point (a raw path
    // touching a border corner there) takes it from its right end.
    auto leftward = [](const Vec3f &at, const Vec3f &left, const Vec3f &right) {
        return left.x != at.x || left.y != at.y ? Vec2f{left.x - at.x, left.y - at.y}
                                                : Vec2f{at.x - right.x, at.y - right.y};
    };
    // S is not normalised: m_crossSE and m_rho scale with it, so its length cancels out of the
    // sweep parameter.
    m_startSide = leftward(start, startLeft, startRight);
    const Vec2f g = leftward(end, endLeft, endRight);
    const float sx = m_startSide.x, sy = m_startSide.y, gx = g.x, gy = g.y;
    m_crossSE = CrossXY(sx, sy, ex, ey);
    // With no length, an end gate along the edge or of no width the sweep has no parameter at all.
    const float crossEG = CrossXY(ex, ey, gx, gy);
    // Chosen so that L(1) runs through the end along the end gate. Parallel gates give 0 and the
    // sweep line only shifts: with the edge (0,0) to (10,0) and both gates along (0,2), the point
    // (4,1) gets t = -8 / -20 = 0.4.
    m_rho = crossEG != 0.0f ? CrossXY(sx, sy, gx, gy) / crossEG : 0.0f;
    m_valid = m_length > 0.0f && crossEG != 0.0f && std::isfinite(m_rho);
    // About 0.01 units along the edge, as a share of t: 0.001 for length 10, capped at 0.4 for
    // length 0.02. Below 0.015 it is 1, so a replacement's inner ends are all within reach of the
    // interval's ends.
    m_tolerance = m_length >= 0.015f ? std::fmin(0.01f / m_length, 0.4f) : 1.0f;
    const Vec3f quad[4] = {startLeft, endLeft, endRight, startRight};
    const Vec3f leftCollapsed[3] = {startLeft, endRight, startRight};
    // A collapsed side leaves a triangle. The right one is the quad's first three corners; the
    // left one needs its own array, since those three would hold the shared left point twice.
    if (shapeKind == Shape_LeftCollapsed)
        m_shape.Set(leftCollapsed, 3);
    else
        m_shape.Set(quad, shapeKind == Shape_RightCollapsed ? 3 : 4);

    BorderInterval left;
    left.m_tEnd = 1.0f;
    left.m_startPos = startLeft;
    left.m_endPos = endLeft;
    // CrossOf reads m_start and m_end, so they have to be stored by now.
    left.m_crossStart = CrossOf(startLeft);
    left.m_crossEnd = CrossOf(endLeft);
    BorderInterval right = left;
    right.m_startPos = startRight;
    right.m_endPos = endRight;
    right.m_crossStart = CrossOf(startRight);
    right.m_crossEnd = CrossOf(endRight);
    const bool stored = m_leftIntervals.PushBack(left) && m_rightIntervals.PushBack(right);
    // The left push may have succeeded alone; both lists are emptied so that they stay paired.
    if (!stored) {
        m_leftIntervals.Clear();
        m_rightIntervals.Clear();
        m_valid = false;
    }
    return m_valid;
}

// The lists go before the pool, because their nodes lie in the chunks it frees.
void EdgeBorderCollector::Clear() {
    m_leftIntervals.Clear();
    m_rightIntervals.Clear();
    m_pool.Clear();
    m_replacements.ClearAndRelease();
}

// m_valid and the geometry stay as they were; the next Initialize replaces them and refills the
// lists.
void EdgeBorderCollector::ReleaseIntervals() {
    m_leftIntervals.Clear();
    m_rightIntervals.Clear();
}

bool EdgeBorderCollector::PointAtCross(float t, float cross, float altitude, Vec3f &out) const {
    // The line parallel to the edge at that cross, from its point beside the edge start.
    const float ex = m_end.x - m_start.x, ey = m_end.y - m_start.y;
    // Cross divided by length is the distance from the edge line, and the second division
    // normalises the offset (-ey, ex). For the edge (0,0) to (10,0) and cross 20, k is 0.2 and the
    // line starts at (0,2).
    const float k = cross / (m_length * m_length);
    const Vec3f a{m_start.x - ey * k, m_start.y + ex * k, altitude};
    float u;
    if (!SolveOnSweep(a, ex, ey, t, u)) return false;
    out = {a.x + ex * u, a.y + ey * u, altitude};
    return true;
}

u32 EdgeBorderCollector::AddBorderHalfEdge(const NavHalfEdgeRawPtr &halfEdge, bool testOnly) {
    Vec3f a, b;
    halfEdge.GetVerticesPos3f(a, b);
    return AddBorderHalfEdge(halfEdge, a, b, testOnly);
}

u32 EdgeBorderCollector::AddBorderHalfEdge(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &a, const Vec3f &b,
                                           bool testOnly) {
    if (!m_valid) return 0;
    Clipped c;
    if (!ClipToShape(a, b, c)) return testOnly ? 0 : 1;
    // The whole segment goes along with its clipped part: the crossing test uses a and b, the
    // comparison with the borders uses c.
    if (testOnly) return TestSegment(a, b, c);
    // The counted handle only for a segment that is stored: most half-edges are only tested.
    OrderByParameter(c);
    return InsertClipped(c, NavHalfEdgePtr(halfEdge));
}

u32 EdgeBorderCollector::AddBorderSegment(const Vec3f &a, const Vec3f &b, const NavHalfEdgePtr &halfEdge,
                                          bool testOnly) {
    if (!m_valid) return 0;
    Clipped c;
    if (!ClipToShape(a, b, c)) return testOnly ? 0 : 1;
    if (testOnly) return TestSegment(a, b, c);
    OrderByParameter(c);
    return InsertClipped(c, halfEdge);
}

// Fills only the ends; t0 and t1 stay 0 until OrderByParameter runs.
bool EdgeBorderCollector::ClipToShape(const Vec3f &a, const Vec3f &b, Clipped &out) const {
    return m_shape.OverlapsAndClip(a, b, out.a, out.b);
}

void EdgeBorderCollector::OrderByParameter(Clipped &c) const {
    c.t0 = ParameterOfPoint(c.a);
    c.t1 = ParameterOfPoint(c.b);
    if (c.t0 > c.t1) {
        std::swap(c.a, c.b);
        std::swap(c.t0, c.t1);
    }
}

u32 EdgeBorderCollector::InsertClipped(const Clipped &c, const NavHalfEdgePtr &halfEdge) {
    // A segment lying almost along the sweep line covers next to no t and could border nothing. It
    // counts as handled, not as failed: on an edge of length 10, a t range of 0.000005 is 0.00005
    // units.
    if ((c.t1 - c.t0) * m_length < MinSweepLength) return 1;
    // The side of the segment's farther end: a segment touching the edge line still has one side.
    const float crossA = CrossOf(c.a), crossB = CrossOf(c.b);
    // With crosses -0.1 and 5 the segment goes left. One lying exactly on the edge line has cross
    // 0 and goes right.
    const bool left = (std::fabs(crossA) >= std::fabs(crossB) ? crossA : crossB) > 0.0f;
    return InsertSegment(c.a, c.b, c.t0, c.t1, left, halfEdge);
}

u32 EdgeBorderCollector::TestSegment(const Vec3f &a, const Vec3f &b, Clipped c) const {
    const Vec2f edgeStart{m_start.x - m_extension.x, m_start.y - m_extension.y};
    const Vec2f edgeEnd{m_end.x + m_extension.x, m_end.y + m_extension.y};
    if (Intersections::SegmentVsSegment2d(FlatXY(a), FlatXY(b), edgeStart, edgeEnd)) return 1;
    // Parameters only past the crossing test, which decides most half-edges of the walk's core.
    OrderByParameter(c);
    const Vec3f &clippedA = c.a, &clippedB = c.b;
    const float t0 = c.t0, t1 = c.t1;
    const BorderIntervalNode *l = m_leftIntervals.GetFirst(), *r = m_rightIntervals.GetFirst();
    for (; l != m_leftIntervals.GetEnd(); l = l->m_next, r = r->m_next) {
        // Intervals are in rising order of t, so none after this one can overlap the segment.
        if (l->m_value.m_tStart >= t1) break;
        if (l->m_value.m_tEnd <= t0) continue;
        Vec3f p0, p1;
        // Only the stretch shared by segment and interval is compared. If one of its ends cannot
        // be computed, the answer is 1, so the segment is not passed over.
        if (!PointAtParameter(clippedA, clippedB, std::fmax(t0, l->m_value.m_tStart), p0) ||
            !PointAtParameter(clippedA, clippedB, std::fmin(t1, l->m_value.m_tEnd), p1))
            return 1;
        const bool left = CrossOf(p0) > 0.0f;
        const BorderInterval &interval = left ? l->m_value : r->m_value;
        // No half-edge means the corridor's own limit still stands here, and a segment inside the
        // corridor is nearer than that.
        if (!interval.m_halfEdge.IsValid()) return 1;
        const bool collapsed = m_shapeKind == (left ? Shape_LeftCollapsed : Shape_RightCollapsed);
        const Vec3f &s = interval.m_startPos, &e = interval.m_endPos;
        // A border shrunk to a point has no direction: both crosses below would be 0 and the
        // segment would never count as nearer.
        if (collapsed && s.x == e.x && s.y == e.y) return 1;
        const float c0 = CrossXY(e.x - s.x, e.y - s.y, p0.x - s.x, p0.y - s.y);
        const float c1 = CrossXY(e.x - s.x, e.y - s.y, p1.x - s.x, p1.y - s.y);
        // Nearer means right of a left border or left of a right one. Against the left border
        // (0,2) to (10,2), the point (4,1) gives -10 and answers 1. The margin keeps a segment
        // lying on the stored border from counting as a change through rounding.
        if (left ? (c0 < -1e-6f || c1 < -1e-6f) : (c0 > 1e-6f || c1 > 1e-6f)) return 1;
    }
    return 0;
}

} // namespace Ostra
