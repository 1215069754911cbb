#include "wendralruntime/visualsystem/boxcorners.h"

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

void BoxCorners::Transformed(const Vec3f rows[3], const Vec3f &t, const Vec3f &min, const Vec3f &max,
                             Vec3f c[8]) {
    FromAabb(min, max, c);
    for (int i = 0; i < 8; ++i) {
        const Vec3f p = c[i];
        c[i] = {p.x * rows[0].x + p.y * rows[1].x + p.z * rows[2].x + t.x,
                p.x * rows[0].y + p.y * rows[1].y + p.z * rows[2].y + t.y,
                p.x * rows[0].z + p.y * rows[1].z + p.z * rows[2].z + t.z};
    }
}

void PlaceLinkArrow(const Vec3f &p, const Vec3f &q, float z, Vec3f &start, Vec3f &end) {
    Vec2f e;
    const float length = Vec2f{q.x - p.x, q.y - p.y}.GetNormalized(e);
    const Vec2f n{-e.y, e.x};
    start = {p.x + 0.1f * length * e.x + 0.2f * n.x, p.y + 0.1f * length * e.y + 0.2f * n.y, p.z + z};
    end = {q.x - 0.1f * length * e.x + 0.2f * n.x, q.y - 0.1f * length * e.y + 0.2f * n.y, q.z + z};
}

} // namespace Ostra
