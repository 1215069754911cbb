/*
 * Projects a transformed box onto the x, y plane and computes its vertical range and loose bounds.
 * The three box edges become 2D vectors around the projected centre. Where one is short or two are
 * parallel, the outline is a parallelogram, otherwise a hexagon. Outlines are closed by repeating
 * the first corner, and run clockwise when they enclose an area.
 */
#include "wendralruntime/math/transform.h"

#include <cmath>

namespace Ostra {

namespace {

Vec2f Plan(const Vec3f &axis, float length) {
    return Vec2f{axis.x * length, axis.y * length};
}
float Cross(const Vec2f &a, const Vec2f &b) {
    return a.x * b.y - a.y * b.x;
}
float Dot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}
Vec2f Add(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x + b.x, a.y + b.y};
}
Vec2f Sub(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x - b.x, a.y - b.y};
}
Vec2f Half(const Vec2f &a) {
    return Vec2f{a.x * 0.5f, a.y * 0.5f};
}

// Corners of the parallelogram with sides r and s centred on c. With r = (2, 0), s = (0, 1) and c
// = (0, 0) the walk is (-1, -0.5), (-1, 0.5), (1, 0.5), (1, -0.5) and back.
void Parallelogram(Vec2f r, Vec2f s, const Vec2f &c, Array<Vec2f> &out) {
    // The swap makes the turn from r to s counter-clockwise, so that walking s before r goes
    // clockwise.
    if (Cross(r, s) < 0.0f) {
        const Vec2f t = r;
        r = s;
        s = t;
    }
    const Vec2f k = Sub(c, Half(Add(r, s)));
    out.Resize(0);
    out.PushBack(k);
    out.PushBack(Add(k, s));
    out.PushBack(Add(Add(k, r), s));
    out.PushBack(Add(k, r));
    out.PushBack(k);
}

// Signed into the lower half-plane (angle in (-pi, 0]) so that, sorted by decreasing angle, they
// turn clockwise within half a turn.
Vec2f LowerHalf(const Vec2f &v) {
    return (v.y < 0.0f || (v.y == 0.0f && v.x > 0.0f)) ? v : Vec2f{-v.x, -v.y};
}

// Walks the three edges in angular order and then the same three reversed, which gives six
// corners. The shape is symmetric about c, so flipping the sign of an edge does not change it.
void Hexagon(const Vec2f &u, const Vec2f &v, const Vec2f &w, const Vec2f &c, Array<Vec2f> &out) {
    Vec2f e[3] = {LowerHalf(u), LowerHalf(v), LowerHalf(w)};
    float angle[3];
    for (u32 i = 0; i < 3; ++i)
        angle[i] = std::atan2(e[i].y, e[i].x);
    // Sorts the edges by decreasing angle, moving each angle with its edge; another order would
    // make the outline cross itself or turn inwards.
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = i + 1; j < 3; ++j)
            if (angle[j] > angle[i]) {
                const Vec2f t = e[i];
                e[i] = e[j];
                e[j] = t;
                const float a = angle[i];
                angle[i] = angle[j];
                angle[j] = a;
            }
    const Vec2f &a = e[0], &b = e[1], &d = e[2];
    const Vec2f k = Sub(c, Half(Add(Add(a, b), d)));
    out.Resize(0);
    out.PushBack(k);
    out.PushBack(Add(k, a));
    out.PushBack(Add(Add(k, a), b));
    // The corner opposite k; from here the walk takes -a, -b and -d back to the start.
    out.PushBack(Add(Add(Add(k, a), b), d));
    out.PushBack(Add(Add(k, b), d));
    out.PushBack(Add(k, d));
    out.PushBack(k);
}

// Joins two parallel edges with their directions matched, so that their lengths add up: (2, 0) and
// (-1, 0) give (3, 0).
Vec2f Merge(const Vec2f &a, const Vec2f &b) {
    return Dot(a, b) >= 0.0f ? Add(a, b) : Sub(a, b);
}

} // namespace

