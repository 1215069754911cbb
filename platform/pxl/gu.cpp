// Box and segment helpers, and penetration depth between convex geometries.
#include "pxl/query_internal.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>

namespace physx {

// Each column is the image of one unit axis, so a dot product with a column projects a world
// vector onto that axis. The box tests below rely on this, and on q being a unit quaternion.
PxMat33::PxMat33(const PxQuat &q)
    : column0(q.rotate(PxVec3(1, 0, 0))), column1(q.rotate(PxVec3(0, 1, 0))),
      column2(q.rotate(PxVec3(0, 0, 1))) {}

// The pose sits at the midpoint with its local x along the segment, the axis that as_rounded also
// gives a capsule. From (0,0,0) to (0,4,0) the half height is 2, c is 0, v is (0,0,1) and s is
// about 1.414, so q is about (0, 0, 0.707, 0.707), a quarter turn about z. A segment too short to
// have a direction keeps the default q.
PxTransform PxTransformFromSegment(const PxVec3 &p0, const PxVec3 &p1, PxReal *halfHeight) {
    const PxVec3 axis = p1 - p0;
    const PxReal length = axis.magnitude();
    if (halfHeight) *halfHeight = length * 0.5f;
    PxQuat q;
    if (length > 1e-12f) {
        // The shortest turn from x onto the axis; opposite directions turn about z.
        const PxVec3 d = axis * (1.0f / length);
        const PxReal c = d.x;
        // Near c = -1 the divisor s below goes to zero and v vanishes, so a half turn is given
        // outright.
        if (c < -0.9999999f) {
            q = PxQuat(0, 0, 1, 0);
        } else {
            const PxVec3 v = PxVec3(1, 0, 0).cross(d);
            // s is twice the cosine of half the angle, and v's length is the sine of the whole
            // angle. Hence v / s is the axis times the half-angle sine, and s / 2 is w.
            const PxReal s = std::sqrt((1 + c) * 2);
            q = PxQuat(v.x / s, v.y / s, v.z / s, s * 0.5f);
        }
    }
    return PxTransform((p0 + p1) * 0.5f, q);
}

namespace Gu {

namespace {

PxReal component(const PxVec3 &v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
const PxVec3 &column(const PxMat33 &m, int i) {
    return i == 0 ? m.column0 : (i == 1 ? m.column1 : m.column2);
}

} // namespace

// Separating-axis test on half extents, centres and rotations: one axis with a gap proves the
// boxes apart, and boxes that just touch count as overlapping. Without fullTest only the six face
// normals are tried, so boxes apart only along an edge-edge axis still give true.
bool intersectOBBOBB(const PxVec3 &e0, const PxVec3 &c0, const PxMat33 &r0, const PxVec3 &e1,
                     const PxVec3 &c1, const PxMat33 &r1, bool fullTest) {
    // Box 1's axes in box 0's frame, and the centre offset there.
    PxReal r[3][3], ar[3][3];
    const PxVec3 d = c1 - c0;
    PxReal t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = column(r0, i).dot(d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = column(r0, i).dot(column(r1, j));
            // When two edges are parallel their cross product is nearly zero and both sides of the
            // edge test shrink to rounding noise. The small addition keeps the right side larger,
            // so such an axis cannot report a false gap.
            ar[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    }
    const PxReal a[3] = {e0.x, e0.y, e0.z}, b[3] = {e1.x, e1.y, e1.z};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2]) return false;
    for (int j = 0; j < 3; ++j) {
        // t is in box 0's frame, so column j of r turns it into the offset along box 1's axis j.
        const PxReal s = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(s) > b[j] + a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j]) return false;
    }
    if (!fullTest) return true;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const PxReal ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
            const PxReal rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
            // The axis is the cross product of edge i of box 0 and edge j of box 1. It has no
            // component along i, which leaves two terms. It need not be normalised, since both
            // sides scale alike.
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// segmentParam runs from 0 at p0 to 1 at p1, and boxParam is in box coordinates. With half extents
// 1 at the origin and a segment from (-3,2,0) to (3,2,0), the breaks are 0, 1/3, 2/3 and 1. The
// first piece has qa = 36 and qb = -24, so t = 1/3, the squared distance is 1 and boxParam is
// (-1,1,0).
PxReal distanceSegmentBoxSquared(const PxVec3 &p0, const PxVec3 &p1, const PxVec3 &boxOrigin,
                                 const PxVec3 &boxExtent, const PxMat33 &boxBase, PxReal *segmentParam,
                                 PxVec3 *boxParam) {
    // In box coordinates the squared distance along the segment is a piecewise quadratic whose
    // pieces change where the point crosses a face plane: minimise each piece exactly.
    PxReal a[3], d[3], e[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = column(boxBase, i).dot(p0 - boxOrigin);
        d[i] = column(boxBase, i).dot(p1 - p0);
        e[i] = component(boxExtent, i);
    }
    PxReal breaks[8];
    int n = 0;
    breaks[n++] = 0;
    breaks[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to these faces never crosses them, and dividing by d[i] would fail.
        if (d[i] == 0) continue;
        for (PxReal s : {-e[i], e[i]}) {
            const PxReal t = (s - a[i]) / d[i];
            if (t > 0 && t < 1) breaks[n++] = t;
        }
    }
    // At most eight values: an insertion sort.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && breaks[j] < breaks[j - 1]; --j)
            std::swap(breaks[j], breaks[j - 1]);
    auto distance_at = [&](PxReal t) {
        PxReal sum = 0;
        for (int i = 0; i < 3; ++i) {
            const PxReal p = a[i] + t * d[i];
            const PxReal out = p < -e[i] ? p + e[i] : (p > e[i] ? p - e[i] : 0);
            sum += out * out;
        }
        return sum;
    };
    PxReal best = distance_at(0), bestT = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const PxReal lo = breaks[k], hi = breaks[k + 1];
        // Equal breaks leave an empty piece, whose ends are already covered by its neighbours.
        if (hi <= lo) continue;
        // The midpoint tells on which side of each face the whole piece lies; its ends may sit on
        // a face plane, where rounding could pick either side.
        const PxReal mid = (lo + hi) * 0.5f;
        // On this piece each outside axis adds (a + t d - s)^2.
        PxReal qa = 0, qb = 0;
        for (int i = 0; i < 3; ++i) {
            const PxReal p = a[i] + mid * d[i];
            if (p >= -e[i] && p <= e[i]) continue;
            const PxReal s = p < -e[i] ? -e[i] : e[i];
            qa += d[i] * d[i];
            qb += 2 * d[i] * (a[i] - s);
        }
        // With qa zero the distance is constant on this piece, so lo serves as well as any point.
        PxReal t = qa > 0 ? -qb / (2 * qa) : lo;
        // The quadratic describes the distance only inside this piece, so its minimum is clamped
        // to it.
        t = t < lo ? lo : (t > hi ? hi : t);
        for (PxReal c : {t, hi}) {
            const PxReal v = distance_at(c);
            if (v < best) best = v, bestT = c;
        }
    }
    if (segmentParam) *segmentParam = bestT;
    if (boxParam) {
        PxReal q[3];
        for (int i = 0; i < 3; ++i) {
            const PxReal p = a[i] + bestT * d[i];
            q[i] = p < -e[i] ? -e[i] : (p > e[i] ? e[i] : p);
        }
        *boxParam = PxVec3(q[0], q[1], q[2]);
    }
    return best;
}

} // namespace Gu

