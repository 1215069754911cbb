#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

// Plane arithmetic of the diagonal strip: x and y only, altitudes carried along where a point is
// built.
namespace Ostra::StripGeometry {

inline Vec3f Add(const Vec3f &a, const Vec3f &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f Scale(const Vec3f &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
// a + s * d in the plane, keeping a's altitude.
inline Vec3f Offset(const Vec3f &a, const Vec3f &d, float s) {
    return {a.x + d.x * s, a.y + d.y * s, a.z};
}
inline Vec3f Lerp(const Vec3f &a, const Vec3f &b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline float Dot2(const Vec3f &a, const Vec3f &b) {
    return a.x * b.x + a.y * b.y;
}
inline float Cross2(const Vec3f &a, const Vec3f &b) {
    return a.x * b.y - a.y * b.x;
}
inline float SquareDist2(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}
inline float Length2(const Vec3f &a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
// The 2D unit vector (z = 0), zero for a zero vector.
inline Vec3f Unit2(const Vec3f &a) {
    const float l = Length2(a);
    return l > 0.0f ? Vec3f{a.x / l, a.y / l, 0.0f} : Vec3f{};
}
inline Vec3f LeftNormal(const Vec3f &d) {
    return {-d.y, d.x, 0.0f};
}
// Strict sides of p against the line a -> b.
inline bool IsLeftOf(const Vec3f &a, const Vec3f &b, const Vec3f &p) {
    return Cross2(Sub(b, a), Sub(p, a)) > 0.0f;
}
inline bool IsRightOf(const Vec3f &a, const Vec3f &b, const Vec3f &p) {
    return Cross2(Sub(b, a), Sub(p, a)) < 0.0f;
}
inline bool SamePos(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace Ostra::StripGeometry
