/*
 * Places a page's markers and its granule map around the 4096 boundary that falls inside the page.
 */
#include "wendralruntime/memory/heappage.h"

namespace Ostra {

HeapPageLayout ComputePageLayout(uptr block, HeapPageDesc *desc) {
    HeapPageLayout l;
    l.boundary = (block + HeapPageSize - 1) & ~(HeapPageSize - 1);
    l.start = (block + 15) & ~uptr(15);
    l.end = (block + HeapPageSize) & ~uptr(15);
    l.desc = desc;
    const uptr below = l.boundary - l.start;
    const uptr above = l.end - l.boundary;
    if (below >= 32) l.low = reinterpret_cast<HeapPageMarker *>(l.boundary - 16);
    if (above >= 32) l.high = reinterpret_cast<HeapPageMarker *>(l.boundary);
    // The map goes on the roomier side, next to the marker's place. A block at 0x10008 has its
    // boundary at 0x11000 and nothing above it, so the map starts at 0x10FB0.
    l.map = reinterpret_cast<u32 *>(above < below ? l.boundary - 80 : l.boundary + 16);
    return l;
}

} // namespace Ostra
