#pragma once

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class HeapCore;
class HeapPageRegistry;

// The heap that runs over a byte-block system allocator. One system block holds this record,
// its core and a copy of its name.
class DirectHeap final : public MemoryHeap {
public:
    using MemoryHeap::Alloc;
    using MemoryHeap::AllocInHeapOf;
    using MemoryHeap::Realloc;

    // Root lock held. Null when the system allocator refuses.
    static DirectHeap *Create(HeapPageRegistry &registry, const char *name, MemoryHeap *parent,
                              const HeapDesc &desc);
    static void Destroy(HeapPageRegistry &registry, DirectHeap *heap);

    void CreateArena(uptr, SysAllocSegments *) override {}
    void DestroyArena(uptr) override {}
    bool IsArenaEmpty(uptr) override { return true; }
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
    void VisitMemory(HeapMemVisitor *, u32) override {}
    void VisitRootSegments(HeapSegVisitor *) override {}
    void VisitHeapSegments(HeapSegVisitor *) override {}
    void SetObserver(void *) override {}
    void DestroySelf() override;
    void FinalCheck() override {}
    void ReleaseCachedMemory() override {}
    bool CheckLeaks() override;
    void CheckIntegrity() override {}
    void AddExcludedStats(HeapRootStats &stats) override;

    HeapCore &GetCore() { return *m_core; }
    uptr GetLimit() const { return m_limit; }

private:
    DirectHeap(HeapPageRegistry &registry, const char *name, MemoryHeap *parent, const HeapDesc &desc,
               uptr allocSize, HeapCore *core);
    ~DirectHeap() override;

    DirectHeap *OwnerOf(const void *p);

    HeapPageRegistry &m_registry;
    HeapCore *m_core;
    uptr m_limit;
};

} // namespace Ostra
