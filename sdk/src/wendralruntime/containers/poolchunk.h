#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

class MemoryHeap;

// A block of fixed-size slots. Each slot given back holds, in its first 32 bits, the index of the
// next free slot; the slots never taken, from m_fresh on, chain implicitly, so a new chunk writes
// none of its slots. One bit per slot, after the slots, says which are taken, so that a slot given
// back twice is told from one in use.
class PoolChunk {
public:
    // The slots follow the chunk in one block; its free chain runs 0 -> 1 -> ... -> last.
    // Null when the heap refuses.
    static PoolChunk *Create(MemoryHeap *heap, u32 slotCount, u32 slotSize);
    // Frees the chunk anyway, after a warning when some slot is still taken.
    static void Destroy(PoolChunk *chunk);

    bool HasFreeSlot() const { return m_freeCount != 0; }
    bool IsUnused() const { return m_freeCount == m_slotCount; }
    u8 *GetSlot(u32 slot, u32 slotSize) const { return m_slots + uptr(slot) * slotSize; }
    bool IsTaken(u32 slot) const { return (m_taken[slot >> 5] >> (slot & 31)) & 1u; }
    // Pops the first free slot; the chunk must have one.
    u32 Take(u32 slotSize);
    // Pushes the slot first on the free chain.
    void Give(u32 slot, u32 slotSize);

    u8 *m_slots = nullptr;
    u32 *m_taken = nullptr; // one bit per slot
    u32 m_freeCount = 0;
    u32 m_slotCount = 0;
    u32 m_firstFree = 0;
    u32 m_fresh = 0; // the first slot never taken
};

// Fixed-size slots handed out from chunks that are only freed with the pool. Slots are named by
// a chunk index and a slot index of 16 bits each (0xFFFF for none), so that pooled records can
// name their own place in a few bytes.
class ChunkPool {
public:
    static constexpr u32 None = 0xFFFFFFFF;
    static constexpr u32 MaxChunkCount = 0xFFFF;
    static constexpr u32 MaxSlotsPerChunk = 0xFFFF;

    struct Handle {
        u16 m_chunkIdx = 0xFFFF;
        u16 m_slotIdx = 0xFFFF;
        bool IsSet() const { return m_chunkIdx != 0xFFFF; }
    };

    // A slot size below 4 bytes is raised to 4, the room of the free chain. Null heap: the global one.
    explicit ChunkPool(u32 slotSize, MemoryHeap *heap = nullptr);
    ChunkPool(const ChunkPool &) = delete;
    ChunkPool &operator=(const ChunkPool &) = delete;
    ~ChunkPool() { Clear(); }

    // The chunk size is given once, in slots or in bytes (divided by the slot size); later calls,
    // and sizes of no slot or of more than MaxSlotsPerChunk slots, are refused with false.
    bool SetChunkSizeInSlots(u32 slots);
    bool SetChunkSizeInBytes(u32 bytes);

    // A zeroed slot and its handle; null with the handle unset when the size is not set, the heap
    // refuses, or MaxChunkCount chunks are full.
    void *New(Handle &handle);
    // Null for a handle out of range or into a chunk with no slot taken.
    void *Get(Handle handle) const;
    // Gives the slot back. A handle Get refuses or whose slot is free already (a double delete) is
    // reported (development build), counted and changes nothing.
    void Delete(Handle handle);
    // Frees every chunk (each still holding slots is reported) and forgets the chunk array.
    void Clear();

    u32 GetSlotSize() const { return m_slotSize; }
    u32 GetSlotsPerChunk() const { return m_slotsPerChunk; }
    u32 GetChunkCount() const { return u32(m_chunks.GetSize()); }
    u32 GetUsedCount() const { return m_used; }
    u32 GetRefusedDeleteCount() const { return m_refusedDeletes; }
    // The chunk a New takes from; None when every chunk is full.
    u32 GetFirstFreeChunk() const { return m_firstFreeChunk; }

private:
    struct ChunkRecord {
        PoolChunk *m_chunk;
        u32 m_nextFree; // next chunk with a free slot
    };
    bool SetSlotsPerChunk(u32 slots, u32 mode);
    bool AddChunk();

    Array<ChunkRecord> m_chunks;
    MemoryHeap *m_heap;
    u32 m_firstFreeChunk = None;
    u32 m_used = 0;
    u32 m_refusedDeletes = 0;
    u32 m_slotSize;
    u32 m_slotsPerChunk = 0;
    u32 m_sizeMode = 2; // 2 not set, 1 given in slots, 0 given in bytes
};

} // namespace Ostra
