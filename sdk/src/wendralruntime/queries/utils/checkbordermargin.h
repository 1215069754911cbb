#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"

#include <cstdint>

namespace Ostra {

// What a ray walk passes to CheckBorderMargin for its segment AB and margin m, in integer
// coordinates. The offset cache is filled on first use and kept across the calls of one walk.
struct BorderMarginParams {
    CoordPos64 m_start;
    CoordPos64 m_end;
    u64 m_squareMargin = 0; // m * m
    u32 m_doubleMargin = 0; // 2 * m
    u64 m_squareLength = 0; // |AB|^2
    i64 m_offsetCache[2] = {INT64_MAX, 0};
};

// True when no border half-edge around the given one comes within the margin of the segment. The
// segment's ends that start or end within the margin of the half-edge are pulled inwards first.
bool CheckBorderMargin(const NavHalfEdgeRawPtr &halfEdge, BorderMarginParams &params);

} // namespace Ostra
