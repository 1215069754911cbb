#pragma once

#include "wendralgeneration/generator/chunktable.h"

#include <new>

namespace Ostra {

// Fixed-size elements of one type for the records of one cell, handed out of large chunks and
// never freed one by one. Elements are not destroyed: T must not need it.
template <typename T> class ChunkedPool {
public:
    static constexpr u32 DefaultChunkBytes = 524288;

    // A hint of 0 bytes means 512 KiB chunks.
    explicit ChunkedPool(MemoryHeap *heap = nullptr, u32 byteSizeHint = 0)
        : m_chunks(heap),
          m_elementsPerChunk(((byteSizeHint ? byteSizeHint - 1 : DefaultChunkBytes - 1) / u32(sizeof(T))) +
                             1),
          m_chunkWords(u32((u64(m_elementsPerChunk) * sizeof(T) - 1) / 4 + 1)),
          m_usedInChunk(m_elementsPerChunk) {}
    ChunkedPool(const ChunkedPool &) = delete;
    ChunkedPool &operator=(const ChunkedPool &) = delete;

    // A value-initialised element; null, with an error, when the heap refuses a chunk.
    T *New() {
        if (m_usedInChunk == m_elementsPerChunk) {
            if (!m_chunks.OpenNext(uptr(m_chunkWords) * 4)) return nullptr;
            m_usedInChunk = 0;
        }
        T *element = new (static_cast<T *>(m_chunks.GetCurrent()) + m_usedInChunk) T();
        ++m_usedInChunk;
        ++m_total;
        return element;
    }
    // Room for up to count > 0 elements, left uninitialised, in one run: taken tells how many it
    // holds. Null, with an error, when the heap refuses a chunk.
    T *Take(u32 count, u32 &taken) {
        if (m_usedInChunk == m_elementsPerChunk) {
            if (!m_chunks.OpenNext(uptr(m_chunkWords) * 4)) return nullptr;
            m_usedInChunk = 0;
        }
        const u32 room = m_elementsPerChunk - m_usedInChunk;
        taken = count < room ? count : room;
        T *elements = static_cast<T *>(m_chunks.GetCurrent()) + m_usedInChunk;
        m_usedInChunk += taken;
        m_total += taken;
        return elements;
    }
    // Hands back the last count elements of the last Take.
    void GiveBack(u32 count) {
        m_usedInChunk -= count;
        m_total -= count;
    }
    // Calls f(element) for every element in the order they were made.
    template <typename F> void ForEach(F &&f) const {
        const u32 chunks = m_chunks.GetUsedCount();
        for (u32 c = 0; c < chunks; ++c) {
            const T *elements = static_cast<const T *>(m_chunks.GetChunk(c));
            const u32 count = c + 1 == chunks ? m_usedInChunk : m_elementsPerChunk;
            for (u32 i = 0; i < count; ++i)
                f(elements[i]);
        }
    }
    void Release() {
        m_chunks.FreeAll();
        m_usedInChunk = m_elementsPerChunk;
        m_total = 0;
    }

    u32 GetElementsPerChunk() const { return m_elementsPerChunk; }
    u32 GetChunkWords() const { return m_chunkWords; }
    u32 GetChunkCount() const { return m_chunks.GetUsedCount(); }
    u32 GetElementCount() const { return m_total; }

private:
    static_assert(alignof(T) <= 8, "chunks are 8-byte aligned");
    ChunkTable m_chunks;
    u32 m_elementsPerChunk;
    u32 m_chunkWords;
    u32 m_usedInChunk;
    u32 m_total = 0;
};

} // namespace Ostra
