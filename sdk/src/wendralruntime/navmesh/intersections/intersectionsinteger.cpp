/*
 * Provides integer segment, line, triangle, box and parallelogram tests, along with crossing
 * points and squared distances. The 64-bit inputs are widened to 128-bit differences, from which
 * cross and dot products are taken, and results that leave 128 bits are saturated, truncated or
 * rounded. The general shape tests build corner arrays for one separating-axis loop, and both
 * segment crossing functions draw on the same fraction. Those crossing functions do not check that
 * the segments meet, so that test must come first. A few functions on 32-bit points calculate in
 * plain 32 bits and need small coordinates.
 */
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/widearithmetic.h"

namespace Ostra {
namespace Intersections {

using namespace WideArithmetic;

namespace {

struct P128 {
    i128 x, y;
};

// Widening comes before the subtraction, since the difference of two 64-bit values can need 65
// bits.
P128 Sub(const CoordPos64 &a, const CoordPos64 &b) {
    return {i128(a.x) - b.x, i128(a.y) - b.y};
}
// With components below 2^63 in magnitude each product is below 2^126, so the difference of the
// two still fits in the signed 128-bit range.
i128 Cross128(const P128 &u, const P128 &v) {
    return u.x * v.y - u.y * v.x;
}
i128 Dot128(const P128 &u, const P128 &v) {
    return u.x * v.x + u.y * v.y;
}
// Positive when P is left of A->B.
i128 OrientInt(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &p) {
    return Cross128(Sub(b, a), Sub(p, a));
}
// For a nonzero direction exactly one of e and -e passes, which is what makes it usable as a
// tie-break. The zero vector never passes.
bool PointsPositive(const P128 &e) {
    return e.x > 0 || (e.x == 0 && e.y > 0);
}
// Callers compare these signs instead of multiplying two cross products, which could overflow.
int Sign(i128 v) {
    return (v > 0) - (v < 0);
}

// This only logs; the caller carries on with the same values. The lower limit is symmetric, so
// -2147483648 also warns.
void WarnIfBeyond32Bits(i128 v) {
    if (v > 2147483647 || v < -2147483647)
        OSTRA_LOG_WARNING(
            "input value require too many bits of precision. Potential computation overflow, result may "
            "be incoherent");
}

// A point on the edge's line is accepted for one direction of the edge and refused for the other,
// so neighbouring counter-clockwise triangles never both claim it.
bool EdgeHoldsInt(const CoordPos64 &e0, const CoordPos64 &e1, const CoordPos64 &p) {
    const i128 o = OrientInt(e0, e1, p);
    return o > 0 || (o == 0 && PointsPositive(Sub(e1, e0)));
}

// Separating-axis test of two convex point sets (a segment has two points): separated when on the
// normal of an edge of either set, one set lies strictly beyond the other. Edges of zero length
// give no axis.
bool ConvexOverlap(const CoordPos64 *p, int np, const CoordPos64 *q, int nq) {
    for (int pass = 0; pass < 2; ++pass) {
        const CoordPos64 *edges = pass == 0 ? p : q;
        const int count = pass == 0 ? np : nq;
        // A segment has one edge; going round both points would only test the same line again in
        // reverse.
        const int edgeCount = count == 2 ? 1 : count;
        for (int i = 0; i < edgeCount; ++i) {
            const CoordPos64 &e0 = edges[i];
            const CoordPos64 &e1 = edges[(i + 1) % count];
            if (e0 == e1) continue;
            // The ranges hold cross products against the edge, that is, distances from its line
            // multiplied by the edge length. Both sets carry the same factor, so the ranges
            // compare directly without a division.
            i128 minP = 0, maxP = 0, minQ = 0, maxQ = 0;
            for (int k = 0; k < np; ++k) {
                const i128 o = OrientInt(e0, e1, p[k]);
                minP = k == 0 || o < minP ? o : minP;
                maxP = k == 0 || o > maxP ? o : maxP;
            }
            for (int k = 0; k < nq; ++k) {
                const i128 o = OrientInt(e0, e1, q[k]);
                minQ = k == 0 || o < minQ ? o : minQ;
                maxQ = k == 0 || o > maxQ ? o : maxQ;
            }
            // The comparison is strict, so shapes that merely touch overlap: maxP = 0 with minQ =
            // 0 does not separate them.
            if (maxP < minQ || maxQ < minP) return false;
        }
    }
    return true;
}

// This is a plain 64-bit addition, so the corners built from an origin and side vectors must fit
// in that range.
CoordPos64 Add(const CoordPos64 &a, const CoordPos64 &b) {
    return {a.x + b.x, a.y + b.y};
}

// A point far beyond the 64-bit range (lines crossing almost parallel) is held at its edge.
i64 Saturate(i128 v) {
    const i128 max = i128(~u64(0) >> 1);
    return v > max ? i64(max) : v < -max - 1 ? i64(-max - 1) : i64(v);
}

// The box's own axes, tested apart so that a box flattened to a line or a point keeps them.
bool BoundsOverlapInt(const CoordPos64 *points, int count, const IntegerBox &box) {
    // The ranges start from the first point, so count must be at least one.
    i64 minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minX = points[i].x < minX ? points[i].x : minX;
        maxX = points[i].x > maxX ? points[i].x : maxX;
        minY = points[i].y < minY ? points[i].y : minY;
        maxY = points[i].y > maxY ? points[i].y : maxY;
    }
    return minX <= box.m_maxX && box.m_minX <= maxX && minY <= box.m_maxY && box.m_minY <= maxY;
}

// Corners go counter-clockwise from the minimum. A flattened box repeats some of them, and
// ConvexOverlap skips the zero-length edges that result.
void BoxCornersInt(const IntegerBox &box, CoordPos64 *corners) {
    corners[0] = {box.m_minX, box.m_minY};
    corners[1] = {box.m_maxX, box.m_minY};
    corners[2] = {box.m_maxX, box.m_maxY};
    corners[3] = {box.m_minX, box.m_maxY};
}

u64 AddSaturate(u64 a, u64 b) {
    // The check precedes the addition because an unsigned sum would wrap round and look small.
    return a > ~u64(0) - b ? ~u64(0) : a + b;
}

u64 SquaredLengthExact(const P128 &v) {
    return AddSaturate(MulSaturate(Magnitude(v.x), Magnitude(v.x)),
                       MulSaturate(Magnitude(v.y), Magnitude(v.y)));
}

} // namespace

bool IsPointInTriangleCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b, const CoordPos &c) {
    auto orient = [](const CoordPos &s, const CoordPos &e, const CoordPos &q) {
        // All of this is 32-bit arithmetic. Differences below 2^15 in magnitude keep each product
        // under 2^30, so the result cannot overflow.
        return (e.x - s.x) * (q.y - s.y) - (e.y - s.y) * (q.x - s.x);
    };
    // Points on the boundary count as inside, so a point on an edge shared by two
    // counter-clockwise triangles is in both.
    return orient(a, b, p) >= 0 && orient(c, a, p) >= 0 && orient(b, c, p) >= 0;
}

