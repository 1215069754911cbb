#pragma once

#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/base/visualcolor.h"

#include <atomic>

namespace Ostra {

class AbstractGraphCellGrid;
class Database;
struct DatabaseGenMetrics;
class DisplayListScope;
class MemoryHeap;

// Where a border node continues in a touching graph; all 0xFF bytes until joined.
struct AbstractGraphNodeLink {
    u32 m_graphIdx = 0xFFFFFFFF;
    u32 m_nodeIdx = 0xFFFFFFFF;     // 0xFFFF or more: none
    u32 m_meshPresent = 0xFFFFFFFF; // 1 when the node's cell has active floors, 0 when not
};
static_assert(sizeof(AbstractGraphNodeLink) == 12);

// The runtime side of one abstract graph: the record and one link per node, in one block.
class AbstractGraph {
public:
    std::atomic<i32> m_refCount{1}; // first: counted handles rely on it
    Database *m_database = nullptr;
    const AbstractGraphBlob *m_blob = nullptr;
    AbstractGraphNodeLink *m_links = nullptr;
    i32 m_indexInGrid = -1;
    MemoryHeap *m_heap = nullptr; // the block's; the global heap when null

    // Null (logged) when the block cannot be allocated.
    static AbstractGraph *Create(const AbstractGraphBlob *blob, Database *database,
                                 MemoryHeap *heap = nullptr);
    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block.
    void Release();

    Database *GetDatabase() const { return m_database; }
    AbstractGraphCellGrid *GetAbstractGraphCellGrid() const;
    u32 GetNodeCount() const { return m_blob->GetNodeCount(); }
    // Zero for a node out of range.
    Vec3f GetNodePosition(u32 nodeIdx) const;
    // The precomputed cost between two nodes, the same both ways; negative when they are not
    // connected, -1 for a node with itself or out of range.
    float GetNeighborCost(u32 a, u32 b) const;
    bool IsNodeLinked(u32 nodeIdx) const {
        return m_links[nodeIdx].m_graphIdx != 0xFFFFFFFF && m_links[nodeIdx].m_nodeIdx < 0xFFFF;
    }

    enum VisualDebugFlags : u32 {
        VisualDebug_NodesAndCosts = 1, // nodes (unlinked ones marked) and every connected pair's cost
        VisualDebug_Cells = 2          // the cell box, and a flat quad on each cell it does not cover
    };
    static constexpr VisualColor UnlinkedNodeColor{255, 0, 0};
    void SendVisualDebug(DisplayListScope &list, const VisualColor &color, u32 flags) const;
    // The graph's cell box, and a flat quad on each of its cells whose bit (row-major from the
    // box's minimum) is clear: the cells the graph does not cover.
    static void DisplayCellBox(DisplayListScope &list, const DatabaseGenMetrics &metrics, const CellBox &box,
                               const AbstractGraphBlob &blob);
};

} // namespace Ostra
