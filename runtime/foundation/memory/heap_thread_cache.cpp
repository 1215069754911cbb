#include "foundation/memory/heap_thread_cache.h"

#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/mutex.h"

#include <new>

namespace tarrowen {

thread_local constinit ThreadHeapCaches thread_heap_caches = {};

namespace {

// Orders a thread's exit against the destruction of the heaps it cached (always taken before a
// heap's lock). Built on first use and never destroyed: heaps may outlive every static object.
Mutex &registry_mutex() {
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex *mutex = new (storage) Mutex;
    return *mutex;
}

struct HeapGuard {
    explicit HeapGuard(HeapAllocator *heap) : heap(heap) { heap->lock(); }
    ~HeapGuard() { heap->unlock(); }
    HeapGuard(const HeapGuard &) = delete;
    HeapGuard &operator=(const HeapGuard &) = delete;
    HeapAllocator *heap;
};

void release_all(HeapThreadCache &c) {
    for (u32 i = 0; i < HeapThreadCache::CLASSES; ++i)
        release_heap_thread_cache_list(c, i, c.counts[i]);
}

void unlink(HeapThreadCache &c, HeapAllocator *heap) {
    if (c.previous)
        c.previous->next = c.next;
    else
        heap->thread_caches = c.next;
    if (c.next) c.next->previous = c.previous;
    c.next = c.previous = nullptr;
    c.heap.store(nullptr, std::memory_order_relaxed);
}

// Gives every cached chunk back when the thread exits.
struct ThreadExitFlush {
    ~ThreadExitFlush() {
        ThreadHeapCaches &t = thread_heap_caches;
        ScopedLock registry(registry_mutex());
        t.state = ThreadHeapCaches::GONE;
        for (HeapThreadCache &c : t.caches) {
            HeapAllocator *heap = c.heap.load(std::memory_order_relaxed);
            if (!heap) continue;
            HeapGuard guard(heap);
            release_all(c);
            unlink(c, heap);
        }
    }
    bool armed = false;
};

thread_local ThreadExitFlush thread_exit_flush;

} // namespace

HeapThreadCache *attach_heap_thread_cache(HeapAllocator *heap) {
    ThreadHeapCaches &t = thread_heap_caches;
    if (t.state == ThreadHeapCaches::GONE || !heap->caching) return nullptr;
    HeapThreadCache *c = nullptr;
    for (HeapThreadCache &entry : t.caches)
        if (!entry.heap.load(std::memory_order_relaxed)) {
            c = &entry;
            break;
        }
    if (!c) return nullptr;
    if (t.state == ThreadHeapCaches::FRESH) {
        thread_exit_flush.armed = true; // constructs it, so that it runs at exit
        t.state = ThreadHeapCaches::ACTIVE;
    }
    // A heap destroyed while cached left its chunks here: they went with it.
    for (u32 i = 0; i < HeapThreadCache::CLASSES; ++i) {
        c->lists[i] = nullptr;
        c->counts[i] = 0;
    }
    c->bytes.store(0, std::memory_order_relaxed);
    // Every change to a heap's list holds its lock; the registry only orders exits and destruction.
    HeapGuard guard(heap);
    c->previous = nullptr;
    c->next = heap->thread_caches;
    if (c->next) c->next->previous = c;
    heap->thread_caches = c;
    c->heap.store(heap, std::memory_order_relaxed);
    return c;
}

void release_heap_thread_cache_list(HeapThreadCache &c, u32 index, u32 count) {
    HeapAllocator *heap = c.heap.load(std::memory_order_relaxed);
    for (; count && c.lists[index]; --count)
        heap->locked_deallocate(heap_cache_pop(c, index, heap->cache_key));
}

void flush_heap_thread_cache(HeapAllocator *heap) {
    ThreadHeapCaches &t = thread_heap_caches;
    for (HeapThreadCache &c : t.caches)
        if (c.heap.load(std::memory_order_relaxed) == heap) {
            HeapGuard guard(heap);
            release_all(c);
        }
}

void detach_heap_thread_caches(HeapAllocator *heap) {
    ScopedLock registry(registry_mutex());
    HeapGuard guard(heap);
    while (HeapThreadCache *c = heap->thread_caches)
        unlink(*c, heap);
}

u64 heap_thread_cached_bytes(HeapAllocator *heap) {
    u64 sum = 0;
    for (HeapThreadCache *c = heap->thread_caches; c; c = c->next)
        sum += c->bytes.load(std::memory_order_relaxed);
    return sum;
}

} // namespace tarrowen
