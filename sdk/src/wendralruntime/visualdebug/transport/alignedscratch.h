#pragma once

#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

// An aligned buffer reused over the records of a message: a record inside an aggregated buffer
// may sit off the alignment its type's swap needs, and one allocation then serves them all.
class AlignedScratch {
public:
    static constexpr uptr Alignment = 16;

    AlignedScratch() = default;
    AlignedScratch(const AlignedScratch &) = delete;
    AlignedScratch &operator=(const AlignedScratch &) = delete;
    ~AlignedScratch() {
        if (m_bytes) MemoryHeap::GetGlobalHeap()->Free(m_bytes);
    }

    // A copy of the bytes at an aligned address; null when no memory is left.
    u8 *CopyOf(const void *bytes, u32 size) {
        if (size > m_capacity) {
            MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
            if (m_bytes) heap->Free(m_bytes);
            m_capacity = size > 2 * m_capacity ? size : 2 * m_capacity;
            m_bytes = static_cast<u8 *>(heap->Alloc(m_capacity, Alignment, nullptr));
            if (!m_bytes) {
                m_capacity = 0;
                return nullptr;
            }
        }
        if (size) std::memcpy(m_bytes, bytes, size);
        return m_bytes;
    }

private:
    u8 *m_bytes = nullptr;
    u32 m_capacity = 0;
};

} // namespace Ostra
