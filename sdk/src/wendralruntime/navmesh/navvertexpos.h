#pragma once

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"

namespace Ostra {

// A floor vertex from its cell's origin, in coordinates; needs no metrics.
inline CoordPos VertexCoordPosInCell(const NavVertex &v) {
    return CoordPos{i32(v.x) * 128, i32(v.y) * 128};
}

// A floor vertex from the world origin; products in 64 bits. Logs while the metrics are unset.
inline CoordPos64 VertexCoordPos64(const CellPos &cell, const NavVertex &v, const DatabaseGenMetrics &m) {
    const i64 size = m.GetCellSizeInCoordChecked();
    return CoordPos64{i64(cell.x) * size + i64(v.x) * 128, i64(cell.y) * size + i64(v.y) * 128};
}

// 64-bit coordinates to world units: the integer becomes a float first, then is scaled.
inline float IntegerToWorld(i64 c, const DatabaseGenMetrics &m) {
    return float(c) * m.integerPrecision;
}

inline Vec3f VertexPos3f(const CellPos &cell, const NavVertex &v, float altitude,
                         const DatabaseGenMetrics &m) {
    const CoordPos64 p = VertexCoordPos64(cell, v, m);
    return Vec3f{IntegerToWorld(p.x, m), IntegerToWorld(p.y, m), altitude};
}

} // namespace Ostra
