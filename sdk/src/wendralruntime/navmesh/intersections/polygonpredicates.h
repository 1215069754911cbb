#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// 0 counter-clockwise, 1 clockwise or degenerate, 2 fewer than 3 points (a repeated closing point is
// dropped first).
u32 ComputePolygonOrientation(const Vec2f *points, u32 count);

// Even-odd test over the segments of a closed polyline (last point equal to the first; the polygon
// is not closed here). A point on the border is inside and sets onBorder; fewer than 2 points give
// false. The integer form decides exactly (64-bit products).
bool IsPointInsidePolygon2d(const Vec2f &point, const Vec2f *points, u32 count, bool *onBorder = nullptr);
bool IsPointInsidePolygonCoordPos(const CoordPos &point, const CoordPos *points, u32 count,
                                  bool *onBorder = nullptr);

} // namespace Ostra
