/*
 * Answers 2D overlap questions and builds crossing points and squared distances in float. The
 * point and segment predicates read the sign of a cross product, where positive means left and
 * zero means on the line. The crossing code runs the yes-or-no segment test first and constructs a
 * point only after it passes, while the shape tests turn their input into corner arrays for one
 * shared separating-axis routine. The point distances project onto a segment whose squared length
 * the caller supplies. No state is kept between calls.
 */
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/separatingaxis2d.h"

#include <cfloat>

namespace Ostra {
namespace Intersections {

namespace {

float Cross(float ux, float uy, float vx, float vy) {
    return ux * vy - uy * vx;
}
float Orient(const Vec2f &a, const Vec2f &b, const Vec2f &p) {
    return Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
}
Vec2f XY(const Vec3f &v) {
    return {v.x, v.y};
}

// A point exactly on the edge's line counts only if the edge runs towards +x, or straight up. Two
// counter-clockwise triangles walk a shared edge in opposite directions, so only one of them
// claims such a point. A zero-length edge holds nothing.
bool EdgeHolds(const Vec2f &e0, const Vec2f &e1, const Vec2f &p) {
    const float o = Orient(e0, e1, p);
    return o > 0.0f || (o == 0.0f && (e1.x > e0.x || (e1.x == e0.x && e1.y > e0.y)));
}

// Positive when d is inside the circle through a counter-clockwise triangle, and the sign flips
// for a clockwise one. For (1, 0), (0, 1), (-1, 0) and d = (0, 0) the sum is 1 + 0 + 1 = 2; for d
// = (0, -1) it is 4 - 8 + 4 = 0, which is on the circle.
float InCircle(const Vec2f &a0, const Vec2f &b0, const Vec2f &c0, const Vec2f &d) {
    // Rotate so that the vertex smallest by (x, y) comes last, keeping the order: the same triangle
    // then gives the same rounding whichever vertex it starts with.
    Vec2f v[3] = {a0, b0, c0};
    int smallest = 0;
    for (int i = 1; i < 3; ++i)
        if (v[i].x < v[smallest].x || (v[i].x == v[smallest].x && v[i].y < v[smallest].y)) smallest = i;
    const Vec2f a = v[(smallest + 1) % 3], b = v[(smallest + 2) % 3], c = v[smallest];
    const float ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x,
                cy = c.y - d.y;
    return (ax * ax + ay * ay) * Cross(bx, by, cx, cy) + (bx * bx + by * by) * Cross(cx, cy, ax, ay) +
           (cx * cx + cy * cy) * Cross(ax, ay, bx, by);
}

} // namespace

// The vertices must run counter-clockwise: a point inside a clockwise triangle lies right of its
// edges and is refused.
bool IsPointInTriangleTieBreak2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, const Vec2f &c) {
    return EdgeHolds(a, b, p) && EdgeHolds(b, c, p) && EdgeHolds(c, a, p);
}

bool IsInsideOrOnCircumcircle2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d) {
    return InCircle(a, b, c, d) >= 0.0f;
}

bool IsStrictlyInsideCircumcircle2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d) {
    return InCircle(a, b, c, d) > 0.0f;
}

bool SegmentVsSegment2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d) {
    // Each segment must have its ends on different sides of the other's line, or on it. A zero is
    // never a reason to reject here, so touching counts as contact.
    const float o1 = Orient(a, b, c), o2 = Orient(a, b, d);
    if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0)) return false;
    const float o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    if ((o3 > 0 && o4 > 0) || (o3 < 0 && o4 < 0)) return false;
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float length = abx * abx + aby * aby;
    // This decides the collinear case, where the side tests are all zero. With a = (0, 0), b = (2,
    // 0), c = (3, 0), d = (5, 0), length is 4 while dc = 6 and dd = 10, both past b, so the
    // segments are apart.
    const float dc = (c.x - a.x) * abx + (c.y - a.y) * aby, dd = (d.x - a.x) * abx + (d.y - a.y) * aby;
    if (dc > length && dd > length) return false;
    if (dc < 0 && dd < 0) return false;
    return true;
}

