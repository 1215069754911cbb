#include "wendralruntime/queries/utils/checkmargin.h"

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cmath>

namespace Ostra {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

u64 SquareLength(const CoordPos64 &a, const CoordPos64 &b) {
    const __int128 dx = b.x - a.x, dy = b.y - a.y;
    const __int128 s = dx * dx + dy * dy;
    return s > __int128(UINT64_MAX) ? UINT64_MAX : u64(s);
}

// Scaled point-to-edge distance below the margin, both sides scaled by |SE|^2.
bool IsWithinMargin(const CoordPos64 &p, const CoordPos64 &s, const CoordPos64 &e, u64 squareMargin) {
    const u64 squareEdge = SquareLength(s, e);
    const unsigned __int128 limit = (unsigned __int128)squareMargin * squareEdge;
    return (unsigned __int128)Intersections::ScaledSquareDistancePointSegment(p, s, e, squareEdge) < limit;
}

// The gap between the two segments' boxes along one axis, 0 when they overlap on it: no point of
// one segment is nearer the other than that.
u128 BoxGap(i64 a, i64 b, i64 c, i64 d) {
    const i64 lo1 = a < b ? a : b, hi1 = a < b ? b : a, lo2 = c < d ? c : d, hi2 = c < d ? d : c;
    if (lo2 > hi1) return u128(i128(lo2) - hi1);
    if (lo1 > hi2) return u128(i128(lo1) - hi2);
    return 0;
}

// The smallest end-to-segment distance, and 0 for segments that meet: a crossed border is as near
// as a border can be.
u64 SegmentsSquareDistance(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                           const CoordPos64 &d) {
    if (Intersections::SegmentVsSegmentCoordPos64(a, b, c, d)) return 0;
    return Intersections::SquareDistanceSegmentSegment(a, b, c, d);
}

void ComputeEndOffsetOnce(RayCanGoMarginContext &c) {
    if (c.m_endOffset[0] != INT64_MAX) return;
    const i64 length = i64(std::sqrt(float(c.m_squareRayLength)));
    const __int128 dx = c.m_rayEnd.x - c.m_rayStart.x, dy = c.m_rayEnd.y - c.m_rayStart.y;
    const __int128 twoR = c.m_doubleMargin;
    c.m_endOffset[0] = length > 0 ? i64(twoR * dx / length) : 0;
    c.m_endOffset[1] = length > 0 ? i64(twoR * dy / length) : 0;
}

// The smallest L with L * L >= s.
u64 CeilSqrt(u64 s) {
    u64 l = u64(std::sqrt(double(s)));
    while (u128(l) * l < s)
        ++l;
    while (l > 0 && u128(l - 1) * (l - 1) >= s)
        --l;
    return l;
}

// Coordinates this far apart keep the cross products within 128 bits.
constexpr i64 LineTestSpan = i64(1) << 60;

} // namespace

RayCanGoMarginContext::RayCanGoMarginContext(const CoordPos64 &start, const CoordPos64 &end, u32 margin)
    : m_rayStart(start), m_rayEnd(end), m_squareMargin(u64(margin) * margin), m_doubleMargin(2 * margin),
      m_squareRayLength(SquareLength(start, end)) {
    const u128 reach = u128(u64(margin) + 2) * CeilSqrt(m_squareRayLength);
    if (m_squareRayLength > 0 && m_squareRayLength < UINT64_MAX && reach < UINT64_MAX)
        m_lineReach = u64(reach);
}

namespace MarginTest {

bool IsFarther(const CoordPos64 &s, const CoordPos64 &e, const CoordPos64 &a, const CoordPos64 &b,
               u64 squareMargin) {
    // Boxes apart by more than the margin on one axis settle it without the exact distances.
    const u128 gapX = BoxGap(a.x, b.x, s.x, e.x), gapY = BoxGap(a.y, b.y, s.y, e.y);
    if (gapX * gapX > squareMargin || gapY * gapY > squareMargin) return true;
    return SegmentsSquareDistance(a, b, s, e) > squareMargin;
}

bool IsBeyondRayLine(const RayCanGoMarginContext &c, const CoordPos64 &s, const CoordPos64 &e) {
    if (!c.m_lineReach) return false;
    const CoordPos64 &o = c.m_rayStart;
    const i64 sx = s.x - o.x, sy = s.y - o.y, ex = e.x - o.x, ey = e.y - o.y;
    // Differences out of range (or wrapped) leave it to the exact test.
    auto within = [](i64 v) { return v > -LineTestSpan && v < LineTestSpan; };
    if (!within(sx) || !within(sy) || !within(ex) || !within(ey)) return false;
    const i128 dx = c.m_rayEnd.x - o.x, dy = c.m_rayEnd.y - o.y;
    const i128 crossS = dx * sy - dy * sx, crossE = dx * ey - dy * ex;
    const i128 reach = c.m_lineReach;
    return (crossS > reach && crossE > reach) || (crossS < -reach && crossE < -reach);
}

bool IsWithinReach(const NavHalfEdgeRawPtr &h, RayCanGoMarginContext &c, CoordPos64 &a, CoordPos64 &b) {
    const CoordPos64 s = h.GetStartVertexCoordPos64();
    const CoordPos64 e = h.GetEndVertexCoordPos64();
    a = c.m_rayStart;
    b = c.m_rayEnd;
    if (IsBeyondRayLine(c, s, e)) return false;
    const u64 doubleMarginSquare = u64(c.m_doubleMargin) * c.m_doubleMargin;
    bool movedStart = false;
    if (IsWithinMargin(a, s, e, c.m_squareMargin)) {
        if (doubleMarginSquare >= c.m_squareRayLength) return false; // too short to matter
        ComputeEndOffsetOnce(c);
        a.x += c.m_endOffset[0];
        a.y += c.m_endOffset[1];
        movedStart = true;
    }
    if (IsWithinMargin(b, s, e, c.m_squareMargin)) {
        const unsigned __int128 k = movedStart ? 4 : 1;
        if ((unsigned __int128)doubleMarginSquare * k >= c.m_squareRayLength) return false;
        ComputeEndOffsetOnce(c);
        b.x -= c.m_endOffset[0];
        b.y -= c.m_endOffset[1];
    }
    return !IsFarther(s, e, a, b, c.m_squareMargin);
}

} // namespace MarginTest

} // namespace Ostra
