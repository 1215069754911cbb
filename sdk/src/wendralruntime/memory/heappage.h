#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class MemoryHeap;

constexpr uptr HeapPageSize = 4096;
constexpr u16 HeapPageMark = 0x5FC0;

// One per page of small blocks.
struct HeapPageDesc {
    HeapPageDesc *next; // free list, or the owning core's page list
    HeapPageDesc *prev;
    MemoryHeap *owner;
    uptr block; // address of the page's memory; 0 when free
};

// Written on each side of the page's 4096 boundary that has room. They count the page's live
// blocks; the mark and the descriptor's index name the page to a reader of raw memory, while the
// heap finds the page of an address through the registry's directory, reading nothing around it.
struct HeapPageMarker {
    u16 mark;
    u16 liveCount;
    u32 descId;
    u64 zero;
};

// A page is a 4096-byte block with alignment 8. B is the 4096 boundary inside it, S and E the
// 16-aligned start and end.
struct HeapPageLayout {
    HeapPageMarker *low = nullptr;  // at B - 16
    HeapPageMarker *high = nullptr; // at B
    u32 *map = nullptr;             // 64 bytes of 2-bit codes, one per granule
    uptr start = 0;                 // S
    uptr end = 0;                   // E
    uptr boundary = 0;              // B
    HeapPageDesc *desc = nullptr;
};

// The one 4096 boundary inside the page that starts at `block`.
inline uptr PageBoundary(uptr block) {
    return (block + HeapPageSize - 1) & ~(HeapPageSize - 1);
}

inline HeapPageLayout ComputePageLayout(uptr block, HeapPageDesc *desc) {
    HeapPageLayout l;
    l.boundary = PageBoundary(block);
    l.start = (block + 15) & ~uptr(15);
    l.end = (block + HeapPageSize) & ~uptr(15);
    l.desc = desc;
    const uptr below = l.boundary - l.start;
    const uptr above = l.end - l.boundary;
    if (below >= 32) l.low = reinterpret_cast<HeapPageMarker *>(l.boundary - 16);
    if (above >= 32) l.high = reinterpret_cast<HeapPageMarker *>(l.boundary);
    l.map = reinterpret_cast<u32 *>(above < below ? l.boundary - 80 : l.boundary + 16);
    return l;
}

} // namespace Ostra
