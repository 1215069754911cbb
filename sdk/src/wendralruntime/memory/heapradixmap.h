#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

class SysAllocBytes;

// A map from keys below 2^52 to a few words each that any thread reads without a lock, kept apart
// from the memory it describes so that a lookup reads nothing around an address (the memory
// beside a block may be freed, or another thread's). Tables are made under the root lock and come from
// the system allocator as keys reach new ranges and stay until the map goes: a reader without the
// lock never meets a freed table.
class HeapRadixMap {
public:
    using Entry = std::atomic<u64>; // a table's address, or in the last level a key's word

    // Keys of one last-level table: neighbours within it share one walk.
    static constexpr u32 LevelBits = 13;
    static constexpr uptr TableKeys = uptr(1) << LevelBits;

    // `words` per key, side by side; a key's first word is never 0 while the key is set.
    explicit HeapRadixMap(SysAllocBytes *sysAlloc, u32 words = 1);
    ~HeapRadixMap();
    HeapRadixMap(const HeapRadixMap &) = delete;
    HeapRadixMap &operator=(const HeapRadixMap &) = delete;

    // Root lock held. False (nothing changed) when a table cannot be had; `word` is never 0.
    bool Set(uptr key, u64 word);
    void Clear(uptr key);
    // Root lock held. The key's words in their table (made when missing), or null.
    Entry *Make(uptr key) { return Slot(key, true); }
    // No lock. The key's words where a table already covers it, or null: a writer without the lock
    // may change a word there atomically, never make a table.
    Entry *Existing(uptr key) { return const_cast<Entry *>(Find(key)); }
    // No lock. The key's words in its last-level table, or null where no table covers it. Keys of
    // one table follow each other `words` apart. Inline and unrolled: every free of a large block
    // and every write of the map walks it.
    const Entry *Find(uptr key) const {
        if (key >> 4 * LevelBits) return nullptr;
        u64 t = m_root[(key >> 3 * LevelBits) & (TableKeys - 1)].load(std::memory_order_acquire);
        if (!t) return nullptr;
        t = reinterpret_cast<const Entry *>(t)[(key >> 2 * LevelBits) & (TableKeys - 1)].load(
            std::memory_order_acquire);
        if (!t) return nullptr;
        t = reinterpret_cast<const Entry *>(t)[(key >> LevelBits) & (TableKeys - 1)].load(
            std::memory_order_acquire);
        if (!t) return nullptr;
        return reinterpret_cast<const Entry *>(t) + (key & (TableKeys - 1)) * m_words;
    }
    u64 Get(uptr key) const {
        const Entry *e = Find(key);
        return e ? e->load(std::memory_order_acquire) : 0;
    }

private:
    Entry *Slot(uptr key, bool make);
    void FreeTables(Entry *table, u32 level);

    SysAllocBytes *m_sysAlloc;
    u32 m_words;
    Entry m_root[TableKeys]; // the first of four levels
};

} // namespace Ostra
