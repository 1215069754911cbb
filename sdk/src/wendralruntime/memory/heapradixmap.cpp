/*
 * Stores words by key in a tree whose tables are created on demand. Set goes through Slot, which
 * adds missing tables, while Clear and the lookups walk only what exists. A table's address is
 * stored with release and loaded with acquire, so a reader that sees it also sees its zeroed
 * entries.
 */
#include "wendralruntime/memory/heapradixmap.h"

#include "wendralruntime/memory/sysalloc.h"

#include <new>

namespace Ostra {

namespace {
// Four levels of 8192 entries: the root takes the key's bits 39-51, the tables below bits 26-38,
// 13-25 and 0-12.
constexpr u32 Levels = 4, LevelBits = HeapRadixMap::LevelBits;
static_assert(Levels == 4, "Find walks four levels");
constexpr uptr KeysPerTable = HeapRadixMap::TableKeys;

uptr KeyIndexAt(uptr key, u32 level) {
    return (key >> LevelBits * (Levels - 1 - level)) & (KeysPerTable - 1);
}
} // namespace

HeapRadixMap::HeapRadixMap(SysAllocBytes *sysAlloc, u32 words) : m_sysAlloc(sysAlloc), m_words(words) {
    for (Entry &e : m_root)
        new (&e) Entry(0);
}

// No reader may still be walking the map here, since the tables are freed at once.
HeapRadixMap::~HeapRadixMap() {
    for (Entry &e : m_root)
        if (const u64 t = e.load(std::memory_order_relaxed)) FreeTables(reinterpret_cast<Entry *>(t), 1);
}

void HeapRadixMap::FreeTables(Entry *table, u32 level) {
    const bool last = level + 1 == Levels;
    if (!last)
        for (uptr i = 0; i < KeysPerTable; ++i)
            if (const u64 t = table[i].load(std::memory_order_relaxed))
                FreeTables(reinterpret_cast<Entry *>(t), level + 1);
    // Last-level tables are m_words times larger, and the size must match the one Slot allocated.
    m_sysAlloc->Free(table, KeysPerTable * (last ? m_words : 1) * sizeof(Entry), 8);
}

// A new table is filled before it is published, so a reader sees it whole.
HeapRadixMap::Entry *HeapRadixMap::Slot(uptr key, bool make) {
    // Higher bits would be masked off and the key would alias a smaller one.
    if (key >> Levels * LevelBits) return nullptr;
    Entry *table = m_root;
    for (u32 level = 0; level + 1 < Levels; ++level) {
        Entry &e = table[KeyIndexAt(key, level)];
        u64 next = e.load(std::memory_order_acquire);
        if (!next) {
            if (!make) return nullptr;
            // The table being made belongs to level + 1, hence the + 2 in the test for the last
            // level.
            const uptr count = KeysPerTable * (level + 2 == Levels ? m_words : 1);
            auto *fresh = static_cast<Entry *>(m_sysAlloc->Alloc(count * sizeof(Entry), 8));
            if (!fresh) return nullptr;
            for (uptr i = 0; i < count; ++i)
                new (&fresh[i]) Entry(0);
            next = u64(uptr(fresh));
            e.store(next, std::memory_order_release);
        }
        table = reinterpret_cast<Entry *>(next);
    }
    // With two words per key, key 8193 has last index 1 and its words start at entry 2.
    return &table[KeyIndexAt(key, Levels - 1) * m_words];
}

bool HeapRadixMap::Set(uptr key, u64 word) {
    Entry *slot = Slot(key, true);
    if (!slot) return false;
    slot->store(word, std::memory_order_release);
    return true;
}

// Zeroes only the key's first word, which marks it unset; the table stays for readers.
void HeapRadixMap::Clear(uptr key) {
    if (Entry *slot = Existing(key)) slot->store(0, std::memory_order_release);
}

} // namespace Ostra
