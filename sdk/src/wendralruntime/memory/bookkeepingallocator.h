#pragma once

#include "wendralruntime/memory/heapfreebins.h"

namespace Ostra {

class HeapMemVisitor;
class HeapPageTable;
class HeapSegVisitor;
class SysAllocSegments;

// The paged root's allocator of heap and segment records: 32-byte units in free bins, one mark
// bit per unit, segments that carry their own record and are entered in the page table. Blocks
// carry no size: the caller gives it back at free time.
class BookkeepingAllocator {
public:
    static constexpr u32 UnitShift = 5;

    void Init(SysAllocSegments *system, HeapPageTable *pageTable, uptr systemGranularity);
    void *Alloc(uptr size);
    void Free(void *p, uptr size);

    uptr GetFootprint() const { return m_footprint; }
    uptr GetUsedSpace() const { return m_footprint - m_bins.GetFreeBytes(); }
    void VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode);
    void VisitMemory(HeapMemVisitor *visitor, u32 flags);

private:
    bool AddSegment(uptr bytes);

    SysAllocSegments *m_system = nullptr;
    HeapPageTable *m_pageTable = nullptr;
    uptr m_segmentSize = 0;
    HeapSegment *m_segments = nullptr;
    HeapFreeBins m_bins;
    uptr m_footprint = 0;
};

} // namespace Ostra
