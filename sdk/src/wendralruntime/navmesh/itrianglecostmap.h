#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <atomic>

namespace Ostra {

class Database;
class NavFloor;

// One cost multiplier per triangle over the cells that a volume covers, for the floors that were
// active in those cells when the map was last resized. A triangle the map does not hold costs 1.
// The map is bound to one database, which keeps it (with a reference) in its list of cost maps.
class ITriangleCostMap : public RefCountImpl {
public:
    ITriangleCostMap() = default;
    // Frees the block; a map destroyed while still bound leaves its database's list first.
    ~ITriangleCostMap() override;
    ITriangleCostMap(const ITriangleCostMap &) = delete;
    ITriangleCostMap &operator=(const ITriangleCostMap &) = delete;

    // Fills the map: the owner resizes it to its volume and sets the multipliers. The database
    // calls it too when its navigation mesh changes under the map's cells.
    virtual void recompute() = 0;

    // Unbinds from another database first. Null is an error; the same database again a warning.
    void BindToDatabase(Database *database);
    // Leaves the database's list (the last map there takes the freed slot) and forgets it.
    void UnbindFromDatabase();
    Database *GetDatabase() const { return m_database; }
    i32 GetIndexInDatabase() const { return m_indexInDatabase; }
    const CellBox &GetCellBox() const { return m_cellBox; }

    // Fits the map to the navigation-mesh cells the box covers, every multiplier 1. False when not
    // bound (an error) or when the box covers no cell of the mesh; the map is then unchanged.
    bool Resize(const Box3f &box);
    // The floor's box (its pixel bounds and altitudes) overlaps the box.
    static bool IsFloorInVolume(const NavFloor &floor, const Box3f &box);
    // 1 for a triangle the map does not hold: outside the box, or of a floor that was not active
    // there at the last resize. Inline: cost-weighed walks read it for every triangle they enter.
    float GetCostMultiplier(const NavTriangleRawPtr &triangle) const {
        const float *value = FindValue(triangle);
        return value ? *value : 1.0f;
    }
    // The floor's multipliers, one per triangle, and their count; null and 0 when the map does not
    // hold the floor. What GetCostMultiplier reads for each of the floor's triangles.
    const float *GetFloorValues(const NavFloor &floor, u32 &triangleCount) const {
        const FloorValues *entry = FindFloor(floor);
        triangleCount = entry ? entry->m_triangleCount : 0;
        return entry ? entry->m_values : nullptr;
    }
    // Moves on whenever any map is bound, unbound, resized, cleared or destroyed. While it stays the
    // same, the maps in every database's list and the arrays GetFloorValues gave stay as they were,
    // so a reader may keep them across calls (only the values in the arrays may change).
    static u64 GetLayoutStamp() { return s_layoutStamp.load(std::memory_order_relaxed); }
    // A triangle the map does not hold is warned about and nothing is stored.
    void SetCostMultiplier(const NavTriangleRawPtr &triangle, float value);
    // Frees the block; every triangle reads 1 until the next resize.
    void Clear();

    // Shares a cell with the box (bounds inclusive).
    bool Overlaps(const CellBox &box) const;

private:
    // What the map keeps for one active floor of a cell. The floor is compared, never read: it
    // tells a stale table from the current one.
    struct FloorValues {
        const NavFloor *m_floor;
        float *m_values;
        u32 m_triangleCount;
    };
    // A cell's floors, in the order of its active floor collection at the last resize.
    struct alignas(8) CellTable {
        u32 m_floorCount;
        FloorValues *GetFloors() { return reinterpret_cast<FloorValues *>(this + 1); }
    };

    const FloorValues *FindFloor(const NavFloor &floor) const {
        if (!m_block || m_cellBox.IsEmpty()) return nullptr;
        const CellPos &pos = floor.m_cellPos;
        const CellBox &b = m_cellBox;
        if (!b.ContainsPos(pos.x, pos.y)) return nullptr;
        CellTable *table = reinterpret_cast<CellTable *const *>(
            m_block)[uptr(pos.y - b.m_minY) * uptr(b.m_countX) + uptr(pos.x - b.m_minX)];
        // The table describes the floors active at the last resize: another floor at this active
        // index, or one past the table, is not held.
        if (!table || floor.m_activeIdx >= table->m_floorCount) return nullptr;
        const FloorValues &entry = table->GetFloors()[floor.m_activeIdx];
        return entry.m_floor == &floor ? &entry : nullptr;
    }
    float *FindValue(const NavTriangleRawPtr &triangle) const {
        const FloorValues *entry = triangle.m_navFloor ? FindFloor(*triangle.m_navFloor) : nullptr;
        if (!entry || triangle.m_triangleIndex >= entry->m_triangleCount) return nullptr;
        return entry->m_values + triangle.m_triangleIndex;
    }
    static void NextLayout() { s_layoutStamp.fetch_add(1, std::memory_order_relaxed); }
    void RemoveFromDatabaseList();

    Database *m_database = nullptr;
    u8 *m_block = nullptr; // one table pointer per cell of the box, then the tables
    uptr m_capacity = 0;
    CellBox m_cellBox;
    i32 m_indexInDatabase = -1;

    static inline std::atomic<u64> s_layoutStamp{0};
};

} // namespace Ostra
