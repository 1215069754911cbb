#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"

namespace Ostra {

// A nested blob behind an offset; a count of 0 means none.
template <typename T> struct BlobRef {
    BlobArray<u8> m_array;

    bool IsSet() const { return m_array.m_count != 0; }
    const T *Get() const { return reinterpret_cast<const T *>(m_array.GetValues()); }
};
static_assert(sizeof(BlobRef<int>) == 8);

// The edges of one floor on its cell's sides and on the borders with the cell's other floors.
struct NavFloorBoundaryBlob {
    static constexpr u32 FloorBoundaryGroup = 4;

    u16 m_firstEdge[5] = {0, 0, 0, 0, 0}; // East, North, West, South, floor boundary
    u16 m_edgeCount[5] = {0, 0, 0, 0, 0};
    BlobArray<u32> m_edges; // start vertex bits 0-11, end 12-23, group bits 29-31
    BlobArray<NavVertex> m_vertices;
    BlobArray<float> m_altitudes;

    static constexpr u32 EdgeStart(u32 edge) { return edge & 0xFFF; }
    static constexpr u32 EdgeEnd(u32 edge) { return (edge >> 12) & 0xFFF; }
    static constexpr u32 EdgeGroup(u32 edge) { return edge >> 29; }
};
static_assert(sizeof(NavFloorBoundaryBlob) == 44);

struct NavCellBlob {
    CellPos m_cellPos;
    BlobArray<NavFloorBoundaryBlob> m_floorBoundaries; // one per floor
    BlobArray<BlobRef<NavFloorBlob>> m_floors;

    u32 GetFloorCount() const { return m_floors.GetCount(); }
    const NavFloorBlob *GetFloor(u32 f) const { return m_floors.GetValues()[f].Get(); }

    // Bits 0-3 (East, North, West, South) ORed into the mask for the sides where one floor, or any
    // floor, has boundary edges.
    void GetFloorBoundarySides(u32 floorIdx, u8 &mask) const;
    void GetBoundarySides(u8 &mask) const;
    // False for a cell without floors; else whether any floor's sides share a bit with the mask.
    bool HasBoundaryOnSides(u8 sideMask) const;

    // Every floor, then the rules across floors: no obstacle edge doubled by an opposite edge at
    // the same altitudes, and every type-7 pair leading back.
    bool IsValid() const;
};
static_assert(sizeof(NavCellBlob) == 24);

} // namespace Ostra
