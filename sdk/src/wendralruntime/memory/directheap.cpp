#include "wendralruntime/memory/directheap.h"

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/heapcore.h"
#include "wendralruntime/memory/heappageregistry.h"
#include "wendralruntime/memory/largeblockmap.h"
#include "wendralruntime/memory/sysalloc.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace Ostra {

namespace {
alignas(HeapPageRegistry) unsigned char s_registryStorage[sizeof(HeapPageRegistry)];
} // namespace

DirectHeap::DirectHeap(HeapPageRegistry &registry, const char *name, MemoryHeap *parent, const HeapDesc &desc,
                       uptr allocSize, HeapCore *core)
    : HeapFront(name, parent, desc, allocSize), m_registry(registry), m_core(core) {}

DirectHeap::~DirectHeap() = default;

DirectHeap *DirectHeap::Create(HeapPageRegistry &registry, const char *name, MemoryHeap *parent,
                               const HeapDesc &desc) {
    const uptr nameLength = std::strlen(name);
    const uptr size = (sizeof(DirectHeap) + sizeof(HeapCore) + nameLength + 16) & ~uptr(15);
    auto *block = static_cast<unsigned char *>(registry.GetSysAlloc()->Alloc(size, 8));
    if (!block) return nullptr;
    auto *core = new (block + sizeof(DirectHeap))
        HeapCore(registry, reinterpret_cast<DirectHeap *>(block), desc.minAlignment, desc.limit);
    char *nameCopy = reinterpret_cast<char *>(block + sizeof(DirectHeap) + sizeof(HeapCore));
    std::memcpy(nameCopy, name, nameLength + 1);
    auto *heap = new (block) DirectHeap(registry, nameCopy, parent, desc, size, core);
    heap->m_threadCached = !parent && (desc.flags & HeapNoLock) == 0 && desc.minAlignment <= GranuleSize;
    heap->m_unlockedLarge = heap->m_threadCached && registry.GetSysAlloc()->IsThreadSafe();
    if (heap->m_unlockedLarge) core->SetThreadCounts(heap);
    return heap;
}

void DirectHeap::Destroy(HeapPageRegistry &registry, DirectHeap *heap) {
    const uptr size = heap->m_allocSize;
    heap->m_core->~HeapCore();
    heap->~DirectHeap();
    registry.GetSysAlloc()->Free(heap, size, 8);
}

// Only the global heap keeps thread caches, and only this destroys it. The caches go back before
// the root lock is taken for the destruction: the heap's lock comes before the root lock, always.
void DirectHeap::DestroySelf() {
    if (m_threadCached) DetachHeapThreadCaches(this);
    HeapFront::DestroySelf();
}

DirectHeap *DirectHeap::OwnerOf(const void *p) {
    if (HeapPageDesc *page = m_registry.FindPage(p)) return static_cast<DirectHeap *>(page->owner);
    return static_cast<DirectHeap *>(m_registry.GetLargeBlocks().Find(p).GetOwner());
}

Lock &DirectHeap::RootLock() {
    return m_registry.GetLock();
}

DirectHeap *DirectHeap::CreateChild(const char *name, const HeapDesc &desc) {
    return Create(m_registry, name, this, desc);
}

void DirectHeap::DestroyThis() {
    Destroy(m_registry, this);
}

void *DirectHeap::EngineAlloc(uptr size, uptr alignment) {
    return m_core->AllocAligned(size, alignment);
}

void *DirectHeap::EngineAlloc(uptr size) {
    return m_core->Alloc(size);
}

void DirectHeap::EngineSetLimitHandler(HeapLimitHandler *handler) {
    m_core->SetLimitHandler(handler);
}

// Under a limit every block takes the locked path; the core checks it against the threads' large
// blocks too.
uptr DirectHeap::EngineSetLimit(uptr limit) {
    m_core->SetLimit(limit);
    return limit;
}

// Threads count the large blocks they take and free apart (a block freed on another thread is
// subtracted there), and the sums are read while blocks move: a read between one thread's
// subtraction and another's addition falls below zero for a moment, which reports as none rather
// than as a wrapped, huge figure.
static uptr NoneBelowZero(uptr total) {
    return static_cast<std::intptr_t>(total) < 0 ? 0 : total;
}

uptr DirectHeap::EngineFootprint() {
    if (!m_threadCached) return m_core->GetFootprint();
    return NoneBelowZero(m_core->GetFootprint() + HeapThreadLargeTotals(this).footprint);
}

uptr DirectHeap::EngineUsedSpace() {
    if (!m_threadCached) return m_core->GetUsed();
    return NoneBelowZero(m_core->GetUsed() + HeapThreadLargeTotals(this).used - HeapCachedBytes(this));
}

// The direct heap has no segments or reserve; it reports them as zero.
void DirectHeap::ReportEngineStats(StatBag &bag) {
    for (u32 id : {StatId_Granularity, StatId_Reserve, StatId_Bookkeeping, StatId_Segments,
                   StatId_DynamicGranularity, StatId_SysDirectSpace})
        AddCounter(bag, id, 0);
}