bool ComputeSegmentVsSegmentIntersection2d(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                                           Vec3f &out) {
    if (!SegmentVsSegment2d(XY(a), XY(b), XY(c), XY(d))) return false;
    // Each segment from its smaller end by (x, y), so that the point does not depend on directions.
    auto smaller = [](const Vec3f &p, const Vec3f &q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    const Vec3f &f1 = smaller(a, b) ? a : b, &s1 = smaller(a, b) ? b : a;
    const Vec3f &f2 = smaller(c, d) ? c : d, &s2 = smaller(c, d) ? d : c;
    const float ux = s1.x - f1.x, uy = s1.y - f1.y;
    const float g = Cross(ux, uy, f2.x - f1.x, f2.y - f1.y), h = Cross(ux, uy, s2.x - f1.x, s2.y - f1.y);
    // Reordering the ends can change the rounding, so the side test is repeated on the ordered
    // points. On a false return out is left untouched.
    if (g * h > 0.0f) return false;
    if (g != 0.0f || h != 0.0f) {
        const float m = (s2.x - f2.x) * uy - (s2.y - f2.y) * ux;
        // A denominator this close to zero means nearly parallel segments, and dividing by it
        // could blow up t.
        if (m < FLT_MIN && m > -FLT_MIN) return false;
        // For (0, 0)-(4, 0) against (1, -1)-(1, 1), m is -8 and the numerator -2, so t = 0.25 and
        // the point is (1, 0).
        float t = ((s2.x - f2.x) * (f2.y - f1.y) - (s2.y - f2.y) * (f2.x - f1.x)) / m;
        // Rounding may push t slightly outside the segment, and the clamp keeps the point and its
        // z between the two ends.
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        out = {f1.x + t * ux, f1.y + t * uy, (1.0f - t) * f1.z + t * s1.z};
        return true;
    }
    const float length = ux * ux + uy * uy;
    const float p = (f2.x - f1.x) * ux + (f2.y - f1.y) * uy, q = (s2.x - f1.x) * ux + (s2.y - f1.y) * uy;
    if ((p < 0 && q < 0) || (p > length && q > length)) OSTRA_LOG_WARNING("Floating number imprecision");
    // Collinear overlap: one point of the shared stretch is chosen. It is f1 when the second
    // segment starts earlier, s1 when it runs past the end, otherwise f2; z comes with the chosen
    // end.
    if (p >= 0 && q >= 0)
        out = p > length || q > length ? s1 : f2;
    else
        out = f1;
    return true;
}

bool LineVsLine2d(const Vec3f &p, const Vec3f &q, const Vec3f &r, const Vec3f &s, Vec3f &out) {
    if ((p.x == q.x && p.y == q.y) || (r.x == s.x && r.y == s.y))
        OSTRA_LOG_WARNING("You should provide two different points to define a line");
    const float rsx = r.x - s.x, rsy = r.y - s.y;
    // f is zero for parallel lines, and g is then zero only if p lies on the line through r and s.
    // Otherwise g / f is the position along p to q, not limited to 0..1: p = (0, 0), q = (2, 0), r
    // = (3, 1), s = (3, -1) gives -6 / -4 = 1.5, so x = 3.
    const float f = Cross(rsx, rsy, q.x - p.x, q.y - p.y), g = Cross(rsx, rsy, r.x - p.x, r.y - p.y);
    if (f != 0.0f) {
        if (f < FLT_MIN && f > -FLT_MIN) return false;
        const float t = g * (1.0f / f);
        out = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
        return true;
    }
    if (g != 0.0f) return false;
    // The lines coincide, so p stands for the whole set of common points.
    out = p;
    return true;
}

bool DoLinesMeet2d(const Vec2f &p, const Vec2f &q, const Vec2f &r, const Vec2f &s) {
    if ((p.x == q.x && p.y == q.y) || (r.x == s.x && r.y == s.y))
        OSTRA_LOG_WARNING("You should provide two different points to define a line");
    const float rsx = r.x - s.x, rsy = r.y - s.y;
    // Only exact zero counts as parallel here, whereas LineVsLine2d also returns false for a
    // nonzero value below FLT_MIN.
    return Cross(rsx, rsy, q.x - p.x, q.y - p.y) != 0.0f || Cross(rsx, rsy, r.x - p.x, r.y - p.y) == 0.0f;
}

bool SegmentVsOrientedRectangle2d(const Vec2f &a, const Vec2f &b, const OrientedRectangle2d &r) {
    // The width extends to the left of the axis: corner (0, 0), axis (1, 0), length 4 and width 2
    // give (0, 0), (4, 0), (4, 2), (0, 2). The axis is not normalised, so its own length scales
    // both sides.
    const Vec2f along{r.m_axis.x * r.m_length, r.m_axis.y * r.m_length};
    const Vec2f left{-r.m_axis.y * r.m_width, r.m_axis.x * r.m_width};
    const Vec2f c0 = XY(r.m_corner);
    const Vec2f corners[4] = {c0,
                              {c0.x + along.x, c0.y + along.y},
                              {c0.x + along.x + left.x, c0.y + along.y + left.y},
                              {c0.x + left.x, c0.y + left.y}};
    const Vec2f segment[2] = {a, b};
    return ConvexOverlap2d(segment, 2, corners, 4);
}

bool SegmentVsQuad2d(const Vec2f &a, const Vec2f &b, const Vec2f &q0, const Vec2f &q1, const Vec2f &q2,
                     const Vec2f &q3) {
    const Vec2f segment[2] = {a, b};
    const Vec2f quad[4] = {q0, q1, q2, q3};
    return ConvexOverlap2d(segment, 2, quad, 4);
}

bool SegmentVsTriangle2d(const Vec2f &a, const Vec2f &b, const Vec2f &t0, const Vec2f &t1, const Vec2f &t2) {
    const Vec2f segment[2] = {a, b};
    const Vec2f triangle[3] = {t0, t1, t2};
    return ConvexOverlap2d(segment, 2, triangle, 3);
}

// Returns the squared distance times squareLength, which must be the squared length of a to b, and
// so avoids a division. All three branches carry the same factor: for p = (1, 3) and the segment
// (0, 0)-(2, 0), cross is 6 and 36 = 9 * 4.
float ScaledSquareDistancePointSegment2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, float squareLength) {
    const float ex = b.x - a.x, ey = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const float dot = px * ex + py * ey;
    if (dot <= 0.0f) return (px * px + py * py) * squareLength;
    if (dot >= squareLength) {
        const float qx = p.x - b.x, qy = p.y - b.y;
        return squareLength * (qx * qx + qy * qy);
    }
    const float cross = Cross(ex, ey, px, py);
    return cross * cross;
}

float SquareDistancePointSegment2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, float squareLength) {
    const float ex = b.x - a.x, ey = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const float dot = px * ex + py * ey;
    // A segment with a == b has dot zero and leaves here, before the division by squareLength.
    if (dot <= 0.0f) return px * px + py * py;
    if (dot >= squareLength) {
        const float qx = p.x - b.x, qy = p.y - b.y;
        return qx * qx + qy * qy;
    }
    const float cross = Cross(ex, ey, px, py);
    return cross * cross / squareLength;
}

// Takes the smallest of the four end-to-segment distances, which is the distance between segments
// that do not cross.
float SquareDistanceSegmentSegment2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d) {
    float ab = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    float cd = (d.x - c.x) * (d.x - c.x) + (d.y - c.y) * (d.y - c.y);
    ab = ab == 0.0f ? 1.0f : ab;
    cd = cd == 0.0f ? 1.0f : cd;
    float best = SquareDistancePointSegment2d(a, c, d, cd);
    for (float v : {SquareDistancePointSegment2d(b, c, d, cd), SquareDistancePointSegment2d(c, a, b, ab),
                    SquareDistancePointSegment2d(d, a, b, ab)})
        best = v < best ? v : best;
    return best;
}

} // namespace Intersections
} // namespace Ostra
