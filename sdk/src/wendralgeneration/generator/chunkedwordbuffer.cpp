/*
 * Handles what the inline Alloc cannot: it opens the next chunk or gives an oversized request a
 * block of its own, listed so that Clear can free it.
 */
#include "wendralgeneration/generator/chunkedwordbuffer.h"

namespace Ostra {

ChunkedWordBuffer::ChunkedWordBuffer(MemoryHeap *heap, u32 byteSizeHint)
    : m_wordsPerChunk(((byteSizeHint ? byteSizeHint - 1 : DefaultChunkBytes - 1) / 4) + 1), m_chunks(heap),
      m_usedWords(m_wordsPerChunk), m_largeBlocks(heap) {}

void *ChunkedWordBuffer::AllocSlow(uptr bytes) {
    if (bytes == 0) return nullptr;
    const uptr words = (bytes - 1) / 4 + 1;
    if (words > m_wordsPerChunk) {
        void *block = m_chunks.AllocBlock(words * 4);
        if (block && !m_largeBlocks.PushBack(block)) {
            m_chunks.FreeBlock(block);
            return nullptr;
        }
        return block;
    }
    // The words left in the current chunk are given up: with 131000 of 131072 used, a request for
    // 100 opens a new chunk and leaves 72 unused.
    if (m_usedWords + words > m_wordsPerChunk) {
        if (!m_chunks.OpenNext(uptr(m_wordsPerChunk) * 4)) return nullptr;
        m_usedWords = 0;
    }
    u32 *block = static_cast<u32 *>(m_chunks.GetCurrent()) + m_usedWords;
    m_usedWords += u32(words);
    return block;
}

void ChunkedWordBuffer::Clear() {
    m_chunks.ResetUse();
    // A full count makes the next Alloc open a chunk.
    m_usedWords = m_wordsPerChunk;
    for (void *block : m_largeBlocks)
        m_chunks.FreeBlock(block);
    if (m_largeBlocks.GetCapacity() > 1)
        m_largeBlocks.ClearAndRelease();
    else
        m_largeBlocks.Clear();
}

void ChunkedWordBuffer::Release() {
    m_chunks.FreeAll();
    Clear();
}

} // namespace Ostra
