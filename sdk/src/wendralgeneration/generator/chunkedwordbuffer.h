#pragma once

#include "wendralgeneration/generator/chunktable.h"

namespace Ostra {

// Variable-sized blocks of 32-bit words for the many small records of one cell, bumped out of
// large chunks. Blocks are never freed one by one: Clear empties the buffer and keeps its chunks.
class ChunkedWordBuffer {
public:
    static constexpr u32 DefaultChunkBytes = 524288;

    // A hint of 0 bytes means 512 KiB chunks.
    explicit ChunkedWordBuffer(MemoryHeap *heap = nullptr, u32 byteSizeHint = 0);
    ~ChunkedWordBuffer() { Release(); }
    ChunkedWordBuffer(const ChunkedWordBuffer &) = delete;
    ChunkedWordBuffer &operator=(const ChunkedWordBuffer &) = delete;

    // ceil(bytes / 4) words, 4-byte aligned; a request larger than a chunk gets a block of its own.
    // Null for 0 bytes, and with an error when the heap refuses.
    void *Alloc(uptr bytes) {
        const uptr words = (bytes + 3) / 4;
        if (bytes == 0 || bytes > ~uptr(0) - 3 || words > m_wordsPerChunk - m_usedWords)
            return AllocSlow(bytes);
        u32 *block = static_cast<u32 *>(m_chunks.GetCurrent()) + m_usedWords; // room in the current chunk
        m_usedWords += u32(words);
        return block;
    }
    template <typename T> T *AllocArray(uptr count) { return static_cast<T *>(Alloc(count * sizeof(T))); }
    void Clear();
    void Release();

    u32 GetWordsPerChunk() const { return m_wordsPerChunk; }
    u32 GetChunkCount() const { return m_chunks.GetUsedCount(); }
    uptr GetChunkTableSize() const { return m_chunks.GetTableSize(); }
    uptr GetLargeBlockCount() const { return m_largeBlocks.GetSize(); }
    u64 GetTotalBytes() const { return m_chunks.GetTotalBytes(); }

private:
    void *AllocSlow(uptr bytes);

    u32 m_wordsPerChunk;
    ChunkTable m_chunks;
    u32 m_usedWords; // of the current chunk
    Array<void *> m_largeBlocks;
};

} // namespace Ostra
