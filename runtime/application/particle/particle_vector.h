#pragma once

#include "foundation/utility/math_types.h"

#include <cmath>

namespace tarrowen::particle_vector {

// Float3 quantities live in float4 channels with 0 in the fourth lane.
inline Vector4 point(const Vector3 &v) {
    return {v.x, v.y, v.z, 0.0f};
}
inline Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 scale(const Vector3 &v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
inline float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Directions shorter than 0.0001 have none: they give (0, 0, 0).
inline Vector3 normalize_or_zero(const Vector3 &v) {
    const float length = sqrtf(dot(v, v));
    if (!(length >= 0.0001f)) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}
inline Vector3 row(const Matrix4x4 &m, u32 r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

} // namespace tarrowen::particle_vector
