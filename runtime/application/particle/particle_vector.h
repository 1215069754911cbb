#pragma once

#include "foundation/utility/math_types.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>

namespace tarrowen::particle_vector {

// Float3 quantities live in float4 channels with 0 in the fourth lane.
inline Vector4 point(const Vector3 &v) {
    return {v.x, v.y, v.z, 0.0f};
}
using vector3::add;
using vector3::cross;
using vector3::dot;
using vector3::scale;
using vector3::subtract;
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
