#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"

namespace Ostra {

class BlobHandler;
class DynamicNavFloor;
struct DynamicNavCell;

// The NavCellBlob of a freshly generated cell: its position, then per floor its boundary record
// and its NavFloorBlob (written with the flag 0). A cell without floors gives two empty arrays.
class NavCellBlobFromDynamicNavCellBuilder final : public BlobBuilder<NavCellBlob> {
public:
    explicit NavCellBlobFromDynamicNavCellBuilder(DynamicNavCell &cell, MemoryHeap *heap = nullptr)
        : BlobBuilder(heap), m_cell(cell) {}
    void DoBuild() override;

private:
    DynamicNavCell &m_cell;
};

// The NavCellBlob of a cell some of whose floors were dropped or reduced: the previous blob gives
// the position and the boundary records of the kept floors (byte for byte), the rebuilt floors the
// new floor blobs, each with the flag of the previous floor blob it replaces.
class FilteredNavCellBlobBuilder final : public BlobBuilder<NavCellBlob> {
public:
    // keptFloors: indices into the previous blob, increasing; rebuiltFloors: one per kept floor.
    FilteredNavCellBlobBuilder(const NavCellBlob &previous, const u32 *keptFloors, u32 keptCount,
                               DynamicNavFloor *rebuiltFloors, MemoryHeap *heap = nullptr)
        : BlobBuilder(heap), m_previous(previous), m_kept(keptFloors), m_keptCount(keptCount),
          m_rebuilt(rebuiltFloors) {}
    void DoBuild() override;

private:
    const NavCellBlob &m_previous;
    const u32 *m_kept;
    u32 m_keptCount;
    DynamicNavFloor *m_rebuilt;
};

// A copy of a floor's boundary record: its ten group values and its three arrays unchanged.
class NavFloorBoundaryCopyBuilder final : public BlobBuilder<NavFloorBoundaryBlob> {
public:
    explicit NavFloorBoundaryCopyBuilder(const NavFloorBoundaryBlob &source) : m_source(source) {}
    void DoBuild() override;

private:
    const NavFloorBoundaryBlob &m_source;
};

// A copy of a cell blob whose floors are replaced where a new floor blob is given (one handler
// per floor, null to keep the floor): position and boundary records are copied unchanged.
class NavCellBlobWithDynamicFloorsBuilder final : public BlobBuilder<NavCellBlob> {
public:
    NavCellBlobWithDynamicFloorsBuilder(const NavCellBlob &source, BlobHandler *const *floors)
        : m_source(source), m_floors(floors) {}
    void DoBuild() override;

private:
    const NavCellBlob &m_source;
    BlobHandler *const *m_floors;
};

// Writes the head every generated NavFloorBlob starts from (altitudes FLT_MAX and -FLT_MAX, box
// bytes 0xFF, the rest 0), then the floor itself with the flag at 84. The link groups cover
// linkCount boundary-record edges (the floor's own boundary half-edges without one): a reduced
// floor keeps the record of the floor it came from.
class GeneratedNavFloorBlobBuilder final : public BlobBuilder<NavFloorBlob> {
public:
    static constexpr u32 OwnRecord = 0xFFFFFFFFu;

    GeneratedNavFloorBlobBuilder(const DynamicNavFloor &floor, u8 flag, u32 linkCount = OwnRecord)
        : m_floor(floor), m_flag(flag), m_linkCount(linkCount) {}
    void DoBuild() override;

private:
    const DynamicNavFloor &m_floor;
    u8 m_flag;
    u32 m_linkCount;
};

} // namespace Ostra