void *DirectHeap::Realloc(void *p, uptr size) {
    DirectHeap *owner = p ? OwnerOf(p) : this;
    if (!owner) return nullptr;
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_core->Realloc(p, size);
}

// Thread caches -----------------------------------------------------------------------------------

bool DirectHeap::FastAlloc(uptr size, void *&p) {
    if (!m_threadCached) return false;
    if (size > HeapSmallBlockMax) {
        HeapThreadCache *c = UnlockedLargeCache();
        if (!c) return false;
        p = AllocLarge(*c, size);
        return true;
    }
    HeapThreadCache *c = FindHeapThreadCache(this);
    if (!c) return false;
    const u32 index = size ? u32((size - 1) / GranuleSize) : 0;
    p = c->counts[index] ? HeapCachePop(*c, index, uptr(index + 1) * GranuleSize) : RefillAlloc(*c, index);
    return true;
}

// A miss takes the block and, without a limit to respect, a batch for the next requests that
// doubles on each later miss, up to a quarter of a list. An overflowing list gives a quarter back:
// a thread whose live blocks of one size swing by less than three quarters of a list then settles
// without the lock, where trimming to half and refilling half would meet it twice a swing.
void *DirectHeap::RefillAlloc(HeapThreadCache &c, u32 index) {
    const uptr bytes = uptr(index + 1) * GranuleSize;
    ScopedLock hold(m_lock);
    void *p = m_core->Alloc(bytes);
    if (!p) {
        // What waits in this thread's cache may hold the pages the request needs.
        for (u32 i = 0; i < HeapThreadCache::Classes; ++i)
            TrimHeapThreadCache(this, c, i, 0);
        return m_core->Alloc(bytes);
    }
    if (m_core->GetLimit() != 0) return p;
    // The first batch is a few cache lines, so that threads starting together do not share lines.
    const u32 extras = c.refill[index] ? c.refill[index] : u32(256 / bytes);
    for (u32 n = extras; n > 0; --n) {
        void *extra = m_core->Alloc(bytes);
        if (!extra) break;
        HeapCachePush(c, index, extra, bytes);
    }
    const u32 most = HeapCacheListLimits[index] / 4, next = extras ? 2 * extras : 1;
    c.refill[index] = u16(next < most ? next : most);
    return p;
}

// The block's size comes from its page's map without the lock. Other frees and allocations of
// the page rewrite only their own blocks' codes (atomic words, under the lock), and this block's
// codes stay as they are while it is live.
bool DirectHeap::CacheFree(HeapPageDesc *page, void *p) {
    if (!m_threadCached || p == m_autoRelease) return false;
    const uptr bytes = GranuleBlockSize(page, p);
    if (bytes - 1 >= HeapSmallBlockMax) return false; // grown in place past the small sizes
    HeapThreadCache *c = FindHeapThreadCache(this);
    if (!c) return false;
    const u32 index = u32(bytes / GranuleSize) - 1;
    HeapCachePush(*c, index, p, bytes);
    const u32 limit = HeapCacheListLimits[index];
    if (c->counts[index] > limit) {
        ScopedLock hold(m_lock);
        TrimHeapThreadCache(this, *c, index, limit - limit / 4);
    }
    return true;
}

// A miss takes one block of the list's size from the system; large blocks come back one by one,
// unlike small ones, as each is a call to the system allocator either way.
void *DirectHeap::AllocLarge(HeapThreadCache &c, uptr size) {
    if (size > HeapThreadCache::LargestCached) return m_core->AllocLargeUnlocked(size, c.large);
    const u32 index = HeapCacheClassAtLeast(size);
    const uptr bytes = HeapCacheClassBytes(index);
    return c.counts[index] ? HeapCachePop(c, index, bytes) : m_core->AllocLargeUnlocked(bytes, c.large);
}

// Only blocks of a list's exact size and the unlocked path's alignment wait; an overflowing list
// gives a quarter back without the lock, as unlocked large blocks go back.
bool DirectHeap::CacheFreeLarge(HeapThreadCache &c, const LargeBlock &block, void *p) {
    const uptr bytes = uptr(block.header) - uptr(p);
    if (p == m_autoRelease || block.GetAlignment() != 16 || bytes <= HeapSmallBlockMax ||
        bytes > HeapThreadCache::LargestCached)
        return false; // a block shrunk in place to a small size stays out of the small lists
    const u32 index = HeapCacheClassAtLeast(bytes);
    if (HeapCacheClassBytes(index) != bytes) return false; // not taken through a list
    HeapCachePush(c, index, p, bytes);
    const u32 limit = HeapCacheListLimits[index];
    if (c.counts[index] > limit) TrimHeapThreadCache(this, c, index, limit - limit / 4);
    return true;
}

