#include "wendralruntime/memory/granuleallocator.h"

#include "wendralruntime/memory/heappageregistry.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace Ostra {

namespace {

uptr *Words(uptr address) {
    return reinterpret_cast<uptr *>(address);
}

// Granule count of a free run, from the nibbles of its first (or last) granule.
uptr RunCount(uptr granule) {
    return (Words(granule)[0] & 15) | (Words(granule)[1] & 15) << 4;
}

uptr Next(uptr run) {
    return Words(run)[0] & ~uptr(15);
}
uptr Prev(uptr run) {
    return Words(run)[1] & ~uptr(15);
}
void SetNext(uptr run, uptr next) {
    Words(run)[0] = next | (Words(run)[0] & 15);
}
void SetPrev(uptr run, uptr prev) {
    Words(run)[1] = prev | (Words(run)[1] & 15);
}

uptr BinOf(uptr granules) {
    return granules - 1 < 63 ? granules - 1 : 63;
}

// A thread freeing one of its blocks reads the block's size from the map without the heap's lock
// while the lock holder rewrites other blocks' codes in the same words, so every access to a map
// word is atomic. Relaxed order is enough: the block's own codes were written before the block was
// handed out and stay as they are while it lives, and every writer holds the lock.
std::atomic_ref<u32> MapWord(const HeapPageLayout &l, uptr index) {
    return std::atomic_ref<u32>(l.map[index]);
}

u32 GetCode(const HeapPageLayout &l, uptr granule) {
    return (MapWord(l, granule / 16).load(std::memory_order_relaxed) >> (2 * (granule % 16))) & 3;
}

void SetCode(const HeapPageLayout &l, uptr granule, u32 code) {
    const std::atomic_ref<u32> w = MapWord(l, granule / 16);
    const u32 shift = 2 * (granule % 16);
    w.store((w.load(std::memory_order_relaxed) & ~(3u << shift)) | code << shift, std::memory_order_relaxed);
}

uptr GranuleIndex(const HeapPageLayout &l, uptr address) {
    return (address - l.start) / GranuleSize;
}

void WriteBlockSize(const HeapPageLayout &l, uptr f, uptr n) {
    if (n == 1) {
        SetCode(l, f, 1);
    } else if (n == 2) {
        SetCode(l, f, 2);
    } else if (n <= 5) {
        SetCode(l, f, 3);
        SetCode(l, f + 1, u32(n - 3));
    } else if (n <= 37) {
        const uptr c = n - 6;
        SetCode(l, f, 3);
        SetCode(l, f + 1, 3);
        SetCode(l, f + 2, u32(c / 16));
        SetCode(l, f + 3, u32((c / 4) % 4));
        SetCode(l, f + 4, u32(c % 4));
    } else {
        SetCode(l, f, 3);
        SetCode(l, f + 1, 3);
        SetCode(l, f + 2, 3);
        MapWord(l, (2 * f + 37) / 32).store(u32(n), std::memory_order_relaxed);
    }
    SetCode(l, f + n - 1, 1);
}

uptr ReadBlockSize(const HeapPageLayout &l, uptr f) {
    const u32 c0 = GetCode(l, f);
    if (c0 < 3) return c0;
    const u32 c1 = GetCode(l, f + 1);
    if (c1 < 3) return 3 + c1;
    const u32 c2 = GetCode(l, f + 2);
    if (c2 < 3) return 6 + 16 * c2 + 4 * GetCode(l, f + 3) + GetCode(l, f + 4);
    return MapWord(l, (2 * f + 37) / 32).load(std::memory_order_relaxed);
}

// Writes a free run of n granules at the address and puts it into the bins.
void MakeRun(GranuleBins &bins, const HeapPageLayout &l, uptr run, uptr n) {
    uptr *first = Words(run);
    first[0] = n & 15;
    first[1] = n >> 4;
    if (n > 2) Words(run + GranuleSize)[0] = uptr(l.desc);
    uptr *last = Words(run + (n - 1) * GranuleSize);
    last[0] = first[0];
    last[1] = first[1];
    const uptr f = GranuleIndex(l, run);
    SetCode(l, f, 0);
    SetCode(l, f + n - 1, 0);
    bins.Insert(run);
}

// The lower region ends at the low marker, or at the map when the map lies below the boundary.
uptr RegionEnd(const HeapPageLayout &l, uptr address) {
    if (address >= l.boundary) return l.end;
    return uptr(l.map) < l.boundary ? l.boundary - 80 : l.boundary - 16;
}

uptr UpperRegionStart(const HeapPageLayout &l) {
    return uptr(l.map) > l.boundary ? l.boundary + 80 : l.boundary + 16;
}

HeapPageLayout LayoutOfRun(HeapPageRegistry &registry, uptr run, uptr n) {
    HeapPageDesc *desc = nullptr;
    if (n > 2) desc = reinterpret_cast<HeapPageDesc *>(Words(run + GranuleSize)[0]);
    if (!desc) desc = registry.FindPage(reinterpret_cast<void *>(run));
    return ComputePageLayout(desc->block, desc);
}

} // namespace

