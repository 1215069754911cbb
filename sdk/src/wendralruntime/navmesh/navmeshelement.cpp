/*
 * Builds a mesh element and its cells inside one heap block and takes them down by reference
 * count. ComputeMemorySize and Create walk the blob's cells in the same order, so a change to the
 * layout must be made in both. The cells have no allocation of their own: the last Release runs
 * their destructors by hand, then frees the block once.
 */
#include "wendralruntime/navmesh/navmeshelement.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <new>

namespace Ostra {

namespace {
constexpr uptr Align8(uptr n) {
    // Rounds up to a multiple of 8: 13 gives 16, 16 stays 16.
    return (n + 7) & ~uptr(7);
}
} // namespace

uptr NavMeshElement::ComputeMemorySize(const NavMeshElementBlob &blob) {
    uptr size = Align8(sizeof(NavMeshElement)) + blob.GetCellCount() * sizeof(NavCell *);
    for (u32 c = 0; c < blob.GetCellCount(); ++c) {
        size = Align8(size);
        if (blob.m_cells.GetValues()[c].IsSet()) size += NavCell::ComputeMemorySize(*blob.GetCell(c));
    }
    return size;
}

NavMeshElement *NavMeshElement::Create(const NavMeshElementBlob &blob, Database *database, MemoryHeap *heap) {
    if (!heap) heap = MemoryHeap::GetGlobalHeap();
    const uptr size = ComputeMemorySize(blob);
    AllocInfo info;
    u8 *block = static_cast<u8 *>(heap->Alloc(size, 8, &info));
    if (!block) {
        OSTRA_LOG_ERROR("Failed to allocate %i bytes for the NavMesh. The mesh won't be inserted", i32(size));
        return nullptr;
    }
    if (uptr(block) % 8 != 0) OSTRA_LOG_ERROR("missaligned data !");
    NavMeshElement *element = new (block) NavMeshElement();
    element->m_database = database;
    element->m_cellCount = blob.GetCellCount();
    element->m_navMeshElementBlob = &blob;
    element->m_heap = heap;
    u8 *cursor = block + Align8(sizeof(NavMeshElement));
    element->m_navCells = reinterpret_cast<NavCell **>(cursor);
    cursor += blob.GetCellCount() * sizeof(NavCell *);
    for (u32 c = 0; c < blob.GetCellCount(); ++c) {
        element->m_navCells[c] = nullptr;
        // An unset cell keeps its slot with a null pointer, so cell indices match the blob's and
        // loops over the cells must test for null.
        if (!blob.m_cells.GetValues()[c].IsSet()) {
            cursor = reinterpret_cast<u8 *>(Align8(uptr(cursor)));
            continue;
        }
        NavCell *cell = NavCell::Create(*blob.GetCell(c), database, element, cursor);
        cell->m_indexInElement = i32(c);
        element->m_navCells[c] = cell;
    }
    return element;
}

void NavMeshElement::Release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (m_navMeshElementBlob) ReleaseCells();
    // Copied out because the member is gone once the destructor has run.
    MemoryHeap *heap = m_heap;
    for (u32 c = 0; c < m_cellCount; ++c)
        if (m_navCells[c]) {
            // The floor records are reached through the cell, so they go first.
            for (u32 f = 0; f < m_navCells[c]->m_floorCount; ++f)
                m_navCells[c]->m_floors[f].~NavFloorRecord();
            m_navCells[c]->~NavCell();
        }
    this->~NavMeshElement();
    heap->Free(this);
}

void NavMeshElement::ReleaseCells() {
    for (u32 c = 0; c < m_cellCount; ++c)
        if (m_navCells[c]) m_navCells[c]->ReleaseFloors();
    // Null also tells Release not to release the floors a second time.
    m_navMeshElementBlob = nullptr;
}

} // namespace Ostra
