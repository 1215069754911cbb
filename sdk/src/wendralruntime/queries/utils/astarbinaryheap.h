#pragma once

#include "wendralruntime/queries/utils/astarnode.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// The open list of an A* search: a binary min-heap of node indices (children of i at 2i + 1 and
// 2i + 2) keyed by the nodes' cost + estimated cost. Every move also writes the nodes' heap
// places. A node moves up only while strictly better than its parent, so of two equal keys the
// older stays above. Insert does not grow: callers make room first. Each entry keeps its node's
// key beside the index, read again from the node at Insert and UpdateAt (the only times a key
// changes): sifts then compare within the heap's own memory instead of reaching into the nodes.
class AStarBinaryHeap {
public:
    struct Entry {
        float m_key;
        AstarNodeIndex m_node;
    };

    // Heap places are 16 bits and two values mean never opened and closed.
    static constexpr u32 MaxOpenNodes = 0xFFFE;

    // Both node pointers: the one compared and the one whose heap places are written.
    void SetNodes(WorkingMemArray<AStarNode> *nodes) {
        m_nodesForCompare = nodes;
        m_nodesForIndex = nodes;
    }

    // One more entry fits; false when the buffer cannot grow or the heap holds MaxOpenNodes.
    bool MakeRoomForOne();
    void Insert(AstarNodeIndex node);
    AstarNodeIndex ExtractFirst();
    // After a change of the key of the node at place i.
    void UpdateAt(u32 i);
    void SiftUp(u32 i);
    void SiftDown(u32 i, u32 count);

    bool IsEmpty() const { return m_heap.GetCount() == 0; }
    u32 GetCount() const { return m_heap.GetCount(); }
    AstarNodeIndex operator[](u32 i) const { return m_heap[i].m_node; }
    void Clear() { m_heap.Clear(); }

    WorkingMemArray<Entry> m_heap;
    WorkingMemArray<AStarNode> *m_nodesForCompare = nullptr;
    WorkingMemArray<AStarNode> *m_nodesForIndex = nullptr;
};

} // namespace Ostra
