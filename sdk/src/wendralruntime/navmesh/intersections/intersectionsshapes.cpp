/*
 * Tests and measures flat shapes against each other, mostly in the x/y plane. Convex pairs are
 * turned into corner arrays for ConvexOverlap2d, with a separate bounds check when one side is an
 * axis-aligned box. Capsule tests are built from rectangle and disk tests. The two disk-movement
 * functions gather possible contacts in a NearestCandidate and return the one closest to the
 * start. The closest-point functions go edge by edge and report a squared distance, where FLT_MAX
 * means that no edge gave a result.
 */
#include "wendralruntime/navmesh/intersections/directionsector.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/separatingaxis2d.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace Ostra {
namespace Intersections {

namespace {

Vec2f ShapeXY(const Vec3f &v) {
    return {v.x, v.y};
}
float ShapeDot(float ux, float uy, float vx, float vy) {
    return ux * vx + uy * vy;
}
// Positive when p lies left of a->b, negative when right, 0 on the line. With a (0,0), b (2,0) and
// p (0,1) the result is 2, twice the triangle's area.
float ShapeOrient(const Vec3f &a, const Vec3f &b, const Vec3f &p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The rectangle grows from m_corner along m_axis and to the left of it: corner (0,0), axis (1,0),
// length 4 and width 2 give (0,0), (4,0), (4,2), (0,2). The corners must stay in ring order,
// because ConvexOverlap2d takes neighbouring entries as edges.
void RectangleCorners(const OrientedRectangle2d &r, Vec2f *corners) {
    const float ax = r.m_axis.x * r.m_length, ay = r.m_axis.y * r.m_length;
    const float lx = -r.m_axis.y * r.m_width, ly = r.m_axis.x * r.m_width;
    corners[0] = {r.m_corner.x, r.m_corner.y};
    corners[1] = {r.m_corner.x + ax, r.m_corner.y + ay};
    corners[2] = {r.m_corner.x + ax + lx, r.m_corner.y + ay + ly};
    corners[3] = {r.m_corner.x + lx, r.m_corner.y + ly};
}

void BoxCorners(const Box2f &box, Vec2f *corners) {
    corners[0] = {box.m_minX, box.m_minY};
    corners[1] = {box.m_maxX, box.m_minY};
    corners[2] = {box.m_maxX, box.m_maxY};
    corners[3] = {box.m_minX, box.m_maxY};
}

// The axis-aligned part of a box test: the points' bounding box overlaps the box. Done apart from the
// edge normals so that a box flattened to a line or a point keeps its two axes.
bool BoundsOverlap(const Vec2f *points, int count, const Box2f &box) {
    // The loop only widens these bounds, so it depends on a default Box2f starting with its minima
    // above and its maxima below the coordinates it meets.
    Box2f bounds;
    for (int i = 0; i < count; ++i) {
        bounds.m_minX = points[i].x < bounds.m_minX ? points[i].x : bounds.m_minX;
        bounds.m_minY = points[i].y < bounds.m_minY ? points[i].y : bounds.m_minY;
        bounds.m_maxX = points[i].x > bounds.m_maxX ? points[i].x : bounds.m_maxX;
        bounds.m_maxY = points[i].y > bounds.m_maxY ? points[i].y : bounds.m_maxY;
    }
    return bounds.Intersects(box);
}

Vec2f Normalized(const Vec2f &v) {
    Vec2f unit;
    v.GetNormalized(unit);
    return unit;
}

float SquareDistance2d(const Vec3f &a, const Vec3f &b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

bool OrientedRectangleVsBox2d(const OrientedRectangle2d &rectangle, const Box2f &box) {
    Vec2f r[4], b[4];
    RectangleCorners(rectangle, r);
    BoxCorners(box, b);
    // The cheap bounds check goes first. The second test adds the rectangle's own axes, which
    // matter when a tilted rectangle's bounding box reaches the box but the rectangle does not.
    return BoundsOverlap(r, 4, box) && ConvexOverlap2d(r, 4, b, 4);
}

bool SegmentVsBox2d(const Vec2f &a, const Vec2f &b, const Box2f &box) {
    const Vec2f segment[2] = {a, b};
    Vec2f corners[4];
    BoxCorners(box, corners);
    // A segment from (0,3) to (3,0) passes the bounds check against the box (2,2)-(3,3), but its
    // normal separates them: x + y is 3 along the segment and at least 4 in the box.
    return BoundsOverlap(segment, 2, box) && ConvexOverlap2d(segment, 2, corners, 4);
}

bool TriangleVsBox2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2, const Box2f &box) {
    const Vec2f triangle[3] = {t0, t1, t2};
    Vec2f corners[4];
    BoxCorners(box, corners);
    return BoundsOverlap(triangle, 3, box) && ConvexOverlap2d(triangle, 3, corners, 4);
}

bool TriangleVsOrientedRectangle2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2,
                                   const OrientedRectangle2d &rectangle) {
    const Vec2f triangle[3] = {t0, t1, t2};
    Vec2f corners[4];
    RectangleCorners(rectangle, corners);
    return ConvexOverlap2d(triangle, 3, corners, 4);
}

// Either winding will do for either triangle, since whole intervals are compared rather than
// signs.
bool TriangleVsTriangle2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2, const Vec2f &u0, const Vec2f &u1,
                          const Vec2f &u2) {
    const Vec2f t[3] = {t0, t1, t2};
    const Vec2f u[3] = {u0, u1, u2};
    return ConvexOverlap2d(t, 3, u, 3);
}

// Tests the infinite plane through the triangle, so a true result says nothing about the
// triangle's own extent. The box is first stretched down by `below` and up by `above`; the plane
// meets it when the signed distances of its eight corners reach or straddle 0. For a level
// triangle at z 5 and a box from 0 to 4, `above` = 1 touches and 0.5 does not.
bool TrianglePlaneVsBox3d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const OrientedBox3d &box,
                          float below, float above) {
    const float ux = t1.x - t0.x, uy = t1.y - t0.y, uz = t1.z - t0.z;
    const float vx = t2.x - t0.x, vy = t2.y - t0.y, vz = t2.z - t0.z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A triangle without area keeps a zero normal; every corner distance is then 0 and the
    // function returns true.
    if (length > 0.0f) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    Vec2f corners[4];
    RectangleCorners({box.m_corner, box.m_axis, box.m_length, box.m_width}, corners);
    float lowest = FLT_MAX, highest = -FLT_MAX;
    for (const Vec2f &c : corners)
        for (float z : {box.m_corner.z - below, box.m_corner.z + box.m_height + above}) {
            const float d = nx * (c.x - t0.x) + ny * (c.y - t0.y) + nz * (z - t0.z);
            lowest = d < lowest ? d : lowest;
            highest = d > highest ? d : highest;
        }
    return lowest <= 0.0f && 0.0f <= highest;
}

