#pragma once

#include "wendralruntime/memory/granuleallocator.h"
#include "wendralruntime/memory/heapthreadcache.h"

#include <atomic>

namespace Ostra {

class MemoryHeap;
class HeapLimitHandler;
class HeapPageRegistry;
struct LargeBlock;
struct LargeBlockHeader;

constexpr uptr HeapSmallBlockMax = 512;

// What an allocation touched: its page or its large-block header, and the rounded size.
struct HeapBlockInfo {
    HeapPageDesc *page = nullptr;
    LargeBlockHeader *header = nullptr;
    uptr size = 0;
};

// The allocation engine of one direct heap: up to 512 bytes from its 4 KB pages, larger blocks
// each from the system allocator with a header behind them. The heap front holds the heap's
// lock around every call; the core takes the root lock where it touches shared state.
class HeapCore {
public:
    HeapCore(HeapPageRegistry &registry, MemoryHeap *heap, uptr minAlignment, uptr limit);

    void *Alloc(uptr size, HeapBlockInfo *info = nullptr);
    void *AllocAligned(uptr size, uptr alignment, HeapBlockInfo *info = nullptr);
    void Free(void *p);
    void FreeSmall(HeapPageDesc *page, void *p);
    void FreeLarge(const LargeBlock &block, void *p);
    // Null leaves the block as it was.
    void *Realloc(void *p, uptr newSize, HeapBlockInfo *info = nullptr);
    uptr UsableSize(void *p);

    uptr GetFootprint() const { return m_footprint; }
    uptr GetUsed() const { return m_used; }
    uptr GetAllocationCount() const { return m_allocations; }
    // Read without the heap's lock by the unlocked paths, which run only while there is none.
    uptr GetLimit() const { return m_limit.load(std::memory_order_relaxed); }
    void SetLimit(uptr limit) { m_limit.store(limit, std::memory_order_relaxed); }
    // Counts kept outside (a thread's unlocked large blocks) joining the core's.
    void AddCounts(uptr footprint, uptr used, uptr allocations) {
        m_footprint += footprint;
        m_used += used;
        m_allocations += allocations;
    }

    // No lock, no limit, a system allocator safe on many threads: a 16-aligned large block taken and given
    // back with the root lock only where the map needs it; what it counts goes to `counts`, not to the core.
    void *AllocLargeUnlocked(uptr size, HeapLargeCounts &counts);
    void FreeLargeUnlocked(const LargeBlock &block, void *p, HeapLargeCounts &counts);
    void SetLimitHandler(HeapLimitHandler *handler) { m_limitHandler = handler; }
    // The heap whose threads count large blocks apart; its lock is held wherever the core reads them.
    void SetThreadCounts(const HeapCacheOwner *owner) { m_threadCounts = owner; }

private:
    void *AllocSmall(uptr size, uptr alignment, HeapBlockInfo *info);
    void *AllocLargeRetrying(uptr size, uptr alignment, HeapBlockInfo *info);
    void *AllocLarge(uptr n, uptr alignment, HeapBlockInfo *info, bool &retry);
    bool AddPage();
    void *ReallocSmall(HeapPageDesc *page, void *p, uptr newSize, HeapBlockInfo *info);
    void *ReallocLarge(const LargeBlock &block, void *p, uptr newSize, HeapBlockInfo *info);
    // False when the handler refuses growth by the given bytes.
    bool AskLimit(uptr growth, bool rootLockHeld);
    uptr LimitedFootprint() const;

    HeapPageRegistry &m_registry;
    MemoryHeap *m_heap;
    uptr m_minAlignment;
    GranuleBins m_bins;
    HeapPageDesc m_pages; // circular list head
    uptr m_footprint = 0;
    uptr m_used = 0;
    std::atomic<uptr> m_limit;
    HeapLimitHandler *m_limitHandler = nullptr;
    uptr m_allocations = 0;
    const HeapCacheOwner *m_threadCounts = nullptr;
};

} // namespace Ostra
