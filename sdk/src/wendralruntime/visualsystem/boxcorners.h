#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Corners of the boxes that visual debugging draws, in box order: the bottom face counter-clockwise
// seen from above starting at the minimum corner, then the top face in the same order (corner
// i + 4 above corner i).
namespace BoxCorners {

void FromAabb(const Vec3f &min, const Vec3f &max, Vec3f corners[8]);
void AroundPoint(const Vec3f &centre, float halfSize, Vec3f corners[8]);
// From a base corner along a unit horizontal direction: length, width to its left, height.
void Oriented(const Vec3f &base, const Vec2f &direction, float length, float width, float height,
              Vec3f corners[8]);
// The corners of an axis-aligned box through a transform of three axes and a translation
// (p.x * axis0 + p.y * axis1 + p.z * axis2 + translation).
void Transformed(const Vec3f axes[3], const Vec3f &translation, const Vec3f &min, const Vec3f &max,
                 Vec3f corners[8]);
// Around the segment a-b, out by the segment frame's right and up vectors times halfWidth.
void Segment(const Vec3f &a, const Vec3f &b, float halfWidth, Vec3f corners[8]);
// Along a-b, halfWidth to either side, from depthBelow under the segment to heightAbove over it.
void Wall(const Vec3f &a, const Vec3f &b, float heightAbove, float depthBelow, float halfWidth,
          Vec3f corners[8]);

} // namespace BoxCorners

// The frame of the segment a-b scaled by halfWidth: right = d x z, up = right x d (d the unit
// direction). A vertical segment takes right x and up y, or -y when it points up; a zero-length one
// gives zero vectors so that shapes built on it collapse onto their points.
void ComputeSegmentFrame(const Vec3f &a, const Vec3f &b, float halfWidth, Vec3f &right, Vec3f &up);

// Where the arrow of a link from p to q goes: a tenth of the horizontal distance in from each end,
// 0.2 to the left, raised by z.
void PlaceLinkArrow(const Vec3f &p, const Vec3f &q, float z, Vec3f &start, Vec3f &end);

} // namespace Ostra
