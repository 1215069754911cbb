/*
 * Connects the general heap interface to a PagedHeapEngine, which does the block work, and to the
 * shared PagedHeapRoot, which holds arenas, page table and bookkeeping. Calls that take a block
 * look its address up in the page table and then work on the owning heap's engine under that
 * owner's lock, whichever heap was called. Calls about arenas or system memory take the root lock
 * instead. Where both are needed, the heap lock is taken first and the engine enters the root lock
 * inside it.
 */
#include "wendralruntime/memory/pagedheap.h"

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/pagedheapengine.h"
#include "wendralruntime/memory/pagedheaproot.h"

#include <cstring>
#include <new>

namespace Ostra {

PagedHeap::PagedHeap(PagedHeapRoot &root, const char *name, MemoryHeap *parent, const HeapDesc &desc,
                     uptr allocSize)
    : HeapFront(name, parent, desc, allocSize), m_root(root) {}

PagedHeap::~PagedHeap() = default;

PagedHeap *PagedHeap::Create(PagedHeapRoot &root, const char *name, MemoryHeap *parent,
                             const HeapDesc &desc) {
    const uptr nameLength = std::strlen(name);
    // One block holds the heap record, then the engine, then the name with its terminating zero,
    // so a single Free of m_allocSize bytes returns the lot.
    const uptr size = sizeof(PagedHeap) + sizeof(PagedHeapEngine) + nameLength + 1;
    auto *block = static_cast<unsigned char *>(root.GetBookkeeping().Alloc(size));
    if (!block) return nullptr;
    SysAllocRootWrapper *arena = root.GetArena(desc.arena);
    if (!arena) {
        root.GetBookkeeping().Free(block, size);
        return nullptr;
    }
    // The name is copied behind the two objects because m_name keeps only a pointer; the caller's
    // string may go away after this call.
    char *nameCopy = reinterpret_cast<char *>(block + sizeof(PagedHeap) + sizeof(PagedHeapEngine));
    std::memcpy(nameCopy, name, nameLength + 1);
    auto *heap = new (block) PagedHeap(root, nameCopy, parent, desc, size);
    u32 flags = 0;
    if (desc.flags & HeapTinyBlocks) flags |= PagedHeapEngine::Flag_TinyPools;
    // The descriptor flag is inverted here: segment sizes grow with use unless
    // HeapFixedGranularity asks for a constant size.
    if (!(desc.flags & HeapFixedGranularity)) flags |= PagedHeapEngine::Flag_DynamicSegmentSize;
    heap->m_engine = new (block + sizeof(PagedHeap)) PagedHeapEngine(root, heap, arena, desc, flags);
    // The engine constructor cannot return an error, so its outcome is asked for here. Destroy
    // also copes with an engine that got no segment, since ReleaseAll then finds an empty list.
    if (!heap->m_engine->IsReady()) {
        Destroy(root, heap);
        return nullptr;
    }
    return heap;
}

void PagedHeap::Destroy(PagedHeapRoot &root, PagedHeap *heap) {
    // The size is read first because the record that stores it is destroyed before its memory is
    // returned. The engine must give back its segments before its destructor runs, and the heap
    // goes last since it is the start of the block.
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

Lock &PagedHeap::RootLock() {
    return m_root.GetLock();
}

PagedHeap *PagedHeap::CreateChild(const char *name, const HeapDesc &desc) {
    return m_root.CreateHeap(name, this, desc);
}

void PagedHeap::DestroyThis() {
    m_root.DestroyHeap(this);
}

void *PagedHeap::EngineAlloc(uptr size, uptr alignment) {
    return m_engine->Alloc(size, alignment);
}

void *PagedHeap::EngineAlloc(uptr size) {
    return m_engine->Alloc(size);
}

void PagedHeap::EngineSetLimitHandler(HeapLimitHandler *handler) {
    m_engine->SetLimitHandler(handler);
}

uptr PagedHeap::EngineSetLimit(uptr limit) {
    return m_engine->SetLimit(limit);
}

uptr PagedHeap::EngineFootprint() {
    return m_engine->GetFootprint();
}

uptr PagedHeap::EngineUsedSpace() {
    return m_engine->GetUsedSpace();
}

void PagedHeap::ReportEngineStats(StatBag &bag) {
    const PagedHeapEngine::Stats stats = m_engine->GetStats();
    AddCounter(bag, StatId_Granularity, m_desc.granularity);
    AddCounter(bag, StatId_Reserve, m_desc.reserve);
    // Segment records plus the block that holds this heap, its engine and its name.
    AddCounter(bag, StatId_Bookkeeping, stats.recordBytes + m_allocSize);
    AddCounter(bag, StatId_Segments, stats.segments);
    AddCounter(bag, StatId_DynamicGranularity, stats.segmentSize);
    AddCounter(bag, StatId_SysDirectSpace, stats.largeBytes);
}

void *PagedHeap::Realloc(void *p, uptr size) {
    if (!p) return Alloc(size);
    // From here on the owner of the block matters, not this heap. The lookup comes before any heap
    // lock because it is what tells which lock to take; the segment stays mapped as long as the
    // caller's block is live.
    HeapSegment *s = SegmentOf(p);
    if (!s) return nullptr; // not a block of the heap system
    PagedHeap *owner = Child(s->heap);
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_engine->Realloc(s, p, size);
}

void PagedHeap::Free(void *p) {
    HeapSegment *s = p ? SegmentOf(p) : nullptr;
    if (!s) return; // null, or not a block of the heap system
    // The engine is used under the owner's lock, so a block may be freed through a heap other than
    // the one that allocated it.
    PagedHeap *owner = Child(s->heap);
    {
        ScopedLock hold(owner->m_lock, owner->m_useLock);
        owner->m_engine->Free(s, p);
    }
    // Done after the lock scope has closed, because dropping the last reference may destroy the
    // owner together with the lock the scope would still have to leave. Only the pointer value is
    // compared; the block itself is already gone.
    if (p == owner->m_autoRelease) owner->Release();
}

uptr PagedHeap::GetBlockSize(void *p) {
    HeapSegment *s = SegmentOf(p);
    // An address outside the heap system has size 0.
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

void PagedHeap::GetRootStats(HeapRootStats &stats) {
    {
        // The root lock covers only the root's own figures and is left before the global heap is
        // called.
        ScopedLock root(m_root.GetLock());
        m_root.GetRootStats(stats);
    }
    // Cleared first because the heaps add to these fields; without a global heap they stay zero.
    stats.excludedFootprint = stats.excludedUsedSpace = 0;
    if (MemoryHeap *global = GetGlobalHeap()) global->AddExcludedStats(stats);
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
    // The children are released while this heap's lock is held, so locks are taken from parent to
    // child. Child() is needed for the link because a protected member cannot be reached through a
    // plain MemoryHeap pointer here.
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->ReleaseCachedMemory();
    m_engine->ReleaseCachedMemory();
}

void PagedHeap::CheckIntegrity() {
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->CheckIntegrity();
}

} // namespace Ostra
