/*
 * Hands out units from a few fixed memory areas of the host. AddMemSegment trims an area to whole
 * units and gives it to one granule allocator shared by the areas; Alloc lets that allocator
 * choose the area, while Free and ReallocInPlace find it again from the address. Areas do not
 * grow, so a request that does not fit simply fails.
 */
#include "wendralruntime/memory/sysalloc.h"

namespace Ostra {

SysAllocStatic::SysAllocStatic(uptr unitSize) : m_unitSize(unitSize) {
    m_granules.Init(unitSize);
}

SysAllocStatic::SysAllocStatic(void *area1, uptr size1, void *area2, uptr size2, void *area3, uptr size3,
                               void *area4, uptr size4)
    : SysAllocStatic(4096) {
    void *areas[MaxAreas] = {area1, area2, area3, area4};
    const uptr sizes[MaxAreas] = {size1, size2, size3, size4};
    for (u32 i = 0; i < MaxAreas; ++i)
        if (areas[i]) AddMemSegment(areas[i], sizes[i]);
}

void SysAllocStatic::AddMemSegment(void *area, uptr size) {
    if (m_areaCount == MaxAreas) return;
    // With a unit of 4096, an area at 0x10010 of 0x3000 bytes gives begin 0x11000 and end 0x13000:
    // two units.
    const uptr begin = (uptr(area) + m_unitSize - 1) & ~(m_unitSize - 1);
    const uptr end = (uptr(area) + size) & ~(m_unitSize - 1);
    if (end <= begin) return; // not one whole unit
    Area &a = m_areas[m_areaCount++];
    a.segment.base = begin;
    a.segment.size = end - begin;
    a.useCount = 0;
    m_totalSize += a.segment.size;
    m_granules.AddSegment(&a.segment);
}

SysAllocStatic::Area *SysAllocStatic::AreaOf(const void *p) {
    for (u32 i = 0; i < m_areaCount; ++i) {
        Area &a = m_areas[i];
        // The base test comes first, so the subtraction cannot wrap below zero.
        if (uptr(p) >= a.segment.base && uptr(p) - a.segment.base < a.segment.size) return &a;
    }
    return nullptr;
}

void SysAllocStatic::GetInfo(SysAllocInfo &info) {
    info.minAlignment = m_unitSize;
    info.inPlaceResize = 1;
}

void *SysAllocStatic::Alloc(uptr size, uptr alignment) {
    GranuleSegment *segment = nullptr;
    void *p = m_granules.Alloc(size, alignment, &segment);
    // The segment is the first member of Area, so both share one address; it must stay first for
    // this cast to hold.
    if (p) ++reinterpret_cast<Area *>(segment)->useCount;
    return p;
}

bool SysAllocStatic::Free(void *p, uptr size, uptr alignment) {
    Area *a = AreaOf(p);
    if (!a) return false;
    m_granules.Free(&a->segment, p, size, alignment);
    --a->useCount;
    return true;
}

bool SysAllocStatic::ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) {
    Area *a = AreaOf(p);
    if (!a) return false;
    const GranuleTreeAllocator::ResizeResult r =
        m_granules.ResizeInPlace(&a->segment, p, oldSize, newSize, alignment);
    return r == GranuleTreeAllocator::Resize_Done || r == GranuleTreeAllocator::Resize_DoneFreeTail;
}

uptr SysAllocStatic::GetBase() {
    // Without an area the answer stays at the highest address.
    uptr lowest = ~uptr(0);
    for (u32 i = 0; i < m_areaCount; ++i)
        if (m_areas[i].segment.base < lowest) lowest = m_areas[i].segment.base;
    return lowest;
}

void SysAllocStatic::VisitMemory(HeapMemVisitor *visitor, u32) {
    m_granules.Visit(visitor, 1);
}

} // namespace Ostra
