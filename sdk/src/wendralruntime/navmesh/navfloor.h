#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/navfloortonavgraphlinks.h"

#include <atomic>

namespace Ostra {

class Database;
class NavCell;
class SpatializedPoint;

// What a cell passes to make a floor of one of its floor blobs.
struct NavFloorConfig {
    const NavFloorBlob *m_navFloorBlob = nullptr;
    Database *m_database = nullptr;
    NavCell *m_navCell = nullptr;
    void *m_cellFloorSlot = nullptr; // the cell's boundary record and static links of this floor
    CellPos m_cellPos;
};

// The runtime side of one floor of a loaded cell, in one heap block: this header, then the floor
// links (one half-edge record per link index), the nav-graph links with one bit per triangle, and
// copies of the blob's NavTags with their values and one word each. The blob stays where it was
// loaded.
class NavFloor {
public:
    std::atomic<i32> m_refCount{1}; // first: counted handles rely on it
    Database *m_database = nullptr;
    NavCell *m_navCell = nullptr;
    void *m_cellFloorSlot = nullptr;
    const NavFloorBlob *m_navFloorBlob = nullptr;
    NavTag *m_navTags = nullptr;
    u32 *m_navTagWords = nullptr;
    CellPos m_cellPos;
    float m_altMin = 0.0f;
    float m_altMax = 0.0f;
    Array<SpatializedPoint *> m_locatedObjects; // the points standing on this floor, unordered
    u16 m_linkOffset = 0;
    u16 m_navGraphLinksOffset = 0;
    u16 m_linkCount = 0;
    u16 m_unlinkedCount = 0;
    u16 m_activeIdx = 0xFFFF;
    u16 m_floorIdx = 0xFFFF;

    // The block size for a floor of this blob; 0 when the layout cannot be addressed with 16-bit
    // offsets.
    static u32 ComputeMemorySize(const NavFloorBlob &blob);
    // Allocates the block from the global heap and builds the floor in it; null (logged) when the
    // allocation fails or the built layout does not match the computed one.
    static NavFloor *Create(const NavFloorConfig &config);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block.
    void Release();

    u32 GetTriangleCount() const { return m_navFloorBlob ? m_navFloorBlob->GetTriangleCount() : 0; }
    NavHalfEdgeRawPtr *GetLinks() { return reinterpret_cast<NavHalfEdgeRawPtr *>(Bytes() + m_linkOffset); }
    NavFloorToNavGraphLinks *GetNavGraphLinks() {
        return reinterpret_cast<NavFloorToNavGraphLinks *>(Bytes() + m_navGraphLinksOffset);
    }
    bool IsActive() const { return m_activeIdx != 0xFFFF; }
    // The world box of the floor's vertices (from the blob's pixel box and altitudes).
    Box3f ComputeWorldBox() const;

    // Leaves the active set: the located points forget this floor and are to be spatialized again,
    // nav-graph links cleared, made links reset.
    void OnDeactivate();
    // Frees the arrays and forgets the cell, its slot and the blob.
    void ReleaseMemory();

    // The generated floor of this floor's slot in its cell (itself unless it is a rebuilt one).
    NavFloor *GetOriginalNavFloor() const;
    // Resets this floor's static links and their other halves; the unlinked counts stay.
    void UnstitchBoundaryEdges();

private:
    u8 *Bytes() { return reinterpret_cast<u8 *>(this); }
};

} // namespace Ostra
