#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

class ActiveNavFloorGrid;

// The triangles a traversal has visited, over the cells of a box, in one working buffer: a word
// per cell leading to a word per floor of that cell leading to a bitset over the floor's triangles.
// Every link is an offset from the word that holds it, so growing the buffer is a plain copy.
// Giving the buffer back empties the few cell words a traversal set and tells the working memory
// that the table is blank, so that the next traversal over it need not fill it again.
class TriangleStatusInGrid {
public:
    enum Code : u32 { Code_Done = 0, Code_LackOfWorkingMemory = 1, Code_OutsideCellBox = 4 };

    TriangleStatusInGrid() = default;
    ~TriangleStatusInGrid() { ReleaseWorkingMemoryBuffer(); }
    TriangleStatusInGrid(const TriangleStatusInGrid &) = delete;
    TriangleStatusInGrid &operator=(const TriangleStatusInGrid &) = delete;

    // Takes a buffer and lays out an empty cell table over the box; false (holding nothing) when no
    // buffer is free or it cannot hold the table.
    bool Init(WorkingMemory *workingMemory, const CellBox &cellBox);
    void ReleaseWorkingMemoryBuffer();

    // Marks the triangle; newlyVisited tells whether it was not marked before. The floor count of a
    // cell comes from the grid's active floors there.
    Code SetTriangleVisited(const ActiveNavFloorGrid &grid, const NavTriangleRawPtr &triangle,
                            bool &newlyVisited);
    // Inline: a traversal asks it of every neighbour it meets.
    bool IsTriangleVisited(const NavTriangleRawPtr &triangle) const {
        const NavFloor *floor = triangle.m_navFloor;
        u32 *cellWord = floor ? CellWord(floor->m_cellPos) : nullptr;
        if (!cellWord || *cellWord == None || floor->m_activeIdx == 0xFFFF) return false;
        // The floor table was sized from the cell's floor count when it was made.
        u32 *floorWord = Follow(cellWord) + floor->m_activeIdx;
        if (reinterpret_cast<u8 *>(floorWord) >= Memory() + m_usedBytes || *floorWord == None) return false;
        const u32 t = triangle.m_triangleIndex;
        return (Follow(floorWord)[t / 32] >> (t % 32)) & 1;
    }

    u32 GetUsedBytes() const { return m_usedBytes; }

private:
    static constexpr u32 None = 0xFFFFFFFF;
    // The word a relative link leads to.
    static u32 *Follow(u32 *word) { return reinterpret_cast<u32 *>(reinterpret_cast<u8 *>(word) + *word); }
    // Inline: every step of a traversal asks for them.
    u8 *Memory() const {
        return m_workingMemory ? static_cast<u8 *>(m_workingMemory->GetBufferMemory(m_bufferIndex)) : nullptr;
    }
    // The cell's word; null outside the box.
    u32 *CellWord(const CellPos &pos) const {
        const CellBox &b = m_cellBox;
        if (!m_workingMemory || !b.ContainsPos(pos.x, pos.y)) return nullptr;
        const uptr i = uptr(pos.y - b.m_minY) * uptr(b.m_countX) + uptr(pos.x - b.m_minX);
        return reinterpret_cast<u32 *>(Memory()) + i;
    }
    // Appends `words` words filled with `fill` bytes, growing the buffer by whole steps; the offset
    // of the first word, or 0xFFFFFFFF when the buffer cannot grow.
    u32 Append(u32 words, u8 fill);

    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_usedBytes = 0;
    u32 m_tableBytes = 0; // the cell table, blank when taken (0 until it is)
    CellBox m_cellBox;
    // The cell words set, to be emptied on release; MaxSetCells + 1 when too many to list.
    static constexpr u32 MaxSetCells = 32;
    u32 m_setCellCount = 0;
    u32 m_setCells[MaxSetCells];
};

} // namespace Ostra
