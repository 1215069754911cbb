#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

#include <cfloat>

namespace Ostra {

struct DynamicNavTag;

// What lies across a half-edge of a floor being rebuilt.
enum DynamicNavHalfEdgeType : u32 {
    DynamicNavHalfEdgeType_Paired = 0, // an inner edge; set by PairHalfEdges
    DynamicNavHalfEdgeType_Obstacle = 1,
    DynamicNavHalfEdgeType_SecondObstacle = 2, // an obstacle of the second kind
    DynamicNavHalfEdgeType_FloorBoundary = 3,  // towards another floor of the cell
    DynamicNavHalfEdgeType_CellBoundary = 4,   // on the cell side given by the cardinal direction
};

struct DynamicNavFloorVertex {
    CoordPos m_pos;
    float m_altitude = 0.0f;
    u32 m_firstHalfEdge = 0xFFFFFFFFu; // none until a triangle uses the vertex
};

struct DynamicNavFloorHalfEdge {
    u32 m_index = 0xFFFFFFFFu;
    u32 m_startVertex = 0xFFFFFFFFu;
    u32 m_endVertex = 0xFFFFFFFFu;
    u32 m_triangle = 0xFFFFFFFFu;
    u32 m_next = 0xFFFFFFFFu;
    u32 m_type = 0xFFFFFFFFu;
    u32 m_pair = 0xFFFFFFFFu;
    u32 m_cardinalDir = 0xFFFFFFFFu;
    u32 m_linkIndex = 0xFFFFFFFFu;
};

// The editable form of a navigation floor, turned into a NavFloorBlob once complete. Triangles are
// three consecutive half-edges; each triangle carries the index of its NavTag in the floor's list.
class DynamicNavFloor {
public:
    static constexpr u32 Invalid = 0xFFFFFFFFu;
    // Vertex indices are stored on 12 bits and half-edge indices on 14 in the blob, the last value
    // of each kept free.
    static constexpr u32 MaxVertexCount = 4094;
    static constexpr u32 MaxHalfEdgeCount = 16382;

    explicit DynamicNavFloor(MemoryHeap *heap = nullptr)
        : m_triangles(heap), m_vertices(heap), m_halfEdges(heap), m_triangleNavTags(heap), m_navTags(heap) {}

    u32 AddVertex(const CoordPos &p, float altitude);
    // Altitude 0, which leaves the altitude range alone.
    u32 AddVertex(const CoordPos &p);
    // -1 when an index is not below the vertex count. The new half-edges have no type yet.
    u32 AddTriangle(u32 a, u32 b, u32 c);
    // Pairs them and types them inner. False (warned) when either had a pair already, or when the
    // two do not join the same positions and altitudes (they stay paired then).
    bool PairHalfEdges(u32 h1, u32 h2);
    // Within the blob's limits, every coordinate in 0..255, every type, cardinal direction and index
    // codable and every index inside the floor.
    bool IsStorable() const;
    void ComputeAltitudeRange();
    // The border half-edge that follows h along the floor's border, turning around h's end over the
    // inner edges; -1 when there is none.
    u32 GetNextBorderHalfEdge(u32 h) const;
    u32 GetOrAddNavTag(const DynamicNavTag *navTag);
    // Half-edges of the floor-boundary and cell-boundary types.
    u32 CountBoundaryHalfEdges() const;

    // Orders half-edge indices along an axis (0: x, 1: y) by the lower end's coordinate on it, then
    // that end's altitude.
    void SortHalfEdgesAlongAxis(u16 *halfEdges, u32 count, u32 axis) const;
    // Orders them by their lexicographically smaller end (x, then y), then its altitude.
    void SortHalfEdgesByLowerEnd(u16 *halfEdges, u32 count) const;

    u32 GetVertexCount() const { return u32(m_vertices.GetSize()); }
    u32 GetTriangleCount() const { return u32(m_triangles.GetSize()); }
    u32 GetHalfEdgeCount() const { return u32(m_halfEdges.GetSize()); }
    u32 GetNavTagCount() const { return u32(m_navTags.GetSize()); }

    Array<u32> m_triangles; // per triangle its first half-edge
    Array<DynamicNavFloorVertex> m_vertices;
    Array<DynamicNavFloorHalfEdge> m_halfEdges;
    Array<u32> m_triangleNavTags; // per triangle its NavTag index
    Array<const DynamicNavTag *> m_navTags;
    float m_altMin = FLT_MAX;
    float m_altMax = -FLT_MAX;
};

} // namespace Ostra
