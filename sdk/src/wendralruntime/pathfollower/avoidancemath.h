#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

// Plane arithmetic of local avoidance.
namespace Avoid2d {

inline Vec2f Flat(const Vec3f &v) {
    return Vec2f{v.x, v.y};
}
inline Vec2f Add(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x + b.x, a.y + b.y};
}
inline Vec2f Sub(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x - b.x, a.y - b.y};
}
inline Vec2f Scale(const Vec2f &a, float s) {
    return Vec2f{a.x * s, a.y * s};
}
inline float Dot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}
inline float Cross(const Vec2f &a, const Vec2f &b) {
    return a.x * b.y - a.y * b.x;
}
inline float SquareLength(const Vec2f &a) {
    return Dot(a, a);
}
inline float Length(const Vec2f &a) {
    return std::sqrt(Dot(a, a));
}
// Zero for a zero vector. Kept here, not in Vec2f, so that the solver's loops inline it.
inline Vec2f Unit(const Vec2f &a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y);
    if (length == 0.0f) return Vec2f{};
    const float inverse = 1.0f / length;
    return Vec2f{a.x * inverse, a.y * inverse};
}
inline bool IsZero(const Vec2f &a) {
    return a.x == 0.0f && a.y == 0.0f;
}
// Counter-clockwise by the angle given as its cosine and sine.
inline Vec2f Rotate(const Vec2f &a, float c, float s) {
    return Vec2f{a.x * c - a.y * s, a.x * s + a.y * c};
}

} // namespace Avoid2d

} // namespace Ostra
