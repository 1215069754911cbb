#pragma once

#include "wendralruntime/memory/heapradixmap.h"

namespace Ostra {

class MemoryHeap;

// The tail of a large block, counted in its footprint; the block's usable size is the header's
// address minus the block's. Only an alignment above 16 is written there: the owner and the
// alignment code are kept in the map of large blocks, so that neither an allocation nor a free
// touches the block's last bytes (often a page of their own, not yet faulted in).
struct LargeBlockHeader {
    uptr reserved[4];
    uptr alignment; // present only with alignment code 3 (a 40-byte header)

    static uptr HeaderSize(uptr alignment) { return alignment <= 16 ? 32 : 40; }
};

// What the map knows of a live large block.
struct LargeBlock {
    LargeBlockHeader *header = nullptr;
    uptr ownerWord = 0; // owning heap; low two bits: alignment code (0: 4 or less, 1: 8, 2: 16, 3: other)

    // Writes the alignment into the header when its code is 3.
    static uptr MakeOwnerWord(MemoryHeap *heap, uptr alignment, LargeBlockHeader *header);
    MemoryHeap *GetOwner() const { return reinterpret_cast<MemoryHeap *>(ownerWord & ~uptr(3)); }
    uptr GetAlignment() const;
    explicit operator bool() const { return header != nullptr; }
};

// Finds the large block that holds an address without a lock. One map names the block starting in
// each 512-byte slot, with its owner word, and a second one, for each 32 KiB boundary inside a
// block, the block's start: an address lies in a block that starts in its own 32 KiB chunk, or in
// the one its chunk's boundary names. A block spans more than 512 bytes unless a reallocation
// shrank it, so a slot rarely holds two starts; one that does gets a list of them for good (a
// reader may still be looking at it). The maps are written under the root lock, or without it
// where the tables exist and the block's slot holds no other start: such a writer claims the empty
// slot atomically and leaves one it would have to share to the locked path.
class LargeBlockMap {
public:
    explicit LargeBlockMap(SysAllocBytes *sysAlloc)
        : m_sysAlloc(sysAlloc), m_starts(sysAlloc, 2), m_chunks(sysAlloc) {}
    ~LargeBlockMap();
    LargeBlockMap(const LargeBlockMap &) = delete;
    LargeBlockMap &operator=(const LargeBlockMap &) = delete;

    // Root lock held. False (nothing entered) when a table cannot be had. The block is 8-aligned.
    bool Insert(void *block, const LargeBlock &entry) { return Enter(block, entry, true) == Entered; }
    void Remove(void *block, LargeBlockHeader *header) { Leave(block, header, true); }
    // No lock. False (nothing changed) when only the locked path can do it: a table is missing or
    // the slot is shared.
    bool TryInsertUnlocked(void *block, const LargeBlock &entry) {
        return Enter(block, entry, false) == Entered;
    }
    bool TryRemoveUnlocked(void *block, LargeBlockHeader *header) { return Leave(block, header, false); }
    // No lock. The live block whose span from its start to its header (both included) holds the
    // address, or none.
    LargeBlock Find(const void *address) const;

private:
    struct SharedSlot;
    enum EnterResult { Entered, Refused, NeedsLock };
    EnterResult Enter(void *block, const LargeBlock &entry, bool locked);
    bool Leave(void *block, LargeBlockHeader *header, bool locked);
    // The block that starts exactly at `start`, or none.
    LargeBlock FindStart(uptr start) const;

    SysAllocBytes *m_sysAlloc;
    HeapRadixMap m_starts; // per 512-byte slot: a start word and an owner word
    HeapRadixMap m_chunks; // per 32 KiB chunk
    SharedSlot *m_sharedSlots = nullptr;
};

} // namespace Ostra
