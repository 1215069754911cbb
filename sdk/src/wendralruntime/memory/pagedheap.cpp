#include "wendralruntime/memory/pagedheap.h"

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/pagedheapengine.h"
#include "wendralruntime/memory/pagedheaproot.h"

#include <cstring>
#include <new>

namespace Ostra {

namespace {
void AddCounter(StatBag &bag, u32 id, uptr value) {
    u64 v = value;
    bag.Add(id, &v);
}
} // namespace

PagedHeap::PagedHeap(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc,
                     uptr allocSize)
    : MemoryHeap(name, parent, desc, allocSize), m_root(root), m_limit(desc.limit) {}

PagedHeap::~PagedHeap() = default;

PagedHeap *PagedHeap::Create(PagedHeapRoot &root, const char *name, MemoryHeap *parent,
                             const HeapDesc &desc) {
    const uptr nameLength = std::strlen(name);
    const uptr size = sizeof(PagedHeap) + sizeof(PagedHeapEngine) + nameLength + 1;
    auto *block = static_cast<unsigned char *>(root.GetBookkeeping().Alloc(size));
    if (!block) return nullptr;
    SysAllocRootWrapper *arena = root.GetArena(desc.arena);
    if (!arena) {
        root.GetBookkeeping().Free(block, size);
        return nullptr;
    }
    char *nameCopy = reinterpret_cast<char *>(block + sizeof(PagedHeap) + sizeof(PagedHeapEngine));
    std::memcpy(nameCopy, name, nameLength + 1);
    auto *heap = new (block) PagedHeap(root, nameCopy, parent, desc, size);
    u32 flags = 0;
    if (desc.flags & HeapTinyBlocks) flags |= PagedHeapEngine::Flag_TinyPools;
    if (!(desc.flags & HeapFixedGranularity)) flags |= PagedHeapEngine::Flag_DynamicSegmentSize;
    heap->m_engine = new (block + sizeof(PagedHeap)) PagedHeapEngine(root, heap, arena, desc, flags);
    if (!heap->m_engine->IsReady()) {
        Destroy(root, heap);
        return nullptr;
    }
    return heap;
}

void PagedHeap::Destroy(PagedHeapRoot &root, PagedHeap *heap) {
    const uptr size = heap->m_allocSize;
    heap->m_engine->ReleaseAll();
    heap->m_engine->~PagedHeapEngine();
    heap->~PagedHeap();
    root.GetBookkeeping().Free(heap, size);
}

// Bookkeeping segments are mapped too, but hold no heap blocks.
HeapSegment *PagedHeap::SegmentOf(const void *p) const {
    HeapSegment *s = m_root.GetPageTable().Lookup(uptr(p));
    return s && s->kind != HeapSegment::Kind_Bookkeeping ? s : nullptr;
}

PagedHeap *PagedHeap::OwnerOf(const void *p) const {
    HeapSegment *s = SegmentOf(p);
    return s ? static_cast<PagedHeap *>(s->heap) : nullptr;
}

void PagedHeap::CreateArena(uptr index, SysAllocSegments *allocator) {
    ScopedLock root(m_root.GetLock());
    m_root.CreateArena(index, allocator);
}

void PagedHeap::DestroyArena(uptr index) {
    ScopedLock root(m_root.GetLock());
    m_root.DestroyArena(index);
}

bool PagedHeap::IsArenaEmpty(uptr index) {
    ScopedLock root(m_root.GetLock());
    return m_root.IsArenaEmpty(index);
}

MemoryHeap *PagedHeap::CreateHeap(const char *name, const HeapDesc &desc) {
    PagedHeap *child;
    {
        ScopedLock root(m_root.GetLock());
        child = m_root.CreateHeap(name, this, desc);
        if (!child) return nullptr;
        ++m_refCount;
    }
    ScopedLock hold(m_lock, m_useLock);
    LinkChild(child);
    return child;
}

void PagedHeap::SetLimitHandler(HeapLimitHandler *handler) {
    ScopedLock hold(m_lock, m_useLock);
    m_engine->SetLimitHandler(handler);
}

void PagedHeap::SetLimit(uptr limit) {
    ScopedLock hold(m_lock, m_useLock);
    const uptr footprint = m_engine->GetFootprint();
    if (limit < m_limit && limit < footprint) limit = footprint;
    m_limit = m_engine->SetLimit(limit);
}

void PagedHeap::AddRef() {
    ScopedLock root(m_root.GetLock());
    ++m_refCount;
}

void PagedHeap::Release() {
    if (!m_parent) {
        ScopedLock root(m_root.GetLock());
        --m_refCount;
        return;
    }
    PagedHeap *parent = Child(m_parent);
    bool destroyed = false;
    {
        ScopedLock parentHold(parent->m_lock, parent->m_useLock);
        ScopedLock root(m_root.GetLock());
        if (--m_refCount == 0) {
            CheckLeaks();
            parent->UnlinkChild(this);
            m_root.DestroyHeap(this);
            destroyed = true;
        }
    }
    if (destroyed) parent->Release();
}

void *PagedHeap::Alloc(uptr size, uptr alignment, const AllocInfo *) {
    ScopedLock hold(m_lock, m_useLock);
    return m_engine->Alloc(size, alignment);
}

void *PagedHeap::Alloc(uptr size, const AllocInfo *) {
    ScopedLock hold(m_lock, m_useLock);
    return m_engine->Alloc(size);
}

void *PagedHeap::Realloc(void *p, uptr size) {
    if (!p) return Alloc(size);
    HeapSegment *s = SegmentOf(p);
    if (!s) return nullptr; // not a block of the heap system
    PagedHeap *owner = Child(s->heap);
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_engine->Realloc(s, p, size);
}

void PagedHeap::Free(void *p) {
    HeapSegment *s = p ? SegmentOf(p) : nullptr;
    if (!s) return; // null, or not a block of the heap system
    PagedHeap *owner = Child(s->heap);
    {
        ScopedLock hold(owner->m_lock, owner->m_useLock);
        owner->m_engine->Free(s, p);
    }
    if (p == owner->m_autoRelease) owner->Release();
}

void *PagedHeap::AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) {
    PagedHeap *owner = OwnerOf(address);
    return (owner ? owner : this)->Alloc(size, alignment, info);
}

