#pragma once

#include "wendralruntime/memory/bookkeepingallocator.h"
#include "wendralruntime/memory/heappagetable.h"
#include "wendralruntime/memory/sysallocrootwrapper.h"

namespace Ostra {

class PagedHeap;

// The process-wide root of the paged heaps: the host's allocator (through its own wrapper face),
// the arenas, the page table with the granulator of its tables, the bookkeeping allocator of heap
// and segment records, and the root lock.
class PagedHeapRoot : public SysAllocRootWrapper {
public:
    explicit PagedHeapRoot(SysAllocSegments *host);
    ~PagedHeapRoot() override;

    static PagedHeapRoot *Get() { return s_instance; }
    static HeapPageTable *GetInstalledPageTable() { return s_pageTable; }

    Lock &GetLock() { return m_lock; }
    HeapPageTable &GetPageTable() { return *s_pageTable; }
    BookkeepingAllocator &GetBookkeeping() { return m_bookkeeping; }
    // Index 0 is the root's own allocator; null for an arena that does not exist.
    SysAllocRootWrapper *GetArena(uptr index);

    // Root lock held.
    PagedHeap *CreateHeap(const char *name, MemoryHeap *parent, const MemoryHeap::HeapDesc &desc);
    void DestroyHeap(PagedHeap *heap);
    void CreateArena(uptr index, SysAllocSegments *allocator);
    bool IsArenaEmpty(uptr index);
    void DestroyArena(uptr index);
    void ReleaseEmptyArenas();

    void *AllocFromSystem(uptr size);
    void FreeToSystem(void *p, uptr size);
    void GetRootStats(HeapRootStats &stats);
    void VisitRootSegments(HeapSegVisitor *visitor);

    // The start and stop of the paged heap system.
    static bool Start(SysAllocSegments *host, const MemoryHeap::HeapDesc &desc);
    static void Stop();

private:
    SysBlockGranulator m_pageMap;
    BookkeepingAllocator m_bookkeeping;
    Lock m_lock;
    SysAllocRootWrapper **m_arenas = nullptr; // arena n at n - 1
    uptr m_arenaCapacity = 0;

    static PagedHeapRoot *s_instance;
    static HeapPageTable *s_pageTable;
};

} // namespace Ostra
