#pragma once

#include "wendralruntime/math/integerpos.h"

namespace Ostra {

// Owner bits of a raw edge; the other bits number the contours of that kind.
constexpr u32 RawEdgeOwner_ObstacleLoop = 1u << 29;
constexpr u32 RawEdgeOwner_RegionContour = 1u << 30;
constexpr u32 RawEdgeOwner_NumberMask = (1u << 29) - 1;
// The type of the edges of a tag volume's contour (0 to 6 are the floor blob's own types).
constexpr u32 RawEdgeType_TagVolume = 7;

// One edge of a floor's own contours or of a sliced tag volume, in pixels from the cell origin.
// Sorted, m_start <= m_end (x, then y); the edge runs from m_start to m_end when m_swapped is
// nonzero, from m_end to m_start otherwise.
struct RawEdge {
    CoordPos m_start;
    CoordPos m_end;
    u32 m_type = 0;
    u32 m_owner = 0;
    i32 m_link = -1;      // floor edges of types 0-4: the floor's link array entry
    i32 m_navTagIdx = -1; // in the query's NavTag table; -1 for obstacle loops
    u32 m_edgeIdx = 0;    // position after sorting
    u8 m_swapped = 0;

    const CoordPos &GetLeavingEnd() const { return m_swapped ? m_start : m_end; }
    const CoordPos &GetArrivingEnd() const { return m_swapped ? m_end : m_start; }
};

// A piece of a raw edge between two consecutive vertices of the arrangement; m_start < m_end.
// m_side is +1 when the raw edge runs from m_start to m_end, -1 otherwise, inverted for a vertical
// piece.
struct SubEdge {
    CoordPos m_start;
    CoordPos m_end;
    const RawEdge *m_rawEdge = nullptr;
    i32 m_side = 0;
    u32 m_number = 0;
};

} // namespace Ostra
