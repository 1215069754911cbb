#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navgraph/navgraphedgerawptr.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class Database;
class NavFloor;

// The working state of a breadth-first walk over the floors and nav-graph edges of a cell box: which
// floors and edges were reached, the queue of those still to expand, and the floors and edges
// themselves. Kept by a working memory; its buffers are taken by Init and given back after the
// walk.
class SpatializedPointCollectorContext : public HeapAllocated {
public:
    // Queue entries name a floor (bit set) or an edge (bit clear) by its index in its array.
    static constexpr u32 FloorNodeBit = 0x80000000u;

    SpatializedPointCollectorContext() = default;
    ~SpatializedPointCollectorContext() { ReleaseWorkingMemory(); }
    SpatializedPointCollectorContext(const SpatializedPointCollectorContext &) = delete;
    SpatializedPointCollectorContext &operator=(const SpatializedPointCollectorContext &) = delete;

    // Takes the buffers for a walk over the box of the database's cells, nothing reached yet. False,
    // with the first missing piece reported, when the working memory cannot give them.
    bool Init(WorkingMemory *workingMemory, Database *database, const CellBox &cellBox);
    void ReleaseWorkingMemory();

    // A floor outside the box is never visited; marking one fails.
    bool IsFloorVisited(const NavFloor *floor) const;
    // False when the mark cannot be stored.
    bool MarkFloorVisited(const NavFloor *floor);
    // Edges of graphs the walk does not know count as visited, so they are never entered.
    bool IsGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) const;
    bool MarkGraphEdgeVisited(const NavGraphEdgeRawPtr &edge);

    // The queue keeps its order when it grows by a step; false when it cannot.
    bool PushNode(u32 node);
    bool PopNode(u32 &node);
    bool IsQueueEmpty() const { return m_queueFirst == m_queueLast; }

    const CellBox &GetCellBox() const { return m_cellBox; }

    WorkingMemArray<NavFloor *> m_floors;
    WorkingMemArray<NavGraphEdgeRawPtr> m_edges;

private:
    // A working-memory buffer seen as words.
    struct Words {
        WorkingMemory *m_workingMemory = nullptr;
        u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;

        bool Take(WorkingMemory *workingMemory);
        void GiveBack();
        u32 *Get() const;
        u32 GetCapacity() const;
        // Grows to hold at least `count` words, the first `keep` copied over; false when it cannot.
        bool Grow(u32 count, u32 keep);
    };

    // The entry of a cell of the box; null outside it.
    u32 *CellEntry(const CellPos &pos) const;
    // The floor's NavCell's mark area in its cell; None when it has none yet.
    u32 FindFloorArea(const NavFloor *floor) const;
    // Appends `count` words with the given value; their start, or 0xFFFFFFFF when the buffer is full.
    u32 AppendArea(u32 count, u32 value);

    CellBox m_cellBox;
    Database *m_database = nullptr;
    // Visit marks: one entry per linked graph, one per cell of the box (0xFFFFFFFF or the start of
    // an area), then the areas: per NavCell of a cell its floor bits, a graph's vertex table, a
    // vertex's edge bits.
    Words m_visits;
    u32 m_visitWords = 0;
    u32 m_graphCount = 0;
    // The queue ring, one slot kept free.
    Words m_queue;
    u32 m_queueFirst = 0;
    u32 m_queueLast = 0;
};

} // namespace Ostra
