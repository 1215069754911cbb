#include "foundation/memory/thread_cache.h"

#include "foundation/thread/mutex.h"

#include <new>

namespace tarrowen {

thread_local constinit ThreadCaches thread_caches = {};

namespace {

// Orders a thread's exit against the destruction of the owners it cached (always taken before an
// owner's lock). Built on first use and never destroyed: allocators may outlive every static object.
Mutex &registry_mutex() {
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex *mutex = new (storage) Mutex;
    return *mutex;
}

struct OwnerGuard {
    explicit OwnerGuard(ThreadCacheOwner *owner) : owner(owner) { owner->lock_caches(); }
    ~OwnerGuard() { owner->unlock_caches(); }
    OwnerGuard(const OwnerGuard &) = delete;
    OwnerGuard &operator=(const OwnerGuard &) = delete;
    ThreadCacheOwner *owner;
};

void release_all(ThreadCacheOwner *owner, ThreadCache &c) {
    for (u32 i = 0; i < ThreadCache::CLASSES; ++i)
        if (c.counts[i]) owner->release_cached(c, i, c.counts[i]);
    if (c.run_count) owner->release_runs(c);
}

void unlink(ThreadCache &c, ThreadCacheOwner *owner) {
    if (c.previous)
        c.previous->next = c.next;
    else
        owner->thread_caches = c.next;
    if (c.next) c.next->previous = c.previous;
    c.next = c.previous = nullptr;
    owner->retired_lent += c.lent.load(std::memory_order_relaxed);
    c.lent.store(0, std::memory_order_relaxed);
    c.owner.store(nullptr, std::memory_order_relaxed);
}

// Gives every cached block back when the thread exits.
struct ThreadExitFlush {
    ~ThreadExitFlush() {
        ThreadCaches &t = thread_caches;
        ScopedLock registry(registry_mutex());
        t.state = ThreadCaches::GONE;
        for (ThreadCache &c : t.caches) {
            ThreadCacheOwner *owner = c.owner.load(std::memory_order_relaxed);
            if (!owner) continue;
            OwnerGuard guard(owner);
            release_all(owner, c);
            unlink(c, owner);
        }
    }
    bool armed = false;
};

thread_local ThreadExitFlush thread_exit_flush;

} // namespace

ThreadCache *attach_thread_cache(ThreadCacheOwner *owner) {
    ThreadCaches &t = thread_caches;
    if (t.state == ThreadCaches::GONE) return nullptr;
    ThreadCache *c = nullptr;
    for (ThreadCache &entry : t.caches)
        if (!entry.owner.load(std::memory_order_relaxed)) {
            c = &entry;
            break;
        }
    if (!c) return nullptr;
    if (t.state == ThreadCaches::FRESH) {
        thread_exit_flush.armed = true; // constructs it, so that it runs at exit
        t.state = ThreadCaches::ACTIVE;
    }
    // An owner destroyed while cached left its blocks here: they went with it.
    for (u32 i = 0; i < ThreadCache::CLASSES; ++i) {
        c->lists[i] = nullptr;
        c->counts[i] = 0;
    }
    c->run_count = 0;
    c->run_bytes.store(0, std::memory_order_relaxed);
    c->bytes.store(0, std::memory_order_relaxed);
    c->lent.store(0, std::memory_order_relaxed);
    // Every change to an owner's list holds its lock; the registry only orders exits and destruction.
    OwnerGuard guard(owner);
    c->previous = nullptr;
    c->next = owner->thread_caches;
    if (c->next) c->next->previous = c;
    owner->thread_caches = c;
    c->owner.store(owner, std::memory_order_relaxed);
    return c;
}

void flush_thread_cache(ThreadCacheOwner *owner) {
    ThreadCaches &t = thread_caches;
    for (ThreadCache &c : t.caches)
        if (c.owner.load(std::memory_order_relaxed) == owner) {
            OwnerGuard guard(owner);
            release_all(owner, c);
        }
}

void detach_thread_caches(ThreadCacheOwner *owner) {
    ScopedLock registry(registry_mutex());
    OwnerGuard guard(owner);
    while (ThreadCache *c = owner->thread_caches) {
        release_all(owner, *c);
        unlink(*c, owner);
    }
}

u64 thread_cached_bytes(const ThreadCacheOwner *owner) {
    u64 sum = 0;
    for (const ThreadCache *c = owner->thread_caches; c; c = c->next)
        sum += c->bytes.load(std::memory_order_relaxed);
    return sum;
}

i64 thread_lent_bytes(const ThreadCacheOwner *owner) {
    i64 sum = owner->retired_lent;
    for (const ThreadCache *c = owner->thread_caches; c; c = c->next)
        sum += c->lent.load(std::memory_order_relaxed);
    return sum;
}

} // namespace tarrowen
