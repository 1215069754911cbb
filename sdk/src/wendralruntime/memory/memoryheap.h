#pragma once

#include "wendralruntime/base/types.h"
#include "wendralruntime/threads/lock.h"

namespace Ostra {

class MemoryHeap;
class SysAllocSegments;
class StatBag;
class HeapMemVisitor; // visitors of the paged heap's memory and segments
class HeapSegVisitor;

// Optional record callers pass with an allocation; heaps accept it and ignore it.
struct AllocInfo {
    explicit AllocInfo(u32 tag_ = 0) : tag(tag_) {}
    u32 tag; // memory statistics id
};

// Asked before a heap grows beyond its limit.
class HeapLimitHandler {
public:
    virtual ~HeapLimitHandler() = default;
    // True when the request is to be tried again.
    virtual bool OnLimitExceeded(MemoryHeap *heap, uptr bytesOverLimit) = 0;
    virtual void OnSegmentReleased(MemoryHeap *heap, uptr segmentSize) {}
};

struct HeapRootStats {
    uptr systemFootprint = 0;
    uptr systemUsedSpace = 0;
    uptr pageMapFootprint = 0;
    uptr pageMapUsedSpace = 0;
    uptr bookkeepingFootprint = 0;
    uptr bookkeepingUsedSpace = 0;
    uptr excludedFootprint = 0;
    uptr excludedUsedSpace = 0;
};

class HeapVisitor {
public:
    virtual ~HeapVisitor() = default;
    virtual void Visit(MemoryHeap *parent, MemoryHeap *heap) = 0;
};

// The interface of every heap of the library. Heaps form a tree under the global heap; a block
// may be freed through any heap, it goes back to the heap that owns its address.
class MemoryHeap {
public:
    struct HeapDesc {
        u32 flags = 0;
        uptr minAlignment = 16;
        uptr granularity = 8192;
        uptr reserve = 8192;
        uptr largeBlockThreshold = ~uptr(0);
        uptr limit = 0; // 0: none
        uptr heapId = 0;
        uptr arena = 0;
    };
    using LimitHandler = HeapLimitHandler;

    enum Flags : u32 {
        HeapNoLock = 0x1,
        HeapTinyBlocks = 0x2,
        HeapFixedGranularity = 0x4,
        HeapExcludedFromTotals = 0x1000,
    };

    virtual ~MemoryHeap();
    virtual void CreateArena(uptr index, SysAllocSegments *allocator) = 0;
    virtual void DestroyArena(uptr index) = 0;
    virtual bool IsArenaEmpty(uptr index) = 0;
    virtual MemoryHeap *CreateHeap(const char *name, const HeapDesc &desc) = 0;
    virtual void SetLimitHandler(HeapLimitHandler *handler) = 0;
    virtual void SetLimit(uptr limit) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void *Alloc(uptr size, uptr alignment, const AllocInfo *info) = 0;
    virtual void *Alloc(uptr size, const AllocInfo *info = nullptr) = 0;
    virtual void *Realloc(void *p, uptr size) = 0;
    virtual void *Realloc(void *p, uptr size, const AllocInfo *info);
    virtual void Free(void *p) = 0;
    virtual void *AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) = 0;
    virtual void *AllocInHeapOf(const void *address, uptr size, const AllocInfo *info = nullptr) = 0;
    virtual MemoryHeap *GetHeapOf(const void *address) = 0;
    virtual uptr GetBlockSize(void *p) = 0;
    virtual void *AllocFromSystem(uptr size) = 0;
    virtual void FreeToSystem(void *p, uptr size) = 0;
    virtual bool ReportStats(StatBag &bag) = 0;
    virtual uptr GetLocalFootprint() = 0;
    virtual uptr GetTotalFootprint() = 0;
    virtual uptr GetLocalUsedSpace() = 0;
    virtual uptr GetTotalUsedSpace() = 0;
    virtual void GetRootStats(HeapRootStats &stats) = 0;
    virtual void VisitMemory(HeapMemVisitor *visitor, u32 flags) = 0;
    virtual void VisitRootSegments(HeapSegVisitor *visitor) = 0;
    virtual void VisitHeapSegments(HeapSegVisitor *visitor) = 0;
    virtual void SetObserver(void *observer) = 0;
    virtual void DestroySelf() = 0;
    virtual void FinalCheck() = 0;
    virtual void ReleaseCachedMemory() = 0;
    // True when blocks are still allocated in this heap or below it.
    virtual bool CheckLeaks() = 0;
    virtual void CheckIntegrity() = 0;
    virtual void AddExcludedStats(HeapRootStats &stats) = 0;

    void SetOwnerThread();
    // When exactly this pointer is freed through the heap, the heap releases itself once.
    void SetAutoRelease(const void *p) { m_autoRelease = p; }
    HeapDesc GetDesc() const { return m_desc; }
    bool CheckLeaksLocked();
    void VisitSelf(HeapVisitor &visitor);
    void VisitChildren(HeapVisitor &visitor);

    const char *GetName() const { return m_name; }
    MemoryHeap *GetParent() const { return m_parent; }
    i32 GetRefCount() const { return m_refCount; }
    bool IsExcludedFromTotals() const { return (m_desc.flags & HeapExcludedFromTotals) != 0; }

    // The global heap; null while the heap system is down.
    static MemoryHeap *GetGlobalHeap() { return s_globalHeap; }
    static void SetGlobalHeap(MemoryHeap *heap) { s_globalHeap = heap; }
    static void GlobalReleaseCachedMemory();
    static void GlobalFinalCheck();
    static void GlobalCheckIntegrity();

protected:
    MemoryHeap(const char *name, MemoryHeap *parent, const HeapDesc &desc, uptr allocSize);

    void LinkChild(MemoryHeap *child);
    void UnlinkChild(MemoryHeap *child);

    MemoryHeap *m_prevSibling = nullptr;
    MemoryHeap *m_nextSibling = nullptr;
    uptr m_allocSize;
    i32 m_refCount = 1;
    u32 m_ownerThread = 0;
    const void *m_autoRelease = nullptr;
    HeapDesc m_desc;
    MemoryHeap *m_parent;
    const char *m_name;
    MemoryHeap *m_firstChild = nullptr; // children in creation order
    MemoryHeap *m_lastChild = nullptr;
    Lock m_lock;
    bool m_useLock;

    static MemoryHeap *s_globalHeap;
};

} // namespace Ostra
