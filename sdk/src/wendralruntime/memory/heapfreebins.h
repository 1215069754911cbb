#pragma once

#include "wendralruntime/memory/heapsegment.h"

namespace Ostra {

struct HeapFreeBlock;

// The free blocks of segments cut into blocks of any size, in units of a power of two: 64 rings
// of 1 to 64 units, 64 rings of 65 to 128 units and 64 size tries above, each group with a mask
// of non-empty bins. Used blocks carry no header: their size lives in the segment's marks, 2 bits
// per unit (engine bins) or, in bookkeeping segments, 1 bit per unit with the size passed back at
// free time.
class HeapFreeBins {
public:
    static constexpr uptr MinBlockBytes = 32;

    void Init(u32 unitShift, bool bitMarks = false);

    void AddSegment(HeapSegment *segment);
    void RemoveSegment(HeapSegment *segment);
    // Null when no block fits; the segment of the block otherwise.
    void *Alloc(uptr bytes, HeapSegment *&segment);
    void *AllocAligned(uptr bytes, uptr alignmentMask, HeapSegment *&segment);
    // Returns the bytes freed. Bookkeeping bins take the size from the caller.
    uptr Free(HeapSegment *segment, void *block, uptr bytes = 0);
    // The block, resized where it lies, or null (growth impossible); oldBytes receives its size.
    void *ResizeInPlace(HeapSegment *segment, void *block, uptr bytes, uptr &oldBytes);
    uptr GetBlockSize(const HeapSegment *segment, const void *block) const;
    u32 GetAlignmentShift(const HeapSegment *segment, const void *block) const;

    uptr GetFreeUnits() const { return m_freeUnits; }
    uptr GetFreeBytes() const { return m_freeUnits << m_unitShift; }
    u32 GetUnitShift() const { return m_unitShift; }

    // Every free block, in no particular order.
    void ForEachFree(void (*visit)(void *block, uptr bytes, void *context), void *context) const;

    // For tests: which bin a free block of that many units lives in (0-63 small, 64-127 medium,
    // 128 + tree index).
    static u32 BinOf(uptr units);
    bool IsBinEmpty(u32 bin) const;

    // The mark array of a bins segment.
    static u32 GetMark(const u32 *marks, uptr unit) { return (marks[unit >> 4] >> ((unit & 15) * 2)) & 3; }
    static void SetMark(u32 *marks, uptr unit, u32 value);
    static void MarkUsed(u32 *marks, uptr unit, uptr units, u32 alignCode);
    // 0 for a free block.
    static uptr ReadUsedUnits(const u32 *marks, uptr unit);
    static u32 ReadAlignCode(const u32 *marks, uptr unit, uptr units);

private:
    uptr AreaBegin(const HeapSegment *s) const;
    uptr UnitOf(const HeapSegment *s, uptr address) const { return (address - s->base) >> m_unitShift; }
    bool IsMarkedFree(const HeapSegment *s, uptr unit) const;
    void SetFreeMarks(HeapSegment *s, uptr address, uptr units);
    void SetUsedMarks(HeapSegment *s, uptr address, uptr units, u32 alignCode);
    void MakeFree(HeapSegment *s, uptr address, uptr units); // size fields, marks, insert

    void Insert(HeapFreeBlock *block);
    void Remove(HeapFreeBlock *block);
    void InsertTree(HeapFreeBlock *block, u32 index);
    void RemoveTree(HeapFreeBlock *block);
    HeapFreeBlock *BestFitTree(uptr units) const;
    HeapFreeBlock *FirstOfRingAtLeast(uptr units) const;
    // Whether a free block can hold an aligned block, and where.
    bool FitsAligned(const HeapFreeBlock *block, uptr bytes, uptr alignment, uptr &start) const;
    void *TakeAligned(HeapFreeBlock *block, uptr bytes, uptr alignment, HeapSegment *&segment);

    u32 m_unitShift;
    uptr m_unitMask;
    bool m_bitMarks;
    u64 m_smallMask;
    u64 m_mediumMask;
    u64 m_treeMask;
    HeapFreeBlock *m_small[64];
    HeapFreeBlock *m_medium[64];
    HeapFreeBlock *m_trees[64];
    uptr m_freeUnits;
};

} // namespace Ostra
