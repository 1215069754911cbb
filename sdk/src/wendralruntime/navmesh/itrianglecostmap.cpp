/*
 * Keeps one float per navigation-mesh triangle in a single heap block laid out cell by cell.
 * Resize turns a world box into cells, measures what the floors active there need and writes a
 * table per cell; lookups then go from a floor's cell and active index to its entry, and on to the
 * triangle's value. Binding has to come first, because the floors are read from the bound
 * database. A layout stamp shared by the maps moves with these changes, so readers know when to
 * drop arrays they kept.
 */
#include "wendralruntime/navmesh/itrianglecostmap.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

namespace {

uptr AlignUp8(uptr n) {
    return (n + 7) & ~uptr(7);
}

// The cell of a world position; a cell beyond 32 bits goes to the far end on its side so that
// the intersection with the mesh's box still bounds it.
CellPos CellOfWorldPos(const DatabaseGenMetrics &metrics, float x, float y) {
    WorldIntegerPos pos;
    metrics.GetWorldIntegerPosFromVec3f(Vec3f{x, y, 0.0f}, pos);
    // INT_MAX in x is taken as the mark of a position that does not fit; the sign of each
    // coordinate then picks the end.
    if (pos.m_cellPos.x == INT_MAX) {
        pos.m_cellPos.x = x < 0.0f ? INT_MIN : INT_MAX;
        pos.m_cellPos.y = y < 0.0f ? INT_MIN : INT_MAX;
    }
    return pos.m_cellPos;
}

} // namespace

ITriangleCostMap::~ITriangleCostMap() {
    Clear();
    // Leaves the list directly: UnbindFromDatabase would take and drop references on an object
    // already being destroyed.
    if (m_database) RemoveFromDatabaseList();
}

void ITriangleCostMap::BindToDatabase(Database *database) {
    if (!database) {
        OSTRA_LOG_ERROR("You provided a null pointer to database.");
        return;
    }
    if (database == m_database) {
        OSTRA_LOG_WARNING("This triangleCostMap is already bound to this Database");
        return;
    }
    // The old database may hold the last reference, so this one keeps the map alive across the
    // unbind. If the list then cannot grow, the map ends up bound to nothing.
    Ptr<ITriangleCostMap> keep(this);
    UnbindFromDatabase();
    if (!database->m_triangleCostMaps.PushBack(this)) return;
    NextLayout();
    // This reference belongs to the list entry; UnbindFromDatabase gives it back.
    AddRef();
    m_database = database;
    m_indexInDatabase = i32(database->m_triangleCostMaps.GetSize() - 1);
}

void ITriangleCostMap::UnbindFromDatabase() {
    if (!m_database) return;
    Ptr<ITriangleCostMap> keep(this);
    RemoveFromDatabaseList();
    Release();
}

void ITriangleCostMap::RemoveFromDatabaseList() {
    Array<ITriangleCostMap *> &maps = m_database->m_triangleCostMaps;
    const uptr last = maps.GetSize() - 1;
    // Removing A from A, B, C moves C to index 0, and C's own index must follow or it would later
    // remove the wrong entry. The last map needs only the pop.
    if (uptr(m_indexInDatabase) < last) {
        maps[uptr(m_indexInDatabase)] = maps[last];
        maps[last]->m_indexInDatabase = m_indexInDatabase;
    }
    maps.PopBack();
    NextLayout();
    m_indexInDatabase = -1;
    m_database = nullptr;
}

