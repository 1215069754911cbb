#include "wendralruntime/memory/heappageregistry.h"

#include "wendralruntime/memory/sysalloc.h"

#include <initializer_list>

namespace Ostra {

HeapPageRegistry *HeapPageRegistry::s_instance = nullptr;

namespace {
u32 SegmentDescCount(u32 segment) {
    return 128u << (segment / 16);
}

void WriteMarks(uptr block, u16 value) {
    HeapPageLayout l = ComputePageLayout(block, nullptr);
    if (l.low) l.low->mark = value;
    if (l.high) l.high->mark = value;
}
} // namespace

HeapPageRegistry::HeapPageRegistry(SysAllocBytes *sysAlloc) : m_sysAlloc(sysAlloc), m_lock(0) {
    m_freeList.next = m_freeList.prev = &m_freeList;
    m_freeList.owner = nullptr;
    m_freeList.block = 0;
    m_nullDesc = HeapPageDesc{nullptr, nullptr, nullptr, 0};
    for (Segment &s : m_segments)
        s = Segment{&m_nullDesc, 0};
    s_instance = this;
}

HeapPageRegistry::~HeapPageRegistry() {
    for (u32 i = 0; i < m_segmentsUsed; ++i)
        m_sysAlloc->Free(m_segments[i].descs, SegmentDescCount(i) * sizeof(HeapPageDesc), 8);
    for (Segment &s : m_segments)
        s = Segment{&m_nullDesc, 0};
    m_segmentsUsed = 0;
    if (s_instance == this) s_instance = nullptr;
}

bool HeapPageRegistry::GrowDescTable() {
    if (m_segmentsUsed == SegmentCount) return false;
    const u32 count = SegmentDescCount(m_segmentsUsed);
    auto *descs = static_cast<HeapPageDesc *>(m_sysAlloc->Alloc(count * sizeof(HeapPageDesc), 8));
    if (!descs) return false;
    m_segments[m_segmentsUsed] = Segment{descs, count - 1};
    for (u32 i = 0; i < count; ++i) {
        HeapPageDesc *d = &descs[i];
        d->owner = nullptr;
        d->block = 0;
        d->next = &m_freeList;
        d->prev = m_freeList.prev;
        m_freeList.prev->next = d;
        m_freeList.prev = d;
    }
    ++m_segmentsUsed;
    return true;
}

HeapPageDesc *HeapPageRegistry::AllocPage(MemoryHeap *owner) {
    if (m_freeList.next == &m_freeList && !GrowDescTable()) return nullptr;
    HeapPageDesc *d = m_freeList.prev;
    d->owner = owner;
    d->block = uptr(m_sysAlloc->Alloc(HeapPageSize, 8));
    if (!d->block) {
        d->owner = nullptr;
        return nullptr;
    }
    d->prev->next = d->next;
    d->next->prev = d->prev;
    d->next = d->prev = nullptr;
    WriteMarks(d->block, HeapPageMark);
    return d;
}

void HeapPageRegistry::FreePage(HeapPageDesc *d) {
    WriteMarks(d->block, 0);
    void *block = reinterpret_cast<void *>(d->block);
    d->block = 0;
    d->owner = nullptr;
    m_sysAlloc->Free(block, HeapPageSize, 8);
    d->next = &m_freeList;
    d->prev = m_freeList.prev;
    m_freeList.prev->next = d;
    m_freeList.prev = d;
}

// Both reads stay inside the 4 KB memory page of the address, which is mapped since the address
// is. They may land outside the caller's block, so the address sanitizer must not check them.
__attribute__((no_sanitize("address"))) HeapPageDesc *HeapPageRegistry::FindPage(const void *address) const {
    const uptr x = uptr(address);
    const uptr p = x & ~(HeapPageSize - 1);
    for (uptr marker : {p, p + HeapPageSize - 16}) {
        const auto *m = reinterpret_cast<const HeapPageMarker *>(marker);
        if (m->mark != HeapPageMark) continue;
        // A mark may also be data of a neighbouring block: only a page that holds the address counts.
        HeapPageDesc *d = ResolvePageDescId(m->descId);
        if (x - d->block < HeapPageSize) return d;
    }
    return nullptr;
}

u32 HeapPageRegistry::GetPageDescId(const HeapPageDesc *desc) const {
    for (u32 i = 0; i < m_segmentsUsed; ++i) {
        const uptr n = uptr(desc - m_segments[i].descs);
        if (desc >= m_segments[i].descs && n <= m_segments[i].mask) return i | u32(n) << 7;
    }
    return 0xFFFFFFFFu;
}

} // namespace Ostra
