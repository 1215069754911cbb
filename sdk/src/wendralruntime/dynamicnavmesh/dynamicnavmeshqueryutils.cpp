#include "wendralruntime/dynamicnavmesh/dynamicnavmeshqueryutils.h"

#include <cmath>

namespace Ostra {

namespace {

i64 ToPixel(float position, float integerPrecision, i32 origin) {
    const double c = std::round(double(position) / double(integerPrecision));
    // Far outside any cell: held where the 32-bit pixel range still tells it apart.
    const i64 coord = c > -1e15 && c < 1e15 ? i64(c) : c < 0 ? i64(-1e15) : i64(1e15); // NaN: far away
    return ((coord + 63 + (coord < 0 ? 1 : 0)) >> 7) - origin;
}

// Far from the cell, held within 2^30 so that boxes around it still fit in 32 bits.
i32 Clamp32(i64 v) {
    const i64 limit = i64(1) << 30;
    return v > limit ? i32(limit) : v < -limit ? i32(-limit) : i32(v);
}

} // namespace

CoordPos DynamicNavMeshQueryUtils::ComputeCellPixelPos(const CoordPos &cellOriginInPixels,
                                                       float integerPrecision, const Vec2f &position) {
    return {Clamp32(ToPixel(position.x, integerPrecision, cellOriginInPixels.x)),
            Clamp32(ToPixel(position.y, integerPrecision, cellOriginInPixels.y))};
}

} // namespace Ostra
