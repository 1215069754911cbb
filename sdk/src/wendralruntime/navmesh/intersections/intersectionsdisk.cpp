/*
 * Tests segments against disks and casts a moving disk against edges and triangles, deciding in x
 * and y while altitude is interpolated or carried along. One constructor classifies a segment
 * against a disk, and the segment queries return early on its kind before they work out a point.
 * The edge cast first asks for an initial touch, then rejects edges outside the swept rectangle,
 * then looks for a face contact and last for a vertex contact. The triangle cast keeps the
 * smallest squared distance over its eligible edges, FLT_MAX standing for no contact.
 */
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cfloat>
#include <cmath>

namespace Ostra {

SegmentVsDiskData::SegmentVsDiskData(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius)
    : m_a(a), m_b(b) {
    m_dx = b.x - a.x;
    m_dy = b.y - a.y;
    m_cx = centre.x - a.x;
    m_cy = centre.y - a.y;
    m_l2 = m_dx * m_dx + m_dy * m_dy;
    m_k2 = m_cx * m_cx + m_cy * m_cy;
    // The projection stays undivided: it is the parameter along AB times m_l2, so the range 0 to
    // m_l2 spans the segment.
    m_t = m_dx * m_cx + m_dy * m_cy;
    m_t2 = m_t * m_t;
    m_r2 = radius * radius;
    // Discriminant of the quadratic for the circle crossings, whose roots are (2 m_t -+
    // sqrt(m_delta)) / (2 m_l2). For A = (0, 0), B = (10, 0), C = (5, 0), r = 3 it is 4 * (2500 -
    // 16 * 100) = 3600, giving parameters 0.2 and 0.8.
    m_delta = 4.0f * (m_t2 - (m_k2 - m_r2) * m_l2);
    const float mx = centre.x - b.x, my = centre.y - b.y;
    m_m2 = mx * mx + my * my;
    // A zero-length segment has m_delta and m_t both 0 and would pass as tangent at any distance,
    // so its point is compared with the circle first. With a positive discriminant the line meets
    // the circle, but the segment is still apart when it starts outside and leads away, or ends
    // outside before reaching the centre's projection.
    if (m_l2 == 0.0f)
        m_kind = m_k2 < m_r2 ? 2 : m_k2 == m_r2 ? 1 : 0;
    else if (m_delta > 0.0f)
        m_kind = (m_k2 > m_r2 && m_t < 0.0f) || (m_m2 > m_r2 && m_t > m_l2) ? 0 : 2;
    else if (m_delta == 0.0f)
        m_kind = m_t >= 0.0f && m_t <= m_l2 ? 1 : 0;
    else
        m_kind = 0;
}

Vec3f SegmentVsDiskData::PointAt(float t) const {
    return {m_a.x + m_dx * t, m_a.y + m_dy * t, m_a.z + (m_b.z - m_a.z) * t};
}

namespace Intersections {

namespace {

float Clamp01(float t) {
    return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}
float Dot(float ux, float uy, float vx, float vy) {
    return ux * vx + uy * vy;
}

Vec3f ClosestPoint(const SegmentVsDiskData &data) {
    // The length test keeps a zero-length segment from dividing 0 by 0.
    return data.m_l2 == 0.0f ? data.m_a : data.PointAt(Clamp01(data.m_t / data.m_l2));
}

} // namespace

bool SegmentVsDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius) {
    return SegmentVsDiskData(a, b, centre, radius).m_kind != 0;
}

bool ComputeSegmentClosestPointInDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                        Vec3f &out) {
    const SegmentVsDiskData data(a, b, centre, radius);
    if (data.m_kind == 0) return false;
    out = ClosestPoint(data);
    return true;
}

bool ComputeSegmentEntryInDisk2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                 Vec3f &out) {
    const SegmentVsDiskData data(a, b, centre, radius);
    if (data.m_kind == 0) return false;
    const Vec3f m = ClosestPoint(data);
    if (data.m_l2 == 0.0f) {
        out = m;
        return true;
    }
    const float mx = m.x - centre.x, my = m.y - centre.y;
    const float rest = data.m_r2 - (mx * mx + my * my);
    // Rounding can push the remainder slightly below zero near tangency, which would make the root
    // NaN.
    const float s = std::sqrt((rest > 0.0f ? rest : 0.0f) / data.m_l2);
    out = {m.x - s * data.m_dx, m.y - s * data.m_dy, m.z - s * (b.z - a.z)};
    return true;
}