// The rectangle alone is enough for a hit. Otherwise the disks at c0 and c1 count only if the
// segment also meets the rectangle lengthened at both ends, which keeps a disk wider than the
// rectangle from adding hits beside it.
bool SegmentVsQuadOrDisk2d(const Vec3f &a, const Vec3f &b, const OrientedRectangle2d &rectangle,
                           const Vec3f &c0, const Vec3f &c1, float radius) {
    if (SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), rectangle)) return true;
    OrientedRectangle2d band = rectangle;
    // The corner moves back by the radius and the length grows by twice that, so a length of 10
    // with radius 2 becomes 14, centred on the same middle.
    band.m_corner.x -= radius * rectangle.m_axis.x;
    band.m_corner.y -= radius * rectangle.m_axis.y;
    band.m_length += 2.0f * radius;
    if (!SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), band)) return false;
    return SegmentVsDisk2d(a, b, c0, radius) || SegmentVsDisk2d(a, b, c1, radius);
}

// The disk counts only together with the second rectangle, while the first rectangle decides by
// itself. Both conditions are put to the whole segment, not to one shared point.
bool SegmentVsCapsules2d(const Vec3f &a, const Vec3f &b, const OrientedRectangle2d &first,
                         const Vec3f &centre, float radius, const OrientedRectangle2d &second) {
    if (SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), first)) return true;
    return SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), second) &&
           SegmentVsDisk2d(a, b, centre, radius);
}

