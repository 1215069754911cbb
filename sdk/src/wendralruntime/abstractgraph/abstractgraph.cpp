/*
 * Keeps a read-only graph blob together with the mutable links of its nodes in one
 * reference-counted block, and answers position, cost and debug-drawing queries from the two.
 * Create lays out the block and Release frees it to the same heap. Positions and drawing also read
 * the database's generation metrics, so they need a graph created with a database.
 */
#include "wendralruntime/abstractgraph/abstractgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstring>
#include <new>

namespace Ostra {

AbstractGraph *AbstractGraph::Create(const AbstractGraphBlob *blob, Database *database, MemoryHeap *heap) {
    MemoryHeap *from = heap ? heap : MemoryHeap::GetGlobalHeap();
    // The links follow the record directly, so one allocation and one free serve both.
    const uptr size = sizeof(AbstractGraph) + uptr(blob->GetNodeCount()) * sizeof(AbstractGraphNodeLink);
    u8 *block = static_cast<u8 *>(from->Alloc(size, 8, nullptr));
    if (!block) {
        OSTRA_LOG_ERROR("Failed to allocate %i bytes for the AbstractGraph. it won't be inserted", int(size));
        return nullptr;
    }
    if (uptr(block) & 7) OSTRA_LOG_ERROR("missaligned data !");
    AbstractGraph *graph = new (block) AbstractGraph();
    graph->m_database = database;
    graph->m_blob = blob;
    // Stored as passed: a null stays null, and Release resolves it to the global heap just as this
    // method did.
    graph->m_heap = heap;
    graph->m_links = reinterpret_cast<AbstractGraphNodeLink *>(block + sizeof(AbstractGraph));
    // All bits set reads as unlinked and as mesh status unknown, so a new graph needs no pass over
    // its nodes.
    std::memset(static_cast<void *>(graph->m_links), 0xFF, size - sizeof(AbstractGraph));
    return graph;
}

void AbstractGraph::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release ordering makes the other holders' earlier writes visible before destruction.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Read before the destructor runs, because m_heap lives in the block being freed.
    MemoryHeap *heap = m_heap ? m_heap : MemoryHeap::GetGlobalHeap();
    this->~AbstractGraph();
    heap->Free(this);
}

Vec3f AbstractGraph::GetNodePosition(u32 nodeIdx) const {
    if (nodeIdx >= GetNodeCount()) return Vec3f{0.0f, 0.0f, 0.0f};
    const AbstractGraphNodeBlob &node = m_blob->m_nodes.GetValues()[nodeIdx];
    const AbstractGraphCellBlob &cell = *m_blob->m_cells.GetValues()[node.m_cellIdx].Get();
    return AbstractGraphBlob::GetNodePosition(cell, nodeIdx, node.m_floorIdx, m_database->m_genMetrics);
}

float AbstractGraph::GetNeighborCost(u32 a, u32 b) const {
    const u64 n = GetNodeCount();
    if (a == b || a >= n || b >= n) return -1.0f;
    const u64 i = a < b ? a : b;
    const u64 j = a < b ? b : a;
    // Costs are stored as the upper triangle of the matrix, row by row and without the diagonal.
    // With n 4, the pair (2, 1) is ordered to i 1, j 2 and gives 4 - 1 + 0 = 3, just after the row
    // (0,1), (0,2), (0,3).
    return m_blob->m_costs.GetValues()[i * n - i * (i + 1) / 2 + (j - i - 1)];
}

AbstractGraphCellGrid *AbstractGraph::GetAbstractGraphCellGrid() const {
    return m_database ? m_database->m_abstractGraphCellGrid : nullptr;
}

void AbstractGraph::SendVisualDebug(DisplayListScope &list, const VisualColor &color, u32 flags) const {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    if (!metrics.IsDefined()) return;
    const u32 n = GetNodeCount();
    if (flags & VisualDebug_NodesAndCosts) {
        for (u32 i = 0; i < n; ++i) {
            const Vec3f p = GetNodePosition(i);
            const Vec3f top{p.x, p.y, p.z + 1.0f};
            if (IsNodeLinked(i)) {
                list.PushLine(p, top, color);
            } else {
                list.PushLine(p, top, UnlinkedNodeColor);
                list.PushTextFormat(top, UnlinkedNodeColor, "Unlinked Node #%u", i);
            }
        }
        for (u32 i = 0; i < n; ++i) {
            const Vec3f a = GetNodePosition(i);
            // Starting past i draws a pair once, as the cost is symmetric.
            for (u32 j = i + 1; j < n; ++j) {
                const float cost = GetNeighborCost(i, j);
                if (cost < 0.0f) continue;
                const Vec3f b = GetNodePosition(j);
                list.PushLine(a, b, color);
                // The label sits at 80% of the way to b: from x 0 to x 10 it is at 8.
                const Vec3f at{a.x + 0.8f * (b.x - a.x), a.y + 0.8f * (b.y - a.y), a.z + 0.8f * (b.z - a.z)};
                list.PushTextFormat(at, color, "%f", cost);
            }
        }
    }
    if (flags & VisualDebug_Cells) {
        CellBox box = m_blob->m_cellBox;
        // The blob is const, so the counts are recomputed on a copy from the box's limits.
        box.UpdateCounts();
        DisplayCellBox(list, metrics, box, *m_blob);
    }
}

} // namespace Ostra
