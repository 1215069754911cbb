#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navgraph/navgraphedgerawptr.h"
#include "wendralruntime/queries/utils/traversalvisitset.h"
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

    // A floor outside the box is never visited; marking one fails (see TraversalVisitSet).
    bool IsFloorVisited(const NavFloor *floor) const { return m_visits.IsFloorVisited(floor); }
    bool MarkFloorVisited(const NavFloor *floor) { return m_visits.MarkFloorVisited(floor); }
    bool IsGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) const {
        return m_visits.IsGraphEdgeVisited(edge);
    }
    bool MarkGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) { return m_visits.MarkGraphEdgeVisited(edge); }
    const TraversalVisitSet &GetVisitSet() const { return m_visits; }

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

    CellBox m_cellBox;
    Database *m_database = nullptr;
    TraversalVisitSet m_visits;
    // The queue ring, one slot kept free.
    Words m_queue;
    u32 m_queueFirst = 0;
    u32 m_queueLast = 0;
};

} // namespace Ostra
