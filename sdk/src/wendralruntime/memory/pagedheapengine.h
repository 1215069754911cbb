#pragma once

#include "wendralruntime/memory/heapfreebins.h"
#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class PagedHeapRoot;
class SysAllocRootWrapper;

// The allocation engine of one paged heap: segments taken from its arena and entered in the page
// table; small blocks from per-size pools (optional), medium blocks from free bins with 2-bit
// marks, large blocks in segments of their own; dynamic segment size, reserve, limit, and a cache
// of one empty segment of each kind. Called under the heap's lock; takes the root lock for what is
// shared.
class PagedHeapEngine {
public:
    enum Flags : u32 { Flag_TinyPools = 1u << 4, Flag_DynamicSegmentSize = 1u << 5 };

    struct Stats {
        uptr segments = 0;
        uptr recordBytes = 0;
        uptr segmentSize = 0;
        uptr largeBytes = 0;
    };

    PagedHeapEngine(PagedHeapRoot &root, MemoryHeap *heap, SysAllocRootWrapper *arena,
                    const MemoryHeap::HeapDesc &desc, u32 flags);
    // False when the reserve could not be taken; the heap is then not created.
    bool IsReady() const { return m_reserveTaken; }

    void *Alloc(uptr size);
    void *Alloc(uptr size, uptr alignment);
    void Free(HeapSegment *segment, void *p);
    // Null leaves the block as it was.
    void *Realloc(HeapSegment *segment, void *p, uptr size);
    uptr GetBlockSize(HeapSegment *segment, const void *p);

    uptr GetFootprint() const { return m_footprint; }
    uptr GetUsedSpace() const { return m_footprint - m_bins.GetFreeBytes() - m_tinyFreeBytes; }
    Stats GetStats() const;
    uptr GetSegmentSize() const;
    uptr SetLimit(uptr limit);
    void SetLimitHandler(HeapLimitHandler *handler) { m_limitHandler = handler; }
    void ReleaseCachedMemory();
    void ReleaseAll();
    void VisitMemory(HeapMemVisitor *visitor, u32 flags);
    void VisitSegments(HeapSegVisitor *visitor);

private:
    struct TinyBlock {
        TinyBlock *prev;
        TinyBlock *next;
    };

    static void LinkTiny(TinyBlock *&ring, TinyBlock *block);
    // Root lock held. Null on failure; tryAgain says whether the limit handler asked to go on.
    HeapSegment *CreateSegment(u32 kind, uptr size, uptr alignment, uptr extraRecordBytes, bool &tryAgain);
    bool AskLimit(uptr size, bool &tryAgain);
    void ReleaseSegment(HeapSegment *segment);
    bool NewBinsSegment(uptr bytes, uptr alignment, uptr segmentSize, bool &tryAgain);
    void *AllocBins(uptr bytes, uptr alignment);
    void *AllocLarge(uptr bytes, uptr alignment);
    void *AllocTiny(u32 kind);
    bool NewPool(u32 kind);
    void EmptyBinsSegment(HeapSegment *segment);
    void EmptyPool(HeapSegment *segment);
    void *Move(HeapSegment *segment, void *p, uptr size, uptr alignment);
    uptr TinyBlockBytes(u32 kind) const { return uptr(kind + 1) << m_unitShift; }

    PagedHeapRoot &m_root;
    MemoryHeap *m_heap;
    SysAllocRootWrapper *m_arena;
    u32 m_unitShift;
    uptr m_unitMask;
    HeapFreeBins m_bins;
    HeapSegment *m_segments = nullptr; // newest first
    TinyBlock *m_tiny[8] = {};
    bool m_tinyPools;
    bool m_dynamicSegmentSize;
    bool m_reserveTaken = true;
    bool m_inPlaceResize;
    uptr m_systemGranularity;
    uptr m_segmentSize;
    uptr m_reserve;
    uptr m_largeThreshold;
    uptr m_directThreshold;
    uptr m_footprint = 0;
    uptr m_tinyFreeBytes = 0;
    uptr m_largeBytes = 0;
    HeapSegment *m_cachedBins = nullptr;
    HeapSegment *m_cachedPool = nullptr;
    uptr m_limit;
    HeapLimitHandler *m_limitHandler = nullptr;
};

} // namespace Ostra
