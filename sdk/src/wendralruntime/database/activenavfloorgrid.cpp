/*
 * Gathers floor pointers per cell position in growing arrays and finds a position's array in a
 * row-by-row grid. The caller passes the heap, which must be the same one for growing and clearing
 * a collection.
 */
#include "wendralruntime/database/activenavfloorgrid.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navmesh/navcell.h"

#include <cstring>

namespace Ostra {

bool ActiveNavFloorCollection::AppendNavCellFloors(MemoryHeap *heap, const NavCell &cell) {
    const u32 needed = u32(m_count) + cell.m_floorCount;
    if (m_capacity < needed) {
        u32 capacity = m_capacity > 4 ? m_capacity : 4;
        while (capacity < needed)
            capacity *= 2;
        // Doubling from 4 goes through 32768 to 65536, which a u16 cannot hold, so a need above
        // 32768 fails and leaves the present array as it was.
        if (capacity > 0xFFFF) return false;
        auto **floors = static_cast<NavFloor **>(heap->Alloc(capacity * sizeof(NavFloor *), nullptr));
        if (!floors) return false;
        if (m_floors) {
            std::memcpy(floors, m_floors, m_count * sizeof(NavFloor *));
            heap->Free(m_floors);
        }
        m_floors = floors;
        m_capacity = u16(capacity);
    }
    for (u32 f = 0; f < cell.m_floorCount; ++f)
        if (NavFloor *floor = cell.GetCurrentFloor(f)) m_floors[m_count++] = floor;
    return true;
}

void ActiveNavFloorCollection::Clear(MemoryHeap *heap) {
    if (m_floors) heap->Free(m_floors);
    *this = ActiveNavFloorCollection();
}

const ActiveNavFloorCollection *ActiveNavFloorGrid::GetCollection(const CellPos &pos) const {
    const CellBox &b = m_cellBox;
    if (b.IsEmpty() || pos.x < b.m_minX || pos.x > b.m_maxX || pos.y < b.m_minY || pos.y > b.m_maxY)
        return nullptr;
    // Rows of m_countX cells follow each other: with minimum (2, 3) and 5 cells per row, position
    // (4, 4) is at 1 * 5 + 2 = 7.
    return &m_collections[uptr(pos.y - b.m_minY) * uptr(b.m_countX) + uptr(pos.x - b.m_minX)];
}

u32 ActiveNavFloorGrid::CountFloors() const {
    u32 n = 0;
    for (u32 i = 0; i < m_cellCount; ++i)
        n += m_collections[i].m_count;
    return n;
}

} // namespace Ostra
