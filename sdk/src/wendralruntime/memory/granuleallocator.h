#pragma once

#include "wendralruntime/memory/heappage.h"

namespace Ostra {

class HeapPageRegistry;

constexpr uptr GranuleSize = 16;

// The free runs of a heap's pages, in 64 bins: bin i holds runs of i + 1 granules, bin 63 runs of
// 64 granules or more. The list links live inside the free memory; their low four bits carry
// the run's granule count.
struct GranuleBins {
    u64 mask;
    uptr heads[64];

    void Init();
    void Insert(uptr run);
    void Remove(uptr run);
    uptr Take(uptr granules);
    // The first run from the size's bin upward that still holds the granules once its start is
    // aligned, taken out of its bin; 0 when none fits.
    uptr FindFit(uptr granules, uptr alignment);
    // Frees the block of `bytes` at `block` of the layout's page: merged with the free run just
    // before it and the one just after it when asked, then put in its bin as one run.
    void FreeAndMerge(const HeapPageLayout &layout, uptr block, uptr bytes, bool mergePrevious,
                      bool mergeNext);
};

// Small blocks of a page have no header: a 2-bit code per granule in the page's map records
// where blocks start and how long they are.
void GranuleAddPage(GranuleBins &bins, HeapPageDesc *desc, u32 descId);
void GranuleRemovePage(GranuleBins &bins, uptr pageBlock);
void *GranuleAlloc(GranuleBins &bins, HeapPageRegistry &registry, uptr size, HeapPageLayout &layout);
void *GranuleAllocAligned(GranuleBins &bins, HeapPageRegistry &registry, uptr size, uptr alignment,
                          HeapPageLayout &layout);
void GranuleFree(GranuleBins &bins, HeapPageDesc *desc, void *block, HeapPageLayout &layout, uptr &freedSize);
uptr GranuleBlockSize(HeapPageDesc *desc, const void *block);
// The block when it could be resized where it lies, else null.
void *GranuleResizeInPlace(GranuleBins &bins, HeapPageDesc *desc, void *block, uptr newSize, uptr &oldSize,
                           HeapPageLayout &layout);

} // namespace Ostra
