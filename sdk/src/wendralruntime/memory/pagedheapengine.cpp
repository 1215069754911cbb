/*
 * Serves the blocks of one heap out of segments taken from an arena. Small requests may come from
 * pools of equal blocks kept in rings, middle ones from bins, and large ones get a segment of
 * their own. A miss creates a segment, enters its pages in the page table and links it into
 * m_segments, which is how a later free finds its way back from an address. When the use count of
 * a pool or bins segment drops to zero, it is cached, kept as reserve or released. Segment changes
 * need the root lock; rings, bins and counters rely on the caller's heap lock.
 */
#include "wendralruntime/memory/pagedheapengine.h"

#include "wendralruntime/base/alg.h"
#include "wendralruntime/memory/heapvisitors.h"
#include "wendralruntime/memory/pagedheaproot.h"
#include "wendralruntime/memory/roundup.h"

#include <cstring>

namespace Ostra {

namespace {
// Pool kind by block units 1 to 8: pools hold blocks of 1, 2, 4 or 8 units.
constexpr u32 TinyKind[9] = {0, 0, 1, 3, 3, 7, 7, 7, 7};
constexpr uptr Page = 4096;
} // namespace

// Appends a block at the end of a ring.
void PagedHeapEngine::LinkTiny(TinyBlock *&ring, TinyBlock *b) {
    // A single block is its own neighbour on both sides, which AllocTiny later tests to see that
    // it takes the last one.
    if (!ring) {
        ring = b->prev = b->next = b;
        return;
    }
    b->next = ring;
    b->prev = ring->prev;
    ring->prev->next = b;
    ring->prev = b;
}

PagedHeapEngine::PagedHeapEngine(PagedHeapRoot &root, MemoryHeap *heap, SysAllocRootWrapper *arena,
                                 const MemoryHeap::HeapDesc &d, u32 flags)
    : m_root(root), m_heap(heap), m_arena(arena), m_limit(d.limit) {
    // Blocks are measured in units of at least 16 bytes: a minAlignment of 8 still gives shift 4
    // and mask 15.
    m_unitShift = Alg::HighestBitIndex(d.minAlignment < 16 ? 16 : d.minAlignment);
    m_unitMask = (uptr(1) << m_unitShift) - 1;
    m_bins.Init(m_unitShift);
    m_tinyPools = (flags & Flag_TinyPools) != 0;
    m_dynamicSegmentSize = (flags & Flag_DynamicSegmentSize) != 0;
    SysAllocInfo info;
    arena->GetInfo(info);
    m_inPlaceResize = info.inPlaceResize != 0;

    // The system's granularity wins over a smaller one in the descriptor. With 8192 asked for and
    // a system granularity of 65536, segments become 65536 bytes, while a reserve of 8192 stays at
    // 8192.
    uptr g = info.granularity > Page ? info.granularity : Page;
    const uptr g0 = RoundUp(d.granularity ? d.granularity : Page, Page);
    m_segmentSize = RoundUp(g0, g);
    m_reserve = RoundUp(d.reserve, g0);
    m_largeThreshold = d.largeBlockThreshold;
    m_directThreshold = info.directThreshold;
    if (info.maxHeapGranularity) {
        const uptr m = RoundUp(info.maxHeapGranularity, Page);
        // A system cap below the chosen segment size also switches off pools and growing segments.
        if (m < m_segmentSize) {
            m_segmentSize = m;
            m_tinyPools = m_dynamicSegmentSize = false;
        }
    }
    // A nonzero threshold is raised to 32 granules, so 131072 bytes with 4096-byte granules. Zero
    // is left alone and sends every request that no pool serves to AllocLarge.
    if (m_largeThreshold > 0 && m_largeThreshold < 32 * g) m_largeThreshold = 32 * g;
    // Applied after the raise above so that the system's direct threshold has the last word:
    // requests from that size on must not end up in bins, except that a threshold below one page
    // is lifted to a page.
    if (const uptr h = info.directThreshold) {
        if (h < m_largeThreshold) m_largeThreshold = h;
        if (m_largeThreshold >= 1 && m_largeThreshold < Page) m_largeThreshold = Page;
        if (h < m_segmentSize) m_segmentSize = RoundUp(h, Page);
        if (h < g) g = RoundUp(h, Page);
        if (h < m_reserve) m_reserve = h;
        m_dynamicSegmentSize = false;
    }
    m_systemGranularity = g;
    // The reserve is a bins segment created up front. Its record gets a quarter byte per unit for
    // the bins' own use: 8192 bytes in 16-byte units are 512 units, hence 128 extra bytes.
    // m_reserveTaken notes whether it could be had.
    if (m_reserve) {
        ScopedLock hold(m_root.GetLock());
        bool again;
        HeapSegment *s = CreateSegment(HeapSegment::Kind_Bins, m_reserve, Page,
                                       RoundUp((m_reserve >> m_unitShift) / 4, 32), again);
        m_reserveTaken = s != nullptr;
        if (s) m_bins.AddSegment(s);
    }
}

uptr PagedHeapEngine::GetSegmentSize() const {
    if (!m_dynamicSegmentSize) return m_segmentSize;
    // A sixteenth of the used space, rounded down to a power of two and held between one and four
    // base sizes. With a base of 65536 and 3000000 bytes in use, 187501 rounds up to 196608 and
    // then down to 131072.
    const uptr x = RoundUp((GetUsedSpace() + 16) / 16, m_segmentSize);
    uptr size = uptr(1) << Alg::HighestBitIndex(x);
    if (size < m_segmentSize) size = m_segmentSize;
    if (size > 4 * m_segmentSize) size = 4 * m_segmentSize;
    return size;
}

PagedHeapEngine::Stats PagedHeapEngine::GetStats() const {
    Stats s;
    for (const HeapSegment *seg = m_segments; seg; seg = seg->next) {
        ++s.segments;
        s.recordBytes += seg->recordSize;
    }
    s.segmentSize = GetSegmentSize();
    s.largeBytes = m_largeBytes;
    return s;
}

uptr PagedHeapEngine::SetLimit(uptr limit) {
    // Rounded up to the current segment size, so 100000 becomes 131072 with 65536-byte segments.
    // Zero removes the limit, and the caller gets the value in force.
    m_limit = limit ? RoundUp(limit, GetSegmentSize()) : 0;
    return m_limit;
}

// Root lock held; released while the handler runs. Without a handler the limit is not enforced.
bool PagedHeapEngine::AskLimit(uptr size, bool &tryAgain) {
    // True means go ahead, and tryAgain is then left untouched. After the handler has run the
    // answer is false even if it agreed, because the lock was open meanwhile and the caller has to
    // test again. With 122880 bytes held, a limit of 131072 and 65536 more wanted, the handler is
    // told 57344.
    if (!m_limit || m_footprint + size <= m_limit || !m_limitHandler) return true;
    Lock &root = m_root.GetLock();
    root.Leave();
    tryAgain = m_limitHandler->OnLimitExceeded(m_heap, m_footprint + size - m_limit);
    root.Enter();
    return false;
}

HeapSegment *PagedHeapEngine::CreateSegment(u32 kind, uptr size, uptr alignment, uptr extraRecordBytes,
                                            bool &tryAgain) {
    // On a null return tryAgain carries the handler's answer; it stays false when bookkeeping,
    // memory or page table space runs out, so that callers do not loop on a failure that repeating
    // won't cure.
    tryAgain = false;
    if (!AskLimit(size, tryAgain)) return nullptr;
    const uptr recordSize = sizeof(HeapSegment) + extraRecordBytes;
    auto *s = static_cast<HeapSegment *>(m_root.GetBookkeeping().Alloc(recordSize));
    if (!s) return nullptr;
    const uptr a = alignment > Page ? alignment : Page;
    void *memory = m_arena->Alloc(size, a);
    if (!memory) {
        m_root.GetBookkeeping().Free(s, recordSize);
        return nullptr;
    }
    // The page table must cover the range before SetOwner can write to it. A failure gives back
    // memory and record, leaving no trace in the list or the footprint.
    if (!m_root.GetPageTable().MapRange(uptr(memory), size)) {
        m_arena->Free(memory, size, a);
        m_root.GetBookkeeping().Free(s, recordSize);
        return nullptr;
    }
    // Clears the extra bytes behind the record too, so the bins start from zeroed data.
    std::memset(static_cast<void *>(s), 0, recordSize);
    s->recordSize = recordSize;
    s->kind = kind;
    // Keeps the alignment asked for, which may be below a page. ReleaseSegment raises it to a page
    // again so that the arena gets the same alignment back.
    s->alignShift = u8(Alg::HighestBitIndex(alignment));
    s->heap = m_heap;
    s->size = size;
    s->base = uptr(memory);
    m_root.GetPageTable().SetOwner(s->base, size, s);
    s->next = m_segments;
    if (m_segments) m_segments->prev = s;
    m_segments = s;
    m_footprint += size;
    tryAgain = true;
    return s;
}

// Needs the root lock. A bins segment must already be out of m_bins, or m_bins has to be
// initialised anew afterwards, and m_largeBytes is left to the caller.
void PagedHeapEngine::ReleaseSegment(HeapSegment *s) {
    if (m_limitHandler) m_limitHandler->OnSegmentReleased(m_heap, s->size);
    if (s->kind <= HeapSegment::Kind_TinyLast) {
        // The pool's blocks leave their ring; they are all free.
        TinyBlock *kept = nullptr;
        // The links lie inside the blocks, so the ring has to be rebuilt while the segment's
        // memory still exists. The successor is read before LinkTiny overwrites the links, and
        // blocks of other pools keep their order.
        if (TinyBlock *b = m_tiny[s->kind]) {
            TinyBlock *const first = b;
            do {
                TinyBlock *next = b->next;
                if (uptr(b) < s->base || uptr(b) >= s->base + s->size) LinkTiny(kept, b);
                b = next;
            } while (b != first);
        }
        m_tiny[s->kind] = kept;
        m_tinyFreeBytes -= s->size;
    }
    m_footprint -= s->size;
    // Addresses must stop leading to this segment before the arena may hand the memory out again.
    m_root.GetPageTable().UnmapRange(s->base, s->size);
    const uptr alignment = uptr(1) << s->alignShift;
    // A direct segment starts DirectGap bytes after the address the arena returned. Both the
    // address and the size are moved back by the gap, and the gap leaves the footprint as well.
    if (s->IsDirect()) {
        m_footprint -= s->DirectGap();
        m_arena->FreeDirect(reinterpret_cast<void *>(s->base - s->DirectGap()), s->size + s->DirectGap(),
                            alignment);
    } else {
        m_arena->Free(reinterpret_cast<void *>(s->base), s->size, alignment > Page ? alignment : Page);
    }
    if (s->prev)
        s->prev->next = s->next;
    else
        m_segments = s->next;
    if (s->next) s->next->prev = s->prev;
    // Neither cache pointer may outlive the record freed below.
    if (m_cachedBins == s) m_cachedBins = nullptr;
    if (m_cachedPool == s) m_cachedPool = nullptr;
    m_root.GetBookkeeping().Free(s, s->recordSize);
}

// Allocation -------------------------------------------------------------------------------------

void *PagedHeapEngine::Alloc(uptr size) {
    // Sizes are raised to 32 and then to whole units, so a request for 0 bytes also gets a block.
    // With 16-byte units, 40 becomes 48, three units, which is pool kind 2.
    const uptr n = RoundUp(size > 32 ? size : 32, uptr(1) << m_unitShift);
    if (m_tinyPools && (n >> m_unitShift) <= 8) {
        const u32 kind = u32(n >> m_unitShift) - 1;
        // The second try helps when a limit handler freed memory during the first. If both fail,
        // the request falls through to the bins or to a large segment.
        for (int attempt = 0; attempt < 2; ++attempt)
            if (void *p = AllocTiny(kind)) return p;
    }
    // The request itself decides: exactly the threshold is large, one byte less is not.
    if (size < m_largeThreshold) return AllocBins(n, 0);
    return AllocLarge(n, Page);
}

void *PagedHeapEngine::Alloc(uptr size, uptr alignment) {
    // Any block already starts on a unit boundary, so alignments up to one unit need no special
    // care.
    if (alignment - 1 <= m_unitMask) return Alloc(size);
    uptr n = size > 32 ? size : 32;
    if (n < alignment) n = alignment;
    n = RoundUp(n, alignment);
    if (m_tinyPools && (n >> m_unitShift) <= 8) {
        // Only pools with power-of-two blocks are used here, since a page-aligned pool then aligns
        // each block to its own size. With 16-byte units, 90 bytes aligned to 32 round to 96, six
        // units, and get a 128-byte block of kind 7.
        const u32 kind = TinyKind[n >> m_unitShift];
        for (int attempt = 0; attempt < 2; ++attempt)
            if (void *p = AllocTiny(kind)) return p;
    }
    if (size < m_largeThreshold) return AllocBins(n, alignment);
    return AllocLarge(n, alignment);
}

bool PagedHeapEngine::NewBinsSegment(uptr bytes, uptr alignment, uptr segmentSize, bool &tryAgain) {
    const uptr a = alignment ? alignment : uptr(1) << m_unitShift;
    // Segments are only page-aligned, so a larger alignment needs slack. For 8192 bytes aligned to
    // 8192 the sum is 16384: the block may have to start 4096 bytes in and still ends at 12288.
    const uptr e = a <= Page ? a : 2 * a;
    const uptr size = RoundUp((bytes + e - 1) / a * a, segmentSize);
    ScopedLock hold(m_root.GetLock());
    HeapSegment *s =
        CreateSegment(HeapSegment::Kind_Bins, size, Page, RoundUp((size >> m_unitShift) / 4, 32), tryAgain);
    if (s) m_bins.AddSegment(s);
    return s != nullptr;
}

void *PagedHeapEngine::AllocBins(uptr bytes, uptr alignment) {
    for (;;) {
        HeapSegment *s = nullptr;
        void *p = alignment ? m_bins.AllocAligned(bytes, alignment - 1, s) : m_bins.Alloc(bytes, s);
        if (p) {
            // Counts live blocks per segment; Free relies on it to notice when the segment becomes
            // empty.
            ++s->useCount;
            return p;
        }
        bool again;
        // A grown segment may break the limit where one of the base size still fits, so the
        // smaller size is tried second. A cleared flag ends the search at once. If the handler
        // agreed both times, the loop starts over, as blocks may have been freed meanwhile.
        if (NewBinsSegment(bytes, alignment, GetSegmentSize(), again)) continue;
        if (!again) return nullptr;
        if (NewBinsSegment(bytes, alignment, m_segmentSize, again)) continue;
        if (!again) return nullptr;
    }
}

void *PagedHeapEngine::AllocLarge(uptr bytes, uptr alignment) {
    ScopedLock hold(m_root.GetLock());
    HeapSegment *s = nullptr;
    for (bool again = true; !s && again;) {
        if (m_directThreshold && bytes >= m_directThreshold) {
            // A refusal returns to the loop condition, which repeats or stops as the handler
            // decided. Once past the limit, the flag is cleared so that the direct allocation is
            // tried just once.
            if (!AskLimit(bytes, again)) continue;
            again = false;
            auto *record = static_cast<HeapSegment *>(m_root.GetBookkeeping().Alloc(sizeof(HeapSegment)));
            if (!record) break;
            uptr realSize = 0, realAlignment = 0;
            const uptr start = uptr(m_arena->AllocDirect(bytes, alignment, realSize, realAlignment));
            if (!start) {
                m_root.GetBookkeeping().Free(record, sizeof(HeapSegment));
                break;
            }
            const uptr a = alignment > Page ? alignment : Page;
            // The arena's address may miss the wanted alignment. With start 0x7000, realSize
            // 0x5000 and alignment 0x2000, base is 0x8000, the gap 0x1000 and the usable size
            // 0x4000.
            const uptr base = RoundUp(start, a);
            const uptr gap = base - start;
            const uptr size = realSize - gap;
            if (!m_root.GetPageTable().MapRange(base, size)) {
                m_arena->FreeDirect(reinterpret_cast<void *>(start), realSize, realAlignment);
                m_root.GetBookkeeping().Free(record, sizeof(HeapSegment));
                break;
            }
            std::memset(static_cast<void *>(record), 0, sizeof(HeapSegment));
            s = record;
            s->recordSize = sizeof(HeapSegment);
            s->kind = HeapSegment::Kind_Large;
            // The arena's own alignment is stored, not the caller's, because FreeDirect needs it
            // back.
            s->alignShift = u8(Alg::HighestBitIndex(realAlignment ? realAlignment : 1));
            // A large segment holds one block and needs no count, so the field carries the direct
            // mark and the gap instead.
            s->useCount = i32(HeapSegment::DirectFlag | u32(gap));
            s->heap = m_heap;
            s->size = size;
            s->base = base;
            m_root.GetPageTable().SetOwner(base, size, s);
            s->next = m_segments;
            if (m_segments) m_segments->prev = s;
            m_segments = s;
            m_footprint += size + gap;
        } else {
            s = CreateSegment(HeapSegment::Kind_Large,
                              RoundUp(RoundUp(bytes, alignment), m_systemGranularity), alignment, 0, again);
        }
    }
    if (!s) return nullptr;
    m_largeBytes += s->size;
    return reinterpret_cast<void *>(s->base);
}

bool PagedHeapEngine::NewPool(u32 kind) {
    const uptr block = TinyBlockBytes(kind);
    // Pools take one page, or room for four blocks when a block exceeds 1024 bytes: 2048-byte
    // blocks give 8192.
    const uptr size = block <= 1024 ? Page : RoundUp(4 * block, Page);
    ScopedLock hold(m_root.GetLock());
    bool again;
    HeapSegment *s = CreateSegment(kind, size, Page, 0, again);
    if (!s) return false;
    TinyBlock *&ring = m_tiny[kind];
    for (uptr at = s->base; at + block <= s->base + size; at += block)
        LinkTiny(ring, reinterpret_cast<TinyBlock *>(at));
    // The whole segment counts as free, including a tail too short for a block. 48-byte blocks
    // fill 4080 bytes of a page, and the other 16 are counted too; ReleaseSegment subtracts the
    // same full size.
    m_tinyFreeBytes += size;
    return true;
}

void *PagedHeapEngine::AllocTiny(u32 kind) {
    if (!m_tiny[kind] && !NewPool(kind)) return nullptr;
    TinyBlock *b = m_tiny[kind];
    if (b->next == b) {
        m_tiny[kind] = nullptr;
    } else {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        m_tiny[kind] = b->next;
    }
    // A pool block has no header, so its segment is found through the page table.
    ++m_root.GetPageTable().Lookup(uptr(b))->useCount;
    m_tinyFreeBytes -= TinyBlockBytes(kind);
    return b;
}

// Freeing ----------------------------------------------------------------------------------------

void PagedHeapEngine::EmptyBinsSegment(HeapSegment *e) {
    ScopedLock hold(m_root.GetLock());
    // At most one empty bins segment is cached, which spares a release and a new creation when use
    // swings around a segment's edge. The earlier one goes only if it is still empty; blocks may
    // have been taken from it since.
    if (m_cachedBins && m_cachedBins != e && m_cachedBins->useCount == 0) {
        m_bins.RemoveSegment(m_cachedBins);
        ReleaseSegment(m_cachedBins);
    }
    m_cachedBins = nullptr;
    // While other blocks are in use, a segment of up to four base sizes is cached. Otherwise it
    // goes only if the reserve remains: with a reserve of 65536 and an empty segment of the same
    // size, a footprint of 131072 releases it and one of 65536 keeps it.
    if (GetUsedSpace() != 0 && e->size <= 4 * m_segmentSize) {
        m_cachedBins = e;
    } else if (m_footprint >= m_reserve + e->size) {
        m_bins.RemoveSegment(e);
        ReleaseSegment(e);
    } // else it is part of the reserve
}

void PagedHeapEngine::EmptyPool(HeapSegment *p) {
    ScopedLock hold(m_root.GetLock());
    // Same scheme as for bins, but without a size bound and with no bins entry to remove first.
    if (m_cachedPool && m_cachedPool != p && m_cachedPool->useCount == 0) ReleaseSegment(m_cachedPool);
    m_cachedPool = nullptr;
    if (GetUsedSpace() != 0)
        m_cachedPool = p;
    else if (m_footprint >= m_reserve + p->size)
        ReleaseSegment(p);
}

void PagedHeapEngine::Free(HeapSegment *s, void *p) {
    if (s->kind <= HeapSegment::Kind_TinyLast) {
        auto *b = static_cast<TinyBlock *>(p);
        // LinkTiny puts the block just before the head; moving the head onto it makes the latest
        // freed block the next one handed out.
        LinkTiny(m_tiny[s->kind], b);
        m_tiny[s->kind] = b; // the ring's new head
        m_tinyFreeBytes += TinyBlockBytes(s->kind);
        if (--s->useCount == 0) EmptyPool(s);
    } else if (s->kind == HeapSegment::Kind_Bins) {
        // The block goes back to the bins before the count drops, as the segment may be released
        // right after.
        m_bins.Free(s, p);
        if (--s->useCount == 0) EmptyBinsSegment(s);
    } else {
        m_largeBytes -= s->size;
        ScopedLock hold(m_root.GetLock());
        ReleaseSegment(s);
    }
}

uptr PagedHeapEngine::GetBlockSize(HeapSegment *s, const void *p) {
    if (s->kind <= HeapSegment::Kind_TinyLast) return TinyBlockBytes(s->kind);
    if (s->kind == HeapSegment::Kind_Bins) return m_bins.GetBlockSize(s, p);
    return s->size;
}

void *PagedHeapEngine::Move(HeapSegment *s, void *p, uptr size, uptr alignment) {
    // Allocating first leaves the old block intact when there is no memory, so a null result loses
    // nothing.
    void *q = Alloc(size, alignment);
    if (!q) return nullptr;
    const uptr old = GetBlockSize(s, p);
    std::memcpy(q, p, old < size ? old : size);
    Free(s, p);
    return q;
}

void *PagedHeapEngine::Realloc(HeapSegment *s, void *p, uptr size) {
    // Size 0 does not free the block; it is treated like 32 bytes.
    const uptr n = RoundUp(size > 32 ? size : 32, uptr(1) << m_unitShift);
    if (s->kind <= HeapSegment::Kind_TinyLast) {
        if (TinyBlockBytes(s->kind) >= n) return p;
        // A moved pool block keeps the alignment its pool gave it.
        const uptr units = s->kind + 1;
        // The lowest set bit of the unit count is the alignment such a block surely has: kind 5
        // has six units, so with 16-byte units it keeps 32 bytes.
        return Move(s, p, n, (units & (~units + 1)) << m_unitShift);
    }
    if (s->kind == HeapSegment::Kind_Bins) {
        uptr old;
        if (m_bins.ResizeInPlace(s, p, n, old)) return p;
        return Move(s, p, n, uptr(1) << m_bins.GetAlignmentShift(s, p));
    }
    const uptr alignment = uptr(1) << s->alignShift;
    if (s->IsDirect()) return Move(s, p, n, alignment);
    const uptr c = RoundUp(RoundUp(n, alignment), m_systemGranularity);
    const uptr old = s->size;
    if (c == old) return p;
    // Shrinking in place is worth trying only while the result stays at half the large threshold
    // or more. With a threshold of 131072, shrinking to 61440 moves the block instead, which frees
    // the large segment.
    if (c > old || 2 * c >= m_largeThreshold) {
        ScopedLock hold(m_root.GetLock());
        // If the handler refuses, the flag is false and the in-place step is skipped; Move then
        // tries an ordinary allocation.
        bool again = true;
        while (c > old && !AskLimit(c - old, again))
            if (!again) break;
        if (again && m_inPlaceResize && m_arena->ReallocInPlace(p, old, c, alignment)) {
            if (m_root.GetPageTable().Remap(s->base, c, old)) {
                // When shrinking, c - old wraps around, and the unsigned addition still lowers
                // both counters by the right amount.
                m_footprint += c - old;
                m_largeBytes += c - old;
                s->size = c;
                return p;
            }
            // The page table could not follow, so the arena's change is taken back. A failed
            // growth returns null with the old block still valid, while a failed shrink goes on to
            // Move.
            m_arena->ReallocInPlace(p, c, old, alignment);
            if (c > old) return nullptr;
        }
    }
    return Move(s, p, n, alignment);
}

// Maintenance ------------------------------------------------------------------------------------

void PagedHeapEngine::ReleaseCachedMemory() {
    ScopedLock hold(m_root.GetLock());
    // The cached segment may have come back into use since it was remembered, so its count is
    // tested again.
    if (HeapSegment *c = m_cachedBins; c && c->useCount == 0) {
        m_bins.RemoveSegment(c);
        ReleaseSegment(c);
    }
    if (HeapSegment *c = m_cachedPool; c && c->useCount == 0) {
        m_cachedPool = nullptr;
        EmptyPool(c);
    }
    m_cachedBins = m_cachedPool = nullptr;
}

void PagedHeapEngine::ReleaseAll() {
    ScopedLock hold(m_root.GetLock());
    // Releases segments with live blocks too. ReleaseSegment unlinks the list's head, which is
    // what moves the loop forward.
    while (m_segments)
        ReleaseSegment(m_segments);
    // The segments were not removed from the bins one by one, so the bins are reset as a whole.
    // The counters are cleared because pools were subtracted at full size even where blocks were
    // still in use.
    m_bins.Init(m_unitShift);
    m_tinyFreeBytes = m_largeBytes = 0;
}

// The flag bits choose the sources independently: 0x1 the arena, 0x4 bookkeeping, 0x10 this heap's
// segments and 0x20 its free blocks.
void PagedHeapEngine::VisitMemory(HeapMemVisitor *visitor, u32 flags) {
    if (flags & 0x1) m_arena->VisitMemory(visitor, 1);
    if (flags & 0x4) m_root.GetBookkeeping().VisitMemory(visitor, flags);
    if (flags & 0x10)
        for (HeapSegment *s = m_segments; s; s = s->next) {
            void *base = reinterpret_cast<void *>(s->base);
            if (s->kind <= HeapSegment::Kind_TinyLast) {
                const uptr block = TinyBlockBytes(s->kind);
                // The tail behind the last whole block is reported on its own: a page of 48-byte
                // blocks gives 4080 bytes and then 16.
                const uptr usable = s->size / block * block;
                visitor->Visit(s, base, usable, 9);
                if (usable != s->size)
                    visitor->Visit(s, static_cast<u8 *>(base) + usable, s->size - usable, 10);
            } else {
                visitor->Visit(s, base, s->size, s->kind == HeapSegment::Kind_Large ? 6 : 7);
            }
        }
    if (flags & 0x20) {
        // The rings are circular, so the walk over free pool blocks ends when the next block is
        // the head again.
        VisitFreeBlocks(m_bins, visitor, 8);
        for (u32 k = 0; k < 8; ++k)
            for (TinyBlock *b = m_tiny[k]; b; b = b->next == m_tiny[k] ? nullptr : b->next)
                visitor->Visit(nullptr, b, TinyBlockBytes(k), 10);
    }
}

void PagedHeapEngine::VisitSegments(HeapSegVisitor *visitor) {
    // Sizes are reported in whole pages, since a direct segment's size comes from the arena and
    // need not be a multiple of a page.
    for (HeapSegment *s = m_segments; s; s = s->next)
        visitor->Visit(5, m_heap, reinterpret_cast<void *>(s->base), RoundUp(s->size, Page));
    VisitFreePages(m_bins, visitor, 133);
}

} // namespace Ostra
