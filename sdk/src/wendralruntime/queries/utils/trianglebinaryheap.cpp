/*
 * Keeps a binary min-heap on m_key in a flat array, where the children of entry i sit at 2i + 1
 * and 2i + 2, by sifting a new entry up from the end and a moved one down from the root.
 */
#include "wendralruntime/queries/utils/trianglebinaryheap.h"

namespace Ostra {

void TriangleBinaryHeap::Swap(u32 a, u32 b) {
    const TriangleBinaryHeapEntry kept = m_heap[a];
    m_heap[a] = m_heap[b];
    m_heap[b] = kept;
}

void TriangleBinaryHeap::Insert(const TriangleBinaryHeapEntry &entry) {
    m_heap.PushBack(entry);
    SiftUp(m_heap.GetCount() - 1);
}

void TriangleBinaryHeap::ExtractFirst(TriangleBinaryHeapEntry &out) {
    out = m_heap[0];
    const u32 last = m_heap.GetCount() - 1;
    Swap(0, last);
    m_heap.PopBack();
    // After the pop, last equals the remaining count, so taking the only entry leaves nothing to
    // sift.
    if (last > 0) SiftDown(0, last);
}

void TriangleBinaryHeap::SiftUp(u32 i) {
    while (i > 0) {
        const u32 parent = (i - 1) / 2;
        if (!(m_heap[parent].m_key > m_heap[i].m_key)) return;
        Swap(i, parent);
        i = parent;
    }
}

void TriangleBinaryHeap::SiftDown(u32 i, u32 count) {
    for (;;) {
        const u32 left = 2 * i + 1, right = left + 1;
        if (right < count) {
            const u32 child = m_heap[left].m_key >= m_heap[right].m_key ? right : left;
            if (m_heap[i].m_key <= m_heap[child].m_key) return;
            Swap(i, child);
            i = child;
            continue;
        }
        // At most a left child remains here, and it is a leaf, so one swap ends the descent.
        if (left < count && m_heap[left].m_key < m_heap[i].m_key) Swap(i, left);
        return;
    }
}

} // namespace Ostra
