#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

class ActiveNavFloorGrid;

// The triangles a traversal has visited, over the cells of a box, in one working buffer: a word
// per cell leading to a word per floor of that cell leading to a bitset over the floor's triangles.
// Every link is an offset from the word that holds it, so growing the buffer is a plain copy.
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
    bool IsTriangleVisited(const NavTriangleRawPtr &triangle) const;

    u32 GetUsedBytes() const { return m_usedBytes; }

private:
    u8 *Memory() const;
    // The cell's word; null outside the box.
    u32 *CellWord(const CellPos &pos) const;
    // Appends `words` words filled with `fill` bytes, growing the buffer by whole steps; the offset
    // of the first word, or 0xFFFFFFFF when the buffer cannot grow.
    u32 Append(u32 words, u8 fill);

    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_usedBytes = 0;
    CellBox m_cellBox;
};

} // namespace Ostra
