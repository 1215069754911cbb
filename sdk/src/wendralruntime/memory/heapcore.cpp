#include "wendralruntime/memory/heapcore.h"

#include "wendralruntime/memory/heappageregistry.h"
#include "wendralruntime/memory/largeblockmap.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/memory/roundup.h"
#include "wendralruntime/memory/sysalloc.h"

#include <cstring>

namespace Ostra {

namespace {
uptr SmallSize(uptr size) {
    return AlignUp(size ? size : 1, GranuleSize);
}

// Alignments above this cannot always be met inside one fresh page; such requests would add
// pages for ever, so they take a large block of their own.
constexpr uptr SmallAlignmentMax = 1024;
// Resizing a small block in place stops here; above it the block moves.
constexpr uptr SmallResizeMax = 2047;

LargeBlock MakeBlock(unsigned char *header, MemoryHeap *heap, uptr alignment) {
    auto *h = reinterpret_cast<LargeBlockHeader *>(header);
    return LargeBlock{h, LargeBlock::MakeOwnerWord(heap, alignment, h)};
}
} // namespace

HeapCore::HeapCore(HeapPageRegistry &registry, MemoryHeap *heap, uptr minAlignment, uptr limit)
    : m_registry(registry), m_heap(heap), m_minAlignment(minAlignment < 8 ? 8 : minAlignment),
      m_limit(limit) {
    m_bins.Init();
    m_pages = HeapPageDesc{&m_pages, &m_pages, nullptr, 0};
}

// Large blocks a thread took without the lock count against the limit too; they stay counted apart.
uptr HeapCore::LimitedFootprint() const {
    return m_footprint + (m_threadCounts ? HeapThreadLargeTotals(m_threadCounts).footprint : 0);
}

bool HeapCore::AskLimit(uptr growth, bool rootLockHeld) {
    Lock &root = m_registry.GetLock();
    if (rootLockHeld) root.Leave();
    const bool again = m_limitHandler->OnLimitExceeded(m_heap, LimitedFootprint() + growth - GetLimit());
    if (rootLockHeld) root.Enter();
    return again;
}

void *HeapCore::Alloc(uptr size, HeapBlockInfo *info) {
    if (m_minAlignment > 16) return AllocAligned(size, m_minAlignment, info);
    if (size <= HeapSmallBlockMax) return AllocSmall(SmallSize(size), 0, info);
    return AllocLargeRetrying(AlignUp(size, 8), m_minAlignment, info);
}

void *HeapCore::AllocAligned(uptr size, uptr alignment, HeapBlockInfo *info) {
    if (size <= HeapSmallBlockMax && alignment <= SmallAlignmentMax)
        return AllocSmall(SmallSize(size), alignment < 16 ? 16 : alignment, info);
    if (alignment < 8) alignment = 8;
    return AllocLargeRetrying(AlignUp(size > alignment ? size : alignment, 8), alignment, info);
}

void *HeapCore::AllocSmall(uptr size, uptr alignment, HeapBlockInfo *info) {
    for (;;) {
        HeapPageLayout l;
        void *p = alignment ? GranuleAllocAligned(m_bins, m_registry, size, alignment, l)
                            : GranuleAlloc(m_bins, m_registry, size, l);
        if (p) {
            if (l.low) ++l.low->liveCount;
            if (l.high) ++l.high->liveCount;
            if (info) *info = HeapBlockInfo{l.desc, nullptr, size};
            ++m_allocations;
            m_used += size;
            return p;
        }
        if (GetLimit() && m_limitHandler && LimitedFootprint() + HeapPageSize > GetLimit()) {
            if (!AskLimit(HeapPageSize, false)) return nullptr;
            continue;
        }
        if (!AddPage()) return nullptr;
    }
}

bool HeapCore::AddPage() {
    ScopedLock root(m_registry.GetLock());
    HeapPageDesc *d = m_registry.AllocPage(m_heap);
    if (!d) return false;
    GranuleAddPage(m_bins, d, m_registry.GetPageDescId(d));
    m_footprint += HeapPageSize;
    d->next = &m_pages;
    d->prev = m_pages.prev;
    m_pages.prev->next = d;
    m_pages.prev = d;
    return true;
}

void *HeapCore::AllocLargeRetrying(uptr n, uptr alignment, HeapBlockInfo *info) {
    ScopedLock root(m_registry.GetLock());
    for (;;) {
        bool retry = false;
        void *p = AllocLarge(n, alignment, info, retry);
        if (p || !retry) return p;
    }
}

void *HeapCore::AllocLarge(uptr n, uptr alignment, HeapBlockInfo *info, bool &retry) {
    const uptr h = LargeBlockHeader::HeaderSize(alignment);
    if (GetLimit() && m_limitHandler && LimitedFootprint() + h + n > GetLimit()) {
        retry = AskLimit(h + n, true);
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(m_registry.GetSysAlloc()->Alloc(h + n, alignment));
    if (!block) return nullptr;
    const LargeBlock entry = MakeBlock(block + n, m_heap, alignment);
    if (!m_registry.GetLargeBlocks().Insert(block, entry)) {
        m_registry.GetSysAlloc()->Free(block, h + n, alignment);
        return nullptr;
    }
    if (info) *info = HeapBlockInfo{nullptr, entry.header, n};
    m_footprint += h + n;
    m_used += n;
    ++m_allocations;
    return block;
}

void *HeapCore::AllocLargeUnlocked(uptr size, HeapLargeCounts &counts) {
    // 16 whatever the minimum: the front takes this path for requests aligned up to 16 too.
    const uptr n = AlignUp(size, 8), alignment = 16;
    const uptr total = LargeBlockHeader::HeaderSize(alignment) + n;
    SysAllocBytes *sysAlloc = m_registry.GetSysAlloc();
    auto *block = static_cast<unsigned char *>(sysAlloc->Alloc(total, alignment));
    if (!block) return nullptr;
    const LargeBlock entry = MakeBlock(block + n, m_heap, alignment);
    LargeBlockMap &blocks = m_registry.GetLargeBlocks();
    if (!blocks.TryInsertUnlocked(block, entry)) {
        bool entered;
        {
            ScopedLock root(m_registry.GetLock());
            entered = blocks.Insert(block, entry);
        }
        if (!entered) {
            sysAlloc->Free(block, total, alignment);
            return nullptr;
        }
    }
    counts.Add(total, n);
    return block;
}

void HeapCore::FreeLargeUnlocked(const LargeBlock &block, void *p, HeapLargeCounts &counts) {
    const uptr alignment = block.GetAlignment();
    const uptr n = uptr(block.header) - uptr(p), total = LargeBlockHeader::HeaderSize(alignment) + n;
    LargeBlockMap &blocks = m_registry.GetLargeBlocks();
    if (!blocks.TryRemoveUnlocked(p, block.header)) {
        ScopedLock root(m_registry.GetLock());
        blocks.Remove(p, block.header);
    }
    counts.Subtract(total, n);
    m_registry.GetSysAlloc()->Free(p, total, alignment);
}

void HeapCore::Free(void *p) {
    if (HeapPageDesc *page = m_registry.FindPage(p)) {
        FreeSmall(page, p);
        return;
    }
    if (const LargeBlock block = m_registry.GetLargeBlocks().Find(p)) FreeLarge(block, p);
}

void HeapCore::FreeSmall(HeapPageDesc *page, void *p) {
    HeapPageLayout l;
    uptr size = 0;
    GranuleFree(m_bins, page, p, l, size);
    m_used -= size;
    --m_allocations;
    u16 live = 1;
    if (l.low) live = --l.low->liveCount;
    if (l.high) live = --l.high->liveCount;
    if (live != 0) return;
    ScopedLock root(m_registry.GetLock());
    GranuleRemovePage(m_bins, page->block);
    page->prev->next = page->next;
    page->next->prev = page->prev;
    m_registry.FreePage(page);
    m_footprint -= HeapPageSize;
}

void HeapCore::FreeLarge(const LargeBlock &block, void *p) {
    const uptr alignment = block.GetAlignment();
    const uptr n = uptr(block.header) - uptr(p);
    ScopedLock root(m_registry.GetLock());
    m_registry.GetLargeBlocks().Remove(p, block.header);
    const uptr total = LargeBlockHeader::HeaderSize(alignment) + n;
    m_footprint -= total;
    m_used -= n;
    --m_allocations;
    m_registry.GetSysAlloc()->Free(p, total, alignment);
}

void *HeapCore::Realloc(void *p, uptr newSize, HeapBlockInfo *info) {
    if (!p) return Alloc(newSize, info);
    if (HeapPageDesc *page = m_registry.FindPage(p)) return ReallocSmall(page, p, newSize, info);
    const LargeBlock block = m_registry.GetLargeBlocks().Find(p);
    if (!block) return nullptr;
    ScopedLock root(m_registry.GetLock());
    return ReallocLarge(block, p, newSize, info);
}

void *HeapCore::ReallocSmall(HeapPageDesc *page, void *p, uptr newSize, HeapBlockInfo *info) {
    const uptr t = SmallSize(newSize);
    uptr oldSize = 0;
    if (newSize <= SmallResizeMax) {
        HeapPageLayout l;
        if (GranuleResizeInPlace(m_bins, page, p, t, oldSize, l)) {
            m_used = m_used + t - oldSize;
            if (info) *info = HeapBlockInfo{page, nullptr, t};
            return p;
        }
    } else {
        oldSize = GranuleBlockSize(page, p);
    }
    ScopedLock root(m_registry.GetLock());
    void *q = Alloc(newSize, info);
    if (!q) return nullptr;
    std::memcpy(q, p, oldSize < t ? oldSize : t);
    FreeSmall(page, p);
    return q;
}

void *HeapCore::ReallocLarge(const LargeBlock &block, void *p, uptr newSize, HeapBlockInfo *info) {
    const uptr alignment = block.GetAlignment();
    const uptr h = LargeBlockHeader::HeaderSize(alignment);
    const uptr oldN = uptr(block.header) - uptr(p);
    const uptr newN = AlignUp(newSize, 8);
    const uptr e = h + oldN, g = h + newN;
    while (e < g && GetLimit() && m_limitHandler && LimitedFootprint() + g - e > GetLimit()) {
        if (!AskLimit(g - e, true)) return nullptr;
    }
    LargeBlockMap &blocks = m_registry.GetLargeBlocks();
    blocks.Remove(p, block.header);
    auto *q = static_cast<unsigned char *>(m_registry.GetSysAlloc()->Realloc(p, e, g, alignment));
    if (!q) {
        blocks.Insert(p, block); // its tables are still there
        return nullptr;
    }
    const LargeBlock moved = MakeBlock(q + newN, m_heap, alignment);
    // Only a table the map cannot get fails this; the old block is gone by then, so the moved one
    // is still handed back, unknown to lookups (its frees are ignored) rather than lost.
    blocks.Insert(q, moved);
    if (info) *info = HeapBlockInfo{nullptr, moved.header, newN};
    m_footprint = m_footprint + g - e;
    m_used = m_used + newN - oldN;
    return q;
}

uptr HeapCore::UsableSize(void *p) {
    if (HeapPageDesc *page = m_registry.FindPage(p)) return GranuleBlockSize(page, p);
    const LargeBlock block = m_registry.GetLargeBlocks().Find(p);
    return block ? uptr(block.header) - uptr(p) : 0;
}

} // namespace Ostra
