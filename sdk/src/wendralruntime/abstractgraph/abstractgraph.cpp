#include "wendralruntime/abstractgraph/abstractgraph.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstring>
#include <new>

namespace Ostra {

AbstractGraph *AbstractGraph::Create(const AbstractGraphBlob *blob, Database *database, MemoryHeap *heap) {
    MemoryHeap *from = heap ? heap : MemoryHeap::GetGlobalHeap();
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
    graph->m_heap = heap;
    graph->m_links = reinterpret_cast<AbstractGraphNodeLink *>(block + sizeof(AbstractGraph));
    std::memset(static_cast<void *>(graph->m_links), 0xFF, size - sizeof(AbstractGraph));
    return graph;
}

void AbstractGraph::Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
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
    return m_blob->m_costs.GetValues()[i * n - i * (i + 1) / 2 + (j - i - 1)];
}

} // namespace Ostra