// Unlike IsPointInTriangleCoordPos, a point on a shared edge goes to just one of two neighbouring
// counter-clockwise triangles. The 32-bit products need equally small differences.
bool IsPointInTriangleTieBreakCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b,
                                       const CoordPos &c) {
    auto holds = [&p](const CoordPos &s, const CoordPos &e) {
        const i32 ex = e.x - s.x, ey = e.y - s.y;
        const i32 o = ex * (p.y - s.y) - ey * (p.x - s.x);
        return o > 0 || (o == 0 && (ex > 0 || (ex == 0 && ey > 0)));
    };
    return holds(a, b) && holds(b, c) && holds(c, a);
}

i64 ComputeInCircleDeterminantCoordPos(const CoordPos &a, const CoordPos &b, const CoordPos &c,
                                       const CoordPos &d) {
    // Each component outside -255..255 logs a warning, but the determinant is still computed.
    for (const CoordPos *v : {&a, &b, &c, &d})
        for (i32 component : {v->x, v->y})
            if (component >= 256 || component <= -256)
                OSTRA_LOG_WARNING(
                    "input value require too many bits of precision. Potential computation overflow, "
                    "result may be incoherent");
    const i128 ax = i128(a.x) - d.x, ay = i128(a.y) - d.y;
    const i128 bx = i128(b.x) - d.x, by = i128(b.y) - d.y;
    const i128 cx = i128(c.x) - d.x, cy = i128(c.y) - d.y;
    // Each squared length is paired with the cross product of the other two points in cyclic
    // order. For a counter-clockwise triangle the sum is positive when d is inside the circle: (1,
    // 0), (0, 1), (-1, 0) around d = (0, 0) gives 1 + 0 + 1 = 2.
    const i128 lengths[3] = {ax * ax + ay * ay, bx * bx + by * by, cx * cx + cy * cy};
    const i128 crosses[3] = {bx * cy - by * cx, cx * ay - cy * ax, ax * by - ay * bx};
    return SumOfProductsSaturate(lengths, crosses, 3);
}

