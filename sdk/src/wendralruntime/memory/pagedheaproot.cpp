/*
 * Builds, serves and takes down the single root on which the paged heaps stand. Start places the
 * root in static storage and creates the global heap under the root lock; Stop takes down heap,
 * arenas and root in that order. The root is itself a wrapper round the host's allocator: the page
 * map and the bookkeeping allocator draw on it, and the bookkeeping allocator in turn holds the
 * arena wrappers and their pointer table. The arena functions take no lock themselves, so the
 * caller must hold it.
 */
#include "wendralruntime/memory/pagedheaproot.h"

#include "wendralruntime/memory/pagedheap.h"
#include "wendralruntime/memory/roundup.h"

#include <cstring>
#include <new>

namespace Ostra {

PagedHeapRoot *PagedHeapRoot::s_instance = nullptr;
HeapPageTable *PagedHeapRoot::s_pageTable = nullptr;

namespace {
// Raw bytes rather than an object: Start constructs the root here with placement new and Stop
// calls its destructor by hand, so the root can come and go more than once in a process.
alignas(PagedHeapRoot) unsigned char s_rootStorage[sizeof(PagedHeapRoot)];
HeapPageTable s_pageTableStorage;

constexpr uptr PageMapGranule = 256;
constexpr uptr PageMapGranularity = 32768;

} // namespace

PagedHeapRoot::PagedHeapRoot(SysAllocSegments *host) : SysAllocRootWrapper(host), m_lock(0) {
    s_pageTable = &s_pageTableStorage;
    // The order matters: the page map takes its memory through this wrapper, the page table is
    // given the page map, and the bookkeeping allocator is given the page table.
    m_pageMap.Init(this, PageMapGranule, PageMapGranularity);
    s_pageTable->Init(&m_pageMap);
    m_bookkeeping.Init(this, s_pageTable, GetSystemGranularity());
    s_instance = this;
}

PagedHeapRoot::~PagedHeapRoot() {
    s_instance = nullptr;
    s_pageTable = nullptr;
}

SysAllocRootWrapper *PagedHeapRoot::GetArena(uptr index) {
    if (index == 0) return this;
    // Arena 1 sits in slot 0, so an index equal to the capacity is still in range.
    return index <= m_arenaCapacity ? m_arenas[index - 1] : nullptr;
}

PagedHeap *PagedHeapRoot::CreateHeap(const char *name, MemoryHeap *parent, const MemoryHeap::HeapDesc &desc) {
    return PagedHeap::Create(*this, name, parent, desc);
}

void PagedHeapRoot::DestroyHeap(PagedHeap *heap) {
    PagedHeap::Destroy(*this, heap);
}

void PagedHeapRoot::CreateArena(uptr index, SysAllocSegments *allocator) {
    if (index == 0) return;
    if (index > m_arenaCapacity) {
        // Index 17 with 16 slots present gives 32 slots. The new table is cleared first, so that
        // slots beyond the copied ones read as absent arenas.
        const uptr capacity = RoundUp(index, 16);
        auto **arenas = static_cast<SysAllocRootWrapper **>(m_bookkeeping.Alloc(capacity * sizeof(void *)));
        if (!arenas) return;
        std::memset(arenas, 0, capacity * sizeof(void *));
        if (m_arenas) {
            std::memcpy(arenas, m_arenas, m_arenaCapacity * sizeof(void *));
            m_bookkeeping.Free(m_arenas, m_arenaCapacity * sizeof(void *));
        }
        m_arenas = arenas;
        m_arenaCapacity = capacity;
    }
    void *storage = m_bookkeeping.Alloc(sizeof(SysAllocRootWrapper));
    if (storage) m_arenas[index - 1] = new (storage) SysAllocRootWrapper(allocator);
}

bool PagedHeapRoot::IsArenaEmpty(uptr index) {
    SysAllocRootWrapper *arena = GetArena(index);
    return !arena || arena->GetUsedSpace() == 0;
}

void PagedHeapRoot::DestroyArena(uptr index) {
    SysAllocRootWrapper *arena = index ? GetArena(index) : nullptr;
    if (!arena || arena->GetUsedSpace() != 0) return; // an arena in use stays
    arena->~SysAllocRootWrapper();
    m_bookkeeping.Free(arena, sizeof(SysAllocRootWrapper));
    m_arenas[index - 1] = nullptr;
}

void PagedHeapRoot::ReleaseEmptyArenas() {
    // DestroyArena reads and clears slots of the table, so the table goes back after the loop. The
    // count stops at 1 because index 0 means the root itself.
    for (uptr i = m_arenaCapacity; i > 0; --i)
        DestroyArena(i);
    if (m_arenas) m_bookkeeping.Free(m_arenas, m_arenaCapacity * sizeof(void *));
    m_arenas = nullptr;
    m_arenaCapacity = 0;
}

void *PagedHeapRoot::AllocFromSystem(uptr size) {
    // With a granularity of 4096, 5000 bytes take 8192. FreeToSystem repeats the rounding, so the
    // caller hands back the size it asked for and the wrapper's byte count balances.
    return Alloc(RoundUp(size, GetSystemGranularity()), GetMinAlignment());
}

void PagedHeapRoot::FreeToSystem(void *p, uptr size) {
    Free(p, RoundUp(size, GetSystemGranularity()), GetMinAlignment());
}

void PagedHeapRoot::GetRootStats(HeapRootStats &stats) {
    stats.systemFootprint = GetFootprint();
    stats.systemUsedSpace = GetUsedSpace();
    stats.pageMapFootprint = m_pageMap.GetFootprint();
    stats.pageMapUsedSpace = m_pageMap.GetUsedSpace();
    stats.bookkeepingFootprint = m_bookkeeping.GetFootprint();
    stats.bookkeepingUsedSpace = m_bookkeeping.GetUsedSpace();
}

void PagedHeapRoot::VisitRootSegments(HeapSegVisitor *visitor) {
    VisitSegments(visitor, 1, 129);
    m_pageMap.VisitSegments(visitor, 2, 130);
    m_bookkeeping.VisitSegments(visitor, 3, 131);
}

bool PagedHeapRoot::Start(SysAllocSegments *host, const MemoryHeap::HeapDesc &desc) {
    // A root left by an earlier call is reused with its first host, and the host passed now is
    // ignored.
    if (!s_pageTable && !s_instance) new (s_rootStorage) PagedHeapRoot(host);
    PagedHeapRoot &root = *s_instance;
    ScopedLock hold(root.GetLock());
    if (MemoryHeap::GetGlobalHeap()) return false;
    MemoryHeap::HeapDesc globalDesc = desc;
    globalDesc.heapId = 1;
    PagedHeap *global = root.CreateHeap("Global", nullptr, globalDesc);
    MemoryHeap::SetGlobalHeap(global);
    return global != nullptr;
}

void PagedHeapRoot::Stop() {
    PagedHeapRoot *root = s_instance;
    if (!root) return;
    {
        // The lock is a member of the root, so this block must end and release it before the
        // destructor runs below.
        ScopedLock hold(root->GetLock());
        if (MemoryHeap *global = MemoryHeap::GetGlobalHeap()) {
            global->CheckLeaks();
            global->DestroySelf();
            MemoryHeap::SetGlobalHeap(nullptr);
        }
        root->ReleaseEmptyArenas();
    }
    root->~PagedHeapRoot();
}

bool SysAllocSegments::StartHeapSystem(const MemoryHeap::HeapDesc &desc) {
    return PagedHeapRoot::Start(this, desc);
}

void SysAllocSegments::StopHeapSystem() {
    PagedHeapRoot::Stop();
}

} // namespace Ostra
