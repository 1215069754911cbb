#pragma once

#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navcell.h"

#include <atomic>

namespace Ostra {

class Database;
class MemoryHeap;

// The runtime side of one NavMeshElementBlob in a database: one block holding this header, the
// pointers to its cells and the cells with their floor records and static links.
class NavMeshElement {
public:
    std::atomic<i32> m_refCount{1};
    Database *m_database = nullptr;
    NavCell **m_navCells = nullptr;
    u32 m_cellCount = 0;
    i32 m_indexInCollection = -1;
    i32 m_rank = -1;
    u8 m_isActive = 0;
    const NavMeshElementBlob *m_navMeshElementBlob = nullptr; // null once its cells are released
    MemoryHeap *m_heap = nullptr;

    static uptr ComputeMemorySize(const NavMeshElementBlob &blob);
    // One allocation from the heap (null: the global heap); null (logged) when it fails.
    static NavMeshElement *Create(const NavMeshElementBlob &blob, Database *database,
                                  MemoryHeap *heap = nullptr);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block, releasing the cells' floors first when still held.
    void Release();

    // Every cell lets go of its floors; the element is "removed" from then on.
    void ReleaseCells();

    NavCell *GetNavCell(u32 i) const { return m_navCells[i]; }
    u32 GetGuidCount() const { return m_navMeshElementBlob ? m_navMeshElementBlob->m_guids.GetCount() : 0; }
};

} // namespace Ostra