bool ComputeProperCrossingCoordPos(const CoordPos &a, const CoordPos &b, const CoordPos &c, const CoordPos &d,
                                   CoordPos &out) {
    if (a == c || a == d || b == c || b == d) return false;
    const CoordPos64 a64{a.x, a.y}, b64{b.x, b.y}, c64{c.x, c.y}, d64{d.x, d.y};
    // This has to come first, because the construction below would also give a point where only
    // the extended lines cross.
    if (!SegmentVsSegmentCoordPos64(a64, b64, c64, d64)) return false;
    CoordPos64 x;
    ComputeRoundedSegmentIntersectionCoordPos64(a64, b64, c64, d64, x);
    out = CoordPos{i32(x.x), i32(x.y)};
    // A crossing that rounds onto an end point is not proper. By then out has already been
    // written, so only a true result makes it meaningful.
    return !(x == a64 || x == b64 || x == c64 || x == d64);
}

bool SegmentVsBoxCoordPos(const CoordPos &a, const CoordPos &b, const Box2i &box) {
    const i32 minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
    const i32 minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
    if (maxX < box.m_minX || minX > box.m_maxX || maxY < box.m_minY || minY > box.m_maxY) return false;
    // These products are 32-bit as well, so the segment's extent and the corner offsets from a
    // must stay small, for example below 2^15.
    const i32 ex = b.x - a.x, ey = b.y - a.y;
    int positive = 0, negative = 0;
    for (const CoordPos &corner : {CoordPos{box.m_minX, box.m_minY}, CoordPos{box.m_maxX, box.m_minY},
                                   CoordPos{box.m_maxX, box.m_maxY}, CoordPos{box.m_minX, box.m_maxY}}) {
        // Corners exactly on the line count on neither side, so a segment touching the box
        // overlaps it.
        const i32 o = ex * (corner.y - a.y) - ey * (corner.x - a.x);
        positive += o > 0;
        negative += o < 0;
    }
    return positive != 4 && negative != 4;
}

// Here e is the direction of the edge starting at a, not its end point. A point on the line is not
// on the left.
bool IsStrictlyOnLeftSideCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &e) {
    const P128 ap = Sub(p, a);
    for (i128 v : {i128(e.x), i128(e.y), ap.x, ap.y})
        WarnIfBeyond32Bits(v);
    return Cross128({e.x, e.y}, ap) > 0;
}

// Takes a direction as well, but a point on the line counts as left when e runs towards +x, or
// straight up.
bool IsOnLeftSideTieBreakCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &e) {
    const P128 ap = Sub(p, a);
    for (i128 v : {i128(e.x), i128(e.y), ap.x, ap.y})
        WarnIfBeyond32Bits(v);
    const i128 o = Cross128({e.x, e.y}, ap);
    return o > 0 || (o == 0 && PointsPositive({e.x, e.y}));
}

bool IsPointInTriangleTieBreakCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                         const CoordPos64 &c) {
    return EdgeHoldsInt(a, b, p) && EdgeHoldsInt(b, c, p) && EdgeHoldsInt(c, a, p);
}

