/*
 * Gives both kinds of heap one public surface and reaches the engine through a static downcast to
 * the derived heap. Calls that touch the engine or the child list mostly take the heap's own lock
 * around the hooks; allocation first tries a path without it. A child holds a reference on its
 * parent, so destroying a child in Release can carry the release on up the tree. Locks nest from
 * parent to child for the totals, and the root lock, which guards the reference counts, is taken
 * after a heap's lock when both are held.
 */
#pragma once

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

// What the direct and the paged heap share above their allocation engines: locking, references,
// the child tree and the totals over it. Heap reaches its engine through private hooks, called with
// the heap's lock held unless noted: RootLock, OwnerOf and FastAlloc (no lock; true when it served
// the request, from a thread cache), CreateChild and DestroyThis (root lock), EngineAlloc,
// EngineSetLimitHandler, EngineSetLimit (returns the limit it set), EngineFootprint, EngineUsedSpace and
// ReportEngineStats (the counters between the used space and the children's).
template <class Heap> class HeapFront : public MemoryHeap {
public:
    MemoryHeap *CreateHeap(const char *name, const HeapDesc &desc) override;
    void SetLimitHandler(HeapLimitHandler *handler) override;
    void SetLimit(uptr limit) override;
    void AddRef() override;
    void Release() override;
    void *Alloc(uptr size, uptr alignment, const AllocInfo *info) override;
    void *Alloc(uptr size, const AllocInfo *info = nullptr) override;
    void *AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) override;
    void *AllocInHeapOf(const void *address, uptr size, const AllocInfo *info = nullptr) override;
    MemoryHeap *GetHeapOf(const void *address) override;
    bool ReportStats(StatBag &bag) override;
    uptr GetLocalFootprint() override;
    uptr GetTotalFootprint() override;
    uptr GetLocalUsedSpace() override;
    uptr GetTotalUsedSpace() override;
    void DestroySelf() override;
    void AddExcludedStats(HeapRootStats &stats) override;

    uptr GetLimit() const { return m_limit; }

protected:
    // The derived heap is not constructed yet at this point, so no hook may run; the limit is only
    // recorded.
    HeapFront(const char *name, MemoryHeap *parent, const HeapDesc &desc, uptr allocSize)
        : MemoryHeap(name, parent, desc, allocSize), m_limit(desc.limit) {}

    // Every heap in a tree is of the same kind.
    static Heap *Child(MemoryHeap *h) { return static_cast<Heap *>(h); }
    // Add is handed the address of a u64, so the value is widened into a local of that type first.
    static void AddCounter(StatBag &bag, u32 id, uptr value) {
        u64 v = value;
        bag.Add(id, &v);
    }

    // Starts as the descriptor's limit, then holds whatever EngineSetLimit returned.
    uptr m_limit;

private:
    // Valid only when Heap itself derives from HeapFront<Heap>.
    Heap &Self() { return static_cast<Heap &>(*this); }
};

template <class Heap> MemoryHeap *HeapFront<Heap>::CreateHeap(const char *name, const HeapDesc &desc) {
    Heap *child;
    {
        ScopedLock root(Self().RootLock());
        child = Self().CreateChild(name, desc);
        if (!child) return nullptr;
        // This is the child's reference on its parent, given back at the end of the Release that
        // destroys the child. A failed CreateChild returns earlier and leaves the count alone.
        ++m_refCount;
    }
    // Taken only once the root lock is dropped: Release takes a heap lock first and the root lock
    // second, so nesting them the other way here could deadlock. The totals do not see the child
    // until it is linked.
    ScopedLock hold(m_lock, m_useLock);
    LinkChild(child);
    return child;
}

template <class Heap> void HeapFront<Heap>::SetLimitHandler(HeapLimitHandler *handler) {
    ScopedLock hold(m_lock, m_useLock);
    Self().EngineSetLimitHandler(handler);
}

template <class Heap> void HeapFront<Heap>::SetLimit(uptr limit) {
    ScopedLock hold(m_lock, m_useLock);
    const uptr footprint = Self().EngineFootprint();
    // A lowered limit stops at the current footprint. With a limit of 100 and a footprint of 60, a
    // request for 40 becomes 60, while 80 passes unchanged.
    if (limit < m_limit && limit < footprint) limit = footprint;
    m_limit = Self().EngineSetLimit(limit);
}

template <class Heap> void HeapFront<Heap>::AddRef() {
    ScopedLock root(Self().RootLock());
    ++m_refCount;
}