bool SegmentVsCapsule2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                        const Vec2f &direction, float length) {
    const Vec2f d = Normalized(direction);
    const Vec3f far{centre.x + length * d.x, centre.y + length * d.y, centre.z};
    if (SegmentVsDisk2d(a, b, centre, radius) || SegmentVsDisk2d(a, b, far, radius)) return true;
    // A rectangle's width grows to the left of its axis, so the corner is set one radius to the
    // right of the centre to straddle the middle line. Centre (0,0), direction (1,0), radius 2 and
    // length 10 give a body from (0,-2) to (10,2).
    const OrientedRectangle2d body{
        {centre.x + radius * d.y, centre.y - radius * d.x, centre.z}, d, length, 2 * radius};
    return SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), body);
}

// The body may reach further on one side of the middle line than on the other, and only the far
// end is rounded; the near end stays flat at the centre.
bool SegmentVsOffsetCapsule2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float capRadius,
                              const Vec2f &direction, float length, float rightWidth, float leftWidth) {
    const Vec2f d = Normalized(direction);
    const float width = rightWidth + leftWidth;
    const OrientedRectangle2d body{
        {centre.x + rightWidth * d.y, centre.y - rightWidth * d.x, centre.z}, d, length, width};
    if (SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), body)) return true;
    const Vec3f far{centre.x + length * d.x, centre.y + length * d.y, centre.z};
    // Continues the body past its far end by capRadius at the same width. The disk must be met as
    // well, so the cap is not widened by a radius larger than the side widths.
    const OrientedRectangle2d cap{
        {far.x + rightWidth * d.y, far.y - rightWidth * d.x, far.z}, d, capRadius, width};
    return SegmentVsOrientedRectangle2d(ShapeXY(a), ShapeXY(b), cap) && SegmentVsDisk2d(a, b, far, capRadius);
}

// Finds up to two crossings with the full circle, in order from a to b, then sorts them against
// the arc's sector. It returns 1 with one point in out, or 0 with out untouched. When both
// crossings lie on the arc, the one met first when turning from arcStart wins, not the one nearest
// a.
u32 ComputeSegmentVsCircleArcIntersection2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                            bool clockwise, const Vec3f &arcStart, const Vec3f &arcEnd,
                                            Vec3f &out, float tolerance) {
    const SegmentVsDiskData data(a, b, centre, radius);
    Vec3f points[2];
    int count = 0;
    // The zero-length check guards the division: a segment that is a single point gives no
    // crossing here.
    if (data.m_kind == 1 && data.m_l2 != 0.0f) {
        const float t = data.m_t / data.m_l2;
        points[count++] = data.PointAt(t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t);
    } else if (data.m_kind == 2 && data.m_l2 != 0.0f) {
        const float root = std::sqrt(data.m_delta);
        // The entry crossing exists only if the segment starts on or outside the circle, and the
        // exit below only if it ends there. From (-5,0) to (5,0) with radius 3 around the origin,
        // m_l2 is 100, m_t 50 and root 60, so t is 0.2 and 0.8: the points (-3,0) and (3,0).
        if (data.m_t >= 0.0f && data.m_k2 >= data.m_r2) {
            const float t = (2.0f * data.m_t - root) / (2.0f * data.m_l2);
            points[count++] = data.PointAt(t > 0.0f ? t : 0.0f);
        }
        if (data.m_t <= data.m_l2 && data.m_m2 >= data.m_r2) {
            const float t = (2.0f * data.m_t + root) / (2.0f * data.m_l2);
            points[count++] = data.PointAt(t < 1.0f ? t : 1.0f);
        }
    }
    if (count == 0) return 0;
    auto direction = [&](const Vec3f &p) {
        return Vec2f{(p.x - centre.x) / radius, (p.y - centre.y) / radius};
    };
    const u32 rotation = clockwise ? 2 : 3;
    const Vec2f start = direction(arcStart);
    Vec2f end = direction(arcEnd);
    const u32 first = ClassifyDirectionInSector(start, end, rotation, direction(points[0]), tolerance);
    const Vec3f *candidate = nullptr;
    // A sector result of 2 answers with arcStart itself, 1 and 3 with arcEnd, 0 with the crossing
    // and 4 with nothing. The arc's start cannot be beaten, so it returns at once.
    if (first == 2) {
        out = arcStart;
        return 1;
    }
    if (count == 1) {
        if (first == 4) return 0;
        out = first == 0 ? points[0] : arcEnd;
        return 1;
    }
    // An accepted first crossing becomes the new end of the sector, so the second can win only by
    // lying between arcStart and it. On a counter-clockwise arc from 0 to 180 degrees, crossings
    // at 120 and then 30 return the one at 30.
    if (first == 0) {
        end = direction(points[0]);
        candidate = &points[0];
    } else if (first == 1 || first == 3) {
        candidate = &arcEnd;
    }
    const u32 second = ClassifyDirectionInSector(start, end, rotation, direction(points[1]), tolerance);
    if (second == 0) {
        out = points[1];
        return 1;
    }
    if (second == 2) {
        out = arcStart;
        return 1;
    }
    // The second crossing falls on the sector's end, which is the first crossing if that was
    // accepted and arcEnd otherwise.
    if (second == 1 || second == 3) {
        out = first == 0 ? points[0] : arcEnd;
        return 1;
    }
    if (!candidate) return 0;
    out = *candidate;
    return 1;
}

