#include "wendralruntime/blob/blobhandler.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

BlobHandler::~BlobHandler() {
    FreeOwnedBuffer();
}

// The owned buffer goes back through the global heap, which finds the heap that owns it.
void BlobHandler::FreeOwnedBuffer() {
    if (m_ownedBuffer) MemoryHeap::GetGlobalHeap()->Free(m_ownedBuffer);
    m_ownedBuffer = nullptr;
    m_capacity = 0;
}

void *BlobHandler::AllocateBlob(u32 deepSize, u32 shallowSize, MemoryHeap *heap, u32) {
    m_deepSize = deepSize;
    m_shallowSize = shallowSize;
    if (deepSize == 0) {
        m_blob = nullptr;
        return nullptr;
    }
    if (m_ownedBuffer && deepSize <= m_capacity) {
        m_blob = m_ownedBuffer;
        return m_blob;
    }
    FreeOwnedBuffer();
    if (!heap) heap = MemoryHeap::GetGlobalHeap();
    m_ownedBuffer = heap->Alloc(deepSize);
    m_blob = m_ownedBuffer;
    if (!m_blob) {
        // No size without a blob, so that nobody reads the sizes' worth of bytes from null.
        m_deepSize = m_shallowSize = 0;
        return nullptr;
    }
    m_capacity = deepSize;
    return m_blob;
}

void BlobHandler::SetExternalBlob(void *blob, u32 deepSize, u32 shallowSize) {
    FreeOwnedBuffer();
    m_blob = blob;
    m_deepSize = deepSize;
    m_shallowSize = shallowSize;
}

void BlobHandler::ClearBlob() {
    m_blob = nullptr;
    m_deepSize = 0;
    m_shallowSize = 0;
    FreeOwnedBuffer();
}

} // namespace Ostra
