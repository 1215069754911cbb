/*
 * Manages the buffers a collector's traversal borrows from a WorkingMemory: a first-in, first-out
 * ring of node indices, the visit marks, and the floors and edges associated with nodes. Init must
 * succeed before nodes are pushed, and it gives back what an earlier run borrowed, so a context
 * can be used again. Words treats one borrowed buffer as an array of u32; a null m_workingMemory
 * means it holds none. A full queue grows, and PushNode reports failure when it cannot.
 */
#include "wendralruntime/queries/utils/spatializedpointcollectorcontext.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cstring>

namespace Ostra {

namespace {
// Keeps count * 4 within u32: 2^28 words take 2^30 bytes.
constexpr u32 MaxWords = 1u << 28;
} // namespace

bool SpatializedPointCollectorContext::Words::Take(WorkingMemory *workingMemory) {
    GiveBack();
    if (!workingMemory) return false;
    const u32 index = workingMemory->TakeFreeBuffer();
    if (index == WorkingMemory::InvalidBufferIndex) return false;
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    // A buffer may come without memory. If none can be obtained it goes back at once, so a failed
    // Take holds nothing.
    if (!workingMemory->GetBufferMemory(index) && !workingMemory->ResizeBuffer(index, 0)) {
        GiveBack();
        return false;
    }
    return true;
}

void SpatializedPointCollectorContext::Words::GiveBack() {
    if (!m_workingMemory) return;
    m_workingMemory->GiveBackBuffer(m_bufferIndex);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
}

u32 *SpatializedPointCollectorContext::Words::Get() const {
    return m_workingMemory ? static_cast<u32 *>(m_workingMemory->GetBufferMemory(m_bufferIndex)) : nullptr;
}

u32 SpatializedPointCollectorContext::Words::GetCapacity() const {
    return m_workingMemory ? m_workingMemory->GetBufferSize(m_bufferIndex) / 4 : 0;
}

// keep is the number of leading words to preserve; it must not exceed the old capacity or count,
// since the copy reads and writes that many.
bool SpatializedPointCollectorContext::Words::Grow(u32 count, u32 keep) {
    if (count <= GetCapacity()) return true;
    if (!m_workingMemory || count > MaxWords) return false;
    // Fetched before the resize, because Get() returns the new block afterwards. The old block is
    // then ours to copy from and free.
    u32 *old = Get();
    u32 *grown = static_cast<u32 *>(m_workingMemory->ResizeBuffer(m_bufferIndex, count * 4));
    if (!grown) return false;
    if (old) {
        std::memcpy(grown, old, uptr(keep) * 4);
        MemoryHeap::GetGlobalHeap()->Free(old);
    }
    return true;
}

bool SpatializedPointCollectorContext::Init(WorkingMemory *workingMemory, Database *database,
                                            const CellBox &cellBox) {
    ReleaseWorkingMemory();
    m_cellBox = cellBox;
    m_database = database;
    m_queueFirst = m_queueLast = 0;
    // The ring leaves one slot empty to tell full from empty, so a single slot could hold no node.
    const bool queue = m_queue.Take(workingMemory) && m_queue.GetCapacity() >= 2;

    m_visits.Init(workingMemory, cellBox);
    m_visits.SetGraphCount(database && database->m_activeNavFloorGrid
                               ? u32(database->m_activeNavFloorGrid->m_linkedNavGraphs.GetSize())
                               : 0);
    const bool visits = m_visits.IsUsable() && m_visits.Clear();
    const bool floors = m_floors.Init(workingMemory);
    const bool edges = m_edges.Init(workingMemory);

    // All four parts have been attempted by now, but only the first failure in this order is
    // logged. Buffers that were obtained stay held until the next release.
    if (!visits) {
        OSTRA_LOG_WARNING("Not enough working memory for storing Status for NavGraphEdge edge or NavFloor");
    } else if (!queue) {
        OSTRA_LOG_WARNING("Not enough working memory for storing all the CollectorTraversalNodeIdx");
    } else if (!floors) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavFloorRawPtr associated to a TraversalNode");
    } else if (!edges) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavGraphEdgeRawPtr associated to a TraversalNode");
    }
    return visits && queue && floors && edges;
}

void SpatializedPointCollectorContext::ReleaseWorkingMemory() {
    m_visits.GiveBack();
    m_queue.GiveBack();
    m_floors.ReleaseWorkingMemoryBuffer();
    m_edges.ReleaseWorkingMemoryBuffer();
    m_queueFirst = m_queueLast = 0;
}

bool SpatializedPointCollectorContext::PushNode(u32 node) {
    const u32 size = m_queue.GetCapacity();
    if (size < 2) return false;
    // With size 4, first 2 and last 1 the ring is full: its three nodes sit in slots 2, 3 and 0.
    // They move to slots 0, 1 and 2, first becomes 0 and last 3, and the new node goes into slot
    // 3.
    if ((m_queueLast + 1) % size == m_queueFirst) {
        // Full: unroll the waiting entries at the start of a buffer one step bigger.
        WorkingMemory *memory = m_queue.m_workingMemory;
        u32 *old = m_queue.Get();
        u32 *grown = static_cast<u32 *>(memory->ResizeBuffer(m_queue.m_bufferIndex, (size + 1) * 4));
        if (!grown) return false;
        const u32 count = size - 1;
        for (u32 i = 0; i < count; ++i)
            grown[i] = old[(m_queueFirst + i) % size];
        MemoryHeap::GetGlobalHeap()->Free(old);
        m_queueFirst = 0;
        m_queueLast = count;
    }
    m_queue.Get()[m_queueLast] = node;
    // The capacity is read again because the buffer may just have grown; wrapping at the old size
    // would send last back to 0, onto first.
    m_queueLast = (m_queueLast + 1) % m_queue.GetCapacity();
    return true;
}

bool SpatializedPointCollectorContext::PopNode(u32 &node) {
    // On an empty queue node is left untouched, so callers must check the return value.
    if (IsQueueEmpty()) return false;
    node = m_queue.Get()[m_queueFirst];
    m_queueFirst = (m_queueFirst + 1) % m_queue.GetCapacity();
    return true;
}

} // namespace Ostra
