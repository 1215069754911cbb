// Small vector helpers for the shape builders.
#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra::ShapeMath {

inline Vec3f Add(const Vec3f &a, const Vec3f &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f Scale(const Vec3f &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3f Neg(const Vec3f &a) {
    return {-a.x, -a.y, -a.z};
}
// Moves the point along z only, by a signed amount.
inline Vec3f Raise(const Vec3f &a, float z) {
    return {a.x, a.y, a.z + z};
}
// The order of the arguments sets the sign: x cross y gives (0, 0, 1), y cross x gives (0, 0, -1).
inline Vec3f Cross(const Vec3f &a, const Vec3f &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3f &a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
// t is not clamped, so values outside 0 to 1 extend past the ends; 0.5 gives the midpoint.
inline Vec3f Lerp(const Vec3f &a, const Vec3f &b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace Ostra::ShapeMath
