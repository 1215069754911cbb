/*
 * Opens chunks in table order and takes an entry left from earlier use before asking the heap.
 * Such a chunk is handed out as it is, so callers must pass the same chunkBytes until FreeAll.
 */
#include "wendralgeneration/generator/chunktable.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

namespace {
MemoryHeap *HeapOrGlobal(MemoryHeap *heap) {
    return heap ? heap : MemoryHeap::GetGlobalHeap();
}
} // namespace

ChunkTable::ChunkTable(MemoryHeap *heap) : m_heap(heap), m_chunks(heap) {
    m_chunks.Resize(InitialSize);
    for (void *&chunk : m_chunks)
        chunk = nullptr;
}

void *ChunkTable::OpenNext(uptr chunkBytes) {
    if (m_used == m_chunks.GetSize()) {
        const uptr size = m_chunks.GetSize();
        // FreeAll leaves an empty table, so growth starts again at InitialSize; otherwise the size
        // doubles, from 16 entries to 32.
        if (!m_chunks.Resize(size ? size * 2 : InitialSize)) {
            OSTRA_LOG_ERROR("Could not grow a chunk table to %u entries", unsigned(size * 2));
            return nullptr;
        }
        for (uptr i = size; i < m_chunks.GetSize(); ++i)
            m_chunks[i] = nullptr;
    }
    void *&chunk = m_chunks[m_used];
    if (!chunk) {
        chunk = AllocBlock(chunkBytes);
        if (!chunk) return nullptr;
        m_totalBytes += chunkBytes;
    }
    // Counted only after success, so a failed call leaves GetCurrent on the chunk before.
    ++m_used;
    return chunk;
}

void *ChunkTable::AllocBlock(uptr bytes) {
    void *block = HeapOrGlobal(m_heap)->Alloc(bytes, 8, nullptr);
    if (!block) OSTRA_LOG_ERROR("Could not allocate a block of %u bytes", unsigned(bytes));
    return block;
}

void ChunkTable::FreeBlock(void *block) {
    if (block) HeapOrGlobal(m_heap)->Free(block);
}

void ChunkTable::FreeAll() {
    for (void *chunk : m_chunks)
        FreeBlock(chunk);
    m_chunks.ClearAndRelease();
    m_used = 0;
    m_totalBytes = 0;
}

} // namespace Ostra
