#pragma once

#include "foundation/memory/mspace.h"

#include <atomic>

namespace tarrowen {

class HeapAllocator;

// Small chunks a thread keeps for one thread-safe heap: freed chunks wait here, and a miss takes a
// batch from the heap under one lock, so most small allocations and frees take no lock at all. The
// heap still counts waiting chunks as allocated; its used size subtracts `bytes`.
//
// A waiting chunk stays marked in use in the heap, so its neighbours never coalesce with it. Its
// first word links the list and its second holds the heap's key xor its address, which tells a
// chunk that waits from one in use (a second free of it is ignored). Under AddressSanitizer the
// whole payload is poisoned instead, and the poisoning tells them apart.
struct HeapThreadCache {
    enum : u64 {
        LARGEST_CHUNK = 512, // chunk sizes up to this wait here
        CLASSES = LARGEST_CHUNK / 16 + 1,
        CLASS_BYTES = 16384, // bytes of one size a list holds before half goes back
    };
    // Null while the entry is free, and once the heap is destroyed or the thread has left.
    std::atomic<HeapAllocator *> heap;
    std::atomic<u64> bytes; // chunk bytes waiting; written by the owning thread only
    // The heap's list of caches, under the heap's lock.
    HeapThreadCache *next;
    HeapThreadCache *previous;
    void *lists[CLASSES];
    u16 counts[CLASSES];
};

// How many chunks of `chunk_size` a list holds before half of them go back.
constexpr u32 heap_cache_limit(u64 chunk_size) {
    u64 n = HeapThreadCache::CLASS_BYTES / chunk_size;
    return n < 16 ? 16 : n > 256 ? 256 : u32(n);
}

// One thread's caches, one per heap it used (up to THREAD_HEAPS heaps; past that a heap is served
// under its lock). Plain thread-local data, so the fast path needs no guard; a second thread-local
// object flushes them when the thread exits.
struct ThreadHeapCaches {
    enum : u32 { THREAD_HEAPS = 4 };
    enum : u8 { FRESH, ACTIVE, GONE };
    HeapThreadCache caches[THREAD_HEAPS];
    u8 state;
};

extern thread_local constinit ThreadHeapCaches thread_heap_caches;

// This thread's cache for `heap`, attached on first use; null when the thread has no room for it
// or is exiting.
inline HeapThreadCache *find_heap_thread_cache(HeapAllocator *heap) {
    ThreadHeapCaches &t = thread_heap_caches;
    for (HeapThreadCache &c : t.caches)
        if (c.heap.load(std::memory_order_relaxed) == heap) return &c;
    HeapThreadCache *attach_heap_thread_cache(HeapAllocator * heap);
    return attach_heap_thread_cache(heap);
}

// A chunk of list `index` (chunk size index * 16) starts waiting: it links in and its payload is
// marked (or poisoned) as waiting.
inline void heap_cache_push(HeapThreadCache &c, u32 index, void *p, u64 key) {
    u64 *words = static_cast<u64 *>(p);
    words[0] = u64(c.lists[index]);
    words[1] = key ^ u64(p);
    c.lists[index] = p;
    ++c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) + index * 16, std::memory_order_relaxed);
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, index * 16 - 16);
#endif
}

// Takes the head of a non-empty list; a broken mark (a write after free) ends the process.
inline void *heap_cache_pop(HeapThreadCache &c, u32 index, u64 key) {
    void *p = c.lists[index];
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(p, index * 16 - 16);
#endif
    u64 *words = static_cast<u64 *>(p);
    void *link = reinterpret_cast<void *>(words[0]);
    if (words[1] != (key ^ u64(p)) || (u64(link) & (MSPACE_ALIGNMENT - 1))) mspace_corruption();
    words[1] = 0; // a live block must not look as if it waited
    c.lists[index] = link;
    --c.counts[index];
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) - index * 16, std::memory_order_relaxed);
    return p;
}

// Whether a block whose chunk is marked in use waits in some thread's cache instead.
inline bool heap_cache_waiting(const void *p, u64 key) {
#ifdef TW_ADDRESS_SANITIZER
    (void)key;
    return __asan_address_is_poisoned(p);
#else
    return static_cast<const u64 *>(p)[1] == (key ^ u64(p));
#endif
}

// Gives back up to `count` chunks of list `index` to the heap; the heap's lock must be held.
void release_heap_thread_cache_list(HeapThreadCache &c, u32 index, u32 count);
// Gives back every chunk of this thread's cache for `heap` (taking the heap's lock).
void flush_heap_thread_cache(HeapAllocator *heap);
// Forgets every thread's cache of a heap that is being destroyed; their chunks go with the heap.
void detach_heap_thread_caches(HeapAllocator *heap);
// Chunk bytes waiting in all threads' caches of `heap`; the heap's lock must be held.
u64 heap_thread_cached_bytes(HeapAllocator *heap);

} // namespace tarrowen
