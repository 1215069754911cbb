/*
 * Allocates list objects from chunks on the global heap and returns each with a handle that finds
 * it again. New pops a slot from the first chunk with room, making a chunk when there is none;
 * Delete destroys the list and pushes its slot back. A chunk size must be set before New can
 * succeed, and chunks are freed only by the destructor.
 */
#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/database/pooledlist.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

// Fixed-size slots of 24 bytes, each holding one list, carved out of chunks. Freed slots are
// chained through their first word; chunks with a free slot are chained through the chunk records.
template <typename T> class ChunkedPool {
public:
    using List = PooledList<T>;
    static constexpr u32 SlotSize = sizeof(List);
    static constexpr u32 None = 0xFFFFFFFF;

    struct Handle {
        u16 m_chunkIdx = 0xFFFF;
        u16 m_slotIdx = 0xFFFF;
        bool IsSet() const { return m_chunkIdx != 0xFFFF; }
    };

    // Mode 2: no size yet. Mode 1: given in slots; mode 0: in bytes. The first call sticks.
    void SetSizeInSlots(u32 slots) {
        if (m_sizeMode != 2) return;
        m_sizeMode = 1;
        m_slotsPerChunk = slots;
        m_chunkSize = slots * SlotSize;
    }
    void SetSizeInBytes(u32 bytes) {
        if (m_sizeMode != 2) return;
        m_sizeMode = 0;
        m_chunkSize = bytes;
        // The slot count rounds down: with 24-byte slots, 1000 bytes give 41 slots. Fewer bytes
        // than one slot give 0, and New then returns null.
        m_slotsPerChunk = bytes / SlotSize;
    }

    ChunkedPool() = default;
    ChunkedPool(const ChunkedPool &) = delete;
    ChunkedPool &operator=(const ChunkedPool &) = delete;
    ~ChunkedPool() {
        for (ChunkRecord &record : m_chunks) {
            if (record.m_chunk->m_freeCount < record.m_chunk->m_capacity)
                OSTRA_LOG_WARNING("Bad usage of PoolChunk : you should call 'Delete' for each 'New'.");
            MemoryHeap::GetGlobalHeap()->Free(record.m_chunk);
        }
    }

    // A zeroed list; the handle is unset when no chunk could be made.
    List *New(Handle &handle) {
        if (m_slotsPerChunk == 0) return nullptr;
        if (m_firstFreeChunk == None) {
            const uptr bytes = sizeof(Chunk) + uptr(m_slotsPerChunk) * SlotSize;
            auto *chunk = static_cast<Chunk *>(MemoryHeap::GetGlobalHeap()->Alloc(bytes, 8, nullptr));
            if (!chunk) return nullptr;
            chunk->m_freeCount = m_slotsPerChunk;
            chunk->m_capacity = m_slotsPerChunk;
            chunk->m_firstFree = 0;
            // Each slot links to the next; the last holds m_slotsPerChunk, which is no slot. That
            // link is never followed, since the chunk leaves the chain once its free count is 0.
            for (u32 s = 0; s < m_slotsPerChunk; ++s)
                *reinterpret_cast<u32 *>(chunk->Slot(s)) = s + 1;
            if (!m_chunks.PushBack(ChunkRecord{chunk, None})) {
                // No record owns the chunk when the push fails, so it must be freed here.
                MemoryHeap::GetGlobalHeap()->Free(chunk);
                return nullptr;
            }
            m_firstFreeChunk = u32(m_chunks.GetSize() - 1);
        }
        const u32 chunkIdx = m_firstFreeChunk;
        ChunkRecord &record = m_chunks[chunkIdx];
        Chunk *chunk = record.m_chunk;
        const u32 slotIdx = chunk->m_firstFree;
        u8 *slot = chunk->Slot(slotIdx);
        // The link has to be read before the memset below wipes it.
        chunk->m_firstFree = *reinterpret_cast<u32 *>(slot);
        // A chunk whose last slot was taken is unlinked from the head, so m_firstFreeChunk names a
        // chunk with room or is None.
        if (--chunk->m_freeCount == 0) {
            m_firstFreeChunk = record.m_nextFree;
            record.m_nextFree = None;
        }
        ++m_used;
        std::memset(slot, 0, SlotSize);
        handle.m_chunkIdx = u16(chunkIdx);
        handle.m_slotIdx = u16(slotIdx);
        return new (slot) List();
    }

    List *Get(Handle handle) const {
        // The handle is used as it is, with no test of range or use, so it must come from New and
        // not have been deleted.
        return reinterpret_cast<List *>(m_chunks[handle.m_chunkIdx].m_chunk->Slot(handle.m_slotIdx));
    }

    // Destroys the slot's list and puts the slot first in its chunk's free chain.
    void Delete(Handle handle) {
        ChunkRecord &record = m_chunks[handle.m_chunkIdx];
        Chunk *chunk = record.m_chunk;
        // The list must be destroyed before the link is written, because the link overwrites the
        // start of the list.
        Get(handle)->Destroy();
        --m_used;
        // A count of 0, read before the increment, means the chunk is off the chain and must be
        // put back at its head. Otherwise it is already linked.
        if (chunk->m_freeCount == 0) {
            record.m_nextFree = m_firstFreeChunk;
            m_firstFreeChunk = handle.m_chunkIdx;
        }
        *reinterpret_cast<u32 *>(chunk->Slot(handle.m_slotIdx)) = chunk->m_firstFree;
        chunk->m_firstFree = handle.m_slotIdx;
        ++chunk->m_freeCount;
    }

    u32 GetChunkCount() const { return u32(m_chunks.GetSize()); }
    u32 GetSlotsPerChunk() const { return m_slotsPerChunk; }
    u32 GetUsedCount() const { return m_used; }

private:
    struct Chunk {
        u32 m_freeCount;
        u32 m_capacity;
        u32 m_firstFree;
        u32 m_pad;
        // Slots start right after this 16-byte header, so with 24-byte slots, slot 2 is 64 bytes
        // into the block.
        u8 *Slot(u32 s) { return reinterpret_cast<u8 *>(this + 1) + uptr(s) * SlotSize; }
    };
    struct ChunkRecord {
        Chunk *m_chunk;
        // None marks both the end of the chain and a full chunk that is not on it.
        u32 m_nextFree;
    };

    Array<ChunkRecord> m_chunks;
    u32 m_firstFreeChunk = None;
    u32 m_chunkSize = 0;
    u32 m_slotsPerChunk = 0;
    u32 m_used = 0;
    u32 m_sizeMode = 2;
};

} // namespace Ostra
