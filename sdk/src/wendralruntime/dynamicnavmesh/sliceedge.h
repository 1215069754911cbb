#pragma once

#include "wendralruntime/math/integerpos.h"

namespace Ostra {

// What a slice edge is a piece of.
enum SliceEdgeType : u32 {
    SliceEdgeType_Iso = 0,      // where the floor crosses one of the volume's altitudes
    SliceEdgeType_Obstacle = 1, // a piece of an obstacle border half-edge
    SliceEdgeType_Border = 2,   // a piece of any other border half-edge
    SliceEdgeType_Contour = 3,  // an edge of the tag volume's contour
};

// An integer segment of the tag-volume slicing, in pixels from the cell origin. The ends are
// ordered (x, then y); m_isReversed tells that the edge runs from m_end to m_start.
struct SliceEdge {
    CoordPos m_start;
    CoordPos m_end;
    float m_altitudeA = 0.0f; // at the edge's first point in its own direction
    float m_altitudeB = 0.0f; // at its second point
    u32 m_index = 0;          // contour edges: the contour step; floor pieces: the half-edge
    u32 m_type = SliceEdgeType_Iso;
    u8 m_isReversed = 0;
};
using SlicerEdge = SliceEdge;

// A piece of a slice edge between two of its cut points, ordered like the edge.
struct SlicerSubEdge {
    CoordPos m_start;
    CoordPos m_end;
    const SliceEdge *m_edge = nullptr;
    u8 m_isReversed = 0; // runs from m_end to m_start
    u8 m_shared = 0;     // cancelled against an opposite contour piece
    u8 m_used = 0;       // taken by a loop traced from the contour pieces
    u16 m_stamp = 0;     // the loop that last looked at it
};

// (x, then y) order of integer points.
inline bool IsLessXY(const CoordPos &a, const CoordPos &b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

} // namespace Ostra
