#pragma once

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class PagedHeapEngine;
class PagedHeapRoot;
struct HeapSegment;

// The heap that runs over a segment system allocator. One bookkeeping block holds this record,
// its engine and a copy of its name. A block freed through any heap goes back to the heap whose
// segment holds it, found through the page table.
class PagedHeap final : public MemoryHeap {
public:
    using MemoryHeap::Alloc;
    using MemoryHeap::AllocInHeapOf;
    using MemoryHeap::Realloc;

    // Root lock held. Null when bookkeeping or the heap's reserve cannot be had.
    static PagedHeap *Create(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc);
    static void Destroy(PagedHeapRoot &root, PagedHeap *heap);

    void CreateArena(uptr index, SysAllocSegments *allocator) override;
    void DestroyArena(uptr index) override;
    bool IsArenaEmpty(uptr index) override;
    MemoryHeap *CreateHeap(const char *name, const HeapDesc &desc) override;
    void SetLimitHandler(HeapLimitHandler *handler) override;
    void SetLimit(uptr limit) override;
    void AddRef() override;
    void Release() override;
    void *Alloc(uptr size, uptr alignment, const AllocInfo *info) override;
    void *Alloc(uptr size, const AllocInfo *info = nullptr) override;
    void *Realloc(void *p, uptr size) override;
    void Free(void *p) override;
    void *AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) override;
    void *AllocInHeapOf(const void *address, uptr size, const AllocInfo *info = nullptr) override;
    MemoryHeap *GetHeapOf(const void *address) override;
    uptr GetBlockSize(void *p) override;
    void *AllocFromSystem(uptr size) override;
    void FreeToSystem(void *p, uptr size) override;
    bool ReportStats(StatBag &bag) override;
    uptr GetLocalFootprint() override;
    uptr GetTotalFootprint() override;
    uptr GetLocalUsedSpace() override;
    uptr GetTotalUsedSpace() override;
    void GetRootStats(HeapRootStats &stats) override;
    void VisitMemory(HeapMemVisitor *visitor, u32 flags) override;
    void VisitRootSegments(HeapSegVisitor *visitor) override;
    void VisitHeapSegments(HeapSegVisitor *visitor) override;
    void SetObserver(void *) override {}
    void DestroySelf() override;
    void FinalCheck() override {}
    void ReleaseCachedMemory() override;
    bool CheckLeaks() override { return false; }
    void CheckIntegrity() override;
    void AddExcludedStats(HeapRootStats &stats) override;

    PagedHeapEngine &GetEngine() { return *m_engine; }
    uptr GetLimit() const { return m_limit; }

private:
    PagedHeap(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc,
              uptr allocSize);
    ~PagedHeap() override;

    HeapSegment *SegmentOf(const void *p) const;
    PagedHeap *OwnerOf(const void *p) const;
    PagedHeap *Child(MemoryHeap *h) const { return static_cast<PagedHeap *>(h); }

    PagedHeapRoot &m_root;
    PagedHeapEngine *m_engine = nullptr;
    uptr m_limit;
};

} // namespace Ostra
