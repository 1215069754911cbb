#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

struct TriangleBinaryHeapEntry {
    NavTriangleRawPtr m_triangle;
    float m_key = 0.0f;
};

// Open triangles of a best-first walk, least key first, in a working-memory buffer. Entries move
// whole. Of two equal keys the older stays above on the way up; on the way down ties go right.
// Insert does not grow: callers make room first (MakeRoomForOne).
class TriangleBinaryHeap {
public:
    bool Init(WorkingMemory *workingMemory) { return m_heap.Init(workingMemory); }
    void ReleaseWorkingMemoryBuffer() { m_heap.ReleaseWorkingMemoryBuffer(); }
    // One more entry fits; false when the buffer cannot grow.
    bool MakeRoomForOne() {
        return m_heap.GetCount() < m_heap.GetCapacity() || m_heap.Reserve(m_heap.GetCount() + 1);
    }

    void Insert(const TriangleBinaryHeapEntry &entry);
    // The least entry, taken out. The heap must not be empty.
    void ExtractFirst(TriangleBinaryHeapEntry &out);
    void SiftUp(u32 i);
    void SiftDown(u32 i, u32 count);

    bool IsEmpty() const { return m_heap.GetCount() == 0; }
    u32 GetCount() const { return m_heap.GetCount(); }
    const TriangleBinaryHeapEntry &operator[](u32 i) const { return m_heap[i]; }
    void Clear() { m_heap.Clear(); }

private:
    void Swap(u32 a, u32 b);

    WorkingMemArray<TriangleBinaryHeapEntry> m_heap;
};

} // namespace Ostra
