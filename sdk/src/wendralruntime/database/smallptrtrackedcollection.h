#pragma once

#include "wendralruntime/navmesh/navcell.h"

namespace Ostra {

class MemoryHeap;

// The NavCells of one cell position. One NavCell sits in the pointer word itself; from the second
// on they live in a heap array. Each NavCell keeps its index here, so removal is constant time.
class SmallPtrTrackedCollection {
public:
    u16 GetCount() const { return m_count; }
    u16 GetCapacity() const { return m_capacity; }
    NavCell *Get(u32 i) const { return m_capacity == 1 ? static_cast<NavCell *>(m_word) : Array()[i]; }
    // All of them in order, GetCount long.
    NavCell *const *GetAll() const {
        return m_capacity == 1 ? reinterpret_cast<NavCell *const *>(&m_word) : Array();
    }

    bool Add(MemoryHeap *heap, NavCell *cell);
    void Remove(MemoryHeap *heap, NavCell *cell);
    // Every NavCell leaves (index -1) and the array is freed; back to inline mode.
    void Clear(MemoryHeap *heap);

private:
    NavCell **Array() const { return static_cast<NavCell **>(m_word); }

    void *m_word = nullptr;
    u16 m_count = 0;
    u16 m_capacity = 1;
};

} // namespace Ostra