void GranuleBins::Init() {
    mask = 0;
    for (uptr &h : heads)
        h = 0;
}

void GranuleBins::Insert(uptr run) {
    const uptr b = BinOf(RunCount(run));
    const uptr head = heads[b];
    if (!head) {
        SetNext(run, run);
        SetPrev(run, run);
        mask |= u64(1) << b;
    } else {
        const uptr tail = Prev(head);
        SetNext(run, head);
        SetPrev(run, tail);
        SetNext(tail, run);
        SetPrev(head, run);
    }
    heads[b] = run;
}

void GranuleBins::Remove(uptr run) {
    const uptr b = BinOf(RunCount(run));
    const uptr next = Next(run);
    if (next == run) {
        heads[b] = 0;
        mask &= ~(u64(1) << b);
        return;
    }
    const uptr prev = Prev(run);
    SetNext(prev, next);
    SetPrev(next, prev);
    if (heads[b] == run) heads[b] = next;
}

uptr GranuleBins::Take(uptr granules) {
    const uptr first = BinOf(granules);
    const u64 m = mask >> first;
    if (!m) return 0;
    const uptr run = heads[first + uptr(__builtin_ctzll(m))];
    Remove(run);
    return run;
}

uptr GranuleBins::FindFit(uptr granules, uptr alignment) {
    const uptr size = granules * GranuleSize;
    for (uptr b = BinOf(granules); b < 64; ++b) {
        if (!(mask >> b & 1)) continue;
        uptr run = heads[b];
        do {
            const uptr aligned = (run + alignment - 1) & ~(alignment - 1);
            if (aligned + size <= run + RunCount(run) * GranuleSize) {
                Remove(run);
                return run;
            }
            run = Next(run);
        } while (run != heads[b]);
    }
    return 0;
}

void GranuleBins::FreeAndMerge(const HeapPageLayout &layout, uptr block, uptr bytes, bool mergePrevious,
                               bool mergeNext) {
    uptr start = block;
    uptr count = bytes / GranuleSize;
    if (mergePrevious) {
        const uptr left = RunCount(block - GranuleSize);
        start = block - left * GranuleSize;
        Remove(start);
        count += left;
    }
    if (mergeNext) {
        const uptr right = block + bytes;
        count += RunCount(right);
        Remove(right);
    }
    MakeRun(*this, layout, start, count);
}

void GranuleAddPage(GranuleBins &bins, HeapPageDesc *desc, u32 descId) {
    HeapPageLayout l = ComputePageLayout(desc->block, desc);
    std::memset(l.map, 0x55, 64);
    for (HeapPageMarker *m : {l.low, l.high})
        if (m) *m = HeapPageMarker{HeapPageMark, 0, descId, 0};
    if (l.low) MakeRun(bins, l, l.start, (RegionEnd(l, l.start) - l.start) / GranuleSize);
    if (l.high) {
        const uptr start = UpperRegionStart(l);
        MakeRun(bins, l, start, (l.end - start) / GranuleSize);
    }
}

