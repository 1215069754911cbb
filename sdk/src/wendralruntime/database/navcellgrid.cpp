/*
 * Stores, for each cell position of a database, the NavCells, graph vertices and tag volumes found
 * there. Two parallel arrays share one row-major index: the entries held here and the floor
 * collections held by the database's ActiveNavFloorGrid, which also owns the cell box and cell
 * count. Resize must have covered a position before anything is inserted there. Vertex and
 * tag-volume lists live in pools and are reached through handles in the entries, while the arrays
 * come from m_arrayHeap.
 */
#include "wendralruntime/database/navcellgrid.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <new>

namespace Ostra {

NavCellGrid::NavCellGrid(Database *database)
    : m_database(database), m_stitcher(database), m_arrayHeap(MemoryHeap::GetGlobalHeap()) {
    m_vertexPool.SetSizeInBytes(256);
    m_tagVolumePool.SetSizeInBytes(256);
    m_candidates.Reserve(32);
}

NavCellGrid::~NavCellGrid() {
    Clear();
}

const CellBox &NavCellGrid::GetCellBox() const {
    return m_database->m_activeNavFloorGrid->m_cellBox;
}

bool NavCellGrid::IsInside(const CellPos &pos) const {
    const CellBox &b = GetCellBox();
    return !b.IsEmpty() && pos.x >= b.m_minX && pos.x <= b.m_maxX && pos.y >= b.m_minY && pos.y <= b.m_maxY;
}

// Null outside the box. The index is row-major from the box's minimum: with minimum (2, 5) and 4
// cells per row, position (3, 6) is entry 1 * 4 + 1 = 5. The pointer is good only until the grid
// next grows or is cleared, as both free the array.
NavCellGridEntry *NavCellGrid::GetEntry(const CellPos &pos) {
    if (!IsInside(pos)) return nullptr;
    const CellBox &b = GetCellBox();
    return &m_entries[uptr(pos.y - b.m_minY) * uptr(b.m_countX) + uptr(pos.x - b.m_minX)];
}

// Several NavCells can share a position; this gives the first one in the entry's list.
NavCell *NavCellGrid::GetNavCellAtCellPos(const CellPos &pos) {
    NavCellGridEntry *entry = GetEntry(pos);
    if (!entry || entry->m_navCells.GetCount() == 0) return nullptr;
    return entry->m_navCells.Get(0);
}

// The arrays are raw heap memory filled by placement new, so destructors are called by hand before
// the memory is freed. The loop relies on m_cellCount still describing the current arrays; callers
// change it only afterwards.
void NavCellGrid::DestroyArrays() {
    ActiveNavFloorGrid &grid = *m_database->m_activeNavFloorGrid;
    for (u32 i = 0; i < grid.m_cellCount; ++i) {
        grid.m_collections[i].~ActiveNavFloorCollection();
        m_entries[i].~NavCellGridEntry();
    }
    if (m_entries) m_arrayHeap->Free(m_entries);
    if (grid.m_collections) m_arrayHeap->Free(grid.m_collections);
    m_entries = nullptr;
    grid.m_collections = nullptr;
}

// Pooled lists and per-cell arrays are given back first, while the entries holding their handles
// still exist. The count and box are reset last because DestroyArrays needs the count.
void NavCellGrid::Clear() {
    m_candidates.Clear();
    ActiveNavFloorGrid &grid = *m_database->m_activeNavFloorGrid;
    for (u32 i = 0; i < grid.m_cellCount; ++i) {
        NavCellGridEntry &entry = m_entries[i];
        if (entry.m_navGraphVertices.IsSet()) {
            m_vertexPool.Delete(entry.m_navGraphVertices);
            entry.m_navGraphVertices = VertexPool::Handle();
        }
        if (entry.m_tagVolumes.IsSet()) ReleaseTagVolumeList(entry);
        grid.m_collections[i].Clear(m_arrayHeap);
        entry.m_navCells.Clear(m_arrayHeap);
    }
    DestroyArrays();
    grid.m_cellCount = 0;
    grid.m_cellBox.Clear();
    grid.m_linkedNavGraphs.Clear();
}

// Only ever grows: the new box is the bounding box of the old one and the requested one, so cells
// in neither may be added too. Cells x 0 to 3 joined with x 6 to 7 give x 0 to 7. On failure the
// old grid stays as it was.
void NavCellGrid::Resize(const CellBox &box) {
    ActiveNavFloorGrid &grid = *m_database->m_activeNavFloorGrid;
    const CellBox old = grid.m_cellBox;
    CellBox added = box;
    added.UpdateCounts(); // a box from a blob may carry any counts
    if (added.IsEmpty()) return;
    CellBox grown = old;
    grown.ExpandByPos(added.m_minX, added.m_minY);
    grown.ExpandByPos(added.m_maxX, added.m_maxY);
    // The requested box already lies inside the grid, so nothing moves and entry pointers stay
    // good.
    if (grown.m_minX == old.m_minX && grown.m_minY == old.m_minY && grown.m_maxX == old.m_maxX &&
        grown.m_maxY == old.m_maxY)
        return;
    // The cell count is kept in 32 bits; a union wider than that cannot be addressed.
    if (grown.IsEmpty() || u64(grown.m_countX) * u64(grown.m_countY) > 0xFFFFFFFFu) {
        OSTRA_LOG_ERROR("The cell box is too large to be allocated");
        return;
    }
    const uptr count = uptr(grown.m_countX) * uptr(grown.m_countY);
    auto *entries =
        static_cast<NavCellGridEntry *>(m_arrayHeap->Alloc(count * sizeof(NavCellGridEntry), nullptr));
    auto *collections = static_cast<ActiveNavFloorCollection *>(
        m_arrayHeap->Alloc(count * sizeof(ActiveNavFloorCollection), nullptr));
    // Both arrays or neither: whichever allocation succeeded is given back, and the grid has not
    // been touched yet.
    if (!entries || !collections) {
        if (entries) m_arrayHeap->Free(entries);
        if (collections) m_arrayHeap->Free(collections);
        OSTRA_LOG_ERROR("Failed to allocate the cell grid for %i x %i cells", grown.m_countX, grown.m_countY);
        return;
    }
    for (uptr i = 0; i < count; ++i) {
        new (&entries[i]) NavCellGridEntry();
        new (&collections[i]) ActiveNavFloorCollection();
    }
    if (!old.IsEmpty()) {
        // Pairs each old cell's index in the grown box with its index in the old one. If x 0 to 1
        // grows to x -1 to 1 on a single row, old index 0 moves to new index 1.
        for (Box2iRowMajorIterator it(&grown, &old); !it.IsFinished(); it.Next()) {
            // Bytewise moves: a NavCell's index in its collection is unchanged.
            entries[it.GetOuterIdx()] = m_entries[it.GetInnerIdx()];
            collections[it.GetOuterIdx()] = grid.m_collections[it.GetInnerIdx()];
            // The source is overwritten with empty objects, so the destructors run by
            // DestroyArrays do not meet second copies of the handles and arrays just moved.
            m_entries[it.GetInnerIdx()] = NavCellGridEntry();
            grid.m_collections[it.GetInnerIdx()] = ActiveNavFloorCollection();
        }
    }
    // Has to run before the members are replaced, since it frees through the old pointers and
    // walks the old cell count.
    DestroyArrays();
    m_entries = entries;
    grid.m_collections = collections;
    grid.m_cellCount = u32(count);
    grid.m_cellBox = grown;
    DatabaseGeometryBuildingManager &geometry = m_database->m_geometryBuildingManager;
    if (geometry.IsInTileMode()) geometry.EnlargeTileBox(grown);
}

void NavCellGrid::InsertNavCell(NavCell *cell) {
    NavCellGridEntry *entry = GetEntry(cell->GetCellPos());
    if (!entry) {
        OSTRA_LOG_ERROR("You should resize the grid correctly before inserting new Cell");
        return;
    }
    entry->m_navCells.Add(m_arrayHeap, cell);
}

// Element slots without a NavCell are skipped.
void NavCellGrid::InsertNavMeshElementCells(NavMeshElement &element) {
    for (u32 c = 0; c < element.m_cellCount; ++c)
        if (NavCell *cell = element.GetNavCell(c)) InsertNavCell(cell);
}

void NavCellGrid::AddNavGraphVertex(const NavGraphVertexRawPtr &vertex, const CellPos &pos) {
    NavCellGridEntry *entry = GetEntry(pos);
    if (!entry) {
        OSTRA_LOG_ERROR("The size should have been resized according to the NavGraphBlob");
        return;
    }
    PooledList<NavGraphVertexRawPtr> *list = nullptr;
    if (entry->m_navGraphVertices.IsSet()) {
        list = m_vertexPool.Get(entry->m_navGraphVertices);
    } else {
        // The list is made on the first vertex of a cell, so cells without graph vertices hold no
        // pooled list.
        list = m_vertexPool.New(entry->m_navGraphVertices);
        if (!list) return;
    }
    list->PushBack(vertex);
}

// Removes the first matching vertex only; a vertex that is not in the list is ignored without an
// error.
void NavCellGrid::RemoveNavGraphVertex(const NavGraphVertexRawPtr &vertex, const CellPos &pos) {
    NavCellGridEntry *entry = GetEntry(pos);
    if (!entry) {
        OSTRA_LOG_ERROR("The size should have been resized according to the NavGraphBlob");
        return;
    }
    if (!entry->m_navGraphVertices.IsSet()) return;
    PooledList<NavGraphVertexRawPtr> *list = m_vertexPool.Get(entry->m_navGraphVertices);
    for (uptr i = 0; i < list->GetSize(); ++i) {
        if (!((*list)[i] == vertex)) continue;
        // The last vertex takes the list with it, and the handle is reset because
        // AddNavGraphVertex uses IsSet to decide whether to reuse a list or make one.
        if (list->GetSize() == 1) {
            m_vertexPool.Delete(entry->m_navGraphVertices);
            entry->m_navGraphVertices = VertexPool::Handle();
        } else {
            list->RemoveAt(i);
        }
        return;
    }
}

PooledList<TagVolume *> *NavCellGrid::CreateTagVolumeList(NavCellGridEntry &entry) {
    return m_tagVolumePool.New(entry.m_tagVolumes);
}

// Does nothing for an entry without a list. Volumes still listed are reported, but the list is
// deleted all the same; only the pointers go, not the volumes.
void NavCellGrid::ReleaseTagVolumeList(NavCellGridEntry &entry) {
    if (!entry.m_tagVolumes.IsSet()) return;
    if (m_tagVolumePool.Get(entry.m_tagVolumes)->GetSize() != 0)
        OSTRA_LOG_ERROR("there are still some tagVolume integrate to this cellPos !");
    m_tagVolumePool.Delete(entry.m_tagVolumes);
    entry.m_tagVolumes = TagVolumePool::Handle();
}

} // namespace Ostra
