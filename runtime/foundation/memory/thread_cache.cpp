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

// Which entries of ThreadCaches an owner alive holds, one bit each.
std::atomic<u32> taken_slots{0};
static_assert(ThreadCaches::THREAD_OWNERS <= 32);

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
    c.owner->store(nullptr, std::memory_order_relaxed);
}

// Gives every cached block back when the thread exits.
struct ThreadExitFlush {
    ~ThreadExitFlush() {
        ThreadCaches &t = thread_caches;
        ScopedLock registry(registry_mutex());
        t.state = ThreadCaches::GONE;
        for (u32 i = 0; i < ThreadCaches::THREAD_OWNERS; ++i) {
            ThreadCacheOwner *owner = t.owners[i].load(std::memory_order_relaxed);
            if (!owner) continue;
            OwnerGuard guard(owner);
            release_all(owner, t.caches[i]);
            unlink(t.caches[i], owner);
        }
    }
    bool armed = false;
};

thread_local ThreadExitFlush thread_exit_flush;

// The owner's entry, given now when it has none; NO_SLOT when every entry has an owner.
u32 owner_slot(ThreadCacheOwner *owner) {
    constexpr u32 all = u32((1ull << ThreadCaches::THREAD_OWNERS) - 1);
    u32 slot = owner->thread_slot.load(std::memory_order_relaxed);
    if (slot != ThreadCacheOwner::NO_SLOT || (taken_slots.load(std::memory_order_relaxed) & all) == all)
        return slot;
    OwnerGuard guard(owner);
    slot = owner->thread_slot.load(std::memory_order_relaxed);
    if (slot != ThreadCacheOwner::NO_SLOT) return slot;
    u32 taken = taken_slots.load(std::memory_order_relaxed);
    do {
        if ((taken & all) == all) return ThreadCacheOwner::NO_SLOT;
        slot = u32(__builtin_ctz(~taken));
    } while (!taken_slots.compare_exchange_weak(taken, taken | 1u << slot, std::memory_order_relaxed));
    owner->thread_slot.store(slot, std::memory_order_relaxed);
    return slot;
}

} // namespace

ThreadCache *attach_thread_cache(ThreadCacheOwner *owner) {
    ThreadCaches &t = thread_caches;
    if (t.state == ThreadCaches::GONE) return nullptr;
    u32 slot = owner_slot(owner);
    if (slot == ThreadCacheOwner::NO_SLOT) return nullptr;
    // The entry is free: slots are unique among the owners alive, and a destroyed owner's entries
    // were cleared with it.
    ThreadCache *c = &t.caches[slot];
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
    c->owner = &t.owners[slot];
    c->owner->store(owner, std::memory_order_relaxed);
    return c;
}

void flush_thread_cache(ThreadCacheOwner *owner) {
    if (ThreadCache *c = attached_thread_cache(owner)) {
        OwnerGuard guard(owner);
        release_all(owner, *c);
    }
}

void detach_thread_caches(ThreadCacheOwner *owner) {
    ScopedLock registry(registry_mutex());
    OwnerGuard guard(owner);
    while (ThreadCache *c = owner->thread_caches) {
        release_all(owner, *c);
        unlink(*c, owner);
    }
    // Every thread's entry of this owner is clear: the next owner may take it.
    u32 slot = owner->thread_slot.load(std::memory_order_relaxed);
    if (slot != ThreadCacheOwner::NO_SLOT) {
        taken_slots.fetch_and(~(1u << slot), std::memory_order_relaxed);
        owner->thread_slot.store(ThreadCacheOwner::NO_SLOT, std::memory_order_relaxed);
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
