#include "wendralruntime/database/databasegenmetrics.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"

#include <cmath>

namespace Ostra {

i32 DatabaseGenMetrics::ComputeDerivedValues() {
    invIntegerPrecision = 1.0f / integerPrecision;
    pixelSize = integerPrecision * 128.0f;
    cellSizeInCoord = i32(u32(cellSizeInPixel) << 7);
    return cellSizeInCoord;
}

void DatabaseGenMetrics::SetFromNavMeshGenParameters(const NavMeshGenParameters &p) {
    entityRadius = p.m_entityRadius;
    entityHeight = p.m_entityHeight;
    altitudeTolerance = p.m_altitudeTolerance;
    integerPrecision = p.m_integerPrecision;
    cellSizeInPixel = p.m_cellSizeInPixel;
    ComputeDerivedValues();
}

i64 DatabaseGenMetrics::WorldToInteger(float x) const {
    float v = x * invIntegerPrecision;
    v += (x >= 0.0f) ? 0.5f : -0.5f;
    // A float conversion outside the i64 range is undefined: clamp first (NaN goes low, as the
    // rounding step sends it the negative way).
    constexpr float limit = 9.2233720368547758e18f; // 2^63
    if (!(v > -limit)) return INT64_MIN;
    if (v >= limit) return INT64_MAX;
    return i64(v);
}

namespace {
// The quotient truncated towards zero; within 32 bits the division is done there, being cheaper,
// and by a power of two (the usual cell size) it is a shift of the magnitude.
i64 Quotient(i64 a, i32 s) {
    if (s > 0 && (s & (s - 1)) == 0 && a > INT64_MIN) {
        const int k = __builtin_ctz(u32(s));
        return a >= 0 ? a >> k : -((-a) >> k);
    }
    if (a > INT_MIN && a <= INT_MAX) return i32(a) / s;
    return a / s;
}
} // namespace

void DatabaseGenMetrics::GetWorldIntegerPos(const CoordPos64 &pos, WorldIntegerPos &out) const {
    const i64 s = cellSizeInCoord;
    const i64 X = pos.x;
    const i64 Y = pos.y;
    const i64 cellX = X > 0 ? Quotient(X - 1, cellSizeInCoord) : Quotient(X, cellSizeInCoord) - 1;
    const i64 cellY = Y >= 0 ? Quotient(Y, cellSizeInCoord) : Quotient(Y + 1, cellSizeInCoord) - 1;
    // A cell beyond 32 bits would wrap into some real cell: it lands in none instead.
    if (cellX < INT_MIN || cellX >= INT_MAX || cellY < INT_MIN || cellY >= INT_MAX) {
        out.m_cellPos = {INT_MAX, INT_MAX};
        out.m_posInCell = {INT_MAX, INT_MAX};
        return;
    }
    out.m_cellPos.x = i32(cellX);
    out.m_cellPos.y = i32(cellY);
    out.m_posInCell.x = i32(X - s * cellX);
    out.m_posInCell.y = i32(Y - s * cellY);
}

void DatabaseGenMetrics::GetWorldIntegerPosFromVec3f(const Vec3f &pos, WorldIntegerPos &out) const {
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) {
        out.m_cellPos = {INT_MAX, INT_MAX};
        out.m_posInCell = {INT_MAX, INT_MAX};
        return;
    }
    GetWorldIntegerPos(CoordPos64{WorldToInteger(pos.x), WorldToInteger(pos.y)}, out);
}

i32 DatabaseGenMetrics::GetCellSizeInCoordChecked() const {
    if (cellSizeInCoord == INT_MAX) OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
    return cellSizeInCoord;
}

} // namespace Ostra
