#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Where direction D lies against the sector that turns from A to B, counter-clockwise for rotation 3
// and clockwise for rotation 2 (any other rotation gives 4). 0 strictly inside; 1 along A when A and
// B point the same way, or on A's side of a sector just over a half turn; 2 along A; 3 along B;
// 4 outside. "Along" means a cross product within the tolerance and a positive dot product; no
// vector needs to be normalised.
u32 ClassifyDirectionInSector(const Vec2f &a, const Vec2f &b, u32 rotation, const Vec2f &d, float tolerance);

} // namespace Ostra