namespace {

// The candidate nearest (2D) to an origin.
struct NearestCandidate {
    explicit NearestCandidate(const Vec3f &from) : origin(from) {}

    Vec3f origin;
    bool found = false;
    float best = FLT_MAX;
    Vec3f point;

    void Keep(const Vec3f &candidate) {
        const float d = SquareDistance2d(candidate, origin);
        // The first candidate is taken whatever its distance. After that only a strictly nearer
        // one replaces it, so ties keep the earlier candidate.
        if (!found || d < best) {
            best = d;
            point = candidate;
            found = true;
        }
    }
};

// The crossings of P->Q with the edge moved by -r and +r along its unit normal; an edge of zero
// length is not moved, or gives nothing when asked.
void KeepOffsetEdgeCrossings(const Vec3f &p, const Vec3f &q, const Vec3f &e0, const Vec3f &e1, float radius,
                             bool skipPointEdge, NearestCandidate &nearest) {
    const float ex = e1.x - e0.x, ey = e1.y - e0.y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (length == 0.0f && skipPointEdge) return;
    // Testing the length avoids a division by zero; a point edge keeps a zero offset, and both
    // passes below then use the same point.
    const float nx = length > 0.0f ? -ey / length * radius : 0.0f,
                ny = length > 0.0f ? ex / length * radius : 0.0f;
    // Both sides are tried because the path may come from either one: an edge from (0,0) to (4,0)
    // with radius 1 gives lines at y = -1 and y = 1.
    for (float side : {-1.0f, 1.0f}) {
        const Vec3f s0{e0.x + side * nx, e0.y + side * ny, e0.z},
            s1{e1.x + side * nx, e1.y + side * ny, e1.z};
        Vec3f crossing;
        if (ComputeSegmentVsSegmentIntersection2d(p, q, s0, s1, crossing)) nearest.Keep(crossing);
    }
}

} // namespace

// Treats the moving disk as a point and grows the edge by the radius instead: a disk round each
// end and a shifted copy of the edge on each side. The result is the disk's centre at the nearest
// contact, and out is written only on a hit.
bool ComputeDiskCastVsSegmentCollision2d(const Vec3f &p, const Vec3f &q, const Vec3f &e0, const Vec3f &e1,
                                         float radius, Vec3f &out) {
    NearestCandidate nearest(p);
    Vec3f candidate;
    if (ComputeSegmentEntryInDisk2d(p, q, e0, radius, candidate)) nearest.Keep(candidate);
    if (ComputeSegmentEntryInDisk2d(p, q, e1, radius, candidate)) nearest.Keep(candidate);
    KeepOffsetEdgeCrossings(p, q, e0, e1, radius, false, nearest);
    if (nearest.found) out = nearest.point;
    return nearest.found;
}

bool ComputeDiskSweepContact(const Vec3f &start, const Vec3f &end, const Vec3f &s0, const Vec3f &s1,
                             float radius, Vec3f &out) {
    NearestCandidate nearest(start);
    KeepOffsetEdgeCrossings(start, end, s0, s1, radius, true, nearest);
    for (const Vec3f *c : {&s0, &s1}) {
        const SegmentVsDiskData data(start, end, *c, radius);
        if (data.m_kind == 0) continue;
        if (data.m_k2 <= data.m_r2) { // already touching at the start
            // This candidate is at distance 0 from the origin, so no later one can replace it.
            nearest.Keep(start);
            continue;
        }
        // A sweep that does not move and is not touching already has no later contact, and the
        // division below needs a length.
        if (data.m_l2 == 0.0f) continue;
        // The smaller root is the moment of entry. Holding m_delta at 0 or above keeps the square
        // root from giving NaN when rounding takes a grazing contact slightly negative.
        const float t =
            (2.0f * data.m_t - std::sqrt(data.m_delta > 0.0f ? data.m_delta : 0.0f)) / (2.0f * data.m_l2);
        nearest.Keep(data.PointAt(t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t));
    }
    if (nearest.found) out = nearest.point;
    return nearest.found;
}

