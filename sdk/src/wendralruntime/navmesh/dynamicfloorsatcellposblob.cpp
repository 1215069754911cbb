/*
 * Flattens the NavCells whose status is 1 into one blob for a cell position. A first loop counts
 * them to size the entry array, and a second fills each entry with its element's GUIDs and copies
 * of its rebuilt floors. The array calls run whether or not the builder is writing, so plain
 * fields are set only behind a check.
 */
#include "wendralruntime/navmesh/dynamicfloorsatcellposblob.h"

#include "wendralruntime/navmesh/navmeshelement.h"

#include <cstring>

namespace Ostra {

void DynamicFloorsAtCellPosBlobBuilder::DoBuild() {
    u32 active = 0;
    // This test must match the one in the second loop, or the entries would outgrow the array.
    for (u32 i = 0; i < m_count; ++i)
        if (m_navCells[i]->m_status == 1) ++active;
    DynamicFloorsAtCellPosBlob *root = GetRoot();
    if (IsWriting()) {
        root->m_databaseIndex = m_databaseIndex;
        if (m_count) root->m_cellPos = m_navCells[0]->GetCellPos();
    }
    DynamicFloorsAtCellPosEntry *entries = AllocArray(root ? &root->m_navCells : nullptr, active);
    u32 e = 0;
    for (u32 i = 0; i < m_count; ++i) {
        const NavCell &cell = *m_navCells[i];
        if (cell.m_status != 1) continue;
        DynamicFloorsAtCellPosEntry *entry = BlobElement(entries, e++);
        const NavMeshElementBlob *element = cell.m_element->m_navMeshElementBlob;
        const u32 guidCount = element ? element->m_guids.GetCount() : 0;
        CopyArray(BlobField(entry, &DynamicFloorsAtCellPosEntry::m_guids),
                  guidCount ? element->m_guids.GetValues() : nullptr, guidCount);
        if (entry) {
            entry->m_guidStamp = element ? element->m_guidStamp : 0;
            entry->m_indexInElement = cell.m_indexInElement;
        }
        BlobRef<NavFloorBlob> *refs =
            AllocArray(BlobField(entry, &DynamicFloorsAtCellPosEntry::m_rebuiltFloors), cell.m_floorCount);
        for (u32 f = 0; f < cell.m_floorCount; ++f) {
            const BlobHandler *rebuilt = cell.m_floors[f].m_rebuiltBlob.Get();
            // Skipping leaves refs[f] unset, so later floors keep their own index.
            if (!rebuilt || !rebuilt->GetBlob()) continue; // an empty reference
            const u32 size = rebuilt->GetDeepSize();
            // The size is rounded up to a multiple of 4 (13 gives 16), but only the real bytes are
            // copied.
            u8 *copy = AllocArray(refs ? &refs[f].m_array : nullptr, (size + 3) & ~3u);
            if (copy) std::memcpy(copy, rebuilt->GetBlob(), size);
        }
    }
}

} // namespace Ostra
