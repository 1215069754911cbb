// Geometric predicates and constructions of the navigation mesh. Three arithmetic forms:
//  - CoordPos: 32-bit coordinates; the forms marked "32-bit products" need coordinate differences
//    within 32767, the others widen;
//  - CoordPos64: 64-bit coordinates, decided exactly (128-bit products) for coordinates within
//    +-2^61, which covers every position of a world;
//  - 2d and world-position forms: single precision, x and y decide, the altitude is carried along.
// A point on an edge E0->E1 counts as inside a half-open (tie-break) test when the edge points
// towards +x, or is vertical and points towards +y: of two triangles sharing an edge, exactly one
// holds the point.
#pragma once

#include "wendralruntime/math/box2f.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// The set-up shared by the segment-versus-disk operations, for segment A->B and disk (C, r).
struct SegmentVsDiskData {
    Vec3f m_a, m_b;
    float m_dx = 0, m_dy = 0; // B - A
    float m_cx = 0, m_cy = 0; // C - A
    float m_l2 = 0, m_k2 = 0, m_t = 0, m_t2 = 0, m_r2 = 0, m_delta = 0, m_m2 = 0;
    // 0 apart, 1 touching (tangent or on the circle), 2 meeting.
    u32 m_kind = 0;

    SegmentVsDiskData(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius);
    // The point at parameter t along the segment, altitude interpolated.
    Vec3f PointAt(float t) const;
};

// An oriented rectangle: a corner, a unit axis, the length along it and the width to its left.
struct OrientedRectangle2d {
    Vec3f m_corner;
    Vec2f m_axis;
    float m_length = 0.0f;
    float m_width = 0.0f;
};

// An oriented box standing on its corner: the rectangle of OrientedRectangle2d raised by a height.
struct OrientedBox3d {
    Vec3f m_corner;
    Vec2f m_axis;
    float m_length = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

struct IntegerBox {
    i64 m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
};

namespace Intersections {

// ---- 32-bit forms ----
// Closed triangle (32-bit products).
bool IsPointInTriangleCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b, const CoordPos &c);
// Half-open triangle (32-bit products).
bool IsPointInTriangleTieBreakCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b,
                                       const CoordPos &c);
// Positive when D is inside the circle through the counter-clockwise A, B, C. A component of 256 or
// more in magnitude logs the precision warning; the value is exact, saturated to 64 bits.
i64 ComputeInCircleDeterminantCoordPos(const CoordPos &a, const CoordPos &b, const CoordPos &c,
                                       const CoordPos &d);
// The segments cross, share no end, and the nearest-integer crossing is none of the ends. The point
// is written whenever they cross without a shared end.
bool ComputeProperCrossingCoordPos(const CoordPos &a, const CoordPos &b, const CoordPos &c, const CoordPos &d,
                                   CoordPos &out);
// The segment's bounding box overlaps the box and its line does not leave the four corners strictly
// on one side (32-bit products).
bool SegmentVsBoxCoordPos(const CoordPos &a, const CoordPos &b, const Box2i &box);

// ---- grid forms of the floor rebuild (exact over the whole 32-bit range) ----
// The y of segment P->Q at x, floored (towards -infinity); P.y for a horizontal segment or x = P.x;
// 2147483646 for a vertical segment. Saturated to 32 bits.
i32 SegmentYAtXCoordPos(i32 x, const CoordPos &p, const CoordPos &q);
// The crossing of two segments, each coordinate floored. False when they share an end, are
// parallel (collinear included), both vertical, or the floored point leaves the boxes' overlap.
bool SegmentVsSegmentIntersectionCoordPos(const CoordPos &a0, const CoordPos &a1, const CoordPos &b0,
                                          const CoordPos &b1, CoordPos &out);
// The side of the quad C1..C4 through which the ray O->T leaves it: 0 to 3.
u32 QuadExitSide(const Vec2f *corners, const Vec2f &origin, const Vec2f &target);
// The segment touches the closed box (64-bit products).
bool SegmentVsBox2i(const CoordPos &a, const CoordPos &b, const Box2i &box);
// The triangle, of either orientation, overlaps the closed box [corner, corner + size - 1].
bool TriangleVsBox2i(const CoordPos &t0, const CoordPos &t1, const CoordPos &t2, const CoordPos &corner,
                     const CoordPos &size);
// P inside the counter-clockwise triangle ABC under the half-open rule (64-bit products).
bool IsInsideTriangleCoordPos(const CoordPos &p, const CoordPos &a, const CoordPos &b, const CoordPos &c);