bool ComputeSegmentVsCircleCrossing2d(const Vec3f &a, const Vec3f &b, const Vec3f &centre, float radius,
                                      Vec3f &out) {
    const SegmentVsDiskData data(a, b, centre, radius);
    if (data.m_kind == 0) return false;
    if (data.m_kind == 1) {
        out = data.m_l2 == 0.0f ? a : data.PointAt(Clamp01(data.m_t / data.m_l2));
        return true;
    }
    if (data.m_l2 == 0.0f) return false; // a point strictly inside: no crossing
    const float root = std::sqrt(data.m_delta);
    // From outside or on the circle, heading towards the centre, the smaller root comes first.
    // Rounding may put it just under 0 when A is on the circle, hence the clamp.
    if (data.m_t >= 0.0f && data.m_k2 >= data.m_r2) {
        const float t = (2.0f * data.m_t - root) / (2.0f * data.m_l2);
        out = data.PointAt(t > 0.0f ? t : 0.0f);
        return true;
    }
    // From inside, only the larger root lies ahead, and the segment reaches it only if B is not
    // inside too. With A = C = (0, 0), B = (10, 0), r = 3 it is 60 / 200 = 0.3, so x = 3.
    if (data.m_t > data.m_l2 || data.m_m2 < data.m_r2) return false;
    const float t = (2.0f * data.m_t + root) / (2.0f * data.m_l2);
    out = data.PointAt(t < 1.0f ? t : 1.0f);
    return true;
}

void ComputeDiskCastCollision(const Vec3f &e0, const Vec3f &e1, const Vec3f &centre, float radius,
                              const Vec2f &direction, float distance, Vec3f &out, float &squareDistance) {
    Vec3f touch;
    if (ComputeSegmentClosestPointInDisk2d(e0, e1, centre, radius, touch)) {
        // The contact point is left unwritten on this path; the triangle cast puts the centre in
        // its place.
        squareDistance = 0.0f;
        return;
    }
    const Vec2f d = direction;
    const Vec2f dl{-d.y, d.x};
    OrientedRectangle2d swept;
    // The width extends to the left of the axis, so the corner sits on the right side. The
    // rectangle starts level with the centre, since the touch test above has covered the disk's
    // starting position.
    swept.m_corner = {centre.x - radius * dl.x, centre.y - radius * dl.y, centre.z};
    swept.m_axis = d;
    swept.m_length = radius + distance;
    swept.m_width = 2.0f * radius;
    if (!SegmentVsOrientedRectangle2d({e0.x, e0.y}, {e1.x, e1.y}, swept)) {
        squareDistance = FLT_MAX;
        out = Vec3f();
        return;
    }
    // Clip the edge to the corridor the disk sweeps.
    const float reach = radius + distance;
    const Vec3f leftStart{centre.x + radius * dl.x, centre.y + radius * dl.y, centre.z};
    const Vec3f leftEnd{leftStart.x + reach * d.x, leftStart.y + reach * d.y, centre.z};
    const Vec3f rightStart{centre.x - radius * dl.x, centre.y - radius * dl.y, centre.z};
    const Vec3f rightEnd{rightStart.x + reach * d.x, rightStart.y + reach * d.y, centre.z};
    Vec3f clipped[2] = {e0, e1};
    // An end beyond a side line moves to the edge's crossing with that line. Where no crossing is
    // found the end stays put, so the vertex code below still handles offsets larger than the
    // radius.
    for (Vec3f &p : clipped) {
        const float side = Dot(p.x - centre.x, p.y - centre.y, dl.x, dl.y);
        Vec3f crossing;
        if (side > radius && ComputeSegmentVsSegmentIntersection2d(e0, e1, leftStart, leftEnd, crossing))
            p = crossing;
        else if (side < -radius &&
                 ComputeSegmentVsSegmentIntersection2d(e0, e1, rightStart, rightEnd, crossing))
            p = crossing;
    }
    const float p0 = Dot(clipped[0].x - centre.x, clipped[0].y - centre.y, d.x, d.y);
    const float p1 = Dot(clipped[1].x - centre.x, clipped[1].y - centre.y, d.x, d.y);
    // Near and far are measured along the motion; on a tie the second end counts as near.
    const Vec3f n0 = p0 < p1 ? clipped[0] : clipped[1];
    const Vec3f f0 = p0 < p1 ? clipped[1] : clipped[0];
    const float lambda = Dot(n0.x - centre.x, n0.y - centre.y, dl.x, dl.y);
    const float ex = f0.x - n0.x, ey = f0.y - n0.y;
    const float length = std::sqrt(ex * ex + ey * ey);

    // Face contact: the disk's side meets the edge before either end.
    if (length > 0.0f) {
        // Shifting the edge by a normal as long as the radius turns face contact into a crossing
        // of the centre's path with the shifted edge. For C = (0, 0), r = 1, D = (1, 0), distance
        // 10 and an edge from (5, -1) to (5, 1), the shifted edge is at x = 4: contact (5, 0),
        // squared distance 16.
        const float k = radius / length;
        const Vec2f n = lambda <= 0.0f ? Vec2f{-ey * k, ex * k} : Vec2f{ey * k, -ex * k};
        // A normal that does not point against the motion cannot be met by the disk's front, which
        // leaves the vertices.
        if (Dot(n.x, n.y, d.x, d.y) < 0.0f) {
            const Vec3f pathEnd{centre.x + distance * d.x, centre.y + distance * d.y, centre.z};
            const Vec3f s0{n0.x + n.x, n0.y + n.y, n0.z}, s1{f0.x + n.x, f0.y + n.y, f0.z};
            Vec3f x;
            if (ComputeSegmentVsSegmentIntersection2d(centre, pathEnd, s0, s1, x)) {
                out = {x.x - n.x, x.y - n.y, centre.z};
                const float along = Dot(x.x - centre.x, x.y - centre.y, d.x, d.y);
                squareDistance = along * along;
                return;
            }
        }
    }
    // Vertex contact: the near end, unless the far end is already inside the disk there.
    const float r2 = radius * radius;
    const float p = Dot(n0.x - centre.x, n0.y - centre.y, d.x, d.y);
    const Vec2f h{centre.x + p * d.x, centre.y + p * d.y};
    bool nearWins;
    float nearSquare;
    if (std::fabs(lambda) <= radius) {
        // The circle reaches the vertex before the centre draws level with it: radius 5, offset 3
        // and p = 10 give back = 4, so the centre has travelled 6 and the square is 36.
        const float back = std::sqrt(r2 - lambda * lambda);
        const Vec2f h2{h.x - back * d.x, h.y - back * d.y};
        const float fx = h2.x - f0.x, fy = h2.y - f0.y;
        nearWins = r2 <= fx * fx + fy * fy;
        const float cx = h2.x - centre.x, cy = h2.y - centre.y;
        nearSquare = cx * cx + cy * cy;
    } else {
        const float fx = h.x - f0.x, fy = h.y - f0.y;
        nearWins = r2 <= fx * fx + fy * fy;
        nearSquare = p * p;
    }
    if (nearWins) {
        out = {n0.x, n0.y, centre.z};
        squareDistance = nearSquare;
        return;
    }
    const float pf = Dot(f0.x - centre.x, f0.y - centre.y, d.x, d.y);
    const float lf = Dot(f0.x - centre.x, f0.y - centre.y, dl.x, dl.y);
    if (std::fabs(lf) <= radius) {
        const float along = pf - std::sqrt(r2 - lf * lf);
        squareDistance = along * along;
    } else {
        squareDistance = pf * pf;
    }
    out = {f0.x, f0.y, centre.z};
}

