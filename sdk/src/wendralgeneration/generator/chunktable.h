#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

class MemoryHeap;

// The chunks of a chunked container: a table of chunk pointers (null = not allocated yet) and how
// many of them are in use. Chunks stay allocated when the container empties, to be reused.
class ChunkTable {
public:
    static constexpr u32 InitialSize = 16;

    explicit ChunkTable(MemoryHeap *heap);
    ~ChunkTable() { FreeAll(); }
    ChunkTable(const ChunkTable &) = delete;
    ChunkTable &operator=(const ChunkTable &) = delete;

    // The next chunk of chunkBytes, allocated unless an earlier use left it; the table doubles when
    // full. Null, with an error, when the heap refuses.
    void *OpenNext(uptr chunkBytes);
    void *GetCurrent() const { return m_used ? m_chunks[m_used - 1] : nullptr; }
    // Chunk i of those in use, in the order they were opened.
    void *GetChunk(u32 i) const { return m_chunks[i]; }
    void ResetUse() { m_used = 0; }
    // Frees every chunk and the table.
    void FreeAll();

    // Blocks of the same heap outside the chunks; null, with an error, when the heap refuses.
    void *AllocBlock(uptr bytes);
    void FreeBlock(void *block);
    u32 GetUsedCount() const { return m_used; }
    uptr GetTableSize() const { return m_chunks.GetSize(); }
    u64 GetTotalBytes() const { return m_totalBytes; }

private:
    MemoryHeap *m_heap;
    Array<void *> m_chunks;
    u32 m_used = 0;
    u64 m_totalBytes = 0;
};

} // namespace Ostra