Vec3f Transform::Apply(const Vec3f &p) const {
    // The axes are the images of local x, y and z, so the result is their sum weighted by p, plus
    // the translation.
    const Vec3f &X = m_axes[0], &Y = m_axes[1], &Z = m_axes[2];
    return Vec3f{X.x * p.x + Y.x * p.y + Z.x * p.z + m_translation.x,
                 X.y * p.x + Y.y * p.y + Z.y * p.z + m_translation.y,
                 X.z * p.x + Y.z * p.y + Z.z * p.z + m_translation.z};
}

bool Transform::ComputeBoxFootprint(const Box3f &box, Array<Vec2f> &outline, float threshold) const {
    const Vec3f &p = box.m_min, &q = box.m_max;
    const Vec2f u = Plan(m_axes[0], q.x - p.x);
    const Vec2f v = Plan(m_axes[1], q.y - p.y);
    const Vec2f w = Plan(m_axes[2], q.z - p.z);
    const Vec3f centre = Apply(Vec3f{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f});
    const Vec2f c{centre.x, centre.y};
    const float t2 = threshold * threshold;
    auto isLong = [t2](const Vec2f &e) { return Dot(e, e) >= t2; };
    // An edge that projects shorter than the threshold is dropped and the other two span the
    // outline. For an upright box w is (0, 0), so a positive threshold leaves the parallelogram of
    // u and v.
    if (!isLong(u)) {
        Parallelogram(v, w, c, outline);
    } else if (!isLong(v)) {
        Parallelogram(w, u, c, outline);
    } else if (!isLong(w)) {
        Parallelogram(u, v, c, outline);
    } else if (Cross(u, v) == 0.0f) {
        // Parallel edges span no area together, so they act as one longer side; the hexagon would
        // get corners without a turn.
        Parallelogram(Merge(u, v), w, c, outline);
    } else if (Cross(v, w) == 0.0f) {
        Parallelogram(Merge(v, w), u, c, outline);
    } else if (Cross(w, u) == 0.0f) {
        Parallelogram(Merge(w, u), v, c, outline);
    } else {
        Hexagon(u, v, w, c, outline);
    }
    return true;
}

bool Transform::ComputeBoxVerticalRangeAndFootprint(const Box3f &box, Array<Vec2f> &outline, float &minZ,
                                                    float &maxZ, float threshold) const {
    const Vec3f &p = box.m_min, &q = box.m_max;
    const float h = Apply(Vec3f{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}).z;
    // Half the vertical extent: each edge adds the size of its rise, whatever its sign. A level
    // box 4 high with a unit z axis gives g = 2, so the range is h - 2 to h + 2.
    const float g = (std::fabs(m_axes[0].z * (q.x - p.x)) + std::fabs(m_axes[1].z * (q.y - p.y)) +
                     std::fabs(m_axes[2].z * (q.z - p.z))) /
                    2.0f;
    minZ = h - g;
    maxZ = h + g;
    return ComputeBoxFootprint(box, outline, threshold);
}

void OrientedBox::ComputeLooseBounds(Box3f &bounds) const {
    const Vec3f &p = m_localBox.m_min, &q = m_localBox.m_max;
    const Vec3f c = m_transform.Apply(Vec3f{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f});
    const float hx = (q.x - p.x) * 0.5f, hy = (q.y - p.y) * 0.5f, hz = (q.z - p.z) * 0.5f;
    // Half the box diagonal: a sphere of this radius holds the box in any rotation, provided the
    // transform does not stretch it. Half sizes 1, 2 and 2 give r = 3.
    const float r = std::sqrt(hx * hx + hy * hy + hz * hz);
    bounds.m_min = Vec3f{c.x - r, c.y - r, c.z - r};
    bounds.m_max = Vec3f{c.x + r, c.y + r, c.z + r};
}

bool OrientedBox::ComputeEnlargedFootprint(float margin, float threshold, Array<Vec2f> &outline) const {
    // The margin is applied to a copy along the local axes, before the transform, so each side
    // grows by twice the margin.
    Box3f grown = m_localBox;
    grown.m_min = Vec3f{grown.m_min.x - margin, grown.m_min.y - margin, grown.m_min.z - margin};
    grown.m_max = Vec3f{grown.m_max.x + margin, grown.m_max.y + margin, grown.m_max.z + margin};
    return m_transform.ComputeBoxFootprint(grown, outline, threshold);
}

} // namespace Ostra
