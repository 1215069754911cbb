#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

class NavFloor;
struct NavGraphEdgeRawPtr;

// Which triangles, floors and nav-graph edges a breadth-first walk over a cell box has reached,
// kept in one working-memory buffer of the walking thread. The buffer holds one entry per nav graph
// and one per cell of the box, then areas appended on first use: a cell's mark areas (its triangle
// bits, and one area of floor bits per NavCell met there), a graph's vertex table and a vertex's
// edge bits. Entries name areas by their word index, so the buffer may move when it grows.
class TraversalVisitSet {
public:
    TraversalVisitSet() = default;
    ~TraversalVisitSet() { GiveBack(); }
    TraversalVisitSet(const TraversalVisitSet &) = delete;
    TraversalVisitSet &operator=(const TraversalVisitSet &) = delete;

    // Gives back a buffer held before and takes a free one; without one the set stays unusable.
    void Init(WorkingMemory *workingMemory, const CellBox &cellBox);
    void SetGraphCount(u32 count) { m_graphCount = count; }
    // Every graph and cell entry unset; false, the buffer given back, when it cannot grow to them.
    bool Clear();
    void GiveBack();
    bool IsUsable() const { return Words() != nullptr; }

    // A triangle of a cell outside the box is never visited; marking one fails. The cell's bits
    // are made on its first mark, for its triangleCount triangles.
    bool IsTriangleVisited(const CellPos &cell, u32 triangleIdx) const;
    bool MarkTriangleVisited(const CellPos &cell, u32 triangleIdx, u32 triangleCount);
    bool IsFloorVisited(const NavFloor *floor) const;
    bool MarkFloorVisited(const NavFloor *floor);
    // Edges of graphs the set does not know count as visited, so they are never entered.
    bool IsGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) const;
    // False when the graph's data is gone or the buffer cannot grow.
    bool MarkGraphEdgeVisited(const NavGraphEdgeRawPtr &edge);

    u32 GetUsedWords() const { return m_usedWords; }

private:
    u32 *Words() const;
    u32 CapacityWords() const;
    bool Grow(u32 words);
    u32 *CellEntry(const CellPos &pos) const;
    // The mark area of this key in the cell's chain; None when it has none yet.
    u32 FindArea(const CellPos &pos, u64 key) const;
    // The area of that key, made with room for `bits` bits on first use; None when it cannot be.
    u32 FindOrAddArea(const CellPos &pos, u64 key, u32 bits);
    bool TestBit(u32 area, u32 bit) const;
    // Appends `count` words of the value; their start, or None when the buffer cannot grow.
    u32 AppendArea(u32 count, u32 value);

    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_usedWords = 0;
    CellBox m_cellBox;
    u32 m_graphCount = 0;
};

} // namespace Ostra
