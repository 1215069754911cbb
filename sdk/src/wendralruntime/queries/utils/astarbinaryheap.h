#pragma once

#include "wendralruntime/queries/utils/astarnode.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// The open list of an A* search: a binary min-heap of node indices (children of i at 2i + 1 and
// 2i + 2) keyed by the nodes' cost + estimated cost. Every move also writes the nodes' heap
// places. A node moves up only while strictly better than its parent, so of two equal keys the
// older stays above. Insert does not grow: callers make room first.
class AStarBinaryHeap {
public:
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
    AstarNodeIndex operator[](u32 i) const { return m_heap[i]; }
    void Clear() { m_heap.Clear(); }

    WorkingMemArray<AstarNodeIndex> m_heap;
    WorkingMemArray<AStarNode> *m_nodesForCompare = nullptr;
    WorkingMemArray<AStarNode> *m_nodesForIndex = nullptr;

private:
    float Key(u32 place) const { return (*m_nodesForCompare)[m_heap[place]].GetKey(); }
    void Swap(u32 a, u32 b);
};

} // namespace Ostra
