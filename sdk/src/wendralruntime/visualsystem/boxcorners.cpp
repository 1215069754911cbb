/*
 * Fills arrays of eight box corners in one shared order: 0 to 3 go round one face, 4 to 7 round
 * the opposite one, and corner i + 4 pairs with corner i. Segments and walls get their sideways
 * vector from a common frame helper. Link arrows are placed separately, from two end points.
 */
#include "wendralruntime/visualsystem/boxcorners.h"

#include "wendralruntime/visualsystem/shapemath.h"

namespace Ostra {

void BoxCorners::FromAabb(const Vec3f &min, const Vec3f &max, Vec3f c[8]) {
    const float zs[2] = {min.z, max.z};
    for (int face = 0; face < 2; ++face) {
        Vec3f *f = c + 4 * face;
        f[0] = {min.x, min.y, zs[face]};
        f[1] = {max.x, min.y, zs[face]};
        f[2] = {max.x, max.y, zs[face]};
        f[3] = {min.x, max.y, zs[face]};
    }
}

void BoxCorners::AroundPoint(const Vec3f &centre, float r, Vec3f c[8]) {
    FromAabb({centre.x - r, centre.y - r, centre.z - r}, {centre.x + r, centre.y + r, centre.z + r}, c);
}

// p is corner 0, not the centre, and d needs unit length because it scales both sides. From the
// origin with d = (0, 1), length 4 and width 2, corners 1 to 3 are (0, 4), (-2, 4) and (-2, 0).
void BoxCorners::Oriented(const Vec3f &p, const Vec2f &d, float length, float width, float height,
                          Vec3f c[8]) {
    const float lx = length * d.x, ly = length * d.y;
    const float wx = -width * d.y, wy = width * d.x;
    c[0] = p;
    c[1] = {p.x + lx, p.y + ly, p.z};
    c[2] = {p.x + lx + wx, p.y + ly + wy, p.z};
    c[3] = {p.x + wx, p.y + wy, p.z};
    for (int i = 0; i < 4; ++i)
        c[4 + i] = {c[i].x, c[i].y, c[i].z + height};
}

void BoxCorners::Transformed(const Vec3f axes[3], const Vec3f &t, const Vec3f &min, const Vec3f &max,
                             Vec3f c[8]) {
    FromAabb(min, max, c);
    for (int i = 0; i < 8; ++i) {
        const Vec3f p = c[i];
        c[i] = {p.x * axes[0].x + p.y * axes[1].x + p.z * axes[2].x + t.x,
                p.x * axes[0].y + p.y * axes[1].y + p.z * axes[2].y + t.y,
                p.x * axes[0].z + p.y * axes[1].z + p.z * axes[2].z + t.z};
    }
}

void BoxCorners::Segment(const Vec3f &a, const Vec3f &b, float h, Vec3f c[8]) {
    using namespace ShapeMath;
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    const Vec3f ends[4] = {a, a, b, b};
    const float side[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        const Vec3f p = Add(ends[i], Scale(r, side[i]));
        c[i] = Sub(p, u);
        c[i + 4] = Add(p, u);
    }
}

void BoxCorners::Wall(const Vec3f &a, const Vec3f &b, float heightAbove, float depthBelow, float h,
                      Vec3f c[8]) {
    using namespace ShapeMath;
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    const Vec3f ends[4] = {a, a, b, b};
    const float side[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        const Vec3f p = Add(ends[i], Scale(r, side[i]));
        // The frame's up vector is ignored here, so a sloping wall still has vertical sides.
        c[i] = Raise(p, -depthBelow);
        c[i + 4] = Raise(p, heightAbove);
    }
}

void ComputeSegmentFrame(const Vec3f &a, const Vec3f &b, float h, Vec3f &right, Vec3f &up) {
    using namespace ShapeMath;
    const Vec3f diff = Sub(b, a);
    const float length = Length(diff);
    right = up = Vec3f();
    // Coincident ends, or a NaN length, leave both vectors zero, and a segment's box collapses to
    // a point.
    if (!(length > 0.0f)) return;
    const Vec3f d = Scale(diff, 1.0f / length);
    // Parallel to Z, the cross product below would be zero and its normalisation would divide by
    // zero. X becomes right, and the sign keeps up along right cross d.
    if (d.x == 0.0f && d.y == 0.0f) {
        right = {h, 0.0f, 0.0f};
        up = {0.0f, d.z > 0.0f ? -h : h, 0.0f};
        return;
    }
    Vec3f r = Cross(d, Vec3f{0.0f, 0.0f, 1.0f});
    r = Scale(r, 1.0f / Length(r));
    up = Scale(Cross(r, d), h);
    right = Scale(r, h);
}

void PlaceLinkArrow(const Vec3f &p, const Vec3f &q, float z, Vec3f &start, Vec3f &end) {
    Vec2f e;
    const float length = Vec2f{q.x - p.x, q.y - p.y}.GetNormalized(e);
    // n points left of travel, so opposite links lie 0.4 apart. From (0, 0, 0) to (10, 0, 0) with
    // z = 1, the arrow runs from (1, 0.2, 1) to (9, 0.2, 1).
    const Vec2f n{-e.y, e.x};
    start = {p.x + 0.1f * length * e.x + 0.2f * n.x, p.y + 0.1f * length * e.y + 0.2f * n.y, p.z + z};
    end = {q.x - 0.1f * length * e.x + 0.2f * n.x, q.y - 0.1f * length * e.y + 0.2f * n.y, q.z + z};
}

} // namespace Ostra
