/*
 * Builds a cell with its floor records and static links in its element's block, and switches each
 * record between its generated floor and a rebuilt one. The floors themselves live in their own
 * heap blocks and are held by count: a generated floor in use has two, one for each pointer of its
 * record. A record counts as rebuilt when those two pointers differ, and the rebuild, restore and
 * release paths branch on that. A floor put in place of another takes over its active index,
 * except when the whole cell goes back to its generated floors.
 */
#include "wendralruntime/navmesh/navcell.h"

#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <new>

namespace Ostra {

namespace {

u8 *AlignCursor(u8 *p) {
    return reinterpret_cast<u8 *>((uptr(p) + 7) & ~uptr(7));
}

// The blob may hold fewer boundary records than floors; a floor past their end has no edges and so
// no static links.
u32 BoundaryEdgeCount(const NavCellBlob &blob, u32 floorIdx) {
    if (floorIdx >= blob.m_floorBoundaries.GetCount()) return 0;
    return blob.m_floorBoundaries.GetValues()[floorIdx].m_edges.GetCount();
}

NavFloor *CreateFloor(const NavFloorBlob *floorBlob, Database *database, NavCell *cell, u32 floorIdx) {
    NavFloorConfig config;
    config.m_navFloorBlob = floorBlob;
    config.m_database = database;
    config.m_navCell = cell;
    // NavFloor casts this slot back to a NavFloorRecord to reach the static links, so it must be
    // the address of the floor's record.
    config.m_cellFloorSlot = &cell->m_floors[floorIdx];
    config.m_cellPos = cell->GetCellPos();
    NavFloor *floor = NavFloor::Create(config);
    if (floor) floor->m_floorIdx = u16(floorIdx);
    return floor;
}

// Takes a floor out of use and drops the given reference; the memory of a floor that is not the
// generated one goes with it.
void DropFloor(NavFloor *floor, bool releaseMemory) {
    if (!floor) return;
    // Deactivating comes first: it clears the nav-graph links by the triangle count, which is read
    // from the blob that ReleaseMemory forgets.
    floor->OnDeactivate();
    if (releaseMemory) floor->ReleaseMemory();
    floor->Release();
}

} // namespace

// Must add up to what Create moves the cursor by after aligning it. Two floors with 3 and 5
// boundary edges take the cell, 2 records and 8 links of 16 bytes, 128 bytes of links in all.
uptr NavCell::ComputeMemorySize(const NavCellBlob &blob) {
    const u32 floorCount = blob.GetFloorCount();
    uptr links = 0;
    for (u32 f = 0; f < floorCount; ++f)
        links += BoundaryEdgeCount(blob, f);
    return sizeof(NavCell) + floorCount * sizeof(NavFloorRecord) + links * sizeof(NavFloorStaticLink);
}

NavCell *NavCell::Create(const NavCellBlob &blob, Database *database, NavMeshElement *element, u8 *&cursor) {
    cursor = AlignCursor(cursor);
    NavCell *cell = new (cursor) NavCell();
    cursor += sizeof(NavCell);
    cell->m_element = element;
    cell->m_navCellBlob = &blob;
    const u32 floorCount = blob.GetFloorCount();
    cell->m_floorCount = u16(floorCount);
    cell->m_floors = reinterpret_cast<NavFloorRecord *>(cursor);
    for (u32 f = 0; f < floorCount; ++f)
        new (&cell->m_floors[f]) NavFloorRecord();
    cursor += floorCount * sizeof(NavFloorRecord);

    // The links of all floors follow the last record, one floor's run after another, so this loop
    // must visit the floors in order.
    for (u32 f = 0; f < floorCount; ++f) {
        NavFloorRecord &record = cell->m_floors[f];
        const u32 edges = BoundaryEdgeCount(blob, f);
        record.m_boundary =
            f < blob.m_floorBoundaries.GetCount() ? &blob.m_floorBoundaries.GetValues()[f] : nullptr;
        record.m_linkCount = u16(edges);
        record.m_unlinkedCount = u16(edges);
        record.m_staticLinks = reinterpret_cast<NavFloorStaticLink *>(cursor);
        for (u32 e = 0; e < edges; ++e)
            new (&record.m_staticLinks[e]) NavFloorStaticLink();
        cursor += edges * sizeof(NavFloorStaticLink);
    }
    for (u32 f = 0; f < floorCount; ++f) {
        if (!blob.m_floors.GetValues()[f].IsSet()) continue; // a record without a floor
        NavFloor *floor = CreateFloor(blob.GetFloor(f), database, cell, f);
        // A floor that could not be made leaves both pointers null, just like a record without a
        // floor.
        if (!floor) continue;
        // Create hands over one count, for the static pointer; this adds the one for the current
        // pointer.
        floor->AddRef(); // static and current
        cell->m_floors[f].m_staticFloor = floor;
        cell->m_floors[f].m_currentFloor = floor;
    }
    return cell;
}

const NavFloorBlob *NavCell::GetNavFloorBlob(u32 floorIdx) const {
    // While results are held, a floor missing from them resolves to its generated blob, even if
    // the current floor comes from an earlier rebuild.
    if (m_dynamicNavMeshQuery && m_dynamicNavMeshQuery->HasResults()) {
        if (const BlobHandler *rebuilt = m_dynamicNavMeshQuery->GetResultFloor(floorIdx))
            return static_cast<const NavFloorBlob *>(rebuilt->GetBlob());
        const NavFloor *generated = m_floors[floorIdx].m_staticFloor;
        return generated ? generated->m_navFloorBlob : nullptr;
    }
    const NavFloor *floor = m_floors[floorIdx].m_currentFloor;
    return floor ? floor->m_navFloorBlob : nullptr;
}

void NavCell::ReleaseFloors() {
    for (u32 f = 0; f < m_floorCount; ++f) {
        NavFloorRecord &record = m_floors[f];
        if (record.m_currentFloor != record.m_staticFloor) {
            if (!record.m_rebuiltBlob) OSTRA_LOG_ERROR("There should be a DynamicNavFloor here!");
            // The rebuilt floor reads its blob while it is deactivated, so the blob's handle is
            // let go only afterwards.
            DropFloor(record.m_currentFloor, true);
            record.m_rebuiltBlob = nullptr;
        } else if (record.m_currentFloor) {
            // Gives back only the current pointer's count; the static pointer's count goes below.
            record.m_currentFloor->Release();
        }
        if (record.m_staticFloor) {
            record.m_staticFloor->ReleaseMemory();
            record.m_staticFloor->Release();
        }
        record.m_staticFloor = nullptr;
        record.m_currentFloor = nullptr;
        if (record.m_rebuiltBlob) OSTRA_LOG_ERROR("There should not be a DynamicNavFloor here anymore !");
    }
    if (m_dynamicNavMeshQuery) {
        if (m_dynamicNavMeshQuery->GetNavCell() == this)
            m_dynamicNavMeshQuery->UnlinkFromNavCell();
        else
            OSTRA_LOG_ERROR("Error in double referencement");
    }
}

void NavCell::SetRebuiltFloor(u32 floorIdx, BlobHandler *rebuiltBlob) {
    NavFloorRecord &record = m_floors[floorIdx];
    NavFloor *current = record.m_currentFloor;
    // Read before OnDeactivate, which resets it to 0xFFFF; the new floor takes it over and so
    // keeps the place in the cell's active floors.
    const u16 activeIdx = current ? current->m_activeIdx : u16(0xFFFF);
    if (current) current->OnDeactivate();
    // Only the step from generated to rebuilt counts: a first rebuild takes the count from 0 to 1,
    // and rebuilding the same floor again leaves it at 1.
    if (current == record.m_staticFloor) {
        if (record.m_rebuiltBlob) OSTRA_LOG_ERROR("There should not be a DynamicNavFloor here !");
        ++m_rebuiltFloorCount;
        if (current) current->Release(); // the current reference; the static one stays
    } else {
        DropFloor(current, true);
        record.m_rebuiltBlob = nullptr;
    }
    record.m_currentFloor = nullptr;
    NavFloor *floor =
        CreateFloor(static_cast<const NavFloorBlob *>(rebuiltBlob->GetBlob()),
                    record.m_staticFloor ? record.m_staticFloor->m_database : nullptr, this, floorIdx);
    if (floor) floor->m_activeIdx = activeIdx;
    // If the floor could not be made this is null. Where a generated floor exists the two pointers
    // still differ, so RestoreStaticFloor can put it back.
    record.m_currentFloor = floor;
    // The record takes its hold on the blob only here, so the caller's reference must last until
    // then.
    record.m_rebuiltBlob = rebuiltBlob;
}

void NavCell::RestoreStaticFloor(u32 floorIdx) {
    NavFloorRecord &record = m_floors[floorIdx];
    if (record.m_currentFloor == record.m_staticFloor) return;
    // The index has to be copied before DropFloor wipes it from the rebuilt floor.
    if (record.m_staticFloor && record.m_currentFloor)
        record.m_staticFloor->m_activeIdx = record.m_currentFloor->m_activeIdx;
    DropFloor(record.m_currentFloor, true);
    record.m_currentFloor = record.m_staticFloor;
    if (record.m_currentFloor) record.m_currentFloor->AddRef();
    record.m_rebuiltBlob = nullptr;
    --m_rebuiltFloorCount;
}

void NavCell::RestoreStaticFloors() {
    for (u32 f = 0; f < m_floorCount; ++f) {
        NavFloorRecord &record = m_floors[f];
        // Unlike RestoreStaticFloor, no active index is handed on, so the generated floor comes
        // back inactive.
        if (record.m_currentFloor != record.m_staticFloor) {
            DropFloor(record.m_currentFloor, true);
            record.m_rebuiltBlob = nullptr;
            record.m_currentFloor = record.m_staticFloor;
            if (record.m_currentFloor) record.m_currentFloor->AddRef();
        } else if (record.m_currentFloor) {
            record.m_currentFloor->OnDeactivate();
        }
        NavFloor *floor = record.m_staticFloor;
        if (!floor) continue;
        // A generated floor that had been replaced was already deactivated by SetRebuiltFloor, and
        // one in use was deactivated just above.
        if (floor->IsActive()) OSTRA_LOG_ERROR("the navFloor should be active anymore");
        floor->UnstitchBoundaryEdges();
    }
    m_rebuiltFloorCount = 0;
}

} // namespace Ostra
