#pragma once

#include "wendralruntime/memory/heapradixmap.h"

namespace Ostra {

class MemoryHeap;

// Sits right behind the usable part of a large block, so that the block's usable size is the
// header's address minus the block's.
struct LargeBlockHeader {
    uptr zero[3];
    uptr ownerWord; // owning heap; low two bits: alignment code
    uptr alignment; // present only with alignment code 3 (a 40-byte header)

    static uptr HeaderSize(uptr alignment) { return alignment <= 16 ? 32 : 40; }
    void SetOwner(MemoryHeap *heap, uptr alignment);
    MemoryHeap *GetOwner() const { return reinterpret_cast<MemoryHeap *>(ownerWord & ~uptr(3)); }
    uptr GetAlignment() const;
};

// Finds the large block that holds an address without a lock. One map names the block starting in
// each 512-byte slot, and a second one, for each 32 KiB boundary inside a block, the block around
// it: an address lies in a block that starts in its own 32 KiB chunk, or in the one its chunk's
// boundary names. A block spans more than 512 bytes unless a reallocation shrank it, so a slot
// rarely holds two starts; one that does gets a list of them for good (a reader may still be
// looking at it). The maps are written under the root lock.
class LargeBlockMap {
public:
    explicit LargeBlockMap(SysAllocBytes *sysAlloc)
        : m_sysAlloc(sysAlloc), m_starts(sysAlloc), m_chunks(sysAlloc) {}
    ~LargeBlockMap();
    LargeBlockMap(const LargeBlockMap &) = delete;
    LargeBlockMap &operator=(const LargeBlockMap &) = delete;

    // Root lock held. False (nothing entered) when a table cannot be had. The block is 8-aligned.
    bool Insert(void *block, LargeBlockHeader *header);
    void Remove(void *block, LargeBlockHeader *header);
    // No lock. The header of the live block whose span from its start to its header (both
    // included) holds the address, or null.
    LargeBlockHeader *Find(const void *address) const;

private:
    struct SharedSlot;

    SysAllocBytes *m_sysAlloc;
    HeapRadixMap m_starts; // per 512-byte slot
    HeapRadixMap m_chunks; // per 32 KiB chunk
    SharedSlot *m_sharedSlots = nullptr;
};

} // namespace Ostra
