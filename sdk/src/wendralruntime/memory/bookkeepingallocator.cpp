/*
 * Serves small records from segments taken from the system allocator. A request goes to the free
 * bins first and adds a segment only when they have no room. A free finds its segment through the
 * page table, and the segment goes back to the system with its last block. The footprint counts
 * whole segments, their records included.
 */
#include "wendralruntime/memory/bookkeepingallocator.h"

#include "wendralruntime/memory/heappagetable.h"
#include "wendralruntime/memory/heapvisitors.h"
#include "wendralruntime/memory/roundup.h"
#include "wendralruntime/memory/sysalloc.h"

#include <cstring>

namespace Ostra {

namespace {
constexpr uptr Unit = uptr(1) << BookkeepingAllocator::UnitShift;

// The record and one mark bit per unit of a segment of that size.
uptr RecordSize(uptr segmentBytes) {
    return RoundUp(sizeof(HeapSegment) + (segmentBytes / Unit + 7) / 8, Unit);
}
} // namespace

void BookkeepingAllocator::Init(SysAllocSegments *system, HeapPageTable *pageTable, uptr systemGranularity) {
    m_system = system;
    m_pageTable = pageTable;
    m_segmentSize = RoundUp(32768, systemGranularity);
    m_segments = nullptr;
    m_bins.Init(UnitShift, true);
    m_footprint = 0;
}

bool BookkeepingAllocator::AddSegment(uptr bytes) {
    uptr size = m_segmentSize;
    // The record grows with the segment, so its size is worked out again at each step. A
    // 32768-byte request never fits a 32768-byte segment, as the record needs room too.
    while (size < bytes + RecordSize(size))
        size += m_segmentSize;
    auto *s = static_cast<HeapSegment *>(m_system->Alloc(size, 4096));
    if (!s) return false;
    const uptr recordSize = RecordSize(size);
    std::memset(static_cast<void *>(s), 0, recordSize);
    s->kind = HeapSegment::Kind_Bookkeeping;
    s->alignShift = 12;
    s->recordSize = recordSize;
    s->size = size;
    s->base = uptr(s);
    // Nothing refers to the segment yet, so a failure here only has to hand the memory back.
    if (!m_pageTable->MapRange(s->base, size)) {
        m_system->Free(s, size, 4096);
        return false;
    }
    m_pageTable->SetOwner(s->base, size, s);
    m_bins.AddSegment(s);
    s->next = m_segments;
    if (m_segments) m_segments->prev = s;
    m_segments = s;
    m_footprint += size;
    return true;
}

void *BookkeepingAllocator::Alloc(uptr size) {
    // A request for 0 bytes takes one unit, and one for 40 takes 64 bytes.
    const uptr n = RoundUp(size > Unit ? size : Unit, Unit);
    HeapSegment *s = nullptr;
    void *p = m_bins.Alloc(n, s);
    if (!p) {
        if (!AddSegment(n)) return nullptr;
        p = m_bins.Alloc(n, s);
    }
    ++s->useCount;
    return p;
}

// The size must round to the same units as at allocation, since the bins learn the block's extent
// only from it.
void BookkeepingAllocator::Free(void *p, uptr size) {
    HeapSegment *s = m_pageTable->Lookup(uptr(p));
    m_bins.Free(s, p, RoundUp(size > Unit ? size : Unit, Unit));
    if (--s->useCount != 0) return;
    // The record lies inside the memory being released, so the bins, list and page table must let
    // go of it, and its size be read, before the system gets it back.
    m_bins.RemoveSegment(s);
    if (s->prev)
        s->prev->next = s->next;
    else
        m_segments = s->next;
    if (s->next) s->next->prev = s->prev;
    m_pageTable->UnmapRange(s->base, s->size);
    m_footprint -= s->size;
    m_system->Free(s, s->size, 4096);
}

void BookkeepingAllocator::VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode) {
    for (HeapSegment *s = m_segments; s; s = s->next)
        visitor->Visit(code, nullptr, reinterpret_cast<void *>(s->base), s->size);
    VisitFreePages(m_bins, visitor, freePageCode);
}

// Bit 0x8 adds the free blocks but has no effect without 0x4. The ranges start past each segment's
// record.
void BookkeepingAllocator::VisitMemory(HeapMemVisitor *visitor, u32 flags) {
    if (!(flags & 0x4)) return;
    for (HeapSegment *s = m_segments; s; s = s->next)
        visitor->Visit(s, reinterpret_cast<void *>(s->base + s->recordSize), s->size - s->recordSize, 4);
    if (flags & 0x8) VisitFreeBlocks(m_bins, visitor, 5);
}

} // namespace Ostra
