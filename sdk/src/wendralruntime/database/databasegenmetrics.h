#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

#include <cfloat>
#include <climits>

namespace Ostra {

struct NavMeshGenParameters;

// The generation metrics a database works with. They stay undefined (FLT_MAX, INT_MAX, a zero
// inverse) until the first navigation mesh arrives; cellSizeInPixel INT_MAX means none yet.
struct DatabaseGenMetrics {
    float entityRadius = FLT_MAX;
    float entityHeight = FLT_MAX;
    float altitudeTolerance = FLT_MAX;
    float integerPrecision = FLT_MAX;
    i32 cellSizeInPixel = INT_MAX;
    float invIntegerPrecision = 0.0f;
    float pixelSize = FLT_MAX;
    i32 cellSizeInCoord = INT_MAX;

    bool IsDefined() const { return cellSizeInPixel != INT_MAX; }
    // A zero precision gives an infinite inverse. Returns the new cellSizeInCoord.
    i32 ComputeDerivedValues();
    void SetFromNavMeshGenParameters(const NavMeshGenParameters &parameters);

    // Rounds a world length to integer coordinates, half away from zero; a NaN or an infinite
    // value, or one beyond the 64-bit range, is clamped to the range's ends.
    i64 WorldToInteger(float x) const;
    // The cell and position in it of 64-bit coordinates: a boundary x belongs to the lower cell
    // (position 1..s), a boundary y to the upper cell (position 0..s-1). A cell beyond 32 bits
    // lands in no cell: every field becomes INT_MAX.
    void GetWorldIntegerPos(const CoordPos64 &pos, WorldIntegerPos &out) const;
    // z is ignored. A NaN or infinite coordinate lands in no cell: every field becomes INT_MAX.
    void GetWorldIntegerPosFromVec3f(const Vec3f &pos, WorldIntegerPos &out) const;
    // Logs once per call when no navigation mesh set the cell size yet; the value is returned
    // anyway.
    i32 GetCellSizeInCoordChecked() const;
};

} // namespace Ostra