namespace {

// A sphere or capsule as a segment and a radius.
struct Rounded {
    PxVec3 p0, p1;
    PxReal radius;
};

// A sphere becomes a segment of zero length. An unrotated capsule at the origin with half height 2
// runs from (-2,0,0) to (2,0,0). Other geometries return false and leave out untouched.
bool as_rounded(const PxGeometry &g, const PxTransform &pose, Rounded &out) {
    if (g.getType() == PxGeometryType::eSPHERE) {
        out = {pose.p, pose.p, static_cast<const PxSphereGeometry &>(g).radius};
        return true;
    }
    if (g.getType() == PxGeometryType::eCAPSULE) {
        const PxCapsuleGeometry &c = static_cast<const PxCapsuleGeometry &>(g);
        const PxVec3 axis = pose.q.rotate(PxVec3(c.halfHeight, 0, 0));
        out = {pose.p - axis, pose.p + axis, c.radius};
        return true;
    }
    return false;
}

// Closest points of two segments (parameters s on the first, t on the second).
void closest_segments(const Rounded &x, const Rounded &y, PxVec3 &px, PxVec3 &py) {
    const PxVec3 d1 = x.p1 - x.p0, d2 = y.p1 - y.p0, r = x.p0 - y.p0;
    const PxReal a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    PxReal s = 0, t = 0;
    // Two points: s and t stay 0, and no division by a zero length takes place.
    if (a <= 1e-12f && e <= 1e-12f) {
    } else if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const PxReal c = d1.dot(r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const PxReal b = d1.dot(d2), denom = a * e - b * b;
            // For parallel segments many pairs are equally close, so s starts at 0 and the steps
            // below correct it if t leaves its range.
            s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            // This t is best for the chosen s. If it falls outside the segment it is pinned to
            // that end, and s must then be solved again for the pinned point.
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    px = x.p0 + d1 * s;
    py = y.p0 + d2 * t;
}

// The direction runs from the second point to the first, at unit length. False means either no
// overlap or coinciding points, and the outputs are then left alone.
bool separate(const PxVec3 &from, const PxVec3 &to, PxReal overlap, PxVec3 &direction, PxReal &depth) {
    if (overlap <= 0) return false;
    const PxVec3 d = from - to;
    const PxReal l = d.magnitude();
    if (l < 1e-9f) return false; // centre inside: left to EPA
    direction = d * (1.0f / l);
    depth = overlap;
    return true;
}

} // namespace

// Moving geometry0 by depth along direction parts the pair; both are written only when the result
// is true. Spheres of radius 1 at x = 0 and x = 1.5 give direction (-1,0,0) and depth 0.5. A box
// as geometry0 against a sphere or capsule takes the general solver.
bool PxGeometryQuery::computePenetration(PxVec3 &direction, PxReal &depth, const PxGeometry &geometry0,
                                         const PxTransform &pose0, const PxGeometry &geometry1,
                                         const PxTransform &pose1) {
    Rounded r0, r1;
    const bool rounded0 = as_rounded(geometry0, pose0, r0), rounded1 = as_rounded(geometry1, pose1, r1);
    // Spheres and capsules against each other: segment distance, exactly.
    if (rounded0 && rounded1) {
        PxVec3 c0, c1;
        closest_segments(r0, r1, c0, c1);
        const PxReal overlap = r0.radius + r1.radius - (c0 - c1).magnitude();
        // Leaving here means a false from separate can only stand for coinciding points, which go
        // on to the solver.
        if (overlap <= 0) return false;
        if (separate(c0, c1, overlap, direction, depth)) return true;
    }
    // A sphere or capsule whose axis stays outside a box: the box's closest point, exactly.
    if (rounded0 && geometry1.getType() == PxGeometryType::eBOX) {
        const PxBoxGeometry &box = static_cast<const PxBoxGeometry &>(geometry1);
        const PxMat33 base(pose1.q);
        PxReal t;
        PxVec3 q;
        const PxReal d2 = Gu::distanceSegmentBoxSquared(r0.p0, r0.p1, pose1.p, box.halfExtents, base, &t, &q);
        if (d2 > r0.radius * r0.radius) return false;
        // An axis that touches or enters the box gives no usable direction between closest points,
        // so that case falls through to the solver.
        if (d2 > 1e-12f) {
            const PxVec3 onBox = pose1.p + base.column0 * q.x + base.column1 * q.y + base.column2 * q.z;
            return separate(r0.p0 + (r0.p1 - r0.p0) * t, onBox, r0.radius - std::sqrt(d2), direction, depth);
        }
    }
    PxlQueryShape a(geometry0), b(geometry1);
    // The null tests must come first, and the convexity tests are what allow the casts to
    // btConvexShape below.
    if (!a.shape || !b.shape || !a.shape->isConvex() || !b.shape->isConvex()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxGeometryQuery::computePenetration(): convex geometries only.");
        return false;
    }
    btGjkEpaSolver2::sResults r;
    const btTransform t0 = a.at(pose0), t1 = b.at(pose1);
    if (!btGjkEpaSolver2::Penetration(static_cast<btConvexShape *>(a.shape), t0,
                                      static_cast<btConvexShape *>(b.shape), t1,
                                      t1.getOrigin() - t0.getOrigin(), r))
        return false;
    // Bullet reports penetration as a negative distance, so -0.25 becomes a depth of 0.25.
    if (r.distance >= 0) return false;
    // The normal points from the first shape into the second; geometry0 leaves against it.
    direction = -to_px(r.normal);
    depth = -r.distance;
    return true;
}

} // namespace physx
