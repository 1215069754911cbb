#include "wendralruntime/memory/heappagedirectory.h"

#include "wendralruntime/memory/sysalloc.h"

#include <new>

namespace Ostra {

namespace {
// Levels of 8192 entries over the boundary's number (address / 4096): the root takes its bits
// 39-51, the tables below bits 26-38, 13-25 and 0-12 (a last-level table covers 32 MB).
constexpr u32 Levels = 4, LevelBits = 13;
constexpr uptr EntryCount = uptr(1) << LevelBits;

uptr IndexAt(uptr boundary, u32 level) {
    return (boundary >> 12 >> LevelBits * (Levels - 1 - level)) & (EntryCount - 1);
}
} // namespace

HeapPageDirectory::HeapPageDirectory(SysAllocBytes *sysAlloc) : m_sysAlloc(sysAlloc) {
    for (Entry &e : m_root)
        new (&e) Entry(0);
}

HeapPageDirectory::~HeapPageDirectory() {
    for (Entry &e : m_root)
        if (const uptr t = e.load(std::memory_order_relaxed)) FreeTables(reinterpret_cast<Entry *>(t), 1);
}

void HeapPageDirectory::FreeTables(Entry *table, u32 level) {
    if (level + 1 < Levels)
        for (uptr i = 0; i < EntryCount; ++i)
            if (const uptr t = table[i].load(std::memory_order_relaxed))
                FreeTables(reinterpret_cast<Entry *>(t), level + 1);
    m_sysAlloc->Free(table, EntryCount * sizeof(Entry), 8);
}

// A new table is filled before it is published, so a reader sees it whole.
HeapPageDirectory::Entry *HeapPageDirectory::Slot(uptr boundary, bool make) {
    Entry *table = m_root;
    for (u32 level = 0; level + 1 < Levels; ++level) {
        Entry &e = table[IndexAt(boundary, level)];
        uptr next = e.load(std::memory_order_acquire);
        if (!next) {
            if (!make) return nullptr;
            auto *fresh = static_cast<Entry *>(m_sysAlloc->Alloc(EntryCount * sizeof(Entry), 8));
            if (!fresh) return nullptr;
            for (uptr i = 0; i < EntryCount; ++i)
                new (&fresh[i]) Entry(0);
            next = uptr(fresh);
            e.store(next, std::memory_order_release);
        }
        table = reinterpret_cast<Entry *>(next);
    }
    return &table[IndexAt(boundary, Levels - 1)];
}

bool HeapPageDirectory::Set(uptr boundary, u64 word) {
    Entry *slot = Slot(boundary, true);
    if (!slot) return false;
    slot->store(word, std::memory_order_release);
    return true;
}

void HeapPageDirectory::Clear(uptr boundary) {
    if (Entry *slot = Slot(boundary, false)) slot->store(0, std::memory_order_release);
}

// Both words usually share a last-level table: one walk serves them.
void HeapPageDirectory::Get(uptr boundary, u64 (&words)[2]) const {
    // Without `make` the walk only loads.
    auto *self = const_cast<HeapPageDirectory *>(this);
    const Entry *slot = self->Slot(boundary, false);
    words[0] = slot ? slot->load(std::memory_order_acquire) : 0;
    if (IndexAt(boundary, Levels - 1) + 1 < EntryCount) {
        words[1] = slot ? slot[1].load(std::memory_order_acquire) : 0;
    } else {
        slot = self->Slot(boundary + 4096, false);
        words[1] = slot ? slot->load(std::memory_order_acquire) : 0;
    }
}

} // namespace Ostra