void *PagedHeap::AllocInHeapOf(const void *address, uptr size, const AllocInfo *info) {
    PagedHeap *owner = OwnerOf(address);
    return (owner ? owner : this)->Alloc(size, info);
}

MemoryHeap *PagedHeap::GetHeapOf(const void *address) {
    return OwnerOf(address);
}

uptr PagedHeap::GetBlockSize(void *p) {
    HeapSegment *s = SegmentOf(p);
    if (!s) return 0;
    PagedHeap *owner = Child(s->heap);
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_engine->GetBlockSize(s, p);
}

void *PagedHeap::AllocFromSystem(uptr size) {
    ScopedLock root(m_root.GetLock());
    return m_root.AllocFromSystem(size);
}

void PagedHeap::FreeToSystem(void *p, uptr size) {
    ScopedLock root(m_root.GetLock());
    m_root.FreeToSystem(p, size);
}

bool PagedHeap::ReportStats(StatBag &bag) {
    ScopedLock hold(m_lock, m_useLock);
    const uptr local = m_engine->GetFootprint();
    const PagedHeapEngine::Stats stats = m_engine->GetStats();
    AddCounter(bag, StatId_LocalFootprint, local);
    AddCounter(bag, StatId_LocalUsedSpace, m_engine->GetUsedSpace());
    AddCounter(bag, StatId_Granularity, m_desc.granularity);
    AddCounter(bag, StatId_Reserve, m_desc.reserve);
    AddCounter(bag, StatId_Bookkeeping, stats.recordBytes + m_allocSize);
    AddCounter(bag, StatId_Segments, stats.segments);
    AddCounter(bag, StatId_DynamicGranularity, stats.segmentSize);
    AddCounter(bag, StatId_SysDirectSpace, stats.largeBytes);
    uptr children = 0, childFootprint = 0;
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling) {
        if (c->IsExcludedFromTotals()) continue;
        ++children;
        childFootprint += c->GetTotalFootprint();
    }
    if (children) {
        AddCounter(bag, StatId_ChildHeaps, children);
        AddCounter(bag, StatId_ChildFootprint, childFootprint);
    }
    AddCounter(bag, StatId_TotalFootprint, local + childFootprint);
    return true;
}

uptr PagedHeap::GetLocalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    return m_engine->GetFootprint();
}

uptr PagedHeap::GetLocalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    return m_engine->GetUsedSpace();
}

uptr PagedHeap::GetTotalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : m_engine->GetFootprint();
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        total += c->GetTotalFootprint();
    return total;
}

uptr PagedHeap::GetTotalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : m_engine->GetUsedSpace();
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        total += c->GetTotalUsedSpace();
    return total;
}

void PagedHeap::GetRootStats(HeapRootStats &stats) {
    {
        ScopedLock root(m_root.GetLock());
        m_root.GetRootStats(stats);
    }
    stats.excludedFootprint = stats.excludedUsedSpace = 0;
    if (MemoryHeap *global = GetGlobalHeap()) global->AddExcludedStats(stats);
}

void PagedHeap::AddExcludedStats(HeapRootStats &stats) {
    ScopedLock hold(m_lock, m_useLock);
    if (IsExcludedFromTotals()) {
        stats.excludedFootprint += m_engine->GetFootprint();
        stats.excludedUsedSpace += m_engine->GetUsedSpace();
    }
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->AddExcludedStats(stats);
}

void PagedHeap::VisitMemory(HeapMemVisitor *visitor, u32 flags) {
    ScopedLock hold(m_lock, m_useLock);
    m_engine->VisitMemory(visitor, flags);
}

void PagedHeap::VisitRootSegments(HeapSegVisitor *visitor) {
    ScopedLock root(m_root.GetLock());
    m_root.VisitRootSegments(visitor);
}

void PagedHeap::VisitHeapSegments(HeapSegVisitor *visitor) {
    ScopedLock hold(m_lock, m_useLock);
    m_engine->VisitSegments(visitor);
}

void PagedHeap::ReleaseCachedMemory() {
    ScopedLock hold(m_lock, m_useLock);
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->ReleaseCachedMemory();
    m_engine->ReleaseCachedMemory();
}

void PagedHeap::CheckIntegrity() {
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->CheckIntegrity();
}

void PagedHeap::DestroySelf() {
    for (MemoryHeap *c = m_firstChild; c;) {
        MemoryHeap *next = Child(c)->m_nextSibling;
        c->DestroySelf();
        c = next;
    }
    ScopedLock root(m_root.GetLock());
    m_root.DestroyHeap(this);
}

} // namespace Ostra
