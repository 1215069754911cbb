#pragma once

#include "wendralruntime/memory/heappage.h"
#include "wendralruntime/memory/heapradixmap.h"
#include "wendralruntime/memory/largeblockmap.h"
#include "wendralruntime/threads/lock.h"

namespace Ostra {

class SysAllocBytes;

// The process-wide root of the direct heaps: the system allocator, the root lock, the page
// descriptors and the map of large blocks.
class HeapPageRegistry {
public:
    static constexpr u32 SegmentCount = 128;

    explicit HeapPageRegistry(SysAllocBytes *sysAlloc);
    ~HeapPageRegistry();
    HeapPageRegistry(const HeapPageRegistry &) = delete;
    HeapPageRegistry &operator=(const HeapPageRegistry &) = delete;

    static HeapPageRegistry *Get() { return s_instance; }

    SysAllocBytes *GetSysAlloc() const { return m_sysAlloc; }
    Lock &GetLock() { return m_lock; }
    LargeBlockMap &GetLargeBlocks() { return m_largeBlocks; }

    // Root lock held. A fresh page, entered in the directory, or null.
    HeapPageDesc *AllocPage(MemoryHeap *owner);
    void FreePage(HeapPageDesc *desc);
    // No lock: the page that holds the address, or null when it belongs to a large block. Reads
    // the directory alone, never the memory at or around the address.
    HeapPageDesc *FindPage(const void *address) const;

    u32 GetPageDescId(const HeapPageDesc *desc) const;
    HeapPageDesc *ResolvePageDescId(u32 id) const {
        const Segment &s = m_segments[id & 0x7F];
        return &s.descs[(id >> 7) & s.mask];
    }
    u32 GetSegmentsUsed() const { return m_segmentsUsed; }

private:
    struct Segment {
        HeapPageDesc *descs;
        u32 mask;
    };

    bool GrowDescTable();

    SysAllocBytes *m_sysAlloc;
    Lock m_lock;
    HeapPageDesc m_freeList; // circular list head
    u32 m_segmentsUsed = 0;
    Segment m_segments[SegmentCount];
    HeapPageDesc m_nullDesc; // what identifiers of segments not yet made resolve to
    // Per 4096 boundary, the small-block page that straddles it (a page holds exactly one).
    HeapRadixMap m_directory;
    LargeBlockMap m_largeBlocks;

    static HeapPageRegistry *s_instance;
};

} // namespace Ostra
