#include "wendralruntime/memory/heappagedirectory.h"

#include "wendralruntime/memory/sysalloc.h"

#include <new>

namespace Ostra {

namespace {
// Levels over the boundary's number (address / 4096): the root's 4096 entries take its bits 40-51,
// then tables of 4096, 4096, 256 and 256 entries its bits 28-39, 16-27, 8-15 and 0-7.
constexpr u32 Levels = 5;
constexpr u32 Shift[Levels] = {40, 28, 16, 8, 0};
constexpr uptr EntryCount[Levels] = {4096, 4096, 4096, 256, 256};

uptr IndexAt(uptr boundary, u32 level) {
    return (boundary >> 12 >> Shift[level]) & (EntryCount[level] - 1);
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
        for (uptr i = 0; i < EntryCount[level]; ++i)
            if (const uptr t = table[i].load(std::memory_order_relaxed))
                FreeTables(reinterpret_cast<Entry *>(t), level + 1);
    m_sysAlloc->Free(table, EntryCount[level] * sizeof(Entry), 8);
}

// A new table is filled before it is published, so a reader sees it whole.
HeapPageDirectory::Entry *HeapPageDirectory::Slot(uptr boundary, bool make) {
    Entry *table = m_root;
    for (u32 level = 0; level + 1 < Levels; ++level) {
        Entry &e = table[IndexAt(boundary, level)];
        uptr next = e.load(std::memory_order_acquire);
        if (!next) {
            if (!make) return nullptr;
            const uptr count = EntryCount[level + 1];
            auto *fresh = static_cast<Entry *>(m_sysAlloc->Alloc(count * sizeof(Entry), 8));
            if (!fresh) return nullptr;
            for (uptr i = 0; i < count; ++i)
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

u64 HeapPageDirectory::Get(uptr boundary) const {
    // Without `make` the walk only loads.
    const Entry *slot = const_cast<HeapPageDirectory *>(this)->Slot(boundary, false);
    return slot ? slot->load(std::memory_order_acquire) : 0;
}

} // namespace Ostra
