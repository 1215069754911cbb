#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"

namespace Ostra {

class Database;
class DynamicNavMeshQuery;
class NavFloor;
class NavMeshElement;

// A floor's half of a link across a boundary-record edge: the neighbour's generated floor and the
// index of the matching edge in its boundary record. Unlinked: null, 0xFFFF.
struct NavFloorStaticLink {
    NavFloor *m_navFloor = nullptr;
    u16 m_edgeIdx = 0xFFFF;
    u16 m_unused = 0xFFFF;

    bool IsLinked() const { return m_navFloor != nullptr && m_edgeIdx != 0xFFFF; }
    void Reset() { *this = NavFloorStaticLink(); }
};
static_assert(sizeof(NavFloorStaticLink) == 16);

// One floor of a cell: its generated floor, the one in use (the generated one or a rebuilt one)
// and what static stitching needs. Both floor pointers hold a count.
struct NavFloorRecord {
    NavFloor *m_staticFloor = nullptr;
    NavFloor *m_currentFloor = nullptr;
    Ptr<BlobHandler> m_rebuiltBlob; // set while the current floor is a rebuilt one
    const NavFloorBoundaryBlob *m_boundary = nullptr;
    NavFloorStaticLink *m_staticLinks = nullptr;
    u16 m_linkCount = 0;
    u16 m_unlinkedCount = 0;
};

// The runtime side of one NavCellBlob, built in place inside its element's block and followed
// there by its floor records and their static links.
class NavCell {
public:
    NavMeshElement *m_element = nullptr;
    const NavCellBlob *m_navCellBlob = nullptr;
    NavFloorRecord *m_floors = nullptr;
    // The query rebuilding (or that rebuilt) the floors, holding a count; it points back here.
    DynamicNavMeshQuery *m_dynamicNavMeshQuery = nullptr;
    i32 m_indexInElement = -1;
    u16 m_indexInCell = 0xFFFF;
    u16 m_floorCount = 0;
    u16 m_rebuiltFloorCount = 0;
    u8 m_status = 0;
    u8 m_nextStatus = 0;
    u8 m_floorsLinked = 0;
    u8 m_needsRuntimeStitch = 0;

    // The bytes a cell of this blob takes in its element's block, from an 8-aligned start.
    static uptr ComputeMemorySize(const NavCellBlob &blob);
    // Builds the cell at the cursor (aligned to 8 first) and moves the cursor past its records and
    // links. A floor reference of count 0 leaves its record without floors.
    static NavCell *Create(const NavCellBlob &blob, Database *database, NavMeshElement *element, u8 *&cursor);

    const CellPos &GetCellPos() const { return m_navCellBlob->m_cellPos; }
    NavFloor *GetCurrentFloor(u32 floorIdx) const { return m_floors[floorIdx].m_currentFloor; }
    // The blob the floor uses now, or will use once the rebuild query that holds results is put in
    // place: its rebuilt blob, or the generated one where it made none.
    const NavFloorBlob *GetNavFloorBlob(u32 floorIdx) const;

    // Releases the floors and the rebuild query's link.
    void ReleaseFloors();
    // Puts a floor over the rebuilt blob in use in place of the current one.
    void SetRebuiltFloor(u32 floorIdx, BlobHandler *rebuiltBlob);
    void RestoreStaticFloor(u32 floorIdx);
    // Every floor back to its generated one, which must have left the active set; its static links
    // are dropped on both sides.
    void RestoreStaticFloors();
};

} // namespace Ostra
