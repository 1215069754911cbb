/*
 * Keeps the open nodes of an A* search ordered by key, least at place 0, and mirrors each entry's
 * place in its node so that the node can be found again when its cost changes. Insert,
 * ExtractFirst and UpdateAt restore the order through the two sifts. A node's cost must be written
 * before Insert or UpdateAt reads it.
 */
#include "wendralruntime/queries/utils/astarbinaryheap.h"

namespace Ostra {

namespace {

// The buffers seen through raw pointers for the length of one move: the arrays reach their
// memory through the working memory, which a sift would otherwise do at every step.
struct HeapView {
    AStarBinaryHeap::Entry *heap;
    const AStarNode *compared;
    AStarNode *indexed;

    float Key(u32 place) const { return heap[place].m_key; }
    void Swap(u32 a, u32 b) const {
        const AStarBinaryHeap::Entry ea = heap[a], eb = heap[b];
        heap[a] = eb;
        heap[b] = ea;
        indexed[ea.m_node].m_heapIndex = u16(b);
        indexed[eb.m_node].m_heapIndex = u16(a);
    }
    void SiftUp(u32 i) const {
        while (i > 0) {
            const u32 parent = (i - 1) / 2;
            if (Key(i) >= Key(parent)) return;
            Swap(i, parent);
            i = parent;
        }
    }
    void SiftDown(u32 i, u32 count) const {
        // Also keeps count - 1 from wrapping round at 0. The loop runs while both children exist;
        // the last line handles a lone left child, as with count 4 and i 1, whose child is place
        // 3.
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
};

HeapView ViewOf(AStarBinaryHeap &h) {
    return HeapView{h.m_heap.GetBuffer(), h.m_nodesForCompare->GetBuffer(), h.m_nodesForIndex->GetBuffer()};
}

} // namespace

bool AStarBinaryHeap::MakeRoomForOne() {
    const u32 count = m_heap.GetCount();
    if (count >= MaxOpenNodes) return false;
    return count < m_heap.GetCapacity() || m_heap.Reserve(count + 1);
}

void AStarBinaryHeap::Insert(AstarNodeIndex node) {
    const u32 place = m_heap.GetCount();
    m_heap.PushBack(Entry{m_nodesForCompare->GetBuffer()[node].GetKey(), node});
    (*m_nodesForIndex)[node].m_heapIndex = u16(place);
    SiftUp(place);
}

AstarNodeIndex AStarBinaryHeap::ExtractFirst() {
    const HeapView view = ViewOf(*this);
    const u32 last = m_heap.GetCount() - 1;
    const AstarNodeIndex first = view.heap[0].m_node;
    view.Swap(0, last);
    // Set after the swap, which has just written the last place into this node. The heap must not
    // be empty on entry, or last would wrap round.
    view.indexed[first].m_heapIndex = AStarNode::HeapIndex_Closed;
    m_heap.PopBack();
    view.SiftDown(0, last);
    return first;
}

void AStarBinaryHeap::SiftUp(u32 i) {
    ViewOf(*this).SiftUp(i);
}

void AStarBinaryHeap::SiftDown(u32 i, u32 count) {
    ViewOf(*this).SiftDown(i, count);
}

void AStarBinaryHeap::UpdateAt(u32 i) {
    const HeapView view = ViewOf(*this);
    view.heap[i].m_key = view.compared[view.heap[i].m_node].GetKey();
    // A lowered key can break the order just with the parent, a raised one just with the children,
    // so one sift is enough.
    if (i > 0 && view.Key((i - 1) / 2) >= view.Key(i))
        view.SiftUp(i);
    else
        view.SiftDown(i, m_heap.GetCount());
}

} // namespace Ostra