void ComputeDiskCastCollisionWithTriangle(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2,
                                          const Vec3f &centre, float radius, const Vec2f &direction,
                                          float distance, Vec3f &out, float &squareDistance) {
    squareDistance = FLT_MAX;
    const Vec3f *v[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        const Vec3f &a = *v[i], &b = *v[(i + 1) % 3];
        const float o = (b.x - a.x) * (centre.y - a.y) - (b.y - a.y) * (centre.x - a.x);
        // Edges whose line passes through the centre are skipped as well, so the winding of the
        // triangle decides which edges count.
        if (o <= 0.0f) continue;
        Vec3f point;
        float square = FLT_MAX;
        ComputeDiskCastCollision(a, b, centre, radius, direction, distance, point, square);
        // Being strict, this never accepts an edge that reports FLT_MAX and keeps the first of
        // equal contacts. With no contact at all, the output point is not written, so callers must
        // look at the distance first.
        if (square < squareDistance) {
            squareDistance = square;
            out = square == 0.0f ? centre : point;
        }
    }
}

float ComputeDiskCastTriangleKey(const Vec3f &t0, const Vec3f &t1, const Vec3f &t2, const Vec3f &centre,
                                 float radius, const Vec2f &direction, float distance) {
    Vec3f point;
    float square = FLT_MAX;
    // Running the full cast keeps the key equal to the distance that cast reports; misses sort
    // last.
    ComputeDiskCastCollisionWithTriangle(t0, t1, t2, centre, radius, direction, distance, point, square);
    return square;
}

} // namespace Intersections
} // namespace Ostra
