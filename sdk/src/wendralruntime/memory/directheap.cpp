#include "wendralruntime/memory/directheap.h"

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/heapcore.h"
#include "wendralruntime/memory/heappageregistry.h"
#include "wendralruntime/memory/largeblocktrie.h"
#include "wendralruntime/memory/sysalloc.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace Ostra {

namespace {
alignas(HeapPageRegistry) unsigned char s_registryStorage[sizeof(HeapPageRegistry)];

void AddCounter(StatBag &bag, u32 id, uptr value) {
    u64 v = value;
    bag.Add(id, &v);
}
} // namespace

DirectHeap::DirectHeap(HeapPageRegistry &registry, const char *name, MemoryHeap *parent, const HeapDesc &desc,
                       uptr allocSize, HeapCore *core)
    : MemoryHeap(name, parent, desc, allocSize), m_registry(registry), m_core(core), m_limit(desc.limit) {}

DirectHeap::~DirectHeap() = default;

DirectHeap *DirectHeap::Create(HeapPageRegistry &registry, const char *name, MemoryHeap *parent,
                               const HeapDesc &desc) {
    const uptr nameLength = std::strlen(name);
    const uptr size = (sizeof(DirectHeap) + sizeof(HeapCore) + nameLength + 16) & ~uptr(15);
    auto *block = static_cast<unsigned char *>(registry.GetSysAlloc()->Alloc(size, 8));
    if (!block) return nullptr;
    auto *heap = reinterpret_cast<DirectHeap *>(block);
    auto *core = new (block + sizeof(DirectHeap)) HeapCore(registry, heap, desc.minAlignment, desc.limit);
    char *nameCopy = reinterpret_cast<char *>(block + sizeof(DirectHeap) + sizeof(HeapCore));
    std::memcpy(nameCopy, name, nameLength + 1);
    return new (block) DirectHeap(registry, nameCopy, parent, desc, size, core);
}

void DirectHeap::Destroy(HeapPageRegistry &registry, DirectHeap *heap) {
    const uptr size = heap->m_allocSize;
    heap->m_core->~HeapCore();
    heap->~DirectHeap();
    registry.GetSysAlloc()->Free(heap, size, 8);
}

DirectHeap *DirectHeap::OwnerOf(const void *p) {
    if (HeapPageDesc *page = m_registry.FindPage(p)) return static_cast<DirectHeap *>(page->owner);
    ScopedLock root(m_registry.GetLock());
    LargeBlockHeader *header = FindLargeBlock(*m_registry.GetLargeBlockRoot(), uptr(p));
    return header ? static_cast<DirectHeap *>(header->GetOwner()) : nullptr;
}

MemoryHeap *DirectHeap::CreateHeap(const char *name, const HeapDesc &desc) {
    DirectHeap *child;
    {
        ScopedLock root(m_registry.GetLock());
        child = Create(m_registry, name, this, desc);
        if (!child) return nullptr;
        ++m_refCount;
    }
    ScopedLock hold(m_lock, m_useLock);
    LinkChild(child);
    return child;
}

void DirectHeap::SetLimitHandler(HeapLimitHandler *handler) {
    ScopedLock hold(m_lock, m_useLock);
    m_core->SetLimitHandler(handler);
}

void DirectHeap::SetLimit(uptr limit) {
    ScopedLock hold(m_lock, m_useLock);
    const uptr footprint = m_core->GetFootprint();
    if (limit < m_limit && limit < footprint) limit = footprint;
    m_core->SetLimit(limit);
    m_limit = limit;
}

void DirectHeap::AddRef() {
    ScopedLock root(m_registry.GetLock());
    ++m_refCount;
}

void DirectHeap::Release() {
    if (!m_parent) {
        ScopedLock root(m_registry.GetLock());
        --m_refCount;
        return;
    }
    auto *parent = static_cast<DirectHeap *>(m_parent);
    bool destroyed = false;
    {
        ScopedLock parentHold(parent->m_lock, parent->m_useLock);
        ScopedLock root(m_registry.GetLock());
        if (--m_refCount == 0) {
            CheckLeaks();
            parent->UnlinkChild(this);
            Destroy(m_registry, this);
            destroyed = true;
        }
    }
    if (destroyed) parent->Release();
}

void *DirectHeap::Alloc(uptr size, uptr alignment, const AllocInfo *) {
    ScopedLock hold(m_lock, m_useLock);
    return m_core->AllocAligned(size, alignment);
}

void *DirectHeap::Alloc(uptr size, const AllocInfo *) {
    ScopedLock hold(m_lock, m_useLock);
    return m_core->Alloc(size);
}

