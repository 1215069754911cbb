#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Box corners (box order) around the segment from a to b, r out along the builder's two normals u
// and v: a - ru - rv, a + ru - rv, b + ru - rv, b - ru - rv, then the same with + rv. False (corners
// untouched) when a and b coincide.
bool SegmentBoxCorners(const Vec3f &a, const Vec3f &b, float halfSize, Vec3f corners[8]);

// As above with s along u, and the faces at -depth and +height vertically from the segment ends.
bool SegmentBoxCornersVertical(const Vec3f &a, const Vec3f &b, float sideHalfSize, float depth, float height,
                               Vec3f corners[8]);

} // namespace Ostra
