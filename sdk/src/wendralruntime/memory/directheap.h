#pragma once

#include "wendralruntime/memory/heapfront.h"
#include "wendralruntime/memory/heapthreadcache.h"

namespace Ostra {

class HeapCore;
struct HeapPageDesc;
class HeapPageRegistry;
struct LargeBlock;

// The heap that runs over a byte-block system allocator. One system block holds this record,
// its core and a copy of its name. The global heap keeps per-thread caches of its small blocks,
// since every thread of the library allocates from it; child heaps stay exact block by block.
// Over a thread-safe system allocator and without a limit, the global heap's large blocks take
// neither its lock nor the root lock: the system allocator is asked directly, the map of large
// blocks is written atomically, and each thread counts its large blocks apart; those up to 64 KiB
// wait in the thread's cache once freed, rounded up to its lists' sizes.
class DirectHeap final : public HeapFront<DirectHeap>, private HeapCacheOwner {
public:
    using MemoryHeap::Realloc;

    // Root lock held. Null when the system allocator refuses.
    static DirectHeap *Create(HeapPageRegistry &registry, const char *name, MemoryHeap *parent,
                              const HeapDesc &desc);
    static void Destroy(HeapPageRegistry &registry, DirectHeap *heap);

    void CreateArena(uptr, SysAllocSegments *) override {}
    void DestroyArena(uptr) override {}
    bool IsArenaEmpty(uptr) override { return true; }
    void *Realloc(void *p, uptr size) override;
    void Free(void *p) override;
    uptr GetBlockSize(void *p) override;
    void *AllocFromSystem(uptr size) override;
    void FreeToSystem(void *p, uptr size) override;
    void GetRootStats(HeapRootStats &stats) override;
    void VisitMemory(HeapMemVisitor *, u32) override {}
    void VisitRootSegments(HeapSegVisitor *) override {}
    void VisitHeapSegments(HeapSegVisitor *) override {}
    void SetObserver(void *) override {}
    void FinalCheck() override {}
    void DestroySelf() override;
    // Gives back the blocks that wait in the calling thread's cache.
    void ReleaseCachedMemory() override;
    bool CheckLeaks() override;
    void CheckIntegrity() override {}

    HeapCore &GetCore() { return *m_core; }

private:
    DirectHeap(HeapPageRegistry &registry, const char *name, MemoryHeap *parent, const HeapDesc &desc,
               uptr allocSize, HeapCore *core);
    ~DirectHeap() override;

    // Hooks of the front.
    friend class HeapFront<DirectHeap>;
    Lock &RootLock();
    DirectHeap *OwnerOf(const void *p);
    bool FastAlloc(uptr size, void *&p);
    DirectHeap *CreateChild(const char *name, const HeapDesc &desc);
    void DestroyThis();
    void *EngineAlloc(uptr size, uptr alignment);
    void *EngineAlloc(uptr size);
    void EngineSetLimitHandler(HeapLimitHandler *handler);
    uptr EngineSetLimit(uptr limit);
    uptr EngineFootprint();
    uptr EngineUsedSpace();
    void ReportEngineStats(StatBag &bag);

    // Thread caches.
    Lock &GetCacheLock() override { return m_lock; }
    void ReturnCachedBlock(HeapThreadCache &cache, void *block) override;
    void TakeLargeCounts(HeapLargeCounts &counts) override;
    // The thread's cache for an unlocked large block, or null where the locked path must run.
    HeapThreadCache *UnlockedLargeCache();
    void *RefillAlloc(HeapThreadCache &cache, u32 index);
    bool CacheFree(HeapPageDesc *page, void *p);
    void *AllocLarge(HeapThreadCache &cache, uptr size);
    bool CacheFreeLarge(HeapThreadCache &cache, const LargeBlock &block, void *p);
    // Frees a block that is not on a page; its owner, or null when no heap holds it.
    DirectHeap *FreeLargeBlock(void *p);

    HeapPageRegistry &m_registry;
    HeapCore *m_core;
    bool m_threadCached = false;
    bool m_unlockedLarge = false; // thread-cached over a system allocator safe on many threads
};

} // namespace Ostra
