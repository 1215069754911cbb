/*
 * Stores one pointer inline and more in a heap array that doubles from 4, while each cell's
 * m_indexInCell names its slot. Remove finds the slot from that index alone, so whatever moves a
 * pointer must update the index too. Clear needs the heap that Add allocated from.
 */
#include "wendralruntime/database/smallptrtrackedcollection.h"

#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

bool SmallPtrTrackedCollection::Add(MemoryHeap *heap, NavCell *cell) {
    if (m_capacity == 1 && m_count == 0) {
        m_word = cell;
        m_count = 1;
        cell->m_indexInCell = 0;
        return true;
    }
    if (m_capacity == 1) {
        auto **array = static_cast<NavCell **>(heap->Alloc(4 * sizeof(NavCell *), nullptr));
        if (!array) return false;
        // The first cell already has index 0 from the inline case, so only the new one is given an
        // index.
        array[0] = static_cast<NavCell *>(m_word);
        array[1] = cell;
        cell->m_indexInCell = 1;
        m_word = array;
        m_count = 2;
        m_capacity = 4;
        return true;
    }
    if (m_count == m_capacity) {
        if (m_capacity >= 0x8000) return false; // the indices are 16-bit
        auto **array =
            static_cast<NavCell **>(heap->Alloc(2 * uptr(m_capacity) * sizeof(NavCell *), nullptr));
        if (!array) return false;
        std::memcpy(array, m_word, m_count * sizeof(NavCell *));
        heap->Free(m_word);
        m_word = array;
        m_capacity = u16(m_capacity * 2);
    }
    Array()[m_count] = cell;
    cell->m_indexInCell = m_count++;
    return true;
}

void SmallPtrTrackedCollection::Remove(MemoryHeap *, NavCell *cell) {
    const u16 index = cell->m_indexInCell;
    // A cell that has already left holds 0xFFFF and stops here, so removing it twice does nothing.
    if (index >= m_count || Get(index) != cell) return;
    cell->m_indexInCell = 0xFFFF;
    if (m_capacity == 1) {
        m_word = nullptr;
        m_count = 0;
        return;
    }
    // The last pointer fills the hole, so order is not kept: removing A from A, B, C leaves C, B.
    // The array stays allocated even at count 0.
    NavCell *last = Array()[m_count - 1];
    Array()[index] = last;
    last->m_indexInCell = index;
    cell->m_indexInCell = 0xFFFF; // when it was the last one
    --m_count;
}

void SmallPtrTrackedCollection::Clear(MemoryHeap *heap) {
    for (u32 i = 0; i < m_count; ++i)
        Get(i)->m_indexInCell = 0xFFFF;
    if (m_capacity > 1 && m_word) heap->Free(m_word);
    m_word = nullptr;
    m_count = 0;
    m_capacity = 1;
}

} // namespace Ostra
