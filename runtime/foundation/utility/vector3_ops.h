/*
 * Small inline functions that return their result by value and leave their operands unchanged.
 */
#pragma once

#include "foundation/utility/math_types.h"

// Plain component-wise Vector3 arithmetic, for code that works on single vectors.
namespace tarrowen::vector3 {

inline Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 subtract(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 scale(const Vector3 &v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
inline float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping the operands flips the sign: (1,0,0) with (0,1,0) gives (0,0,1), the reverse gives
// (0,0,-1).
inline Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace tarrowen::vector3