void GranuleRemovePage(GranuleBins &bins, uptr pageBlock) {
    HeapPageLayout l = ComputePageLayout(pageBlock, nullptr);
    if (l.low) bins.Remove(l.start);
    if (l.high) bins.Remove(UpperRegionStart(l));
}

void *GranuleAlloc(GranuleBins &bins, HeapPageRegistry &registry, uptr size, HeapPageLayout &layout) {
    const uptr n = size / GranuleSize;
    const uptr run = bins.Take(n);
    if (!run) return nullptr;
    const uptr k = RunCount(run);
    layout = LayoutOfRun(registry, run, k);
    if (k > n) MakeRun(bins, layout, run + size, k - n);
    WriteBlockSize(layout, GranuleIndex(layout, run), n);
    return reinterpret_cast<void *>(run);
}

void *GranuleAllocAligned(GranuleBins &bins, HeapPageRegistry &registry, uptr size, uptr alignment,
                          HeapPageLayout &layout) {
    const uptr n = size / GranuleSize;
    const uptr run = bins.FindFit(n, alignment);
    if (!run) return nullptr;
    const uptr k = RunCount(run);
    layout = LayoutOfRun(registry, run, k);
    const uptr r = (run + alignment - 1) & ~(alignment - 1);
    const uptr runEnd = run + k * GranuleSize;
    if (r > run) MakeRun(bins, layout, run, (r - run) / GranuleSize);
    if (r + size < runEnd) MakeRun(bins, layout, r + size, (runEnd - r - size) / GranuleSize);
    WriteBlockSize(layout, GranuleIndex(layout, r), n);
    return reinterpret_cast<void *>(r);
}

void GranuleFree(GranuleBins &bins, HeapPageDesc *desc, void *block, HeapPageLayout &layout,
                 uptr &freedSize) {
    layout = ComputePageLayout(desc->block, desc);
    const uptr x = uptr(block);
    const uptr f = GranuleIndex(layout, x);
    const uptr n = ReadBlockSize(layout, f);
    freedSize = n * GranuleSize;
    SetCode(layout, f, 0);
    SetCode(layout, f + n - 1, 0);
    const bool previousFree = x >= layout.start + GranuleSize && GetCode(layout, f - 1) == 0;
    const bool nextFree = x + freedSize < layout.end && GetCode(layout, f + n) == 0;
    bins.FreeAndMerge(layout, x, freedSize, previousFree, nextFree);
}

uptr GranuleBlockSize(HeapPageDesc *desc, const void *block) {
    HeapPageLayout l = ComputePageLayout(desc->block, desc);
    return ReadBlockSize(l, GranuleIndex(l, uptr(block))) * GranuleSize;
}

void *GranuleResizeInPlace(GranuleBins &bins, HeapPageDesc *desc, void *block, uptr newSize, uptr &oldSize,
                           HeapPageLayout &layout) {
    layout = ComputePageLayout(desc->block, desc);
    const uptr x = uptr(block);
    const uptr regionEnd = RegionEnd(layout, x);
    const uptr f = GranuleIndex(layout, x);
    const uptr b = ReadBlockSize(layout, f) * GranuleSize;
    oldSize = b;
    const uptr next = x + b;
    const bool nextFree = next < regionEnd && GetCode(layout, GranuleIndex(layout, next)) == 0;
    const uptr h = nextFree ? RunCount(next) * GranuleSize : 0;

    if (newSize == b) return block;
    if (newSize > b && b + h < newSize) return nullptr;
    if (h) bins.Remove(next);
    // The freed tail, or what growth left of the following run, becomes one run.
    if (b + h > newSize) MakeRun(bins, layout, x + newSize, (b + h - newSize) / GranuleSize);
    WriteBlockSize(layout, f, newSize / GranuleSize);
    return block;
}

} // namespace Ostra
