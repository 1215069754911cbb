#pragma once

#include "wendralruntime/base/types.h"

#include <climits>

namespace Ostra {

// The generation metrics a database works with; cellSizeInPixel INT_MAX means none yet.
struct DatabaseGenMetrics {
    float entityRadius = 0.0f;
    float entityHeight = 0.0f;
    float altitudeTolerance = 0.0f;
    float integerPrecision = 0.0f;
    i32 cellSizeInPixel = INT_MAX;
    float integerPrecisionInverse = 0.0f;
    float pixelSize = 0.0f;
    i32 cellSizeInCoord = 0;

    // A zero precision gives an infinite inverse.
    void ComputeDerivedValues();
};

} // namespace Ostra