bool SegmentVsSegmentCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                const CoordPos64 &d) {
    const int o1 = Sign(OrientInt(a, b, c)), o2 = Sign(OrientInt(a, b, d));
    // Only two equal nonzero signs reject, so an end lying on the other line is still a possible
    // contact.
    if (o1 != 0 && o1 == o2) return false;
    const int o3 = Sign(OrientInt(c, d, a)), o4 = Sign(OrientInt(c, d, b));
    if (o3 != 0 && o3 == o4) return false;
    const P128 ab = Sub(b, a);
    // These projections settle the collinear case. For (0, 0)-(4, 0) and (4, 0)-(6, 0), length is
    // 16, dc 16 and dd 24; only one is beyond the end, so the shared point counts.
    const i128 length = Dot128(ab, ab), dc = Dot128(Sub(c, a), ab), dd = Dot128(Sub(d, a), ab);
    if (dc > length && dd > length) return false;
    if (dc < 0 && dd < 0) return false;
    return true;
}

namespace {

// The offset from A of the crossing, per axis: numerator and denominator of t = n / m, or a
// collinear end point.
bool CrossingParameter(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c, const CoordPos64 &d,
                       CoordPos64 &collinearPoint, i128 &n, i128 &m) {
    const P128 ab = Sub(b, a), ac = Sub(c, a), ad = Sub(d, a);
    if (Cross128(ab, ac) == 0 && Cross128(ab, ad) == 0) {
        const i128 d1 = Dot128(ab, ac), d2 = Dot128(ab, ad), length = Dot128(ab, ab);
        // This assumes the collinear segments overlap and picks a point of the shared part. With
        // a, b, c, d at x = 0, 4, 2, 6, d2 = 24 exceeds length = 16, so b is taken.
        collinearPoint = d1 < 0 || d2 < 0 ? a : (length < d1 || length < d2) ? b : c;
        return false;
    }
    // Crossing both sides of a + t ab = c + s dc with dc removes s and leaves t = n / m. m can
    // still be zero here, so callers must check it before dividing.
    const P128 dc = Sub(d, c);
    n = Cross128(ac, dc);
    m = Cross128(ab, dc);
    return true;
}

} // namespace

void ComputeSegmentIntersectionCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                          const CoordPos64 &d, CoordPos64 &out) {
    i128 n = 0, m = 0;
    if (!CrossingParameter(a, b, c, d, out, n, m)) return;
    if (m == 0) { // parallel and apart: no crossing to construct
        out = a;
        return;
    }
    // The offset from a is truncated towards zero, so the result leans towards a. For (0, 0)-(3,
    // 3) crossing (0, 3)-(3, 0), n / m is -9 / -18 and 1.5 becomes 1; starting from (3, 3) instead
    // gives 2.
    out.x = Saturate(a.x + MulDivTruncate(i128(b.x) - a.x, n, m));
    out.y = Saturate(a.y + MulDivTruncate(i128(b.y) - a.y, n, m));
}

void ComputeRoundedSegmentIntersectionCoordPos64(const CoordPos64 &a, const CoordPos64 &b,
                                                 const CoordPos64 &c, const CoordPos64 &d, CoordPos64 &out) {
    i128 n = 0, m = 0;
    if (!CrossingParameter(a, b, c, d, out, n, m)) return;
    if (m == 0) {
        out = a;
        return;
    }
    auto rounded = [&](i128 delta) -> i32 {
        // q = trunc(2 delta n / m), then up by one for a positive inexact quotient, down by one for a
        // negative one, and halved: the nearest integer, halves towards -infinity.
        bool inexact = false;
        i128 q = MulDivTruncate(2 * delta, n, m, &inexact);
        // The sign is taken from the three factors because a small negative quotient has already
        // been truncated to zero in q.
        const bool negative = delta != 0 && n != 0 && ((delta < 0) != (n < 0)) != (m < 0);
        if (negative)
            q -= 1;
        else if (inexact)
            q += 1;
        // An offset of 1.5 gives q = 3 and so 1, 1.75 gives 3 + 1 and so 2, and -1.5 gives -3 - 1
        // and so -2. The offset must fit in 32 bits.
        return i32(q / 2);
    };
    out.x = a.x + rounded(i128(b.x) - a.x);
    out.y = a.y + rounded(i128(b.y) - a.y);
}

