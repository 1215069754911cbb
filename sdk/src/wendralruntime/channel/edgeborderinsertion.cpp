#include "wendralruntime/channel/edgebordercollector.h"

#include <cmath>

namespace Ostra {

namespace {

float Cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

Vec3f Lerp(const Vec3f &a, const Vec3f &b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

// Nearer to the edge line on that side.
bool IsNearer(bool left, float cross, float than) {
    return left ? cross < than : cross > than;
}

float Nearest(bool left, float a, float b) {
    return IsNearer(left, a, b) ? a : b;
}

// Where p0 -> p1 crosses the line through q0, q1, as a fraction of p0 -> p1. A border reduced to a
// point is crossed where the segment reaches its cross (c, d: crosses of the p and q points).
float CrossingFraction(const Vec3f &p0, const Vec3f &p1, const Vec3f &q0, const Vec3f &q1, float c0, float c1,
                       float d0, float d1) {
    const float qx = q1.x - q0.x, qy = q1.y - q0.y;
    float s0 = c0 - d0, s1 = c1 - d1;
    if (qx != 0.0f || qy != 0.0f) {
        s0 = Cross2(qx, qy, p0.x - q0.x, p0.y - q0.y);
        s1 = Cross2(qx, qy, p1.x - q0.x, p1.y - q0.y);
    }
    if (s0 == s1) return 0.5f;
    const float u = s0 / (s0 - s1);
    return u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
}

} // namespace

Vec3f EdgeBorderCollector::BorderAt(const BorderInterval &interval, float t) const {
    if (t <= interval.m_tStart) return interval.m_startPos;
    if (t >= interval.m_tEnd) return interval.m_endPos;
    Vec3f out;
    if (PointAtParameter(interval.m_startPos, interval.m_endPos, t, out)) return out;
    const float u = (t - interval.m_tStart) / (interval.m_tEnd - interval.m_tStart);
    return Lerp(interval.m_startPos, interval.m_endPos, u);
}

u32 EdgeBorderCollector::InsertSegment(const Vec3f &a, const Vec3f &b, float t0, float t1, bool left,
                                       const NavHalfEdgePtr &halfEdge) {
    // Every part is planned before any list changes: a point that cannot be computed changes nothing.
    BorderIntervalList &side = left ? m_leftIntervals : m_rightIntervals;
    BorderIntervalList &other = left ? m_rightIntervals : m_leftIntervals;
    m_replacements.Clear();
    BorderIntervalNode *node = side.GetFirst(), *pair = other.GetFirst();
    for (; node != side.GetEnd(); node = node->m_next, pair = pair->m_next) {
        if (node->m_value.m_tStart >= t1) break;
        if (node->m_value.m_tEnd <= t0) continue;
        Replacement r;
        bool failed = false;
        const bool planned = PlanReplacement(a, b, t0, t1, left, node, r, failed);
        if (failed) return 0;
        if (!planned) continue;
        r.m_other = pair;
        if (!m_replacements.PushBack(r)) return 0;
    }
    for (const Replacement &r : m_replacements) {
        BorderIntervalNode *n = r.m_node, *o = r.m_other;
        if (r.m_t0 > n->m_value.m_tStart) {
            if (!(left ? SplitPair(n, o, r.m_t0) : SplitPair(o, n, r.m_t0))) return 0;
            n = n->m_next;
            o = o->m_next;
        }
        if (r.m_t1 < n->m_value.m_tEnd && !(left ? SplitPair(n, o, r.m_t1) : SplitPair(o, n, r.m_t1)))
            return 0;
        BorderInterval &interval = n->m_value;
        interval.m_startPos = r.m_startPos;
        interval.m_endPos = r.m_endPos;
        interval.m_crossStart = r.m_crossStart;
        interval.m_crossEnd = r.m_crossEnd;
        interval.m_halfEdge = halfEdge;
    }
    return 1;
}

bool EdgeBorderCollector::PlanReplacement(const Vec3f &a, const Vec3f &b, float t0, float t1, bool left,
                                          BorderIntervalNode *node, Replacement &out, bool &failed) const {
    const BorderInterval &interval = node->m_value;
    const float lo = std::fmax(t0, interval.m_tStart), hi = std::fmin(t1, interval.m_tEnd);
    if (!(hi > lo)) return false;
    Vec3f p0, p1;
    if (!PointAtParameter(a, b, lo, p0) || !PointAtParameter(a, b, hi, p1)) {
        failed = true;
        return false;
    }
    const Vec3f q0 = BorderAt(interval, lo), q1 = BorderAt(interval, hi);
    const float c0 = CrossOf(p0), c1 = CrossOf(p1), d0 = CrossOf(q0), d1 = CrossOf(q1);
    const bool nearer0 = IsNearer(left, c0, d0), nearer1 = IsNearer(left, c1, d1);
    if (!nearer0 && !nearer1) return false;
    out.m_node = node;
    out.m_t0 = lo;
    out.m_t1 = hi;
    out.m_startPos = p0;
    out.m_endPos = p1;
    out.m_crossStart = c0;
    out.m_crossEnd = c1;
    if (nearer0 != nearer1) {
        // The two borders cross once over [lo, hi]: the segment keeps the nearer side of it.
        const Vec3f x = Lerp(p0, p1, CrossingFraction(p0, p1, q0, q1, c0, c1, d0, d1));
        const float tx = std::fmin(std::fmax(ParameterOfPoint(x), lo), hi);
        (nearer0 ? out.m_t1 : out.m_t0) = tx;
        (nearer0 ? out.m_endPos : out.m_startPos) = x;
        (nearer0 ? out.m_crossEnd : out.m_crossStart) = CrossOf(x);
        if (!(out.m_t1 > out.m_t0)) return false;
    }
    SnapToIntervalEnds(interval, left, out);
    return true;
}

void EdgeBorderCollector::SnapToIntervalEnds(const BorderInterval &interval, bool left,
                                             Replacement &r) const {
    const bool snapStart = r.m_t0 > interval.m_tStart && r.m_t0 - interval.m_tStart < m_tolerance;
    const bool snapEnd = r.m_t1 < interval.m_tEnd && interval.m_tEnd - r.m_t1 < m_tolerance;
    if (!snapStart && !snapEnd) return;
    const float t0 = snapStart ? interval.m_tStart : r.m_t0, t1 = snapEnd ? interval.m_tEnd : r.m_t1;
    // The stretches taken over keep a border at least as near as the one they had, whose cross runs
    // monotonically between its values at the stretch's ends.
    const float stretchStart = Nearest(left, interval.m_crossStart, CrossOf(BorderAt(interval, r.m_t0)));
    const float stretchEnd = Nearest(left, interval.m_crossEnd, CrossOf(BorderAt(interval, r.m_t1)));
    // The segment keeps its own line over its range, carried across each stretch, or turned about
    // its other end towards the edge where the border it replaces is nearer there. A sloping wall
    // made parallel at its nearest point would narrow the whole section to that point.
    const auto carried = [&](float t, float stretchCross, float z, Vec3f &out) {
        const float dx = r.m_endPos.x - r.m_startPos.x, dy = r.m_endPos.y - r.m_startPos.y;
        float u;
        if (!SolveOnSweep(r.m_startPos, dx, dy, t, u) || !(u > -1.0f && u < 2.0f)) return false;
        out = {r.m_startPos.x + dx * u, r.m_startPos.y + dy * u, z};
        const float cross = CrossOf(out);
        // Carried past the edge line: the flat rule below.
        if (left ? cross < 0.0f : cross > 0.0f) return false;
        return !IsNearer(left, stretchCross, cross) || PointAtCross(t, stretchCross, z, out);
    };
    Vec3f start = r.m_startPos, end = r.m_endPos;
    if ((!snapStart || carried(t0, stretchStart, r.m_startPos.z, start)) &&
        (!snapEnd || carried(t1, stretchEnd, r.m_endPos.z, end))) {
        r.m_t0 = t0;
        r.m_t1 = t1;
        r.m_startPos = start;
        r.m_endPos = end;
        r.m_crossStart = CrossOf(start);
        r.m_crossEnd = CrossOf(end);
        return;
    }
    // A segment too steep along the sweep to carry: parallel to the edge at its nearest cross.
    float cross = Nearest(left, r.m_crossStart, r.m_crossEnd);
    if (snapStart) cross = Nearest(left, cross, stretchStart);
    if (snapEnd) cross = Nearest(left, cross, stretchEnd);
    if (!PointAtCross(t0, cross, r.m_startPos.z, start) || !PointAtCross(t1, cross, r.m_endPos.z, end))
        return;
    r.m_t0 = t0;
    r.m_t1 = t1;
    r.m_startPos = start;
    r.m_endPos = end;
    r.m_crossStart = r.m_crossEnd = cross;
}

bool EdgeBorderCollector::SplitPair(BorderIntervalNode *left, BorderIntervalNode *right, float t) {
    BorderInterval halves[2] = {left->m_value, right->m_value};
    Vec3f at[2];
    for (u32 i = 0; i < 2; ++i) {
        BorderInterval &h = halves[i];
        at[i] = BorderAt(h, t);
        h.m_tStart = t;
        h.m_startPos = at[i];
        // A border parallel to the edge keeps its exact cross.
        if (h.m_crossStart != h.m_crossEnd) h.m_crossStart = CrossOf(at[i]);
    }
    BorderIntervalNode *leftHalf = m_leftIntervals.InsertAfter(left, halves[0]);
    if (!leftHalf) return false;
    if (!m_rightIntervals.InsertAfter(right, halves[1])) {
        m_leftIntervals.Remove(leftHalf);
        return false;
    }
    BorderIntervalNode *firsts[2] = {left, right};
    for (u32 i = 0; i < 2; ++i) {
        BorderInterval &f = firsts[i]->m_value;
        f.m_tEnd = t;
        f.m_endPos = at[i];
        f.m_crossEnd = halves[i].m_crossStart;
    }
    return true;
}

} // namespace Ostra