template <class Heap> void HeapFront<Heap>::Release() {
    // A heap without a parent has no list to leave, and is not destroyed here even when its count
    // reaches zero.
    if (!m_parent) {
        ScopedLock root(Self().RootLock());
        --m_refCount;
        return;
    }
    // Kept in a local because m_parent goes with this heap in DestroyThis.
    Heap *parent = Child(m_parent);
    bool destroyed = false;
    {
        // Needed for UnlinkChild, but taken before the count is known to reach zero, since it has
        // to come before the root lock.
        ScopedLock parentHold(parent->m_lock, parent->m_useLock);
        ScopedLock root(Self().RootLock());
        if (--m_refCount == 0) {
            CheckLeaks();
            parent->UnlinkChild(this);
            Self().DestroyThis();
            destroyed = true;
        }
    }
    // Runs after both locks are dropped, because it may destroy the parent, and parentHold would
    // then unlock a lock that no longer exists.
    if (destroyed) parent->Release();
}

template <class Heap> void *HeapFront<Heap>::Alloc(uptr size, uptr alignment, const AllocInfo *) {
    void *p;
    // FastAlloc is told only the size, so a request for more than 16-byte alignment must go to the
    // engine.
    if (alignment <= 16 && Self().FastAlloc(size, p)) return p;
    ScopedLock hold(m_lock, m_useLock);
    return Self().EngineAlloc(size, alignment);
}

template <class Heap> void *HeapFront<Heap>::Alloc(uptr size, const AllocInfo *) {
    void *p;
    if (Self().FastAlloc(size, p)) return p;
    ScopedLock hold(m_lock, m_useLock);
    return Self().EngineAlloc(size);
}

template <class Heap>
void *HeapFront<Heap>::AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) {
    // The owner may be a different heap; its Alloc then takes that heap's lock, not this one's. An
    // address without an owner falls back to this heap.
    Heap *owner = Self().OwnerOf(address);
    return (owner ? owner : &Self())->Alloc(size, alignment, info);
}

template <class Heap>
void *HeapFront<Heap>::AllocInHeapOf(const void *address, uptr size, const AllocInfo *info) {
    Heap *owner = Self().OwnerOf(address);
    return (owner ? owner : &Self())->Alloc(size, info);
}

template <class Heap> MemoryHeap *HeapFront<Heap>::GetHeapOf(const void *address) {
    return Self().OwnerOf(address);
}

template <class Heap> bool HeapFront<Heap>::ReportStats(StatBag &bag) {
    ScopedLock hold(m_lock, m_useLock);
    // Read once for both the local and the total counter, so the two agree within a report.
    const uptr local = Self().EngineFootprint();
    AddCounter(bag, StatId_LocalFootprint, local);
    AddCounter(bag, StatId_LocalUsedSpace, Self().EngineUsedSpace());
    Self().ReportEngineStats(bag);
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

template <class Heap> uptr HeapFront<Heap>::GetLocalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    return Self().EngineFootprint();
}

template <class Heap> uptr HeapFront<Heap>::GetLocalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    return Self().EngineUsedSpace();
}

// An excluded heap leaves out only its own share: at 100 with an ordinary child of 40 it returns
// 40. Each child locks itself while this heap's lock is still held.
template <class Heap> uptr HeapFront<Heap>::GetTotalFootprint() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : Self().EngineFootprint();
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        total += c->GetTotalFootprint();
    return total;
}

template <class Heap> uptr HeapFront<Heap>::GetTotalUsedSpace() {
    ScopedLock hold(m_lock, m_useLock);
    uptr total = IsExcludedFromTotals() ? 0 : Self().EngineUsedSpace();
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        total += c->GetTotalUsedSpace();
    return total;
}

// Collects what the totals leave out, adding to the caller's running sums; the excluded heap of
// 100 above adds 100 here and its child nothing.
template <class Heap> void HeapFront<Heap>::AddExcludedStats(HeapRootStats &stats) {
    ScopedLock hold(m_lock, m_useLock);
    if (IsExcludedFromTotals()) {
        stats.excludedFootprint += Self().EngineFootprint();
        stats.excludedUsedSpace += Self().EngineUsedSpace();
    }
    for (MemoryHeap *c = m_firstChild; c; c = Child(c)->m_nextSibling)
        c->AddExcludedStats(stats);
}

template <class Heap> void HeapFront<Heap>::DestroySelf() {
    for (MemoryHeap *c = m_firstChild; c;) {
        // Read before the child is destroyed, because the link lives inside it.
        MemoryHeap *next = Child(c)->m_nextSibling;
        c->DestroySelf();
        c = next;
    }
    ScopedLock root(Self().RootLock());
    Self().DestroyThis();
}

} // namespace Ostra
