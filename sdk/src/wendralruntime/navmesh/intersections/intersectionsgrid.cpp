/*
 * Answers the same kind of questions on 32-bit grid coordinates, and finds the side by which a ray
 * leaves a quad. Side tests use 64-bit cross products, while constructed points go through 128-bit
 * products and are rounded down to the grid. The box tests reject on bounds first and then look
 * for a separating edge line. Each function stands alone apart from the small helpers, with no
 * state kept between calls.
 */
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/widearithmetic.h"

namespace Ostra {
namespace Intersections {

using WideArithmetic::i128;

namespace {

// Division rounded towards -infinity (d != 0).
i128 GridFloorDiv(i128 n, i128 d) {
    // The language truncates towards zero, so an inexact quotient of mixed signs is one too high:
    // -7 / 2 gives -3, and the step down makes it -4.
    i128 q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}

i32 GridSaturate32(i128 v) {
    return v > 2147483647 ? 2147483647 : v < -2147483647 - 1 ? i32(-2147483647 - 1) : i32(v);
}

// Positive when p is left of a to b. With coordinate spans below 2^31 each product stays below
// 2^62, so the difference fits in 64 bits.
i64 GridOrient(const CoordPos &a, const CoordPos &b, const CoordPos &p) {
    return (i64(b.x) - a.x) * (i64(p.y) - a.y) - (i64(b.y) - a.y) * (i64(p.x) - a.x);
}

i32 Min32(i32 a, i32 b) {
    return a < b ? a : b;
}
i32 Max32(i32 a, i32 b) {
    return a < b ? b : a;
}

} // namespace

i32 SegmentYAtXCoordPos(i32 x, const CoordPos &p, const CoordPos &q) {
    // A vertical segment has no single y at x; returning a fixed value avoids a division by zero.
    if (p.x == q.x) return 2147483646;
    if (p.y == q.y || x == p.x) return p.y;
    // x may lie outside the segment, in which case the line is extended and the result clamped.
    // Flooring the exact y makes it independent of the end-point order: from (0, 0) to (2, -3), x
    // = 1 gives -1.5 and so -2.
    const i128 n = (i128(q.y) - p.y) * (i128(x) - p.x);
    return GridSaturate32(i128(p.y) + GridFloorDiv(n, i128(q.x) - p.x));
}

bool SegmentVsSegmentIntersectionCoordPos(const CoordPos &a0, const CoordPos &a1, const CoordPos &b0,
                                          const CoordPos &b1, CoordPos &out) {
    // Segments that merely share an end point do not count as crossing. Every false return leaves
    // out untouched.
    if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1) return false;
    // The common part of the two bounding boxes, used here for early rejection and again below to
    // check the constructed point.
    const i32 lowX = Max32(Min32(a0.x, a1.x), Min32(b0.x, b1.x));
    const i32 highX = Min32(Max32(a0.x, a1.x), Max32(b0.x, b1.x));
    const i32 lowY = Max32(Min32(a0.y, a1.y), Min32(b0.y, b1.y));
    const i32 highY = Min32(Max32(a0.y, a1.y), Max32(b0.y, b1.y));
    if (lowX > highX || lowY > highY) return false;
    const bool aVertical = a0.x == a1.x, bVertical = b0.x == b1.x;
    if (aVertical && bVertical) return false;
    if (bVertical || aVertical) {
        const CoordPos &v0 = bVertical ? b0 : a0, &v1 = bVertical ? b1 : a1;
        const CoordPos &s0 = bVertical ? a0 : b0, &s1 = bVertical ? a1 : b1;
        // The vertical segment fixes x exactly, and the box overlap has already shown that the
        // other segment spans it. Only y needs checking.
        const i32 y = SegmentYAtXCoordPos(v0.x, s0, s1);
        if (y < Min32(v0.y, v1.y) || y > Max32(v0.y, v1.y)) return false;
        out = {v0.x, y};
        return true;
    }
    // A(t) = a0 + t da, t = cross(b0 - a0, db) / cross(da, db): numerators up to 2^100.
    const i128 dax = i128(a1.x) - a0.x, day = i128(a1.y) - a0.y;
    const i128 dbx = i128(b1.x) - b0.x, dby = i128(b1.y) - b0.y;
    const i128 den = dax * dby - day * dbx;
    // Parallel segments give no crossing, even when they overlap along one line.
    if (den == 0) return false;
    const i128 num = (i128(b0.x) - a0.x) * dby - (i128(b0.y) - a0.y) * dbx;
    // Both coordinates are floored: (0, 0)-(3, 3) against (0, 3)-(3, 0) has den = -18 and num =
    // -9, so 1.5 becomes 1 on each axis.
    const i128 x = i128(a0.x) + GridFloorDiv(num * dax, den);
    i128 y;
    if (day == 0)
        y = a0.y;
    else if (dby == 0)
        y = b0.y;
    else
        y = i128(a0.y) + GridFloorDiv(num * day, den);
    if (x < lowX || x > highX || y < lowY || y > highY) return false;
    out = {i32(x), i32(y)};
    return true;
}

// Side i runs from corner i to the next, and side 3 returns to corner 0. With corners
// counter-clockwise around origin, the ray leaves where a corner that is not left is followed by
// one that is. For the square (0, 0)-(2, 2), origin (1, 1) and target (5, 1), corners 0 and 1 are
// not left and corner 2 is, giving side 1.
u32 QuadExitSide(const Vec2f *corners, const Vec2f &origin, const Vec2f &target) {
    const float rx = target.x - origin.x, ry = target.y - origin.y;
    auto left = [&](const Vec2f &c) { return rx * (c.y - origin.y) - ry * (c.x - origin.x) > 0.0f; };
    if (left(corners[0])) {
        if (!left(corners[3])) return 3;
    } else if (left(corners[1])) {
        return 0;
    }
    return left(corners[2]) ? 1 : 2;
}

bool SegmentVsBox2i(const CoordPos &a, const CoordPos &b, const Box2i &box) {
    if (Max32(a.x, b.x) < box.m_minX || Min32(a.x, b.x) > box.m_maxX || Max32(a.y, b.y) < box.m_minY ||
        Min32(a.y, b.y) > box.m_maxY)
        return false;
    // A corner on the segment's line adds to neither count, so touching is an overlap. If a == b
    // both counts stay zero and the bounds test alone decides.
    int positive = 0, negative = 0;
    for (const CoordPos &corner : {CoordPos{box.m_minX, box.m_minY}, CoordPos{box.m_maxX, box.m_minY},
                                   CoordPos{box.m_maxX, box.m_maxY}, CoordPos{box.m_minX, box.m_maxY}}) {
        const i64 o = GridOrient(a, b, corner);
        positive += o > 0;
        negative += o < 0;
    }
    return positive != 4 && negative != 4;
}

bool TriangleVsBox2i(const CoordPos &t0, const CoordPos &t1, const CoordPos &t2, const CoordPos &corner,
                     const CoordPos &size) {
    // The box covers size cells, so its last coordinate is inclusive: corner 0 with size 4 ends at
    // 3. The sum is formed in 64 bits before narrowing.
    const i32 maxX = i32(i64(corner.x) + size.x - 1), maxY = i32(i64(corner.y) + size.y - 1);
    if (Max32(Max32(t0.x, t1.x), t2.x) < corner.x || Min32(Min32(t0.x, t1.x), t2.x) > maxX ||
        Max32(Max32(t0.y, t1.y), t2.y) < corner.y || Min32(Min32(t0.y, t1.y), t2.y) > maxY)
        return false;
    const CoordPos boxCorners[4] = {corner, {maxX, corner.y}, {maxX, maxY}, {corner.x, maxY}};
    const CoordPos *t[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        const CoordPos &s = *t[i], &e = *t[(i + 1) % 3], &other = *t[(i + 2) % 3];
        // The third vertex shows which side of the edge is the inside, so either winding works.
        const i64 inner = GridOrient(s, e, other);
        if (inner == 0) continue; // a flat triangle's edges give no separating axis
        bool allOutside = true;
        for (const CoordPos &c : boxCorners) {
            const i64 o = GridOrient(s, e, c);
            if (inner > 0 ? o >= 0 : o <= 0) allOutside = false;
        }
        if (allOutside) return false;
    }
    return true;
}

// Needs a counter-clockwise triangle. A point on an edge shared by two such triangles belongs to
// exactly one of them, because the edge direction breaks the tie.
bool IsInsideTriangleCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b, const CoordPos &c) {
    auto holds = [&p](const CoordPos &s, const CoordPos &e) {
        const i64 o = GridOrient(s, e, p);
        return o > 0 || (o == 0 && (e.x > s.x || (e.x == s.x && e.y > s.y)));
    };
    return holds(a, b) && holds(b, c) && holds(c, a);
}

} // namespace Intersections
} // namespace Ostra
