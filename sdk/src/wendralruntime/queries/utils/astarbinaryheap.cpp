#include "wendralruntime/queries/utils/astarbinaryheap.h"

namespace Ostra {

bool AStarBinaryHeap::MakeRoomForOne() {
    const u32 count = m_heap.GetCount();
    if (count >= MaxOpenNodes) return false;
    return count < m_heap.GetCapacity() || m_heap.Reserve(count + 1);
}

void AStarBinaryHeap::Swap(u32 a, u32 b) {
    const AstarNodeIndex na = m_heap[a], nb = m_heap[b];
    m_heap[a] = nb;
    m_heap[b] = na;
    (*m_nodesForIndex)[na].m_heapIndex = u16(b);
    (*m_nodesForIndex)[nb].m_heapIndex = u16(a);
}

void AStarBinaryHeap::Insert(AstarNodeIndex node) {
    const u32 place = m_heap.GetCount();
    m_heap.PushBack(node);
    (*m_nodesForIndex)[node].m_heapIndex = u16(place);
    SiftUp(place);
}

AstarNodeIndex AStarBinaryHeap::ExtractFirst() {
    const u32 last = m_heap.GetCount() - 1;
    const AstarNodeIndex first = m_heap[0];
    Swap(0, last);
    (*m_nodesForIndex)[first].m_heapIndex = AStarNode::HeapIndex_Closed;
    m_heap.PopBack();
    if (last > 0) SiftDown(0, last);
    return first;
}

void AStarBinaryHeap::SiftUp(u32 i) {
    while (i > 0) {
        const u32 parent = (i - 1) / 2;
        if (Key(i) >= Key(parent)) return;
        Swap(i, parent);
        i = parent;
    }
}

void AStarBinaryHeap::SiftDown(u32 i, u32 count) {
    if (count < 2) return;
    while (2 * i + 1 < count - 1) {
        const u32 left = 2 * i + 1, right = left + 1;
        const u32 child = Key(right) <= Key(left) ? right : left;
        if (Key(child) >= Key(i)) return;
        Swap(i, child);
        i = child;
    }
    if (2 * i + 2 == count && Key(2 * i + 1) < Key(i)) Swap(i, 2 * i + 1);
}

void AStarBinaryHeap::UpdateAt(u32 i) {
    if (i > 0 && Key((i - 1) / 2) >= Key(i))
        SiftUp(i);
    else
        SiftDown(i, m_heap.GetCount());
}

} // namespace Ostra
