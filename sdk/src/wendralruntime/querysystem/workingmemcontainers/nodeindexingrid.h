#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

class AbstractGraph;
class Database;
class NavFloor;
class NavGraph;
struct PathFinderConfig;

// For every element an A* search reached (a half-edge of a floor, a nav graph vertex, an abstract
// graph node), the index of its node; 0xFFFFFFFF while none. All in one working buffer: one slot
// per nav graph, one per abstract graph, then two words per cell of the main box and of each extra
// box (the cell's floor table, the cell's stamp when the table was made). Blocks are made when
// the search first reaches them and every link is an offset from the word that holds it, so the
// buffer may move when it grows. A pointer handed out stays valid until the next block is made.
class NodeIndexInGrid {
public:
    static constexpr u32 None = 0xFFFFFFFF;

    NodeIndexInGrid() = default;
    ~NodeIndexInGrid() { ReleaseWorkingMemoryBuffer(); }
    NodeIndexInGrid(const NodeIndexInGrid &) = delete;
    NodeIndexInGrid &operator=(const NodeIndexInGrid &) = delete;

    // Takes a buffer and lays out the empty slots and cell tables over the configuration's boxes.
    // False, holding no buffer, when none is free or the tables do not fit in working memory.
    bool InitWorkingMemory(WorkingMemory *workingMemory, Database *database, const PathFinderConfig &config);
    void ReleaseWorkingMemoryBuffer();
    bool HasBuffer() const { return m_workingMemory != nullptr; }

    // byteCount bytes of 0xFF at the end of the used bytes, the buffer grown as needed; null when it
    // cannot grow.
    u32 *Allocate(u32 byteCount);

    // The graph's block of one node index per vertex, made on first use. False when the graph is
    // not one of the database's, was unloaded before its block was made, or the buffer is full.
    bool GetOrCreateNavGraphVertexSlot(const NavGraph *graph, u32 *&block);
    // The same for an abstract graph, one node index per node.
    bool GetOrCreateAbstractGraphSlot(const AbstractGraph *graph, u32 *&block);
    // The floor's block of one node index per half-edge, made on first use. False for a floor in a
    // cell outside every box, or when the buffer is full.
    bool GetOrCreateTriangleSlot(const NavFloor *floor, u32 *&block);
    // Whether the main box or an extra box holds the cell: nodes are laid only there.
    bool IsCellInBoxes(const CellPos &cell) const { return m_workingMemory && CellEntryOffset(cell) != None; }
    // The stamp the cell had when the search made its floor table; 0 when it made none.
    u32 GetCellStamp(const CellPos &cell) const;
    // The floor's block when it exists; null otherwise. Makes nothing.
    u32 *FindFloorBlock(const NavFloor *floor) const;

    // Whether the database changed under the search: no metrics any more, another graph state, or
    // a reached cell whose floors changed.
    bool IsOutdated(const Database &database) const;
    // Abstract graphs bound the search and give it extra boxes.
    static bool IsAbstractGraphTraversalActive(const PathFinderConfig &config);

    const Database *GetDatabase() const { return m_database; }
    u32 GetUsedBytes() const { return m_usedBytes; }
    u32 GetNavGraphCount() const { return m_navGraphCount; }
    u32 GetAbstractGraphCount() const { return m_abstractGraphCount; }
    const CellBox &GetCellBox() const { return m_cellBox; }
    u32 GetExtraCellBoxCount() const { return u32(m_abstractCellBoxes.GetSize()); }

private:
    u8 *Memory() const { return static_cast<u8 *>(m_workingMemory->GetBufferMemory(m_bufferIndex)); }
    u32 *WordAt(u32 offset) const { return reinterpret_cast<u32 *>(Memory() + offset); }
    // Offset of the two-word entry of a cell, or None when no box holds it.
    u32 CellEntryOffset(const CellPos &cell) const;
    // The block a slot leads to, made with `words` words when the slot is empty.
    bool GetOrCreateBlock(u32 slotOffset, u32 words, u32 *&block);

    // Records a header word (a graph slot, or a cell's two-word entry) just written, to be emptied
    // on release.
    void NoteHeaderWrite(u32 offset) {
        if (m_setHeaderCount < MaxSetHeaderWords) m_setHeaderWords[m_setHeaderCount] = offset;
        if (m_setHeaderCount <= MaxSetHeaderWords) ++m_setHeaderCount;
    }

    // The header words set, emptied on release so that the next search of the buffer finds its
    // slots and cell entries blank without filling them again; MaxSetHeaderWords + 1 when too
    // many to list.
    static constexpr u32 MaxSetHeaderWords = 64;
    u32 m_setHeaderWords[MaxSetHeaderWords];
    u32 m_setHeaderCount = 0;
    u32 m_headerBytes = 0; // the slots and cell entries laid out by InitWorkingMemory
    u32 m_slotBytes = 0;   // the graph slots among them: one word each, cell entries two

    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_navGraphCount = 0;
    u32 m_abstractGraphCount = 0;
    u32 m_databaseStamps[2] = {0, 0}; // nav graph and abstract graph change counters
    u32 m_usedBytes = 0;
    CellBox m_cellBox;
    Array<CellBox> m_abstractCellBoxes;
    Database *m_database = nullptr;
    bool m_abstractGraphsTraversed = false;
};

} // namespace Ostra
