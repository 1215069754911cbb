#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra::Alg {

// Index of the highest set bit; 0 for both 0 and 1.
u32 HighestBitIndex(u64 value);

// Altitude at (px, py) of the plane through the triangle a, b, c (each x, y, z). The plane is
// extended beyond the triangle. A triangle whose horizontal projection is degenerate has no
// plane to speak of; it answers a's altitude rather than inf or NaN.
float GetAltitudeOfPointInTrianglePlane(const float a[3], const float b[3], const float c[3], float px,
                                        float py);

} // namespace Ostra::Alg
