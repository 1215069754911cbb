#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// What lies across a half-edge; the index field of its word means something per type.
enum NavHalfEdgeType : u32 {
    NavHalfEdgeType_CellBoundaryEast = 0,  // link index; on x = max
    NavHalfEdgeType_CellBoundaryNorth = 1, // link index; on y = max
    NavHalfEdgeType_CellBoundaryWest = 2,  // link index; on x = 0
    NavHalfEdgeType_CellBoundarySouth = 3, // link index; on y = 0
    NavHalfEdgeType_FloorBoundary = 4,     // link index; shared with another floor of the cell
    NavHalfEdgeType_Obstacle = 5,          // the next border half-edge along the border
    NavHalfEdgeType_NavTagBoundary = 6,    // the pair, whose triangle carries another NavTag
    NavHalfEdgeType_Paired = 7,            // the pair, same NavTag
};

// The u32 stored per half-edge: index field in bits 0-13, start vertex in bits 14-25, the obstacle
// kind in bit 28 and the type in bits 29-31.
namespace NavHalfEdgeWord {
constexpr u32 InvalidIndex = 0x3FFF;
constexpr u32 MaxVertexCount = 4096;

constexpr u32 Make(NavHalfEdgeType type, u32 startVertex, u32 index, u32 obstacleKind = 0) {
    return (u32(type) << 29) | ((obstacleKind & 1) << 28) | ((startVertex & 0xFFF) << 14) | (index & 0x3FFF);
}
constexpr u32 GetIndex(u32 word) {
    return word & 0x3FFF;
}
constexpr u32 GetStartVertex(u32 word) {
    return (word >> 14) & 0xFFF;
}
constexpr NavHalfEdgeType GetType(u32 word) {
    return NavHalfEdgeType(word >> 29);
}
constexpr u32 GetObstacleKind(u32 word) {
    return (word >> 28) & 1;
}
// Types 0 to 4 lead to another floor through a link.
constexpr bool IsLink(u32 word) {
    return GetType(word) <= NavHalfEdgeType_FloorBoundary;
}
constexpr bool HasPair(u32 word) {
    return GetType(word) >= NavHalfEdgeType_NavTagBoundary;
}
} // namespace NavHalfEdgeWord

// Half-edges 3t, 3t + 1, 3t + 2 belong to triangle t, counter-clockwise.
constexpr u32 NavHalfEdgeNext(u32 h) {
    return h % 3 == 2 ? h - 2 : h + 1;
}
constexpr u32 NavHalfEdgePrev(u32 h) {
    return h % 3 == 0 ? h + 2 : h - 1;
}
constexpr u32 NavHalfEdgeTriangle(u32 h) {
    return h / 3;
}

} // namespace Ostra
