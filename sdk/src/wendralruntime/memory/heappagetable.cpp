/*
 * Keeps a tree of counted tables that leads from a page address to the segment owning the page.
 * MapRange builds the tables for a range, SetOwner then fills in the owner pointers, and Lookup
 * walks down to read one. UnmapRange clears the pointers and returns tables whose count drops to
 * zero. Counts go by range, not by page, so a range has to be unmapped exactly as it was mapped.
 */
#include "wendralruntime/memory/heappagetable.h"

#include "wendralruntime/memory/sysblockgranulator.h"

#include <cstring>

namespace Ostra {

namespace {
// Levels 1 to 4 hold entries; a level-4 entry points at a level-5 table of 256 owner pointers.
constexpr u32 Shift[6] = {0, 52, 40, 28, 20, 12};
// Element 0 is a filler, so that levels can index from 1.
constexpr uptr EntryCount[6] = {0, 4096, 4096, 4096, 256, 256};

uptr IndexAt(uptr address, u32 level) {
    return (address >> Shift[level]) & (EntryCount[level] - 1);
}
uptr TableBytes(u32 level) {
    return level == 5 ? 256 * sizeof(void *) : EntryCount[level] * sizeof(HeapPageTable::Entry);
}
uptr TableAlignment(u32 level) {
    return level <= 3 ? 32768 : 2048;
}
} // namespace

// A zeroed root means nothing is mapped: Lookup then stops at the first level.
void HeapPageTable::Init(SysBlockGranulator *tables) {
    m_tables = tables;
    std::memset(m_root, 0, sizeof(m_root));
}

// Pages first to last (inclusive page addresses) under these entries of the given level.
bool HeapPageTable::Map(Entry *entries, u32 level, uptr first, uptr last) {
    const uptr span = uptr(1) << Shift[level];
    for (uptr at = first; at <= last;) {
        // Splits the range at entry borders. At level 4 an entry covers 1 MB, so pages 0x1FF000 to
        // 0x200000 touch entries 1 and 2 and raise each count by one, while the level-3 entry
        // above them rises by one only.
        const uptr entryEnd = (at | (span - 1)); // last address the entry covers
        const uptr to = last < entryEnd ? last : entryEnd;
        Entry &e = entries[IndexAt(at, level)];
        const bool created = !e.table;
        if (created) {
            e.table = m_tables->Alloc(TableBytes(level + 1), TableAlignment(level + 1));
            if (e.table) std::memset(e.table, 0, TableBytes(level + 1));
        }
        if (!e.table || (level < 4 && !Map(static_cast<Entry *>(e.table), level + 1, at, to))) {
            // Only a table made in this pass may go back; an older one still serves other ranges.
            // The deeper Map has already undone its own part.
            if (created && e.table) {
                m_tables->Free(e.table, TableBytes(level + 1), TableAlignment(level + 1));
                e.table = nullptr;
            }
            // The entry at `at` was not counted yet, so the undo stops at the page just before it.
            if (at > first) Unmap(entries, level, first, at - PageSize);
            return false;
        }
        ++e.useCount;
        if (to == last) break;
        at = to + 1;
    }
    return true;
}

// Tables on the path are used without a null check, so the range must be mapped. Unmapping one
// mapped range in two pieces would lower a shared entry twice and free its table too early.
void HeapPageTable::Unmap(Entry *entries, u32 level, uptr first, uptr last) {
    const uptr span = uptr(1) << Shift[level];
    for (uptr at = first; at <= last;) {
        const uptr entryEnd = (at | (span - 1));
        const uptr to = last < entryEnd ? last : entryEnd;
        Entry &e = entries[IndexAt(at, level)];
        if (level < 4) {
            Unmap(static_cast<Entry *>(e.table), level + 1, at, to);
        } else {
            HeapSegment **owners = static_cast<HeapSegment **>(e.table);
            for (uptr page = at; page <= to; page += PageSize)
                owners[IndexAt(page, 5)] = nullptr;
        }
        if (--e.useCount == 0) {
            m_tables->Free(e.table, TableBytes(level + 1), TableAlignment(level + 1));
            e.table = nullptr;
        }
        if (to == last) break;
        at = to + 1;
    }
}

bool HeapPageTable::MapRange(uptr address, uptr size) {
    // With size 0, address + size - 1 would fall before the range.
    if (size == 0) return true;
    const uptr first = address & ~(PageSize - 1);
    const uptr last = (address + size - 1) & ~(PageSize - 1);
    return Map(m_root, 1, first, last);
}

void HeapPageTable::UnmapRange(uptr address, uptr size) {
    if (size == 0) return;
    Unmap(m_root, 1, address & ~(PageSize - 1), (address + size - 1) & ~(PageSize - 1));
}

// MapRange must have succeeded for these pages first, as the walk does not test for missing
// tables.
void HeapPageTable::SetOwner(uptr address, uptr size, HeapSegment *owner) {
    for (uptr page = address & ~(PageSize - 1); page < address + size; page += PageSize) {
        const Entry *e = m_root;
        for (u32 level = 1; level < 4; ++level)
            e = static_cast<const Entry *>(e[IndexAt(page, level)].table);
        static_cast<HeapSegment **>(e[IndexAt(page, 4)].table)[IndexAt(page, 5)] = owner;
    }
}

// After four steps e is really the level-5 table, hence the cast. A mapped page without an owner
// yet also gives null.
HeapSegment *HeapPageTable::Lookup(uptr address) const {
    const Entry *e = m_root;
    for (u32 level = 1; level <= 4 && e; ++level)
        e = static_cast<const Entry *>(e[IndexAt(address, level)].table);
    return e ? reinterpret_cast<HeapSegment *const *>(e)[IndexAt(address, 5)] : nullptr;
}

bool HeapPageTable::Remap(uptr address, uptr newSize, uptr oldSize) {
    if (newSize == oldSize) return true;
    // Read first, because UnmapRange clears the owner pointers. The range is then entered anew as
    // a whole: mapping just an added tail would count shared entries twice.
    HeapSegment *owner = Lookup(address);
    UnmapRange(address, oldSize);
    if (!MapRange(address, newSize)) {
        MapRange(address, oldSize);
        SetOwner(address, oldSize, owner);
        return false;
    }
    SetOwner(address, newSize, owner);
    return true;
}

} // namespace Ostra