// A large block leaves the counts of the cache it waited in: the sums stay exact whichever
// thread's counts took it.
void DirectHeap::ReturnCachedBlock(HeapThreadCache &c, void *block) {
    if (HeapPageDesc *page = m_registry.FindPage(block))
        m_core->FreeSmall(page, block);
    else if (const LargeBlock large = m_registry.GetLargeBlocks().Find(block))
        m_core->FreeLargeUnlocked(large, block, c.large);
}

void DirectHeap::TakeLargeCounts(HeapLargeCounts &counts) {
    m_core->AddCounts(counts.footprint.exchange(0, std::memory_order_relaxed),
                      counts.used.exchange(0, std::memory_order_relaxed),
                      counts.blocks.exchange(0, std::memory_order_relaxed));
}

HeapThreadCache *DirectHeap::UnlockedLargeCache() {
    if (!m_unlockedLarge || m_core->GetLimit() != 0) return nullptr;
    return FindHeapThreadCache(this);
}

void DirectHeap::ReleaseCachedMemory() {
    if (m_threadCached) FlushHeapThreadCache(this);
}

void DirectHeap::Free(void *p) {
    if (!p) return;
    DirectHeap *owner;
    if (HeapPageDesc *page = m_registry.FindPage(p)) {
        owner = static_cast<DirectHeap *>(page->owner);
        if (owner->CacheFree(page, p)) return;
        ScopedLock hold(owner->m_lock, owner->m_useLock);
        owner->m_core->FreeSmall(page, p);
    } else {
        owner = FreeLargeBlock(p);
        if (!owner) return; // not a block of the heap system
    }
    if (p == owner->m_autoRelease) owner->Release();
}

// The block's owner comes from the map without a lock; the core takes the root lock after the
// owner's, the usual order.
DirectHeap *DirectHeap::FreeLargeBlock(void *p) {
    const LargeBlock block = m_registry.GetLargeBlocks().Find(p);
    if (!block) return nullptr;
    auto *owner = static_cast<DirectHeap *>(block.GetOwner());
    if (HeapThreadCache *c = owner->UnlockedLargeCache()) {
        if (!owner->CacheFreeLarge(*c, block, p)) owner->m_core->FreeLargeUnlocked(block, p, c->large);
        return owner;
    }
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    owner->m_core->FreeLarge(block, p);
    return owner;
}

uptr DirectHeap::GetBlockSize(void *p) {
    DirectHeap *owner = OwnerOf(p);
    if (!owner) return 0;
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_core->UsableSize(p);
}

void *DirectHeap::AllocFromSystem(uptr size) {
    ScopedLock root(m_registry.GetLock());
    return m_registry.GetSysAlloc()->Alloc(size, 8);
}

void DirectHeap::FreeToSystem(void *p, uptr size) {
    ScopedLock root(m_registry.GetLock());
    m_registry.GetSysAlloc()->Free(p, size, 8);
}

void DirectHeap::GetRootStats(HeapRootStats &stats) {
    stats = HeapRootStats{};
    AddExcludedStats(stats);
    stats.systemFootprint = GetTotalFootprint() + stats.excludedFootprint;
    stats.systemUsedSpace = GetTotalUsedSpace() + stats.excludedUsedSpace;
}

// Blocks waiting in thread caches are free to their callers: they are no leak.
bool DirectHeap::CheckLeaks() {
    const uptr cachedBlocks = m_threadCached ? HeapCachedBlocks(this) : 0;
    const uptr unlockedBlocks = m_threadCached ? HeapThreadLargeTotals(this).blocks : 0;
    if (m_core->GetAllocationCount() + unlockedBlocks != cachedBlocks || EngineUsedSpace() != 0) return true;
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        if (c->CheckLeaks()) return true;
    return false;
}

bool SysAllocBytes::StartHeapSystem(const MemoryHeap::HeapDesc &desc) {
    if (!HeapPageRegistry::Get()) new (s_registryStorage) HeapPageRegistry(this);
    HeapPageRegistry &registry = *HeapPageRegistry::Get();
    ScopedLock root(registry.GetLock());
    if (MemoryHeap::GetGlobalHeap()) return false;
    MemoryHeap::HeapDesc globalDesc = desc;
    globalDesc.heapId = 1;
    DirectHeap *global = DirectHeap::Create(registry, "Global", nullptr, globalDesc);
    MemoryHeap::SetGlobalHeap(global);
    return global != nullptr;
}

void SysAllocBytes::StopHeapSystem() {
    HeapPageRegistry *registry = HeapPageRegistry::Get();
    if (!registry) return;
    {
        // The locks in the order every thread takes them: this one (a leaving thread takes it
        // first), then the heap's, then the root lock.
        ScopedLock caches(HeapCacheRegistryLock());
        if (MemoryHeap *global = MemoryHeap::GetGlobalHeap()) {
            global->DestroySelf();
            ScopedLock root(registry->GetLock());
            MemoryHeap::SetGlobalHeap(nullptr);
        }
    }
    registry->~HeapPageRegistry();
}

} // namespace Ostra
