/*
 * Packs a query's optional result lists into one heap block, the header first and the records
 * behind it. Placement turns counts into offsets, and both the size computation and LayOut use it,
 * so they agree. SetFromWorkingMemory reuses the slot's block or creates one, then copies the
 * collected records in.
 */
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

#include <cstring>
#include <new>

namespace Ostra {

namespace {

constexpr u64 Align8(u64 n) {
    // Rounds up to a multiple of 8: 148 becomes 152, and 152 stays.
    return (n + 7) & ~u64(7);
}

// The offsets of the lists in memory order; false when the block would not fit 32 bits.
struct Placement {
    u64 floors, triangles, navTagSubsegments, costMultiplierSubsegments, halfEdges, points, tagVolumes, end;

    // Sums in 64 bits, so 32-bit counts cannot wrap. Cost multipliers come before half-edges here,
    // unlike in the header. A single cost multiplier takes bytes 120 to 148, and the later lists
    // start at 152.
    explicit Placement(const QueryDynamicOutputCounts &c) {
        floors = sizeof(QueryDynamicOutput);
        triangles = floors + u64(c.floors) * sizeof(NavFloorPtr);
        navTagSubsegments = triangles + u64(c.triangles) * sizeof(NavTrianglePtr);
        costMultiplierSubsegments = navTagSubsegments + u64(c.navTagSubsegments) * sizeof(NavTagSubsegment);
        // The handles after the 28-byte records hold pointers: they start 8-aligned.
        halfEdges = Align8(costMultiplierSubsegments +
                           u64(c.costMultiplierSubsegments) * sizeof(CostMultiplierSubsegment));
        points = halfEdges + u64(c.halfEdges) * sizeof(CrossedHalfEdge);
        tagVolumes = points + u64(c.spatializedPoints) * sizeof(CountedObjectRef);
        end = tagVolumes + u64(c.tagVolumes) * sizeof(CountedObjectRef);
    }
};

// Constructs each record in raw memory, so that Copy can later assign to live objects. It
// overwrites the list without destroying old records, so a list in use must go through Empty
// first.
template <typename T> void Place(QueryDynamicOutputList<T> &list, u8 *base, u64 offset, u32 count) {
    list.m_count = count;
    list.m_first = count ? reinterpret_cast<T *>(base + offset) : nullptr;
    for (u32 i = 0; i < count; ++i)
        new (list.m_first + i) T();
}

template <typename T> void Empty(QueryDynamicOutputList<T> &list) {
    for (u32 i = list.m_count; i-- > 0;)
        list.m_first[i].~T();
    // Emptied lists make a second Clear harmless.
    list.m_first = nullptr;
    list.m_count = 0;
}

// Loops over the destination's count, so the source must hold at least that many records.
template <typename T> void Copy(QueryDynamicOutputList<T> &to, const WorkingMemArray<T> &from) {
    for (u32 i = 0; i < to.m_count; ++i)
        to.m_first[i] = from[i]; // counted handles take their own reference
}

} // namespace

u32 QueryDynamicOutput::ComputeByteSize(const QueryDynamicOutputCounts &counts) {
    const u64 end = Placement(counts).end;
    // 0 can stand for "too big" because even an empty block needs the header's 120 bytes.
    return end > 0xFFFFFFFFu ? 0 : u32(end);
}

QueryDynamicOutput *QueryDynamicOutput::Create(const QueryDynamicOutputCounts &counts) {
    const u32 size = ComputeByteSize(counts);
    if (size == 0) return nullptr;
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(size);
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(QueryDynamicOutput));
    auto *output = new (memory) QueryDynamicOutput();
    // Stays the allocated size for the block's life; LayOut leaves it alone, so a block reused for
    // fewer records can take more again later.
    output->m_byteCapacity = size;
    output->LayOut(counts);
    return output;
}

void QueryDynamicOutput::LayOut(const QueryDynamicOutputCounts &c) {
    const Placement at(c);
    u8 *base = reinterpret_cast<u8 *>(this);
    Place(m_floors, base, at.floors, c.floors);
    Place(m_triangles, base, at.triangles, c.triangles);
    Place(m_navTagSubsegments, base, at.navTagSubsegments, c.navTagSubsegments);
    Place(m_costMultiplierSubsegments, base, at.costMultiplierSubsegments, c.costMultiplierSubsegments);
    Place(m_halfEdges, base, at.halfEdges, c.halfEdges);
    Place(m_spatializedPoints, base, at.points, c.spatializedPoints);
    Place(m_tagVolumes, base, at.tagVolumes, c.tagVolumes);
}

void QueryDynamicOutput::Clear() {
    Empty(m_floors);
    Empty(m_triangles);
    Empty(m_navTagSubsegments);
    Empty(m_halfEdges);
    Empty(m_costMultiplierSubsegments);
    Empty(m_spatializedPoints);
    Empty(m_tagVolumes);
}

void QueryDynamicOutput::Release() {
    if (--m_refCount != 0) return;
    // The lists are plain pointers, so the destructor would not release what the records hold.
    Clear();
    this->~QueryDynamicOutput();
    MemoryHeap::GetGlobalHeap()->Free(this);
}

QueryDynamicOutputCounts QueryDynamicOutput::GetCounts() const {
    QueryDynamicOutputCounts c;
    c.floors = m_floors.m_count;
    c.triangles = m_triangles.m_count;
    c.navTagSubsegments = m_navTagSubsegments.m_count;
    c.halfEdges = m_halfEdges.m_count;
    c.costMultiplierSubsegments = m_costMultiplierSubsegments.m_count;
    c.spatializedPoints = m_spatializedPoints.m_count;
    c.tagVolumes = m_tagVolumes.m_count;
    return c;
}

void QueryDynamicOutput::SetFromWorkingMemory(QueryDynamicOutputCollector &collector) {
    Ptr<QueryDynamicOutput> &slot = *collector.m_outputSlot;
    const QueryDynamicOutputCounts counts = collector.GetCounts();
    // With a block in the slot, zero counts go on: 120 bytes always fit, and the block ends up
    // empty instead of keeping old results.
    if (!slot && counts.IsZero()) return;
    const u32 needed = ComputeByteSize(counts);
    if (slot && needed != 0 && slot->m_byteCapacity >= needed) {
        // Must precede LayOut, which would otherwise lose the references held by the old records.
        slot->Clear();
        slot->LayOut(counts);
    } else {
        QueryDynamicOutput *created = Create(counts);
        slot.Adopt(created); // the old block loses the query's reference
        // Create gives null when the size passes 32 bits or the heap refuses; the slot is then
        // empty and the collected lists are not handed over.
        if (!created) return;
    }
    QueryDynamicOutput &out = *slot;
    Copy(out.m_floors, collector.m_floors);
    Copy(out.m_triangles, collector.m_triangles);
    Copy(out.m_navTagSubsegments, collector.m_navTagSubsegments);
    Copy(out.m_costMultiplierSubsegments, collector.m_costMultiplierSubsegments);
    Copy(out.m_halfEdges, collector.m_halfEdges);
    Copy(out.m_spatializedPoints, collector.m_spatializedPoints);
    Copy(out.m_tagVolumes, collector.m_tagVolumes);
}

} // namespace Ostra
