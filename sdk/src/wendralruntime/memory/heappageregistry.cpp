#include "wendralruntime/memory/heappageregistry.h"

#include "wendralruntime/memory/sysalloc.h"

namespace Ostra {

HeapPageRegistry *HeapPageRegistry::s_instance = nullptr;

namespace {
u32 SegmentDescCount(u32 segment) {
    return 128u << (segment / 16);
}

// A page's directory word: its descriptor's index, and how far its boundary lies above its start;
// the low bit keeps every word from 0.
u64 DirectoryWord(u32 descId, uptr boundaryOffset) {
    return u64(descId) << 32 | u64(boundaryOffset) << 1 | 1;
}
uptr BoundaryOffset(u64 word) {
    return uptr(word >> 1) & (HeapPageSize - 1);
}
} // namespace

HeapPageRegistry::HeapPageRegistry(SysAllocBytes *sysAlloc)
    : m_sysAlloc(sysAlloc), m_lock(0), m_directory(sysAlloc), m_largeBlocks(sysAlloc) {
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
    const uptr block = uptr(m_sysAlloc->Alloc(HeapPageSize, 8));
    if (!block) return nullptr;
    // Filled before the directory shows it to readers without the lock.
    d->owner = owner;
    d->block = block;
    const uptr boundary = PageBoundary(block);
    if (!m_directory.Set(boundary / HeapPageSize, DirectoryWord(GetPageDescId(d), boundary - block))) {
        d->owner = nullptr;
        d->block = 0;
        m_sysAlloc->Free(reinterpret_cast<void *>(block), HeapPageSize, 8);
        return nullptr;
    }
    d->prev->next = d->next;
    d->next->prev = d->prev;
    d->next = d->prev = nullptr;
    return d;
}

void HeapPageRegistry::FreePage(HeapPageDesc *d) {
    m_directory.Clear(PageBoundary(d->block) / HeapPageSize);
    void *block = reinterpret_cast<void *>(d->block);
    d->block = 0;
    d->owner = nullptr;
    m_sysAlloc->Free(block, HeapPageSize, 8);
    d->next = &m_freeList;
    d->prev = m_freeList.prev;
    m_freeList.prev->next = d;
    m_freeList.prev = d;
}

// Of the two pages that may hold the address, the one whose boundary is at or below it must end
// above it, and the one whose boundary is the next must start at or below it.
HeapPageDesc *HeapPageRegistry::FindPage(const void *address) const {
    const uptr x = uptr(address);
    const uptr below = x & ~(HeapPageSize - 1), above = below + HeapPageSize;
    // Both words usually share a last-level table: one walk serves them.
    const uptr key = below / HeapPageSize;
    const HeapRadixMap::Entry *e = m_directory.Find(key);
    u64 w[2] = {e ? e[0].load(std::memory_order_acquire) : 0, 0};
    if ((key + 1) % HeapRadixMap::TableKeys != 0)
        w[1] = e ? e[1].load(std::memory_order_acquire) : 0;
    else
        w[1] = m_directory.Get(key + 1);
    if (w[0] && x < below - BoundaryOffset(w[0]) + HeapPageSize) return ResolvePageDescId(u32(w[0] >> 32));
    if (w[1] && x >= above - BoundaryOffset(w[1])) return ResolvePageDescId(u32(w[1] >> 32));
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
