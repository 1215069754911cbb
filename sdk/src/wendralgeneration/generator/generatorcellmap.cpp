/*
 * Regroups the input of all sector builders by cell, then gives each cell's input to the NavData
 * elements that need it. BuildCellMap must run first: it fills the grid and m_records, sorts each
 * record's entries and marks overlapped cells. CreateNavDataElements then walks the records, and
 * CreateCellElements makes one target record per sector to build and one per combination of
 * overlapping sectors, filled through CollectCellEntries. Keys hold a time stamp and sector GUIDs
 * but no cell position, so a sector's cells all ask its builder for the same key.
 */
#include "wendralgeneration/generator/generatorcellmap.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/log/log.h"

#include <cstring>

namespace Ostra {

namespace {

const GeneratorSector &SectorOfEntry(const CellInputRecord::Entry &entry) {
    return entry.m_builder->GetSector();
}

// A count of zero in either direction means that the sector has no box, whatever its minimum and
// maximum say.
bool EntryHasBox(const CellInputRecord::Entry &entry) {
    const CellBox &box = SectorOfEntry(entry).m_navDataCellBox;
    return box.m_countX >= 1 && box.m_countY >= 1;
}

bool BoxHolds(const CellBox &box, const CellPos &at) {
    return box.m_minX <= at.x && at.x <= box.m_maxX && box.m_minY <= at.y && at.y <= box.m_maxY;
}

// Entries to build first, then by sector GUID as 16 unsigned bytes.
bool EntryBefore(const CellInputRecord::Entry &a, const CellInputRecord::Entry &b) {
    // CreateCellElements relies on this order: it stops at the first entry that is not to be
    // built.
    const bool ba = a.m_builder->IsToBuild(), bb = b.m_builder->IsToBuild();
    if (ba != bb) return ba;
    return std::memcmp(&SectorOfEntry(a).m_sectorGuid, &SectorOfEntry(b).m_sectorGuid, sizeof(OvGuid)) < 0;
}

} // namespace

void GeneratorCellMap::Clear() {
    m_grid.Clear();
    m_records.ClearAndRelease();
}

void GeneratorCellMap::BuildCellMap(const Array<GeneratorSectorBuilder *> &builders) {
    // In limited memory mode the cell positions come from the tiles' lists and the entries carry a
    // null input cell; otherwise they come from the loaded blobs.
    const bool byTile = m_system.GetRunOptions().m_doEnableLimitedMemoryMode != 0;
    auto add = [&](GeneratorSectorBuilder *builder, const CellPos &at, BlobHandler *input) {
        CellInputRecord *record = m_grid.Get(at.x, at.y);
        if (!record) {
            Ptr<CellInputRecord> made;
            made.Adopt(new CellInputRecord());
            made->m_position = at;
            // A position the grid refuses is logged and left out, while the remaining cells are
            // still added.
            if (!m_grid.Set(at.x, at.y, made.Get())) {
                OSTRA_LOG_ERROR("Cell %d ; %d of sector [%s] lies too far from the others", int(at.x),
                                int(at.y), builder->GetSector().m_sectorName.CStr());
                return;
            }
            m_records.PushBack(made);
            record = made.Get();
        }
        CellInputRecord::Entry entry;
        entry.m_builder = builder;
        entry.m_position = at;
        entry.m_inputCell = input;
        record->m_entries.PushBack(entry);
    };
    for (GeneratorSectorBuilder *builder : builders) {
        SectorInputData *data = builder ? builder->GetInputData() : nullptr;
        if (!data) continue;
        if (!byTile) {
            for (const Ptr<BlobHandler> &cell : data->GetCellBlobs()) {
                const auto *blob =
                    cell && cell->GetBlob() ? static_cast<const InputCellBlob *>(cell->GetBlob()) : nullptr;
                if (blob) add(builder, CellPos{blob->m_cellX, blob->m_cellY}, cell.Get());
            }
        } else {
            for (const Ptr<SectorInputTile> &tile : data->GetTiles())
                for (const CellPos &at : tile->m_cells)
                    add(builder, at, nullptr);
        }
        // The positions have been copied into the entries by now, so the builder can give up its
        // input here.
        builder->ReleaseInputData();
    }
    for (const Ptr<CellInputRecord> &record : m_records) {
        Array<CellInputRecord::Entry> &entries = record->m_entries;
        QuickSort(entries.GetData(), 0, entries.GetSize(), EntryBefore);
        // A second entry is enough to mark the cell as overlapped.
        if (entries.GetSize() > 1)
            if (u8 *mark = m_system.GetOverlapCells().GetOrCreate(record->m_position.x, record->m_position.y))
                *mark = 1;
    }
}

GuidCompound GeneratorCellMap::MakeKey() const {
    GuidCompound key;
    key.m_timeStamp = m_system.GetTimeStamp();
    return key;
}

// Without a list, or in regular sector mode, every record is used; otherwise just the listed
// cells, and those without a record are skipped. The first failure ends the walk, but elements
// made before it stay with their builders. The map is emptied either way, so another call needs
// BuildCellMap again.
bool GeneratorCellMap::CreateNavDataElements(const Array<CellPos> *affectedCells) {
    bool result = true;
    if (m_system.GetGenerationMode() == GeneratorSystem::Mode_RegularSectors || !affectedCells) {
        for (const Ptr<CellInputRecord> &record : m_records)
            if (!CreateCellElements(*record)) {
                result = false;
                break;
            }
    } else {
        for (const CellPos &at : *affectedCells)
            if (const CellInputRecord *record = m_grid.Get(at.x, at.y))
                if (!CreateCellElements(*record)) {
                    result = false;
                    break;
                }
    }
    Clear();
    return result;
}

bool GeneratorCellMap::CreateCellElements(const CellInputRecord &record) {
    const Array<CellInputRecord::Entry> &entries = record.m_entries;
    const u32 n = u32(entries.GetSize());
    // The limit is checked before any element is made, because the combinations below double with
    // each further entry: the first of 4 entries alone can lead 7.
    if (n > MaxSectorsPerCell) {
        OSTRA_LOG_ERROR("Cell %d ; %d holds the input of %u sectors, more than the %u one cell may overlap",
                        int(record.m_position.x), int(record.m_position.y), unsigned(n),
                        unsigned(MaxSectorsPerCell));
        return false;
    }
    auto hand = [&](GeneratorSectorBuilder *builder, const GuidCompound &key, Ptr<CellInputRecord> &target) {
        GeneratorNavDataElement *element = builder->GetOrCreateNavDataElement(key);
        if (!element) return false;
        element->AddCellInput(target.Get());
        return true;
    };
    // One element for each sector to build, keyed by its GUID alone.
    for (u32 i = 0; i < n && entries[i].m_builder->IsToBuild(); ++i) {
        GuidCompound key = MakeKey();
        key.AppendGuid(SectorOfEntry(entries[i]).m_sectorGuid);
        Ptr<CellInputRecord> target;
        target.Adopt(new CellInputRecord());
        target->m_position = record.m_position;
        CollectCellEntries(i, record, *target);
        if (!hand(entries[i].m_builder, key, target)) return false;
    }
    // Each entry without a box leads the combinations with the entries after it, so a combination
    // is made once, by its earliest member. With A, B and C all to build and without boxes, A
    // leads AB, AC and ABC, and B leads BC.
    for (u32 i = 0; i + 1 < n; ++i) {
        if (EntryHasBox(entries[i])) continue;
        if (!entries[i].m_builder->IsToBuild()) break;
        const u32 m = n - i - 1;
        // Bit b of the mask picks entry i + 1 + b. It starts at 1 because the lead on its own was
        // handled above.
        for (u32 mask = 1; mask < (u32(1) << m); ++mask) {
            GuidCompound key = MakeKey();
            key.AppendGuid(SectorOfEntry(entries[i]).m_sectorGuid);
            for (u32 b = 0; b < m; ++b)
                if (mask & (u32(1) << b)) key.AppendGuid(SectorOfEntry(entries[i + 1 + b]).m_sectorGuid);
            // Entries to build come first whatever their GUID, so the GUIDs may have been appended
            // out of order; sorting makes the key independent of that.
            key.Sort();
            Ptr<CellInputRecord> target;
            target.Adopt(new CellInputRecord());
            target->m_position = record.m_position;
            CollectCellEntries(i, record, *target);
            for (u32 b = 0; b < m; ++b)
                if (mask & (u32(1) << b)) {
                    CollectCellEntries(i + 1 + b, record, *target);
                    target->m_entries.PushBack(entries[i + 1 + b]);
                }
            if (!hand(entries[i].m_builder, key, target)) return false;
        }
    }
    return true;
}

// Adds to target what sector i needs in this cell. A sector with a box takes every entry, but
// nothing at all if the cell lies outside the box. A sector without one takes itself and the
// patches: from S, patch P and ordinary T, S collects S and P.
void GeneratorCellMap::CollectCellEntries(u32 i, const CellInputRecord &record,
                                          CellInputRecord &target) const {
    const CellInputRecord::Entry &own = record.m_entries[i];
    const bool hasBox = EntryHasBox(own);
    if (hasBox && !BoxHolds(SectorOfEntry(own).m_navDataCellBox, record.m_position)) return;
    for (u32 j = 0; j < record.m_entries.GetSize(); ++j) {
        const CellInputRecord::Entry &entry = record.m_entries[j];
        // The target may already hold entries collected for another sector of the combination; the
        // same builder at the same position is not added again here.
        bool held = false;
        for (const CellInputRecord::Entry &t : target.m_entries)
            held = held || (t.m_builder == entry.m_builder && t.m_position == entry.m_position);
        if (held) continue;
        if (j == i || hasBox || SectorOfEntry(entry).m_isPatch == 1) target.m_entries.PushBack(entry);
    }
}

} // namespace Ostra