// ---- 64-bit forms (exact) ----
// cross(e, P - A) > 0; logs the precision warning for each input difference beyond 32 bits.
bool IsStrictlyOnLeftSideCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &e);
// The same under the half-open rule: >= 0 counts when e points towards +x (or is vertical, +y).
bool IsOnLeftSideTieBreakCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &e);
bool IsPointInTriangleTieBreakCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                         const CoordPos64 &c);
// Closed crossing test; collinear segments meet when they overlap or touch.
bool SegmentVsSegmentCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                const CoordPos64 &d);
// The crossing of segments that meet, divided with truncation towards zero.
void ComputeSegmentIntersectionCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                          const CoordPos64 &d, CoordPos64 &out);
// The same with the offset from A taken to the nearest integer, halves towards -infinity, held in
// 32 bits.
void ComputeRoundedSegmentIntersectionCoordPos64(const CoordPos64 &a, const CoordPos64 &b,
                                                 const CoordPos64 &c, const CoordPos64 &d, CoordPos64 &out);
// Lines PQ and RS. kind 0: they cross at out (truncated); kind 1: parallel; true when they cross or
// coincide (then out = P).
bool LineVsLineCoordPos64(const CoordPos64 &p, const CoordPos64 &q, const CoordPos64 &r, const CoordPos64 &s,
                          CoordPos64 &out, u32 &kind);
bool DoLinesMeetCoordPos64(const CoordPos64 &p, const CoordPos64 &q, const CoordPos64 &r,
                           const CoordPos64 &s);
bool SegmentVsBoxCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const IntegerBox &box);
bool SegmentVsTriangleCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &t0,
                                 const CoordPos64 &t1, const CoordPos64 &t2);
// The parallelogram O, O + U, O + U + V, O + V.
bool SegmentVsParallelogramCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &o,
                                      const CoordPos64 &u, const CoordPos64 &v);
bool TriangleVsParallelogramCoordPos64(const CoordPos64 &t0, const CoordPos64 &t1, const CoordPos64 &t2,
                                       const CoordPos64 &o, const CoordPos64 &u, const CoordPos64 &v);
// Low byte 1 when they overlap.
u32 ParallelogramVsBoxCoordPos64(const CoordPos64 &o, const CoordPos64 &u, const CoordPos64 &v,
                                 const IntegerBox &box);
void ClosestPointOnSegmentCoordPos64(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &p,
                                     CoordPos64 &out, u64 &squareDistance);
// Squared distances; a value beyond 64 bits saturates.
u64 SquareDistancePointSegmentCoordPos64(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                         u64 squareLength);
// The squared distance times the squared length (no division).
u64 ScaledSquareDistancePointSegment(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                                     u64 squareLength);
// Smallest end-to-segment squared distance of the two segments (a zero length counts as 1); crossing
// segments do not give 0.
u64 SquareDistanceSegmentSegment(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                 const CoordPos64 &d);
// The name the ray walks use for SquareDistanceSegmentSegment.
u64 ScaledSquareDistanceSegmentSegment(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                                       const CoordPos64 &d);

// ---- float forms ----
bool IsPointInTriangleTieBreak2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, const Vec2f &c);
bool IsInsideOrOnCircumcircle2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d);
bool IsStrictlyInsideCircumcircle2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d);
bool SegmentVsSegment2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d);
// The crossing of AB and CD, the same whatever the segments' directions.
bool ComputeSegmentVsSegmentIntersection2d(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                                           Vec3f &out);
// Lines PQ and RS; the altitude follows PQ. Coincident lines give P.
bool LineVsLine2d(const Vec3f &p, const Vec3f &q, const Vec3f &r, const Vec3f &s, Vec3f &out);
bool DoLinesMeet2d(const Vec2f &p, const Vec2f &q, const Vec2f &r, const Vec2f &s);
bool SegmentVsOrientedRectangle2d(const Vec2f &a, const Vec2f &b, const OrientedRectangle2d &rectangle);
bool SegmentVsQuad2d(const Vec2f &a, const Vec2f &b, const Vec2f &q0, const Vec2f &q1, const Vec2f &q2,
                     const Vec2f &q3);
bool SegmentVsTriangle2d(const Vec2f &a, const Vec2f &b, const Vec2f &t0, const Vec2f &t1, const Vec2f &t2);
// The point of AB nearest to P in x, y (altitude interpolated), and its squared 2D distance. Inline:
// the channel strip's opposite walk calls it twice a corner and often needs only the distance.
inline void ClosestPointOnSegment(const Vec3f &a, const Vec3f &b, const Vec3f &p, Vec3f &out,
                                  float &squareDistance) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float dot = (p.x - a.x) * ex + (p.y - a.y) * ey, length = ex * ex + ey * ey;
    if (dot <= 0.0f) {
        out = a;
    } else if (dot >= length) {
        out = b;
    } else {
        const float t = dot / length;
        out = {a.x + ex * t, a.y + ey * t, a.z + (b.z - a.z) * t};
    }
    const float dx = p.x - out.x, dy = p.y - out.y;
    squareDistance = dx * dx + dy * dy;
}
float SquareDistancePointSegment2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, float squareLength);
float ScaledSquareDistancePointSegment2d(const Vec2f &p, const Vec2f &a, const Vec2f &b, float squareLength);
float SquareDistanceSegmentSegment2d(const Vec2f &a, const Vec2f &b, const Vec2f &c, const Vec2f &d);

