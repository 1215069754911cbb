#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

namespace DynamicNavMeshQueryUtils {
// The pixel of a world position relative to a cell whose origin is given in pixels: the position
// to integer coordinates (nearest, halves away from zero), then to pixels (nearest, halves towards
// zero).
CoordPos ComputeCellPixelPos(const CoordPos &cellOriginInPixels, float integerPrecision,
                             const Vec2f &position);
} // namespace DynamicNavMeshQueryUtils

} // namespace Ostra
