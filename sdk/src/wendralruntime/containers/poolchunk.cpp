/*
 * Carves fixed-size slots out of heap blocks and names each by a chunk index and a slot index.
 * ChunkPool links the chunks that still have a free slot through their records, so New takes from
 * the head of that chain and adds a chunk only when the chain is empty. Inside a chunk, returned
 * slots are linked through their own first bytes. The chunk size must be set before the first New,
 * and chunks stay allocated until Clear.
 */
#include "wendralruntime/containers/poolchunk.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

namespace {

MemoryHeap *HeapOrGlobal(MemoryHeap *heap) {
    return heap ? heap : MemoryHeap::GetGlobalHeap();
}

u32 ReadLink(const u8 *slot) {
    u32 link;
    std::memcpy(&link, slot, sizeof(link));
    return link;
}

void WriteLink(u8 *slot, u32 link) {
    std::memcpy(slot, &link, sizeof(link));
}

} // namespace

PoolChunk *PoolChunk::Create(MemoryHeap *heap, u32 slotCount, u32 slotSize) {
    const uptr header = (sizeof(PoolChunk) + 15) & ~uptr(15);
    // Rounding up to 4 keeps the bit words that follow the slots aligned: 5 slots of 5 bytes take
    // 25 bytes, padded to 28, and one word holds their 5 bits.
    const uptr slots = (uptr(slotCount) * slotSize + 3) & ~uptr(3);
    const uptr takenWords = (uptr(slotCount) + 31) / 32;
    void *block = HeapOrGlobal(heap)->Alloc(header + slots + takenWords * 4, 16, nullptr);
    if (!block) return nullptr;
    auto *chunk = new (block) PoolChunk();
    chunk->m_slots = static_cast<u8 *>(block) + header;
    chunk->m_taken = reinterpret_cast<u32 *>(chunk->m_slots + slots);
    std::memset(chunk->m_taken, 0, takenWords * 4);
    chunk->m_freeCount = slotCount;
    chunk->m_slotCount = slotCount;
    chunk->m_firstFree = 0;
    chunk->m_fresh = 0;
    return chunk;
}

void PoolChunk::Destroy(PoolChunk *chunk) {
    if (!chunk) return;
#ifdef WENDRAL_DEV
    // The warning keeps the line number it has always been reported with.
    constexpr unsigned badUsageLine = 85;
    if (!chunk->IsUnused())
        LogMessage(LogMessageId_Warning,
                   "Bad usage of PoolChunk : you should call 'Delete' for each 'New'. [%s:%u]\n",
                   SourceFileName(__FILE__), badUsageLine);
#endif
    MemoryHeap::GetGlobalHeap()->Free(chunk);
}

u32 PoolChunk::Take(u32 slotSize) {
    // After slots 0 and 1 are taken, m_firstFree and m_fresh are both 2. Giving 0 back stores link
    // 2 in it, so the next Take returns 0 and reads 2 back, and the one after returns 2 and moves
    // both to 3.
    const u32 slot = m_firstFree;
    // The chain reaches the fresh slots last, in order: the same order as a chain written in full.
    m_firstFree = slot == m_fresh ? ++m_fresh : ReadLink(GetSlot(slot, slotSize));
    --m_freeCount;
    m_taken[slot >> 5] |= 1u << (slot & 31);
    return slot;
}

void PoolChunk::Give(u32 slot, u32 slotSize) {
    // The link overwrites the first 4 bytes of the slot, so its content must be finished with.
    // Nothing is checked here; ChunkPool::Delete tests the taken bit first.
    WriteLink(GetSlot(slot, slotSize), m_firstFree);
    m_firstFree = slot;
    ++m_freeCount;
    m_taken[slot >> 5] &= ~(1u << (slot & 31));
}

ChunkPool::ChunkPool(u32 slotSize, MemoryHeap *heap)
    : m_chunks(heap), m_heap(heap), m_slotSize(slotSize < 4 ? 4 : slotSize) {}

bool ChunkPool::SetChunkSizeInSlots(u32 slots) {
    return SetSlotsPerChunk(slots, 1);
}

bool ChunkPool::SetChunkSizeInBytes(u32 bytes) {
    // The division rounds down: 100 bytes with 24-byte slots give 4 slots, and fewer bytes than
    // one slot give 0, which is refused.
    return SetSlotsPerChunk(bytes / m_slotSize, 0);
}

