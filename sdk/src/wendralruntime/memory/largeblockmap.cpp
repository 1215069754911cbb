#include "wendralruntime/memory/largeblockmap.h"

#include "wendralruntime/memory/sysalloc.h"

#include <new>

namespace Ostra {

namespace {
constexpr u32 SlotBits = 9, ChunkBits = 15;
constexpr uptr SlotSize = uptr(1) << SlotBits, SlotsPerChunk = uptr(1) << (ChunkBits - SlotBits);

// A slot's word: a block's start word, or with bit 0 set the address of the slot's shared list.
// A start word holds the header's address and where in the slot the block starts (8-byte units).
u64 StartWord(uptr block, uptr header) {
    return u64(header >> 3) << 7 | u64(block & (SlotSize - 1)) >> 2;
}
uptr StartOf(u64 word, uptr slot) {
    return slot << SlotBits | uptr(word & 0x7E) << 2;
}
uptr HeaderOf(u64 word) {
    return uptr(word >> 7) << 3;
}
} // namespace

// The starts of one slot: blocks of a 32-byte header and no bytes are 32 bytes apart at least.
struct LargeBlockMap::SharedSlot {
    HeapRadixMap::Entry words[SlotSize / 32];
    SharedSlot *next;
};

LargeBlockMap::~LargeBlockMap() {
    while (SharedSlot *s = m_sharedSlots) {
        m_sharedSlots = s->next;
        s->~SharedSlot();
        m_sysAlloc->Free(s, sizeof(SharedSlot), 8);
    }
}

void LargeBlockHeader::SetOwner(MemoryHeap *heap, uptr a) {
    uptr code = a <= 4 ? 0 : a == 8 ? 1 : a == 16 ? 2 : 3;
    ownerWord = uptr(heap) | code;
    if (code == 3) alignment = a;
}

uptr LargeBlockHeader::GetAlignment() const {
    switch (ownerWord & 3) {
    case 0:
        return 4;
    case 1:
        return 8;
    case 2:
        return 16;
    default:
        return alignment;
    }
}

bool LargeBlockMap::Insert(void *block, LargeBlockHeader *header) {
    const uptr b = uptr(block), h = uptr(header), key = b >> SlotBits;
    const u64 word = StartWord(b, h);
    const u64 old = m_starts.Get(key);
    if (old & 1) {
        auto *shared = reinterpret_cast<SharedSlot *>(uptr(old) - 1);
        for (HeapRadixMap::Entry &w : shared->words) {
            if (w.load(std::memory_order_relaxed) == 0) {
                w.store(word, std::memory_order_release);
                break;
            }
        }
    } else if (old) {
        void *memory = m_sysAlloc->Alloc(sizeof(SharedSlot), 8);
        if (!memory) return false;
        auto *shared = new (memory) SharedSlot{};
        shared->words[0].store(old, std::memory_order_relaxed);
        shared->words[1].store(word, std::memory_order_relaxed);
        shared->next = m_sharedSlots;
        m_sharedSlots = shared;
        m_starts.Set(key, u64(uptr(shared)) | 1);
    } else if (!m_starts.Set(key, word)) {
        return false;
    }
    for (uptr c = (b >> ChunkBits) + 1; c <= h >> ChunkBits; ++c) {
        if (!m_chunks.Set(c, h)) {
            while (--c > b >> ChunkBits)
                m_chunks.Clear(c);
            Remove(block, header); // the start alone is in
            return false;
        }
    }
    return true;
}

void LargeBlockMap::Remove(void *block, LargeBlockHeader *header) {
    const uptr b = uptr(block), h = uptr(header), key = b >> SlotBits;
    const u64 word = m_starts.Get(key);
    if (word & 1) {
        for (HeapRadixMap::Entry &w : reinterpret_cast<SharedSlot *>(uptr(word) - 1)->words)
            if (w.load(std::memory_order_relaxed) == StartWord(b, h)) w.store(0, std::memory_order_release);
    } else {
        m_starts.Clear(key);
    }
    for (uptr c = (b >> ChunkBits) + 1; c <= h >> ChunkBits; ++c)
        m_chunks.Clear(c);
}

// The nearest start at or below the address within its chunk decides alone: blocks do not
// overlap, so no block below it reaches the address. The slots of one chunk share a table.
LargeBlockHeader *LargeBlockMap::Find(const void *address) const {
    const uptr x = uptr(address), key = x >> SlotBits;
    if (const HeapRadixMap::Entry *e = m_starts.Find(key)) {
        for (uptr back = 0; back <= (key & (SlotsPerChunk - 1)); ++back) {
            const uptr slot = key - back;
            u64 w = e[-ptrdiff_t(back)].load(std::memory_order_acquire);
            if (w & 1) {
                u64 nearest = 0;
                for (const HeapRadixMap::Entry &s :
                     reinterpret_cast<const SharedSlot *>(uptr(w) - 1)->words) {
                    const u64 v = s.load(std::memory_order_acquire);
                    if (v && StartOf(v, slot) <= x && (!nearest || StartOf(v, slot) > StartOf(nearest, slot)))
                        nearest = v;
                }
                w = nearest;
            }
            if (!w || StartOf(w, slot) > x) continue; // none, or only blocks above the address
            return x <= HeaderOf(w) ? reinterpret_cast<LargeBlockHeader *>(HeaderOf(w)) : nullptr;
        }
    }
    const uptr header = uptr(m_chunks.Get(x >> ChunkBits));
    return header && x <= header ? reinterpret_cast<LargeBlockHeader *>(header) : nullptr;
}

} // namespace Ostra
