#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class MemoryHeap;

// The record of one segment of the paged heap, kept outside the segment (bookkeeping segments
// carry theirs at their own start). Bins and bookkeeping segments have a mark array behind it.
struct HeapSegment {
    enum Kind : u32 {
        Kind_TinyLast = 7, // 0 to 7: a pool of blocks of kind + 1 units
        Kind_Bookkeeping = 8,
        Kind_Large = 9,
        Kind_Bins = 10,
    };
    static constexpr u32 DirectFlag = 0x80000000u; // use count of a large block taken directly

    HeapSegment *prev;
    HeapSegment *next;
    uptr recordSize;
    u32 kind;
    u8 alignShift;
    i32 useCount;
    MemoryHeap *heap;
    uptr size;
    uptr base;

    u32 *Marks() { return reinterpret_cast<u32 *>(this + 1); }
    const u32 *Marks() const { return reinterpret_cast<const u32 *>(this + 1); }
    bool IsDirect() const { return (u32(useCount) & DirectFlag) != 0; }
    uptr DirectGap() const { return u32(useCount) & ~DirectFlag; }
};
static_assert(sizeof(HeapSegment) == 64);

} // namespace Ostra