void *DirectHeap::Realloc(void *p, uptr size) {
    DirectHeap *owner = p ? OwnerOf(p) : this;
    if (!owner) return nullptr;
    ScopedLock hold(owner->m_lock, owner->m_useLock);
    return owner->m_core->Realloc(p, size);
}

void DirectHeap::Free(void *p) {
    if (!p) return;
    DirectHeap *owner;
    if (HeapPageDesc *page = m_registry.FindPage(p)) {
        owner = static_cast<DirectHeap *>(page->owner);
        ScopedLock hold(owner->m_lock, owner->m_useLock);
        owner->m_core->FreeSmall(page, p);
    } else {
        owner = OwnerOf(p);
        if (!owner) return; // not a block of the heap system
        ScopedLock hold(owner->m_lock, owner->m_useLock);
        ScopedLock root(m_registry.GetLock());
        owner->m_core->FreeLarge(FindLargeBlock(*m_registry.GetLargeBlockRoot(), uptr(p)), p);
    }
    if (p == owner->m_autoRelease) owner->Release();
}

void *DirectHeap::AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) {
    DirectHeap *owner = OwnerOf(address);
    return (owner ? owner : this)->Alloc(size, alignment, info);
}

void *DirectHeap::AllocInHeapOf(const void *address, uptr size, const AllocInfo *info) {
    DirectHeap *owner = OwnerOf(address);
    return (owner ? owner : this)->Alloc(size, info);
}

MemoryHeap *DirectHeap::GetHeapOf(const void *address) {
    return OwnerOf(address);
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

bool DirectHeap::ReportStats(StatBag &bag) {
    ScopedLock hold(m_lock, m_useLock);
    const uptr local = m_core->GetFootprint();
    AddCounter(bag, StatId_LocalFootprint, local);
    AddCounter(bag, StatId_LocalUsedSpace, m_core->GetUsed());
    for (u32 id : {StatId_Granularity, StatId_Reserve, StatId_Bookkeeping, StatId_Segments,
                   StatId_DynamicGranularity, StatId_SysDirectSpace})
        AddCounter(bag, id, 0);
    uptr children = 0, childFootprint = 0;
    for (MemoryHeap *c = m_firstChild; c; c = static_cast<DirectHeap *>(c)->m_nextSibling) {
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

uptr DirectHeap::GetLocalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    return m_core->GetFootprint();
}

uptr DirectHeap::GetLocalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    return m_core->GetUsed();
}

uptr DirectHeap::GetTotalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : m_core->GetFootprint();
    for (MemoryHeap *c = m_firstChild; c; c = static_cast<DirectHeap *>(c)->m_nextSibling)
        total += c->GetTotalFootprint();
    return total;
}

uptr DirectHeap::GetTotalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : m_core->GetUsed();
    for (MemoryHeap *c = m_firstChild; c; c = static_cast<DirectHeap *>(c)->m_nextSibling)
        total += c->GetTotalUsedSpace();
    return total;
}

void DirectHeap::GetRootStats(HeapRootStats &stats) {
    stats = HeapRootStats{};
    AddExcludedStats(stats);
    stats.systemFootprint = GetTotalFootprint() + stats.excludedFootprint;
    stats.systemUsedSpace = GetTotalUsedSpace() + stats.excludedUsedSpace;
}

void DirectHeap::AddExcludedStats(HeapRootStats &stats) {
    ScopedLock hold(m_lock, m_useLock);
    if (IsExcludedFromTotals()) {
        stats.excludedFootprint += m_core->GetFootprint();
        stats.excludedUsedSpace += m_core->GetUsed();
    }
    for (MemoryHeap *c = m_firstChild; c; c = static_cast<DirectHeap *>(c)->m_nextSibling)
        c->AddExcludedStats(stats);
}

void DirectHeap::DestroySelf() {
    for (MemoryHeap *c = m_firstChild; c;) {
        MemoryHeap *next = static_cast<DirectHeap *>(c)->m_nextSibling;
        c->DestroySelf();
        c = next;
    }
    ScopedLock root(m_registry.GetLock());
    Destroy(m_registry, this);
}

bool DirectHeap::CheckLeaks() {
    if (m_core->GetAllocationCount() != 0 || m_core->GetUsed() != 0) return true;
    for (MemoryHeap *c = m_firstChild; c; c = static_cast<DirectHeap *>(c)->m_nextSibling)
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
        ScopedLock root(registry->GetLock());
        if (MemoryHeap *global = MemoryHeap::GetGlobalHeap()) {
            global->CheckLeaks();
            global->DestroySelf();
            MemoryHeap::SetGlobalHeap(nullptr);
        }
    }
    registry->~HeapPageRegistry();
}

} // namespace Ostra