// ---- disks (float, world positions) ----
bool SegmentVsDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius);
bool ComputeSegmentClosestPointInDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                        Vec3f &out);
bool ComputeSegmentEntryInDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                 Vec3f &out);
bool ComputeSegmentVsCircleCrossing2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                      Vec3f &out);
// A disk of radius r moving from C along the unit direction D over distance L against edge E0E1: the
// first contact point (altitude of C) and the squared distance travelled before it; 0 when the edge
// already touches the disk, FLT_MAX (and a zero point) when it is never touched.
void ComputeDiskCastCollision(const Vec3f &e0, const Vec3f &e1, const Vec3f &centre, float radius,
                              const Vec2f &direction, float distance, Vec3f &out, float &squareDistance);
// The nearest contact over the edges that have C strictly on their left; FLT_MAX when none.
void ComputeDiskCastCollisionWithTriangle(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2,
                                          const Vec3f &centre, float radius, const Vec2f &direction,
                                          float distance, Vec3f &out, float &squareDistance);
// The squared contact distance alone, the sort key of triangles in a disk cast.
float ComputeDiskCastTriangleKey(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &centre,
                                 float radius, const Vec2f &direction, float distance);

// ---- other shapes (float; closed separating-axis tests) ----
bool OrientedRectangleVsBox2d(const OrientedRectangle2d &rectangle, const Box2f &box);
// No normal axis for a zero-length segment.
bool SegmentVsBox2d(const Vec2f &a, const Vec2f &b, const Box2f &box);
bool TriangleVsBox2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2, const Box2f &box);
bool TriangleVsOrientedRectangle2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2,
                                   const OrientedRectangle2d &rectangle);
bool TriangleVsTriangle2d(const Vec2f &t0, const Vec2f &t1, const Vec2f &t2, const Vec2f &u0, const Vec2f &u1,
                          const Vec2f &u2);
// The triangle's plane passes between the lowest and highest corner of the box, whose altitude range
// is widened by `below` under its corner and `above` over its top.
bool TrianglePlaneVsBox3d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const OrientedBox3d &box,
                          float below, float above);

// ---- capsules and arcs ----
// The segment meets the rectangle, or meets the rectangle lengthened by r at both ends and one of the
// disks (C0, r), (C1, r).
bool SegmentVsQuadOrDisk2d(const Vec3f &a, const Vec3f &b, const OrientedRectangle2d &rectangle,
                           const Vec3f &c0, const Vec3f &c1, float radius);
bool SegmentVsCapsules2d(const Vec3f &a, const Vec3f &b, const OrientedRectangle2d &first,
                         const Vec3f &centre, float radius, const OrientedRectangle2d &second);
// The capsule from C along `direction` (normalised here) over `length`, of radius r.
bool SegmentVsCapsule2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                        const Vec2f &direction, float length);
bool SegmentVsOffsetCapsule2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float capRadius,
                              const Vec2f &direction, float length, float rightWidth, float leftWidth);
// The crossing of AB with the arc of circle (C, r) from arcStart to arcEnd (clockwise when
// `clockwise`) that comes first along the arc; an arc end stands for a crossing along its direction.
// Low byte 1 when found.
u32 ComputeSegmentVsCircleArcIntersection2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                            bool clockwise, const Vec3f &arcStart, const Vec3f &arcEnd,
                                            Vec3f &out, float tolerance);
// The first centre position on P->Q at which the disk of radius r touches edge E0E1.
bool ComputeDiskCastVsSegmentCollision2d(const Vec3f &p, const Vec3f &q, const Vec3f &e0, const Vec3f &e1,
                                         float radius, Vec3f &out);
// The first centre position on start->end at which a disk of radius r meets segment S0S1.
bool ComputeDiskSweepContact(const Vec3f &start, const Vec3f &end, const Vec3f &s0, const Vec3f &s1,
                             float radius, Vec3f &out);

// ---- closest points and clipping ----
// P itself and 0 inside (half-open rule); else the nearest point on the edges that have P strictly
// outside; FLT_MAX when none.
void ClosestPointOnTriangle2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &p, Vec3f &out,
                              float &squareDistance);
// The point of PQ nearest to the edge within the band of `width` on the edge's left.
void ClosestPointOfSegmentToEdgeBand2d(const Vec3f &p, const Vec3f &q, const Vec3f &e0, const Vec3f &e1,
                                       float width, Vec3f &out, float &squareDistance);
void ClosestPointOfTriangleToSegment2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &s0,
                                       const Vec3f &s1, float width, Vec3f &out, float &squareDistance);
// AB clipped into the triangle of apex P opening along the unit direction D over `length` with
// `halfWidth` at its far side: the clipped point nearest to P along D and its squared distance.
void ClipSegmentInTriangle2d(const Vec3f &a, const Vec3f &b, const Vec3f &apex, const Vec2f &direction,
                             float length, float halfWidth, Vec3f &out, float &squareDistance);
void ClipTriangleEdgesInTriangle2d(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &apex,
                                   const Vec2f &direction, float length, float halfWidth, Vec3f &out,
                                   float &squareDistance);

} // namespace Intersections
} // namespace Ostra
