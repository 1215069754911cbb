#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"

namespace Ostra {

class NavCell;

// One active NavCell of a cell position as the viewer sees it: its element's GUIDs and stamp (the
// layout of an ActiveGuidsBlob), its index in the element and, per floor, a copy of the rebuilt
// floor blob or nothing.
struct DynamicFloorsAtCellPosEntry {
    BlobArray<OvGuid> m_guids;
    u32 m_guidStamp = 0;
    i32 m_indexInElement = -1;
    BlobArray<BlobRef<NavFloorBlob>> m_rebuiltFloors;
};
static_assert(sizeof(DynamicFloorsAtCellPosEntry) == 24);

// The rebuilt floors of one cell position, for the remote viewer.
struct DynamicFloorsAtCellPosBlob {
    u32 m_databaseIndex = 0;
    CellPos m_cellPos;
    BlobArray<DynamicFloorsAtCellPosEntry> m_navCells;
};
static_assert(sizeof(DynamicFloorsAtCellPosBlob) == 20);

// Writes the active NavCells of the list (all of one cell position; the first gives it).
class DynamicFloorsAtCellPosBlobBuilder final : public BlobBuilder<DynamicFloorsAtCellPosBlob> {
public:
    DynamicFloorsAtCellPosBlobBuilder(NavCell *const *navCells, u32 count, u32 databaseIndex)
        : m_navCells(navCells), m_count(count), m_databaseIndex(databaseIndex) {}
    void DoBuild() override;

private:
    NavCell *const *m_navCells;
    u32 m_count;
    u32 m_databaseIndex;
};

} // namespace Ostra
