#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

// Where direction D lies against the sector that turns from A to B, counter-clockwise for rotation 3
// and clockwise for rotation 2 (any other rotation gives 4). 0 strictly inside; 1 along A when A and
// B point the same way, or on A's side of a sector just over a half turn; 2 along A; 3 along B;
// 4 outside. "Along" means a cross product within the tolerance and a positive dot product; no
// vector needs to be normalised. Inline: the string puller's funnel asks it for every corner.
inline u32 ClassifyDirectionInSector(const Vec2f &a, const Vec2f &b, u32 rotation, const Vec2f &d,
                                     float tolerance) {
    if (rotation != 2 && rotation != 3) return 4;
    const auto cross = [](const Vec2f &u, const Vec2f &v) { return u.x * v.y - u.y * v.x; };
    const auto sameWay = [&](const Vec2f &u, const Vec2f &v) {
        return std::fabs(cross(u, v)) <= tolerance && u.x * v.x + u.y * v.y > 0.0f;
    };
    const float s = rotation == 3 ? 1.0f : -1.0f;
    const float l = cross(a, b), o = cross(a, d), m = cross(d, b);
    const bool same = sameWay(a, b);
    if (sameWay(d, a)) return same ? 1 : 2;
    if (sameWay(d, b)) return same ? 1 : 3;
    if (same) return 4;
    if (s * l >= 0.0f) return s * o > 0.0f && m * o > 0.0f ? 0 : 4;
    if (s * l > -tolerance) return s * o > -tolerance ? 1 : 4;
    return s * o < 0.0f && m * o > 0.0f ? 4 : 0;
}

} // namespace Ostra
