#include "wendralruntime/memory/largeblockmap.h"

#include "wendralruntime/memory/sysalloc.h"

#include <cstddef>
#include <new>

namespace Ostra {

namespace {
constexpr u32 SlotBits = 9, ChunkBits = 15;
constexpr uptr SlotSize = uptr(1) << SlotBits, SlotsPerChunk = uptr(1) << (ChunkBits - SlotBits);

// A slot's first word: a block's start word, or with bit 0 set the address of the slot's shared
// list. A start word holds the header's address and where in the slot the block starts (8-byte
// units); the owner word follows it.
u64 StartWord(uptr block, uptr header) {
    return u64(header >> 3) << 7 | u64(block & (SlotSize - 1)) >> 2;
}
uptr StartOf(u64 word, uptr slot) {
    return slot << SlotBits | uptr(word & 0x7E) << 2;
}
uptr HeaderOf(u64 word) {
    return uptr(word >> 7) << 3;
}
LargeBlock BlockOf(const HeapRadixMap::Entry *words) {
    const u64 start = words[0].load(std::memory_order_acquire);
    return LargeBlock{reinterpret_cast<LargeBlockHeader *>(HeaderOf(start)),
                      uptr(words[1].load(std::memory_order_relaxed))};
}
} // namespace

uptr LargeBlock::MakeOwnerWord(MemoryHeap *heap, uptr a, LargeBlockHeader *header) {
    const uptr code = a <= 4 ? 0 : a == 8 ? 1 : a == 16 ? 2 : 3;
    if (code == 3) header->alignment = a;
    return uptr(heap) | code;
}

uptr LargeBlock::GetAlignment() const {
    switch (ownerWord & 3) {
    case 0:
        return 4;
    case 1:
        return 8;
    case 2:
        return 16;
    default:
        return header->alignment;
    }
}

// The starts of one slot, as pairs of a start word and an owner word: blocks of a 32-byte header
// and no bytes are 32 bytes apart at least.
struct LargeBlockMap::SharedSlot {
    HeapRadixMap::Entry words[SlotSize / 32][2];
    SharedSlot *next;
};

LargeBlockMap::~LargeBlockMap() {
    while (SharedSlot *s = m_sharedSlots) {
        m_sharedSlots = s->next;
        s->~SharedSlot();
        m_sysAlloc->Free(s, sizeof(SharedSlot), 8);
    }
}

namespace {
// The owner word goes first: a reader that sees the start word sees it too.
void Fill(HeapRadixMap::Entry *words, u64 start, u64 owner) {
    words[1].store(owner, std::memory_order_relaxed);
    words[0].store(start, std::memory_order_release);
}

// The chunk words of chunks [first, last], in order: keys of one last-level table lie side by side,
// so a block's chunks cost one walk per table instead of one each. `get` walks to a key's word
// (null when it cannot be had); false when it returned null.
template <class Get, class Visit> bool ForChunks(uptr first, uptr last, Get get, Visit visit) {
    HeapRadixMap::Entry *e = nullptr;
    for (uptr c = first; c <= last; ++c) {
        if (!e || (c & (HeapRadixMap::TableKeys - 1)) == 0) {
            e = get(c);
            if (!e) return false;
        } else {
            ++e;
        }
        visit(*e);
    }
    return true;
}

// A slot an unlocked writer has claimed and not yet filled. It reads as a start in the slot's last
// eight bytes with no header: no live block holds an address there (a block that did would start
// in an earlier slot and reach past where the claimed one starts), so a reader finds nothing.
constexpr u64 ClaimedWord = 0x7E;
} // namespace

LargeBlockMap::EnterResult LargeBlockMap::Enter(void *block, const LargeBlock &entry, bool locked) {
    const uptr b = uptr(block), h = uptr(entry.header), key = b >> SlotBits;
    const u64 start = StartWord(b, h);
    HeapRadixMap::Entry *words = locked ? m_starts.Make(key) : m_starts.Existing(key);
    if (!words) return locked ? Refused : NeedsLock;
    const uptr firstChunk = (b >> ChunkBits) + 1, lastChunk = h >> ChunkBits;
    auto existing = [this](uptr c) { return m_chunks.Existing(c); };
    if (!locked && !ForChunks(firstChunk, lastChunk, existing, [](HeapRadixMap::Entry &) {}))
        return NeedsLock;
    for (;;) {
        u64 old = words[0].load(std::memory_order_acquire);
        if (old == 0) {
            if (!words[0].compare_exchange_weak(old, ClaimedWord, std::memory_order_acquire)) continue;
            Fill(words, start, entry.ownerWord);
            break;
        }
        if (!locked) return NeedsLock;
        if (old == ClaimedWord) {
            __builtin_ia32_pause(); // an unlocked writer fills it in a moment
            continue;
        }
        if (old & 1) {
            for (auto &pair : reinterpret_cast<SharedSlot *>(uptr(old) - 1)->words) {
                if (pair[0].load(std::memory_order_relaxed) == 0) {
                    Fill(pair, start, entry.ownerWord);
                    break;
                }
            }
            break;
        }
        void *memory = m_sysAlloc->Alloc(sizeof(SharedSlot), 8);
        if (!memory) return Refused;
        auto *shared = new (memory) SharedSlot{};
        Fill(shared->words[0], old, words[1].load(std::memory_order_relaxed));
        Fill(shared->words[1], start, entry.ownerWord);
        if (!words[0].compare_exchange_strong(old, u64(uptr(shared)) | 1, std::memory_order_release)) {
            // The other block was freed without the lock meanwhile.
            shared->~SharedSlot();
            m_sysAlloc->Free(memory, sizeof(SharedSlot), 8);
            continue;
        }
        shared->next = m_sharedSlots;
        m_sharedSlots = shared;
        break;
    }
    auto store = [b](HeapRadixMap::Entry &e) { e.store(b, std::memory_order_release); };
    if (!locked) {
        ForChunks(firstChunk, lastChunk, existing, store);
    } else if (!ForChunks(
                   firstChunk, lastChunk, [this](uptr c) { return m_chunks.Make(c); }, store)) {
        Leave(block, entry.header, true); // clears what was entered
        return Refused;
    }
    return Entered;
}

// The chunk words inside a block name only that block, so clearing them needs no lock.
bool LargeBlockMap::Leave(void *block, LargeBlockHeader *header, bool locked) {
    const uptr b = uptr(block), h = uptr(header), key = b >> SlotBits;
    const u64 start = StartWord(b, h);
    if (HeapRadixMap::Entry *words = m_starts.Existing(key)) {
        u64 word = start;
        if (!words[0].compare_exchange_strong(word, 0, std::memory_order_release) && (word & 1)) {
            if (!locked) return false;
            for (auto &pair : reinterpret_cast<SharedSlot *>(uptr(word) - 1)->words)
                if (pair[0].load(std::memory_order_relaxed) == start)
                    pair[0].store(0, std::memory_order_release);
        }
    }
    // A chunk without a table holds no word; the ones after it, in the next table, may.
    for (uptr c = (b >> ChunkBits) + 1, last = h >> ChunkBits; c <= last;) {
        const uptr tableEnd =
            (c | (HeapRadixMap::TableKeys - 1)) < last ? (c | (HeapRadixMap::TableKeys - 1)) : last;
        if (HeapRadixMap::Entry *e = m_chunks.Existing(c))
            for (uptr k = c; k <= tableEnd; ++k, ++e)
                e->store(0, std::memory_order_release);
        c = tableEnd + 1;
    }
    return true;
}

// The nearest start at or below the address within its chunk decides alone: blocks do not
// overlap, so no block below it reaches the address. The slots of one chunk share a table.
LargeBlock LargeBlockMap::Find(const void *address) const {
    const uptr x = uptr(address), key = x >> SlotBits;
    if (const HeapRadixMap::Entry *e = m_starts.Find(key)) {
        for (uptr back = 0; back <= (key & (SlotsPerChunk - 1)); ++back) {
            const uptr slot = key - back;
            const HeapRadixMap::Entry *words = e - ptrdiff_t(2 * back);
            const u64 w = words[0].load(std::memory_order_acquire);
            if (w & 1) {
                const HeapRadixMap::Entry *nearest = nullptr;
                uptr nearestStart = 0;
                for (const auto &pair : reinterpret_cast<const SharedSlot *>(uptr(w) - 1)->words) {
                    const u64 v = pair[0].load(std::memory_order_acquire);
                    if (v && StartOf(v, slot) <= x && (!nearest || StartOf(v, slot) > nearestStart)) {
                        nearest = pair;
                        nearestStart = StartOf(v, slot);
                    }
                }
                if (!nearest) continue;
                words = nearest;
            } else if (!w || StartOf(w, slot) > x) {
                continue; // none, or a block above the address in its own slot
            }
            const LargeBlock block = BlockOf(words);
            return x <= uptr(block.header) ? block : LargeBlock{};
        }
    }
    const uptr start = uptr(m_chunks.Get(x >> ChunkBits));
    if (!start) return LargeBlock{};
    const LargeBlock block = FindStart(start);
    return x <= uptr(block.header) ? block : LargeBlock{};
}

LargeBlock LargeBlockMap::FindStart(uptr start) const {
    const uptr slot = start >> SlotBits;
    const HeapRadixMap::Entry *words = m_starts.Find(slot);
    if (!words) return LargeBlock{};
    const u64 w = words[0].load(std::memory_order_acquire);
    if (w & 1) {
        for (const auto &pair : reinterpret_cast<const SharedSlot *>(uptr(w) - 1)->words) {
            const u64 v = pair[0].load(std::memory_order_acquire);
            if (v && StartOf(v, slot) == start) return BlockOf(pair);
        }
        return LargeBlock{};
    }
    return w && StartOf(w, slot) == start ? BlockOf(words) : LargeBlock{};
}

} // namespace Ostra
