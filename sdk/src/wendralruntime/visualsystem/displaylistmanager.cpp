/*
 * Owns the pool of display lists and carries committed ones to their destinations. A commit builds
 * a blob, sends it if a viewer is connected and, if a local geometry is set, also appends it to a
 * buffer of size-prefixed records. BuildLocalGeometry later replays that buffer through a
 * DisplayListGeometryBuilder, which reads it back with GetNextLocalBlob.
 */
#include "wendralruntime/visualsystem/displaylistmanager.h"

#include "wendralruntime/visualsystem/displaylistgeometrybuilder.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"

#include <cstring>

namespace Ostra {

DisplayListManager::~DisplayListManager() {
    for (DisplayList *list : m_lists) {
        // The lists were made with placement new on heap memory, so destruction and freeing are
        // separate steps.
        list->~DisplayList();
        MemoryHeap::GetGlobalHeap()->Free(list);
    }
    m_lists.ClearAndRelease();
    SetVisualGeometry(nullptr);
    m_localBuffer.ClearAndRelease();
}

bool DisplayListManager::IsVisualDebugConnected() const {
    return m_server && m_server->IsStarted() && m_server->IsConnected();
}

// Reuses the first list without a scope and allocates only when there is none. The caller has to
// set m_scope, or the next call returns the same list again. Null means that memory ran out.
DisplayList *DisplayListManager::GetFreeDisplayList() {
    for (DisplayList *list : m_lists)
        if (!list->m_scope) return list;
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(DisplayList));
    if (!memory) return nullptr;
    DisplayList *list = new (memory) DisplayList();
    if (!m_lists.PushBack(list)) {
        list->~DisplayList();
        MemoryHeap::GetGlobalHeap()->Free(memory);
        return nullptr;
    }
    return list;
}

i32 DisplayListManager::GenerateDisplayListId() {
    ++m_listIdCounter;
    // The top two values would read as -2 and -1 once signed, which stand for a persistent list
    // and for no id. After 0xFFFFFFFD the counter therefore goes back to 0.
    if (m_listIdCounter >= 0xFFFFFFFEu) m_listIdCounter = 0;
    return i32(m_listIdCounter);
}

void DisplayListManager::CommitDisplayList(DisplayList &list) {
    if (list.m_texts.IsEmpty() && list.m_shapes.IsEmpty()) return;
    DisplayListBlobBuilder builder(list);
    if (builder.Build(m_blobHandler)) {
        if (IsVisualDebugConnected()) m_server->SendBlob(m_blobHandler);
        const u32 size = m_blobHandler.GetDeepSize();
        // Reserved first, so that a refused allocation never leaves half a record.
        if (m_geometry && m_localBuffer.Reserve(m_localBuffer.GetSize() + 4 + uptr(size))) {
            u8 sizeBytes[4];
            StoreU32(sizeBytes, size);
            m_localBuffer.Append(sizeBytes, 4);
            m_localBuffer.Append(static_cast<const u8 *>(m_blobHandler.GetBlob()), size);
        }
    }
    // The contents are released even when the build fails, so a list never commits the same shapes
    // twice.
    list.m_texts.ClearAndRelease();
    list.m_shapes.ClearAndRelease();
}

void DisplayListManager::RemoveDisplayList(i32 listId) {
    if (!m_server || listId == -1) return;
    m_server->SendDisplayListRemovalBlob(listId);
}

void DisplayListManager::RemoveDisplayListFromName(const char *name, const char *group, u32 elementId) {
    if (!m_server || !name) return;
    m_server->SendDisplayListRemovalFromNameBlob(name, group, elementId);
}

void DisplayListManager::SetVisualGeometry(IVisualGeometry *geometry) {
    // Taking the new reference before dropping the old one keeps the geometry alive when the same
    // one is set again.
    if (geometry) geometry->AddRef();
    if (m_geometry) m_geometry->Release();
    m_geometry = geometry;
}

// Returns null at the end or at a record that does not fit, leaving the offset as it was. A
// 48-byte blob at offset 0 moves it to 52. The pointer leads into the buffer, so a later commit
// that makes the buffer grow can invalidate it.
const DisplayListBlob *DisplayListManager::GetNextLocalBlob(uptr &offset) const {
    const uptr size = m_localBuffer.GetSize();
    if (offset >= size || size - offset < 4) return nullptr;
    u32 bytes = 0;
    std::memcpy(&bytes, m_localBuffer.GetData() + offset, 4);
    // Comparing with the bytes left, instead of adding to the offset, cannot overflow.
    if (bytes < sizeof(DisplayListBlob) || bytes > size - offset - 4) return nullptr;
    const DisplayListBlob *blob =
        reinterpret_cast<const DisplayListBlob *>(m_localBuffer.GetData() + offset + 4);
    offset += 4 + uptr(bytes);
    return blob;
}

// The buffer is not emptied, so a further call goes through all its records again.
void DisplayListManager::BuildLocalGeometry() {
    if (!m_geometry) return;
    DisplayListGeometryBuilder builder(m_geometry, this);
    builder.BuildGeometry();
}

} // namespace Ostra
