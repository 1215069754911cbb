#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

class SysAllocBytes;

// A map from keys below 2^52 to nonzero words that any thread reads without a lock, kept apart
// from the memory it describes so that a lookup reads nothing around an address (the memory
// beside a block may be freed, or another thread's). Writers hold the root lock. Tables come from
// the system allocator as keys reach new ranges and stay until the map goes: a reader without the
// lock never meets a freed table.
class HeapRadixMap {
public:
    using Entry = std::atomic<u64>; // a table's address, or in the last level a key's word

    // Keys of one last-level table: neighbours within it share one walk.
    static constexpr uptr TableKeys = uptr(1) << 13;

    explicit HeapRadixMap(SysAllocBytes *sysAlloc);
    ~HeapRadixMap();
    HeapRadixMap(const HeapRadixMap &) = delete;
    HeapRadixMap &operator=(const HeapRadixMap &) = delete;

    // Root lock held. False (nothing changed) when a table cannot be had; `word` is never 0.
    bool Set(uptr key, u64 word);
    void Clear(uptr key);
    // No lock. The key's entry in its last-level table, or null where no table covers it.
    const Entry *Find(uptr key) const;
    u64 Get(uptr key) const {
        const Entry *e = Find(key);
        return e ? e->load(std::memory_order_acquire) : 0;
    }

private:
    Entry *Slot(uptr key, bool make);
    void FreeTables(Entry *table, u32 level);

    SysAllocBytes *m_sysAlloc;
    Entry m_root[TableKeys]; // the first of four levels
};

} // namespace Ostra
