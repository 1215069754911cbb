/*
 * Ties each thread's cache of waiting blocks to one heap at a time and takes it apart again.
 * Attaching resets the cache's fields and links it into the heap's list under the heap's lock;
 * from then on the inline push and pop work on it without that lock. The tie is undone by the
 * thread's exit or by the heap's end, both under the registry lock, so that only one of them gives
 * the blocks back. The sums at the end walk the same list.
 */
#include "wendralruntime/memory/heapthreadcache.h"

#include <initializer_list>
#include <new>

namespace Ostra {

thread_local constinit HeapThreadCaches t_heapThreadCaches = {};

namespace {

void ReturnAll(HeapCacheOwner *owner, HeapThreadCache &c) {
    for (u32 i = 0; i < HeapThreadCache::Classes; ++i)
        TrimHeapThreadCache(owner, c, i, 0);
}

// Runs after ReturnAll, as nothing leads from the cache to this heap once the owner is null. The
// large-block counts move into the heap's own, since its sums no longer reach this cache.
void Unlink(HeapCacheOwner *owner, HeapThreadCache &c) {
    if (c.prev)
        c.prev->next = c.next;
    else
        owner->m_threadCaches = c.next;
    if (c.next) c.next->prev = c.prev;
    c.next = c.prev = nullptr;
    owner->TakeLargeCounts(c.large);
    c.owner.store(nullptr, std::memory_order_relaxed);
}

// Gives the thread's waiting blocks back when it exits; later frees of the thread take the lock.
struct ThreadExitFlush {
    ~ThreadExitFlush() {
        ScopedLock registry(HeapCacheRegistryLock());
        HeapThreadCaches &t = t_heapThreadCaches;
        // Set even when no heap is cached, so that frees in later thread-local destructors cannot
        // attach a cache that nothing would empty.
        t.state = HeapThreadCaches::Gone;
        HeapThreadCache &c = t.cache;
        if (HeapCacheOwner *owner = c.owner.load(std::memory_order_relaxed)) {
            ScopedLock hold(owner->GetCacheLock());
            ReturnAll(owner, c);
            Unlink(owner, c);
        }
    }
    bool armed = false;
};

thread_local ThreadExitFlush t_exitFlush;

} // namespace

Lock &HeapCacheRegistryLock() {
    alignas(Lock) static unsigned char storage[sizeof(Lock)];
    static Lock *lock = new (storage) Lock(0);
    return *lock;
}

HeapThreadCache *AttachHeapThreadCache(HeapCacheOwner *owner) {
    HeapThreadCaches &t = t_heapThreadCaches;
    HeapThreadCache &c = t.cache;
    if (t.state == HeapThreadCaches::Gone || c.owner.load(std::memory_order_relaxed)) return nullptr;
    if (t.state == HeapThreadCaches::Fresh) {
        t_exitFlush.armed = true; // constructs it, so that it runs at exit
        t.state = HeapThreadCaches::Active;
    }
    // A heap that went while cached took its blocks back when it detached this entry.
    for (u32 i = 0; i < HeapThreadCache::Classes; ++i) {
        c.lists[i] = nullptr;
        c.counts[i] = 0;
        c.refill[i] = 0;
    }
    c.bytes.store(0, std::memory_order_relaxed);
    c.blocks.store(0, std::memory_order_relaxed);
    for (std::atomic<uptr> *count : {&c.large.footprint, &c.large.used, &c.large.blocks})
        count->store(0, std::memory_order_relaxed);
    // The heap can reach the cache once it is linked, so the counts its sums read are zeroed
    // before this.
    ScopedLock hold(owner->GetCacheLock());
    c.prev = nullptr;
    c.next = owner->m_threadCaches;
    if (c.next) c.next->prev = &c;
    owner->m_threadCaches = &c;
    c.owner.store(owner, std::memory_order_relaxed);
    return &c;
}

void TrimHeapThreadCache(HeapCacheOwner *owner, HeapThreadCache &c, u32 index, u32 keep) {
    const uptr bytes = HeapCacheClassBytes(index);
    // Each pop lowers the count by one: with 10 waiting and keep 4, the 6 freed last go back.
    while (c.counts[index] > keep)
        owner->ReturnCachedBlock(c, HeapCachePop(c, index, bytes));
}

void FlushHeapThreadCache(HeapCacheOwner *owner) {
    HeapThreadCache &c = t_heapThreadCaches.cache;
    if (c.owner.load(std::memory_order_relaxed) != owner) return;
    ScopedLock hold(owner->GetCacheLock());
    ReturnAll(owner, c);
}

void DetachHeapThreadCaches(HeapCacheOwner *owner) {
    ScopedLock hold(owner->GetCacheLock());
    // Unlink advances the head, so the loop ends at null.
    while (HeapThreadCache *c = owner->m_threadCaches) {
        ReturnAll(owner, *c);
        Unlink(owner, *c);
    }
}

uptr HeapCachedBytes(const HeapCacheOwner *owner) {
    uptr sum = 0;
    for (const HeapThreadCache *c = owner->m_threadCaches; c; c = c->next)
        sum += c->bytes.load(std::memory_order_relaxed);
    return sum;
}

uptr HeapCachedBlocks(const HeapCacheOwner *owner) {
    uptr sum = 0;
    for (const HeapThreadCache *c = owner->m_threadCaches; c; c = c->next)
        sum += c->blocks.load(std::memory_order_relaxed);
    return sum;
}

HeapLargeTotals HeapThreadLargeTotals(const HeapCacheOwner *owner) {
    HeapLargeTotals sum;
    // One thread's count may have wrapped: 3 blocks here and 2^64 - 1 there add up to 2.
    for (const HeapThreadCache *c = owner->m_threadCaches; c; c = c->next) {
        sum.footprint += c->large.footprint.load(std::memory_order_relaxed);
        sum.used += c->large.used.load(std::memory_order_relaxed);
        sum.blocks += c->large.blocks.load(std::memory_order_relaxed);
    }
    return sum;
}

} // namespace Ostra