// Expects the vertices counter-clockwise, since only edges with p strictly on their right are
// measured. A point inside is its own closest point, at distance 0.
void ClosestPointOnTriangle2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &p, Vec3f &out,
                              float &squareDistance) {
    if (IsPointInTriangleTieBreak2d(ShapeXY(p), ShapeXY(t0), ShapeXY(t1), ShapeXY(t2))) {
        out = p;
        squareDistance = 0.0f;
        return;
    }
    squareDistance = FLT_MAX;
    const Vec3f *v[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        const Vec3f &a = *v[i], &b = *v[(i + 1) % 3];
        // For the triangle (0,0), (4,0), (0,3) and p (2,-1) only the first edge passes, with -4;
        // the others give 10 and 6. The result is a squared distance of 1.
        if (ShapeOrient(a, b, p) >= 0.0f) continue;
        Vec3f point;
        float square;
        ClosestPointOnSegment(a, b, p, point, square);
        if (square < squareDistance) {
            squareDistance = square;
            out = point;
        }
    }
}

// Gives the point of p->q nearest to the edge, looking only at the strip between the
// perpendiculars through e0 and e1. The returned point lies on p->q, not on the edge.
void ClosestPointOfSegmentToEdgeBand2d(const Vec3f &p, const Vec3f &q, const Vec3f &e0, const Vec3f &e1,
                                       float width, Vec3f &out, float &squareDistance) {
    if (ComputeSegmentVsSegmentIntersection2d(p, q, e0, e1, out)) {
        squareDistance = 0.0f;
        return;
    }
    const float ex = e1.x - e0.x, ey = e1.y - e0.y;
    auto before = [&](const Vec3f &x) { return ShapeDot(x.x - e0.x, x.y - e0.y, ex, ey) < 0.0f; };
    auto beyond = [&](const Vec3f &x) { return ShapeDot(x.x - e1.x, x.y - e1.y, -ex, -ey) < 0.0f; };
    // Both ends past the same perpendicular means that no part of the segment is in the strip. A
    // caller keeping a running minimum with a strict comparison ignores FLT_MAX.
    if ((before(p) && before(q)) || (beyond(p) && beyond(q))) {
        squareDistance = FLT_MAX;
        out = Vec3f();
        return;
    }
    const float length = std::sqrt(ex * ex + ey * ey);
    const float nx = length > 0.0f ? -ey / length : 0.0f, ny = length > 0.0f ? ex / length : 0.0f;
    Vec3f clipped[2] = {p, q};
    for (Vec3f &x : clipped) {
        Vec3f crossing;
        if (before(x)) {
            // An end outside the strip moves to where p->q meets the perpendicular. That line is
            // drawn only to the left of the edge and only `width` long; without a crossing the end
            // stays where it is.
            if (ComputeSegmentVsSegmentIntersection2d(p, q, e0, {e0.x + width * nx, e0.y + width * ny, e0.z},
                                                      crossing))
                x = crossing;
        } else if (beyond(x)) {
            if (ComputeSegmentVsSegmentIntersection2d(p, q, e1, {e1.x + width * nx, e1.y + width * ny, e1.z},
                                                      crossing))
                x = crossing;
        }
    }
    // Height over the edge's line changes evenly along a segment, so with crossings handled above
    // the nearer end decides. For the edge (0,0)-(10,0), p (2,5) and q (8,3), the heights 5 and 3
    // select q with 9.
    const float j = ShapeDot(clipped[0].x - e0.x, clipped[0].y - e0.y, nx, ny);
    const float k = ShapeDot(clipped[1].x - e0.x, clipped[1].y - e0.y, nx, ny);
    if (j * j >= k * k) {
        out = clipped[1];
        squareDistance = k * k;
    } else {
        out = clipped[0];
        squareDistance = j * j;
    }
}

