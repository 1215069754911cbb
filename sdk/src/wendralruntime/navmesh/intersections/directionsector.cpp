/*
 * Places a direction against a turning sector by the signs of three cross products, with s
 * mirroring the clockwise case onto the counter-clockwise one.
 */
#include "wendralruntime/navmesh/intersections/directionsector.h"

#include <cmath>

namespace Ostra {

namespace {

float Cross(const Vec2f &u, const Vec2f &v) {
    return u.x * v.y - u.y * v.x;
}
bool SameWay(const Vec2f &u, const Vec2f &v, float tolerance) {
    return std::fabs(Cross(u, v)) <= tolerance && u.x * v.x + u.y * v.y > 0.0f;
}

} // namespace

u32 ClassifyDirectionInSector(const Vec2f &a, const Vec2f &b, u32 rotation, const Vec2f &d, float tolerance) {
    if (rotation != 2 && rotation != 3) return 4;
    const float s = rotation == 3 ? 1.0f : -1.0f;
    const float l = Cross(a, b), o = Cross(a, d), m = Cross(d, b);
    const bool same = SameWay(a, b, tolerance);
    if (SameWay(d, a, tolerance)) return same ? 1 : 2;
    if (SameWay(d, b, tolerance)) return same ? 1 : 3;
    if (same) return 4;
    if (s * l >= 0.0f) return s * o > 0.0f && m * o > 0.0f ? 0 : 4;
    if (s * l > -tolerance) return s * o > -tolerance ? 1 : 4;
    // Past a half turn the remaining gap is tested instead: for A = (1, 0), B = (0, -1), rotation
    // 3, D = (1, -1) gives o = m = -1, outside.
    return s * o < 0.0f && m * o > 0.0f ? 4 : 0;
}

} // namespace Ostra
