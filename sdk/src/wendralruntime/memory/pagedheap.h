#pragma once

#include "wendralruntime/memory/heapfront.h"

namespace Ostra {

class PagedHeapEngine;
class PagedHeapRoot;
struct HeapSegment;

// The heap that runs over a segment system allocator. One bookkeeping block holds this record,
// its engine and a copy of its name. A block freed through any heap goes back to the heap whose
// segment holds it, found through the page table.
class PagedHeap final : public HeapFront<PagedHeap> {
public:
    using MemoryHeap::Realloc;

    // Root lock held. Null when bookkeeping or the heap's reserve cannot be had.
    static PagedHeap *Create(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc);
    static void Destroy(PagedHeapRoot &root, PagedHeap *heap);

    void CreateArena(uptr index, SysAllocSegments *allocator) override;
    void DestroyArena(uptr index) override;
    bool IsArenaEmpty(uptr index) override;
    void *Realloc(void *p, uptr size) override;
    void Free(void *p) override;
    uptr GetBlockSize(void *p) override;
    void *AllocFromSystem(uptr size) override;
    void FreeToSystem(void *p, uptr size) override;
    void GetRootStats(HeapRootStats &stats) override;
    void VisitMemory(HeapMemVisitor *visitor, u32 flags) override;
    void VisitRootSegments(HeapSegVisitor *visitor) override;
    void VisitHeapSegments(HeapSegVisitor *visitor) override;
    void SetObserver(void *) override {}
    void FinalCheck() override {}
    void ReleaseCachedMemory() override;
    bool CheckLeaks() override { return false; }
    void CheckIntegrity() override;

    PagedHeapEngine &GetEngine() { return *m_engine; }

private:
    PagedHeap(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc,
              uptr allocSize);
    ~PagedHeap() override;

    HeapSegment *SegmentOf(const void *p) const;

    // Hooks of the front.
    friend class HeapFront<PagedHeap>;
    Lock &RootLock();
    PagedHeap *OwnerOf(const void *p) const;
    bool FastAlloc(uptr, void *&) { return false; }
    PagedHeap *CreateChild(const char *name, const HeapDesc &desc);
    void DestroyThis();
    void *EngineAlloc(uptr size, uptr alignment);
    void *EngineAlloc(uptr size);
    void EngineSetLimitHandler(HeapLimitHandler *handler);
    uptr EngineSetLimit(uptr limit);
    uptr EngineFootprint();
    uptr EngineUsedSpace();
    void ReportEngineStats(StatBag &bag);

    PagedHeapRoot &m_root;
    PagedHeapEngine *m_engine = nullptr;
};

} // namespace Ostra
