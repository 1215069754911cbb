#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;
class MemoryHeap;
class NavCell;
class NavFloor;
class NavGraph;

// The floors that queries see at one cell position. Each floor keeps its index here.
struct ActiveNavFloorCollection {
    NavFloor **m_floors = nullptr;
    u16 m_count = 0;
    u16 m_capacity = 0;
    u32 m_stamp = 0;

    u32 GetCount() const { return m_count; }
    NavFloor *Get(u32 i) const { return m_floors[i]; }
    // Appends the cell's current floors, growing from 4 by doubling.
    bool AppendNavCellFloors(MemoryHeap *heap, const NavCell &cell);
    void Clear(MemoryHeap *heap);
};

// Per cell of the database's cell box, the floors of its active NavCells.
class ActiveNavFloorGrid {
public:
    explicit ActiveNavFloorGrid(Database *database) : m_database(database) {}

    // Null outside the box.
    const ActiveNavFloorCollection *GetCollection(const CellPos &pos) const;
    ActiveNavFloorCollection *GetCollection(const CellPos &pos) {
        return const_cast<ActiveNavFloorCollection *>(
            static_cast<const ActiveNavFloorGrid *>(this)->GetCollection(pos));
    }
    u32 GetCellCount() const { return m_cellCount; }
    // Every active floor of the grid, cell after cell.
    u32 CountFloors() const;
    const CellBox &GetCellBox() const { return m_cellBox; }

    Database *m_database;
    ActiveNavFloorCollection *m_collections = nullptr;
    u32 m_cellCount = 0;
    Array<NavGraph *> m_linkedNavGraphs;
    CellBox m_cellBox;
};

} // namespace Ostra