bool ITriangleCostMap::Resize(const Box3f &box) {
    if (!m_database) {
        OSTRA_LOG_ERROR("You have to bing your TriangleCostMap to a Database before resizing it");
        return false;
    }
    const Database &db = *m_database;
    // Only NaN differs from itself, and it has no cell.
    if (!db.HasMetrics() || box.m_min.x != box.m_min.x || box.m_min.y != box.m_min.y ||
        box.m_max.x != box.m_max.x || box.m_max.y != box.m_max.y)
        return false;
    const CellPos lo = CellOfWorldPos(db.m_genMetrics, box.m_min.x, box.m_min.y);
    const CellPos hi = CellOfWorldPos(db.m_genMetrics, box.m_max.x, box.m_max.y);
    const CellBox &grid = db.m_activeNavFloorGrid->GetCellBox();
    if (grid.IsEmpty()) return false;
    CellBox cells;
    if (!CellBox::Intersect(CellBox(lo.x, lo.y, hi.x, hi.y), grid, cells)) return false;

    // Sizes first: a table pointer per cell, then per cell its table, its floors' entries and
    // their multipliers.
    const uptr cellCount = uptr(cells.m_countX) * uptr(cells.m_countY);
    // These steps must mirror the filling loop below. With 8-byte pointers, two cells with one
    // floor of 3 triangles each take 16 bytes of pointers; the first table ends at 16 + 8 + 24 +
    // 12 = 60, the second starts at 64 and ends at 108.
    uptr size = cellCount * sizeof(CellTable *);
    for (Box2iRowMajorIterator it(&grid, &cells); !it.IsFinished(); it.Next()) {
        const ActiveNavFloorCollection &floors = db.m_activeNavFloorGrid->m_collections[it.GetOuterIdx()];
        size = AlignUp8(size) + sizeof(CellTable) + floors.GetCount() * sizeof(FloorValues);
        for (u32 f = 0; f < floors.GetCount(); ++f)
            if (const NavFloor *floor = floors.Get(f)) size += floor->GetTriangleCount() * sizeof(float);
    }
    // A large enough block is used again. Otherwise the new one is allocated before the old is
    // freed, so a failure leaves the map as it was. Clear also resets the box and the capacity, so
    // both are set after it.
    if (m_capacity < size) {
        MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
        u8 *block = static_cast<u8 *>(heap->Alloc(size, 8, nullptr));
        if (!block) {
            OSTRA_LOG_ERROR("Failed to allocate %u bytes for the TriangleCostMap", unsigned(size));
            return false;
        }
        Clear();
        m_block = block;
        m_capacity = size;
    }
    m_cellBox = cells;
    NextLayout();

    auto **tables = reinterpret_cast<CellTable **>(m_block);
    std::memset(static_cast<void *>(tables), 0, cellCount * sizeof(CellTable *));
    uptr offset = cellCount * sizeof(CellTable *);
    for (Box2iRowMajorIterator it(&grid, &cells); !it.IsFinished(); it.Next()) {
        const ActiveNavFloorCollection &floors = db.m_activeNavFloorGrid->m_collections[it.GetOuterIdx()];
        offset = AlignUp8(offset);
        auto *table = reinterpret_cast<CellTable *>(m_block + offset);
        // The outer index counts within the whole grid, the inner one within the map's box, in the
        // row order FindFloor computes.
        tables[it.GetInnerIdx()] = table;
        table->m_floorCount = floors.GetCount();
        FloorValues *entries = table->GetFloors();
        offset += sizeof(CellTable) + floors.GetCount() * sizeof(FloorValues);
        for (u32 f = 0; f < floors.GetCount(); ++f) {
            const NavFloor *floor = floors.Get(f);
            const u32 count = floor ? floor->GetTriangleCount() : 0;
            auto *values = reinterpret_cast<float *>(m_block + offset);
            for (u32 t = 0; t < count; ++t)
                values[t] = 1.0f;
            // A null floor still takes an entry, with count 0, so that an entry's position stays
            // equal to the floor's active index.
            entries[f] = FloorValues{floor, values, count};
            offset += count * sizeof(float);
        }
    }
    return true;
}

bool ITriangleCostMap::IsFloorInVolume(const NavFloor &floor, const Box3f &box) {
    return floor.ComputeWorldBox().Overlaps(box);
}

// Does not move the layout stamp: a reader that kept the floor's array sees the new value in
// place.
void ITriangleCostMap::SetCostMultiplier(const NavTriangleRawPtr &triangle, float value) {
    float *slot = FindValue(triangle);
    if (!slot) {
        OSTRA_LOG_WARNING(
            "The triangle you want to the a costMultiplier to doesn not belong to the volume used "
            "for initializing the CostMap");
        return;
    }
    *slot = value;
}

void ITriangleCostMap::Clear() {
    if (m_block) MemoryHeap::GetGlobalHeap()->Free(m_block);
    NextLayout();
    m_block = nullptr;
    m_capacity = 0;
    m_cellBox.Clear();
}

bool ITriangleCostMap::Overlaps(const CellBox &box) const {
    const CellBox &b = m_cellBox;
    // Ranges 0 to 3 and 3 to 5 share cell 3, so they meet.
    return !box.IsEmpty() && !b.IsEmpty() && b.m_minX <= box.m_maxX && box.m_minX <= b.m_maxX &&
           b.m_minY <= box.m_maxY && box.m_minY <= b.m_maxY;
}

} // namespace Ostra