bool LineVsLineCoordPos64(const CoordPos64 &p, const CoordPos64 &q, const CoordPos64 &r, const CoordPos64 &s,
                          CoordPos64 &out, u32 &kind) {
    if (p == q || r == s) OSTRA_LOG_WARNING("You should provide two different points to define a line");
    const P128 rs = Sub(r, s);
    const i128 f = Cross128(rs, Sub(q, p)), g = Cross128(rs, Sub(r, p));
    if (f != 0) {
        kind = 0;
        // The position g / f is not limited to the stretch from p to q, so nearly parallel lines
        // can cross far away, where the coordinates saturate.
        out.x = Saturate(p.x + MulDivTruncate(i128(q.x) - p.x, g, f));
        out.y = Saturate(p.y + MulDivTruncate(i128(q.y) - p.y, g, f));
        return true;
    }
    // kind is 1 for both parallel outcomes. The return value tells them apart: false for lines
    // apart, with out untouched, and true for one common line, with p as the point.
    kind = 1;
    if (g != 0) return false;
    out = p;
    return true;
}

bool DoLinesMeetCoordPos64(const CoordPos64 &p, const CoordPos64 &q, const CoordPos64 &r,
                           const CoordPos64 &s) {
    if (p == q || r == s) OSTRA_LOG_WARNING("You should provide two different points to define a line");
    const P128 rs = Sub(r, s);
    // Lines meet if their directions differ or if p lies on the line through r and s, the same
    // condition under which LineVsLineCoordPos64 returns true.
    return Cross128(rs, Sub(q, p)) != 0 || Cross128(rs, Sub(r, p)) == 0;
}

bool SegmentVsBoxCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const IntegerBox &box) {
    // The separating axes of a segment and an axis-aligned box: the box's two, which the bounds test
    // is, and the segment's normal, which separates when every corner lies strictly on one side.
    const CoordPos64 segment[2] = {a, b};
    if (!BoundsOverlapInt(segment, 2, box)) return false;
    // The bounds test has already placed this single point within the box, and without a direction
    // there is no normal to try.
    if (a == b) return true;
    CoordPos64 corners[4];
    BoxCornersInt(box, corners);
    bool left = false, right = false;
    for (const CoordPos64 &c : corners) {
        const i128 o = OrientInt(a, b, c);
        // A corner on the line sets both flags, so grazing a corner counts as contact.
        left = left || o >= 0;
        right = right || o <= 0;
    }
    return left && right;
}

bool SegmentVsTriangleCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &t0,
                                 const CoordPos64 &t1, const CoordPos64 &t2) {
    const CoordPos64 segment[2] = {a, b};
    const CoordPos64 triangle[3] = {t0, t1, t2};
    // The separating-axis ranges do not depend on winding, so the triangle may be given in either
    // order.
    return ConvexOverlap(segment, 2, triangle, 3);
}

bool SegmentVsParallelogramCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &o,
                                      const CoordPos64 &u, const CoordPos64 &v) {
    const CoordPos64 segment[2] = {a, b};
    // The corners follow the outline, so that consecutive ones form real sides; swapping the last
    // two would make diagonals into edges.
    const CoordPos64 shape[4] = {o, Add(o, u), Add(Add(o, u), v), Add(o, v)};
    return ConvexOverlap(segment, 2, shape, 4);
}

bool TriangleVsParallelogramCoordPos64(const CoordPos64 &t0, const CoordPos64 &t1, const CoordPos64 &t2,
                                       const CoordPos64 &o, const CoordPos64 &u, const CoordPos64 &v) {
    const CoordPos64 triangle[3] = {t0, t1, t2};
    const CoordPos64 shape[4] = {o, Add(o, u), Add(Add(o, u), v), Add(o, v)};
    return ConvexOverlap(triangle, 3, shape, 4);
}

