/*
 * Straight-line distances between two points, with squared forms that avoid the square root and
 * order distances the same way.
 */
#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

// Distances along and around paths: 2D ignores the altitude.
inline float SquareDistance3d(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}
inline float Distance3d(const Vec3f &a, const Vec3f &b) {
    return std::sqrt(SquareDistance3d(a, b));
}
// From (0, 0, 0) to (3, 4, 12) this gives 25, against 169 in 3D.
inline float SquareDistance2d(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}
inline float Distance2d(const Vec3f &a, const Vec3f &b) {
    return std::sqrt(SquareDistance2d(a, b));
}

} // namespace Ostra
