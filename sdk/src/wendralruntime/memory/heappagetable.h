#pragma once

#include "wendralruntime/memory/heapsegment.h"

namespace Ostra {

class SysBlockGranulator;

// Maps every 4096-byte page that a paged heap took from the system to the record of the segment
// that covers it, in five levels indexed by address bits 63-52, 51-40, 39-28, 27-20 and 19-12.
// Tables come zero-filled from the page-map granulator; each entry counts the mapped ranges that
// pass through it, and a table goes back when its count drops to zero.
class HeapPageTable {
public:
    static constexpr uptr PageSize = 4096;

    void Init(SysBlockGranulator *tables);
    // False (and nothing mapped) when a table cannot be had.
    bool MapRange(uptr address, uptr size);
    void SetOwner(uptr address, uptr size, HeapSegment *owner);
    void UnmapRange(uptr address, uptr size);
    // For a segment resized in place; false (the old mapping kept) when tables cannot be had.
    bool Remap(uptr address, uptr newSize, uptr oldSize);
    // Null for an address outside every mapped page. Takes no lock.
    HeapSegment *Lookup(uptr address) const;

    struct Entry {
        void *table;
        uptr useCount;
    };

private:
    bool Map(Entry *entries, u32 level, uptr first, uptr last);
    void Unmap(Entry *entries, u32 level, uptr first, uptr last);

    SysBlockGranulator *m_tables = nullptr;
    Entry m_root[4096];
};

} // namespace Ostra