u32 ParallelogramVsBoxCoordPos64(const CoordPos64 &o, const CoordPos64 &u, const CoordPos64 &v,
                                 const IntegerBox &box) {
    const CoordPos64 shape[4] = {o, Add(o, u), Add(Add(o, u), v), Add(o, v)};
    CoordPos64 corners[4];
    BoxCornersInt(box, corners);
    // The bounds test supplies the box's own axes, which ConvexOverlap cannot derive when the box
    // has no width or height.
    return BoundsOverlapInt(shape, 4, box) && ConvexOverlap(shape, 4, corners, 4) ? 1u : 0u;
}

void ClosestPointOnSegmentCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &p,
                                     CoordPos64 &out, u64 &squareDistance) {
    const P128 ab = Sub(b, a);
    const i128 dot = Dot128(Sub(p, a), ab), length = Dot128(ab, ab);
    // With a == b the dot product is zero and a is returned, so the division by length is never
    // reached.
    if (dot <= 0)
        out = a;
    else if (dot >= length)
        out = b;
    else
        out = {Saturate(a.x + MulDivTruncate(ab.x, dot, length)),
               Saturate(a.y + MulDivTruncate(ab.y, dot, length))};
    // The distance is measured to the truncated point, not to the exact foot. For p = (2, 2) and
    // (0, 0)-(3, 1), the foot (2.4, 0.8) becomes (2, 0) and the result is 4, where the exact value
    // is 1.6.
    squareDistance = SquaredLengthExact(Sub(p, out));
}

// Keeps the factor squareLength in every branch instead of dividing by it. squareLength must be
// the squared length of a to b, since it also marks where the projection passes b.
u64 ScaledSquareDistancePointSegment(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                     u64 squareLength) {
    const P128 ab = Sub(b, a), ap = Sub(p, a);
    const i128 dot = Dot128(ap, ab);
    if (dot <= 0) return MulSaturate(SquaredLengthExact(ap), squareLength);
    if (dot >= i128(squareLength)) return MulSaturate(squareLength, SquaredLengthExact(Sub(p, b)));
    // cross is distance times segment length, so its square already contains squareLength. The
    // sign is dropped because the side does not matter.
    const u128 cross = Magnitude(Cross128(ap, ab));
    return MulSaturate(cross, cross);
}

u64 SquareDistancePointSegmentCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                         u64 squareLength) {
    const P128 ab = Sub(b, a), ap = Sub(p, a);
    const i128 dot = Dot128(ap, ab);
    // A point segment always leaves here with dot zero, so a squareLength of zero never reaches
    // the division.
    if (dot <= 0) return SquaredLengthExact(ap);
    if (dot >= i128(squareLength)) return SquaredLengthExact(Sub(p, b));
    const u128 cross = Magnitude(Cross128(ap, ab));
    return MulDivSaturate(cross, cross, squareLength);
}

u64 SquareDistanceSegmentSegment(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                 const CoordPos64 &d) {
    // A degenerate segment counts with squared length 1, so the distance to it is the distance to its point.
    u64 ab = SquaredLengthExact(Sub(b, a)), cd = SquaredLengthExact(Sub(d, c));
    ab = ab == 0 ? 1 : ab;
    cd = cd == 0 ? 1 : cd;
    const auto distance = SquareDistancePointSegmentCoordPos64;
    // The nearest pair of two segments that do not cross includes at least one end point, so four
    // point-to-segment distances are enough.
    u64 best = distance(a, c, d, cd);
    for (u64 v : {distance(b, c, d, cd), distance(c, a, b, ab), distance(d, a, b, ab)})
        best = v < best ? v : best;
    return best;
}

u64 ScaledSquareDistanceSegmentSegment(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                       const CoordPos64 &d) {
    // The value is the squared distance itself, without a length factor.
    return SquareDistanceSegmentSegment(a, b, c, d);
}

} // namespace Intersections
} // namespace Ostra