// The result is a point of the segment, not of the triangle. An end inside the triangle gives 0 at
// once; a segment that passes right through has both ends outside and gets its 0 from the edge
// crossing.
void ClosestPointOfTriangleToSegment2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &s0,
                                       const Vec3f &s1, float width, Vec3f &out, float &squareDistance) {
    for (const Vec3f *s : {&s0, &s1})
        if (IsPointInTriangleTieBreak2d(ShapeXY(*s), ShapeXY(t0), ShapeXY(t1), ShapeXY(t2))) {
            out = *s;
            squareDistance = 0.0f;
            return;
        }
    squareDistance = FLT_MAX;
    const Vec3f *v[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        Vec3f point;
        float square;
        ClosestPointOfSegmentToEdgeBand2d(s0, s1, *v[i], *v[(i + 1) % 3], width, point, square);
        if (square < squareDistance) {
            squareDistance = square;
            out = point;
        }
    }
}

// Cuts a->b to the wedge that opens from the apex and returns the end with the least advance along
// `direction`. squareDistance is that advance squared, not the distance to the apex. With apex
// (0,0), direction (1,0), length 10 and halfWidth 5, the segment (4,1)-(6,-1) lies inside and
// gives (4,1) with 16.
void ClipSegmentInTriangle2d(const Vec3f &a, const Vec3f &b, const Vec3f &apex, const Vec2f &direction,
                             float length, float halfWidth, Vec3f &out, float &squareDistance) {
    const Vec2f d = direction, dl{-direction.y, direction.x};
    const Vec2f left{length * d.x + halfWidth * dl.x, length * d.y + halfWidth * dl.y};
    const Vec2f right{length * d.x - halfWidth * dl.x, length * d.y - halfWidth * dl.y};
    // A point exactly on the left side counts as outside, while one exactly on the right side
    // counts as inside.
    auto outsideLeft = [&](const Vec3f &x) {
        return left.x * (x.y - apex.y) - left.y * (x.x - apex.x) >= 0.0f;
    };
    auto outsideRight = [&](const Vec3f &x) {
        return right.x * (x.y - apex.y) - right.y * (x.x - apex.x) < 0.0f;
    };
    if ((outsideLeft(a) && outsideLeft(b)) || (outsideRight(a) && outsideRight(b))) {
        squareDistance = FLT_MAX;
        out = Vec3f();
        return;
    }
    const Vec3f leftEnd{apex.x + left.x, apex.y + left.y, apex.z},
        rightEnd{apex.x + right.x, apex.y + right.y, apex.z};
    Vec3f clipped[2] = {a, b};
    for (Vec3f &x : clipped) {
        Vec3f crossing;
        if (outsideLeft(x)) {
            if (ComputeSegmentVsSegmentIntersection2d(a, b, apex, leftEnd, crossing)) x = crossing;
        } else if (outsideRight(x)) {
            if (ComputeSegmentVsSegmentIntersection2d(a, b, apex, rightEnd, crossing)) x = crossing;
        }
    }
    const float f = ShapeDot(d.x, d.y, clipped[0].x - apex.x, clipped[0].y - apex.y);
    const float g = ShapeDot(d.x, d.y, clipped[1].x - apex.x, clipped[1].y - apex.y);
    if (f > g) {
        out = clipped[1];
        // An advance behind the apex becomes 0; squaring it would make a point behind look far
        // ahead.
        squareDistance = g <= 0.0f ? 0.0f : g * g;
    } else {
        out = clipped[0];
        squareDistance = f <= 0.0f ? 0.0f : f * f;
    }
}

void ClipTriangleEdgesInTriangle2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &apex,
                                   const Vec2f &direction, float length, float halfWidth, Vec3f &out,
                                   float &squareDistance) {
    squareDistance = FLT_MAX;
    const Vec3f *v[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        const Vec3f &a = *v[i], &b = *v[(i + 1) % 3];
        // Only edges with the apex strictly on their left are measured. For an apex at (0,0), the
        // edge (5,-3)->(5,3) gives 30 and is used, while the same edge reversed gives -30 and is
        // skipped.
        if (ShapeOrient(a, b, apex) <= 0.0f) continue;
        Vec3f point;
        float square;
        ClipSegmentInTriangle2d(a, b, apex, direction, length, halfWidth, point, square);
        if (square < squareDistance) {
            squareDistance = square;
            out = point;
        }
    }
}

} // namespace Intersections
} // namespace Ostra
