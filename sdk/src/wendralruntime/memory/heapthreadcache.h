#pragma once

#include "wendralruntime/threads/lock.h"

#include <array>
#include <atomic>
#include <bit>

// OSTRA_ADDRESS_SANITIZER is 1 in builds with AddressSanitizer (g++ says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define OSTRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef OSTRA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace Ostra {

struct HeapThreadCache;

// What a thread's large blocks, taken and given back without the heap's lock, add to the heap's
// counts (modulo 2^64: a block freed on another thread than it came from subtracts there). Only the
// owning thread writes them (and the heap, when the thread leaves or the heap goes); the heap sums
// them under its lock wherever it reports or checks its counts.
struct HeapLargeCounts {
    std::atomic<uptr> footprint;
    std::atomic<uptr> used;
    std::atomic<uptr> blocks;

    static void Change(std::atomic<uptr> &count, uptr delta) {
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    void Add(uptr bytes, uptr usable) {
        Change(footprint, bytes);
        Change(used, usable);
        Change(blocks, 1);
    }
    void Subtract(uptr bytes, uptr usable) {
        Change(footprint, 0 - bytes);
        Change(used, 0 - usable);
        Change(blocks, 0 - uptr(1));
    }
};

// A heap whose freed small blocks wait in per-thread caches and serve that thread's next requests
// of the same size without the heap's lock; misses and overflows move batches under the lock. A
// waiting block stays allocated in the heap's engine, so its page stays and its neighbours never
// merge with it; the heap subtracts what waits when it reports its use or its leaks. Large blocks
// of the lists' sizes wait the same way where the heap takes them without its lock; they stay in
// the heap's map of large blocks and in the counts of the thread that took them.
class HeapCacheOwner {
public:
    virtual Lock &GetCacheLock() = 0;
    // Gives one waiting block of `cache` back to the engine: a small block with the lock held, a
    // large one with or without it.
    virtual void ReturnCachedBlock(HeapThreadCache &cache, void *block) = 0;
    // The lock is held. Moves a thread's large-block counts into the heap's own (leaving zeros).
    virtual void TakeLargeCounts(HeapLargeCounts &counts) = 0;

    // The caches attached to this heap. Changed with the heap's lock held (and the registry lock
    // when a thread leaves or the heap goes).
    HeapThreadCache *m_threadCaches = nullptr;

protected:
    ~HeapCacheOwner() = default;
};

// One thread's waiting blocks of one heap, in lists by size: list i < 32 holds blocks of i + 1
// granules; above 512 bytes four lists share each doubling (640, 768, 896, 1024, 1280, ...) up to
// 64 KiB, for the large blocks of those sizes.
struct HeapThreadCache {
    static constexpr u32 SmallClasses = 32;         // 16 to 512 bytes
    static constexpr u32 Classes = 32 + 28;         // and seven doublings of four up to 64 KiB
    static constexpr uptr ClassBytes = 32768;       // bytes of one small size a list holds
    static constexpr uptr LargeClassBytes = 524288; // and of one large size
    static constexpr uptr LargestCached = 65536;

