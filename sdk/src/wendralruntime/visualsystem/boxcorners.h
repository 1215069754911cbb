#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Corners of the boxes that visual debugging draws, in box order: the bottom face counter-clockwise
// seen from above starting at the minimum corner, then the top face in the same order.
namespace BoxCorners {

void FromAabb(const Vec3f &min, const Vec3f &max, Vec3f corners[8]);
void AroundPoint(const Vec3f &centre, float halfSize, Vec3f corners[8]);
// From a base corner along a unit horizontal direction: length, width to its left, height.
void Oriented(const Vec3f &base, const Vec2f &direction, float length, float width, float height,
              Vec3f corners[8]);
// The corners of an axis-aligned box through a transform of three rows and a translation
// (p.x * row0 + p.y * row1 + p.z * row2 + translation).
void Transformed(const Vec3f rows[3], const Vec3f &translation, const Vec3f &min, const Vec3f &max,
                 Vec3f corners[8]);

} // namespace BoxCorners

// Where the arrow of a link from p to q goes: a tenth of the horizontal distance in from each end,
// 0.2 to the left, raised by z.
void PlaceLinkArrow(const Vec3f &p, const Vec3f &q, float z, Vec3f &start, Vec3f &end);

} // namespace Ostra