bool ChunkPool::SetSlotsPerChunk(u32 slots, u32 mode) {
    if (m_sizeMode != 2) return false;
    // A refused size leaves the mode at 2, so the caller may still set a valid one.
    if (slots == 0 || slots > MaxSlotsPerChunk) {
        OSTRA_LOG_ERROR("A pool chunk holds from 1 to %u slots, not %u", MaxSlotsPerChunk, slots);
        return false;
    }
    m_sizeMode = mode;
    m_slotsPerChunk = slots;
    return true;
}

bool ChunkPool::AddChunk() {
    if (m_slotsPerChunk == 0) {
        OSTRA_LOG_ERROR("The chunk size of the pool must be set before its first New");
        return false;
    }
    if (m_chunks.GetSize() >= MaxChunkCount) {
        OSTRA_LOG_ERROR("The pool cannot hold more than %u chunks", MaxChunkCount);
        return false;
    }
    PoolChunk *chunk = PoolChunk::Create(m_heap, m_slotsPerChunk, m_slotSize);
    if (!chunk) return false;
    if (!m_chunks.PushBack(ChunkRecord{chunk, None})) {
        PoolChunk::Destroy(chunk);
        return false;
    }
    // This runs only when no chunk has a free slot, so the new chunk becomes the whole chain and
    // its record rightly ends it with None.
    m_firstFreeChunk = u32(m_chunks.GetSize() - 1);
    return true;
}

void *ChunkPool::New(Handle &handle) {
    handle = Handle();
    if (m_firstFreeChunk == None && !AddChunk()) return nullptr;
    const u32 chunkIdx = m_firstFreeChunk;
    ChunkRecord &record = m_chunks[chunkIdx];
    const u32 slotIdx = record.m_chunk->Take(m_slotSize);
    // A chunk that has just become full must leave the chain, or the next New would take from it.
    // It is the head, so unlinking needs no search.
    if (!record.m_chunk->HasFreeSlot()) {
        m_firstFreeChunk = record.m_nextFree;
        record.m_nextFree = None;
    }
    ++m_used;
    u8 *slot = record.m_chunk->GetSlot(slotIdx, m_slotSize);
    std::memset(slot, 0, m_slotSize);
    // The casts lose nothing: both limits are 0xFFFF, so the largest index is 0xFFFE and 0xFFFF
    // stays free to mean none.
    handle.m_chunkIdx = u16(chunkIdx);
    handle.m_slotIdx = u16(slotIdx);
    return slot;
}

void *ChunkPool::Get(Handle handle) const {
    if (handle.m_chunkIdx >= m_chunks.GetSize() || handle.m_slotIdx >= m_slotsPerChunk) return nullptr;
    const PoolChunk *chunk = m_chunks[handle.m_chunkIdx].m_chunk;
    return chunk->IsUnused() ? nullptr : chunk->GetSlot(handle.m_slotIdx, m_slotSize);
}

void ChunkPool::Delete(Handle handle) {
    // A second delete would push the slot on the free chain twice: two News would share it.
    if (!Get(handle) || !m_chunks[handle.m_chunkIdx].m_chunk->IsTaken(handle.m_slotIdx)) {
        OSTRA_LOG_ERROR("ChunkPool::Delete of a slot that is not in use (chunk %u, slot %u)",
                        unsigned(handle.m_chunkIdx), unsigned(handle.m_slotIdx));
        ++m_refusedDeletes;
        return;
    }
    ChunkRecord &record = m_chunks[handle.m_chunkIdx];
    // This must be tested before Give raises the free count. Only a full chunk is off the chain;
    // linking one that is already on it would break the chain.
    if (!record.m_chunk->HasFreeSlot()) {
        record.m_nextFree = m_firstFreeChunk;
        m_firstFreeChunk = handle.m_chunkIdx;
    }
    record.m_chunk->Give(handle.m_slotIdx, m_slotSize);
    --m_used;
}

// Pointers and handles given out earlier are dead after this. The chunk size and the refused
// delete count are kept, so a later New can start again with a fresh chunk.
void ChunkPool::Clear() {
    for (ChunkRecord &record : m_chunks)
        PoolChunk::Destroy(record.m_chunk);
    m_chunks.ClearAndRelease();
    m_firstFreeChunk = None;
    m_used = 0;
}

} // namespace Ostra