    // Null while free, and once the heap is gone or the thread has left.
    std::atomic<HeapCacheOwner *> owner;
    // Written by the owning thread only (and by the registry when the heap goes).
    std::atomic<uptr> bytes;
    std::atomic<uptr> blocks;
    HeapLargeCounts large;
    HeapThreadCache *next;
    HeapThreadCache *prev;
    void *lists[Classes];
    u16 counts[Classes];
    u16 refill[Classes]; // small blocks the next miss takes beyond the one asked for
};

// How many blocks of one size a list holds before some of them go back. Large lists hold four
// blocks or 512 KiB, so that what one thread keeps waiting is bounded (below 14 MiB for all 28).
constexpr u32 HeapThreadCacheLimit(uptr blockBytes) {
    if (blockBytes > HeapThreadCache::SmallClasses * 16) {
        const uptr n = HeapThreadCache::LargeClassBytes / blockBytes;
        return n < 4 ? 4 : u32(n);
    }
    const uptr n = HeapThreadCache::ClassBytes / blockBytes;
    return n < 16 ? 16 : n > 256 ? 256 : u32(n);
}

// The block size list `index` holds.
constexpr uptr HeapCacheClassBytes(u32 index) {
    if (index < HeapThreadCache::SmallClasses) return uptr(index + 1) * 16;
    const u32 k = index - HeapThreadCache::SmallClasses, d = k / 4;
    return (uptr(512) << d) + uptr(k % 4 + 1) * (uptr(128) << d);
}

// The list whose blocks serve a request of `size` bytes, 1 to LargestCached: above 512 bytes, d
// doublings past 512 and the quarter of that doubling the size reaches.
constexpr u32 HeapCacheClassAtLeast(uptr size) {
    if (size <= HeapThreadCache::SmallClasses * 16) return size ? u32((size - 1) / 16) : 0;
    const u32 d = u32(std::bit_width((size - 1) >> 9)) - 1;
    return HeapThreadCache::SmallClasses + d * 4 + u32((size - (uptr(512) << d) - 1) >> (7 + d));
}

// HeapThreadCacheLimit of each list's size, so that a free needs no division.
inline constexpr auto HeapCacheListLimits = [] {
    std::array<u16, HeapThreadCache::Classes> limits{};
    for (u32 i = 0; i < HeapThreadCache::Classes; ++i)
        limits[i] = u16(HeapThreadCacheLimit(HeapCacheClassBytes(i)));
    return limits;
}();

// The calling thread's cache. Plain thread-local data, so the fast path needs no guard.
struct HeapThreadCaches {
    enum : u8 { Fresh, Active, Gone };
    HeapThreadCache cache;
    u8 state;
};
extern thread_local constinit HeapThreadCaches t_heapThreadCaches;

HeapThreadCache *AttachHeapThreadCache(HeapCacheOwner *owner);

// This thread's cache of `owner`, attached on first use; null when the thread caches another heap
// or is leaving.
inline HeapThreadCache *FindHeapThreadCache(HeapCacheOwner *owner) {
    HeapThreadCache &c = t_heapThreadCaches.cache;
    if (c.owner.load(std::memory_order_relaxed) == owner) return &c;
    return AttachHeapThreadCache(owner);
}

// Links a block of `bytes` bytes into list `index`. Under AddressSanitizer the waiting block is
// poisoned, so that any use after the free is reported: a small block whole, link included; a
// large one (the system allocator's) past its link, as the leak checker ignores pointers in
// poisoned memory and would take every large block behind a list's head for a leak.
inline void HeapCachePush(HeapThreadCache &c, u32 index, void *p, uptr bytes) {
    *static_cast<void **>(p) = c.lists[index];
#ifdef OSTRA_ADDRESS_SANITIZER
    const uptr link = index < HeapThreadCache::SmallClasses ? 0 : sizeof(void *);
    ASAN_POISON_MEMORY_REGION(static_cast<char *>(p) + link, bytes - link);
#endif
    c.lists[index] = p;
    ++c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    c.blocks.store(c.blocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Unlinks the head of the non-empty list `index`.
inline void *HeapCachePop(HeapThreadCache &c, u32 index, uptr bytes) {
    void *p = c.lists[index];
#ifdef OSTRA_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
    c.lists[index] = *static_cast<void **>(p);
    --c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
    c.blocks.store(c.blocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return p;
}

// Gives blocks of list `index` back until `keep` remain; the owner's lock is held for a small list.
void TrimHeapThreadCache(HeapCacheOwner *owner, HeapThreadCache &c, u32 index, u32 keep);
// Gives back every block this thread holds for `owner` (taking the owner's lock).
void FlushHeapThreadCache(HeapCacheOwner *owner);
// The registry lock is held. Gives back and forgets every thread's cache of a heap that goes.
void DetachHeapThreadCaches(HeapCacheOwner *owner);
// What waits in all threads' caches of `owner`; the owner's lock is held.
uptr HeapCachedBytes(const HeapCacheOwner *owner);
uptr HeapCachedBlocks(const HeapCacheOwner *owner);
// The sums of all attached threads' large-block counts of `owner`; the owner's lock is held.
struct HeapLargeTotals {
    uptr footprint = 0, used = 0, blocks = 0;
};
HeapLargeTotals HeapThreadLargeTotals(const HeapCacheOwner *owner);

// Orders a thread's exit against the destruction of the heap it cached. Taken before any heap's
// lock and before the root lock; never destroyed, as heaps may outlive every static object.
Lock &HeapCacheRegistryLock();

} // namespace Ostra
