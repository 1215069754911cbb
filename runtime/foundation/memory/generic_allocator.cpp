#include "foundation/memory/generic_allocator.h"

#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"

#include "foundation/os/address_sanitizer.h"

#ifdef TW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <cstring>

namespace tarrowen {

GenericAllocator::GenericAllocator(const char *name_, PageAllocator &page_, HeapAllocator &heap_,
                                   SlotAllocator &slot_)
    : Allocator(name_, 1), page(&page_), heap(&heap_), slot(&slot_),
      heap_locked(heap_.lock_pointer != nullptr), page_shards{PageShard(heap_), PageShard(heap_),
                                                              PageShard(heap_), PageShard(heap_),
                                                              PageShard(heap_), PageShard(heap_),
                                                              PageShard(heap_), PageShard(heap_)},
      total(0), mutex(4000), page_cache(), page_cache_count(0), page_held(0), shared_cache_bytes(0) {
    static_assert(sizeof slot_limits / sizeof slot_limits[0] == SlotAllocator::CLASS_COUNT);
    static_assert(sizeof slot_sizes / sizeof slot_sizes[0] == SlotAllocator::CLASS_COUNT);
    for (u32 i = 0; i < SlotAllocator::CLASS_COUNT; ++i) {
        slot_sizes[i] = u16(slot->classes[i].slot_size);
        slot_limits[i] = u16(thread_cache_limit(slot_sizes[i]));
    }
    // Every map gets its first table now: the maps' storage counts in the heap's use, and a map built
    // by the first block that lands in it would make used_size depend on where the pages lie.
    for (PageShard &shard : page_shards)
        shard.blocks.grow();
}

// Blocks still out are not returned: the heap releases its reservation when it goes, and pages stay
// committed until the process ends. Slots waiting in thread caches go back to the slot allocator.
GenericAllocator::~GenericAllocator() {
    detach_thread_caches(this);
    trim_page_cache();
}

Allocator &GenericAllocator::route(u64 size, u32 alignment) const {
    if (size < 1024 && alignment < 1024) return *slot;
    u64 waste = (size + page->page_size - 1) / page->page_size * page->page_size - size;
    if (waste < size / 10) return *page;
    return *heap;
}

static_assert(GenericAllocator::PAGE_SHARDS == 8, "the constructor builds eight page shards");

// Blocks of a heap with a lock of its own and page blocks are counted per thread: a counter that
// every thread changed would move between their caches on every block.
void GenericAllocator::count_lent_bytes(i64 bytes) {
    if (ThreadCache *cache = find_thread_cache(this)) {
        thread_cache_lend(*cache, bytes);
        return;
    }
    ScopedLock lock(mutex);
    retired_lent += bytes;
}

void GenericAllocator::release_pages(void *p) {
    std::atomic_ref<u64>(page_held).fetch_sub(page->deallocate(p), std::memory_order_relaxed);
}

GenericAllocator::PageShard &GenericAllocator::shard_of(u64 address) const {
    // Page blocks start on page boundaries: the bits above the page pick the shard.
    u64 h = (address >> 16) * 0x9E3779B97F4A7C15ull;
    return const_cast<PageShard &>(page_shards[h >> 61]);
}

// Over an unlocked heap, whose memory the maps grow in, the shards' work holds the lock too.
u64 GenericAllocator::page_block_size(u64 address) const {
    PageShard &shard = shard_of(address);
    ScopedLock lock(shard.lock);
    u32 i = shard.blocks.find(address);
    return i == HASH_MAP_END ? 0 : shard.blocks.entries[i].value;
}

void GenericAllocator::add_page_block(MemoryBlock block) {
    PageShard &shard = shard_of(u64(block.pointer));
    {
        ScopedLock lock(shard.lock);
        shard.blocks[u64(block.pointer)] = block.size;
    }
    count_lent_bytes(i64(block.size));
}

// The size of page block `p`, no longer counted as out; 0 when `p` is no page block.
u64 GenericAllocator::remove_page_block(void *p) {
    PageShard &shard = shard_of(u64(p));
    u64 size;
    {
        ScopedLock lock(shard.lock);
        u32 i = shard.blocks.find(u64(p));
        if (i == HASH_MAP_END) return 0;
        size = shard.blocks.entries[i].value;
        shard.blocks.remove(u64(p));
    }
    count_lent_bytes(-i64(size));
    return size;
}

Allocator &GenericAllocator::owner(void *p) const {
    // The heap's reservation only grows, and nothing else lies in it.
    u64 address = u64(p);
    if (address - heap->base < std::atomic_ref<u64>(heap->reserved).load(std::memory_order_acquire))
        return *heap;
    // Page blocks start on page boundaries: most slots need no look-up.
    if ((address & (u64(page->page_size) - 1)) == 0 && page_block_size(address)) return *page;
    return *slot;
}

MemoryBlock GenericAllocator::allocate(u64 size, u32 alignment) {
    if (size < 1024 && alignment < 1024) {
        u32 index = slot->class_index(size, alignment);
        if (index < SlotAllocator::CLASS_COUNT) {
            if (ThreadCache *cache = find_thread_cache(this)) {
                u32 slot_size = slot_sizes[index];
                if (cache->lists[index]) return {thread_cache_unlink(*cache, index, slot_size), slot_size};
                return refill_and_allocate(*cache, index);
            }
        }
    }
    if (heap_locked && &route(size, alignment) == heap) {
        MemoryBlock block = heap->allocate(size, alignment);
        count_lent_bytes(i64(block.size));
        return block;
    }
    Allocator &a = route(size, alignment);
    if (&a == page) return allocate_pages(size);
    ScopedLock lock(mutex);
    MemoryBlock block = a.allocate(size, alignment);
    total += block.size;
    return block;
}

// Takes the slot and half a list's worth of its class under one lock.
MemoryBlock GenericAllocator::refill_and_allocate(ThreadCache &cache, u32 index) {
    u32 slot_size = slot_sizes[index];
    u32 batch = slot_limits[index] / 2;
    ScopedLock lock(mutex);
    void *p = slot->allocate_slot(index);
    for (u32 k = 1; k < batch; ++k)
        thread_cache_link(cache, index, slot->allocate_slot(index), slot_size);
    total += u64(batch) * slot_size;
    return {p, slot_size};
}

void GenericAllocator::release_cached(ThreadCache &cache, u32 index, u32 count) {
    u32 slot_size = slot_sizes[index];
    for (; count && cache.lists[index]; --count) {
        slot->deallocate(thread_cache_unlink(cache, index, slot_size));
        total -= slot_size;
    }
}

u64 GenericAllocator::deallocate(void *p) {
    if (!p) return 0;
    // Outside the heap's address space and off a page boundary (where page blocks start), a pointer
    // is a slot. The heap's reservation only grows, and a block freed here was handed out after the
    // growth that holds it.
    u64 address = u64(p);
    u64 reserved = std::atomic_ref<u64>(heap->reserved).load(std::memory_order_acquire);
    bool in_heap = address - heap->base < reserved;
    if (!in_heap && (address & (u64(page->page_size) - 1)) != 0) {
        if (ThreadCache *cache = find_thread_cache(this)) {
            u32 index = slot->class_of(p);
            u32 slot_size = slot_sizes[index];
            thread_cache_link(*cache, index, p, slot_size);
            if (cache->counts[index] > slot_limits[index]) {
                ScopedLock lock(mutex);
                release_cached(*cache, index, cache->counts[index] / 2);
            }
            return slot_size;
        }
    }
    if (in_heap && heap_locked) {
        u64 freed = heap->deallocate(p);
        count_lent_bytes(-i64(freed));
        return freed;
    }
    if (!heap_locked) mutex.lock(); // the page maps grow in the heap
    u64 freed = in_heap || (address & (u64(page->page_size) - 1)) ? 0 : remove_page_block(p);
    if (!freed) {
        ScopedLock lock(mutex);
        Allocator &a = in_heap ? *static_cast<Allocator *>(heap) : *slot;
        freed = a.deallocate(p);
        total -= freed;
    } else if (freed > PAGE_RUN_LIMIT) {
        release_pages(p);
    } else if (ThreadCache *cache = find_thread_cache(this)) {
        keep_thread_run(*cache, p, freed);
    } else {
        // Page runs that go back to the system are released after the lock: system calls under it
        // would hold up every thread.
        void *released[PAGE_CACHE_ENTRIES + 1];
        u32 release_count;
        {
            ScopedLock lock(mutex);
            release_count = free_pages(p, freed, released);
        }
        for (u32 i = 0; i < release_count; ++i)
            release_pages(released[i]);
    }
    if (!heap_locked) mutex.unlock();
    return freed;
}

// Keeps a freed run in this thread's cache; the oldest runs there make room, into the shared cache.
void GenericAllocator::keep_thread_run(ThreadCache &cache, void *p, u64 size) {
    auto full = [&] {
        return cache.run_count == ThreadCache::RUNS ||
               cache.run_bytes.load(std::memory_order_relaxed) + size > THREAD_RUN_BYTES;
    };
    if (full()) {
        void *released[u32(PAGE_CACHE_ENTRIES) + u32(ThreadCache::RUNS)];
        u32 release_count = 0;
        {
            ScopedLock lock(mutex);
            while (cache.run_count && full()) {
                ThreadCache::Run run = thread_cache_take_run(cache, 0);
                release_count += free_pages(run.pointer, run.size, released + release_count);
            }
        }
        for (u32 i = 0; i < release_count; ++i)
            release_pages(released[i]);
    }
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, size); // a use after free still faults as it did when unmapped
#endif
    thread_cache_keep_run(cache, p, size);
}

void GenericAllocator::release_runs(ThreadCache &cache) {
    void *released[u32(PAGE_CACHE_ENTRIES) + u32(ThreadCache::RUNS)];
    u32 release_count = 0;
    while (cache.run_count) {
        ThreadCache::Run run = thread_cache_take_run(cache, 0);
        release_count += free_pages(run.pointer, run.size, released + release_count);
    }
    for (u32 i = 0; i < release_count; ++i)
        release_pages(released[i]);
}

MemoryBlock GenericAllocator::take_thread_run(ThreadCache &cache, u32 i) {
    ThreadCache::Run run = thread_cache_take_run(cache, i);
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(run.pointer, run.size);
#endif
    return {run.pointer, run.size};
}

// Takes run `i` out of the page cache, usable again.
MemoryBlock GenericAllocator::take_page_run(u32 i) {
    MemoryBlock run = page_cache[i];
    memmove(page_cache + i, page_cache + i + 1, (page_cache_count - i - 1) * sizeof run);
    --page_cache_count;
    shared_cache_bytes -= run.size;
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(run.pointer, run.size);
#endif
    return run;
}

// A run of this thread's cache, else one of the shared cache, else new pages from the system taken
// outside the lock (the page allocator needs none).
MemoryBlock GenericAllocator::allocate_pages(u64 size) {
    u64 rounded = (size + page->page_size - 1) / page->page_size * page->page_size;
    if (!heap_locked) mutex.lock(); // the page maps grow in the heap
    MemoryBlock block = {};
    if (ThreadCache *cache = find_thread_cache(this)) {
        u32 best = thread_cache_best_run(*cache, rounded, rounded + rounded / 2);
        if (best != cache->run_count) block = take_thread_run(*cache, best);
    }
    if (!block.pointer) {
        ScopedLock lock(mutex);
        u32 best = page_cache_count;
        for (u32 i = 0; i < page_cache_count; ++i) {
            u64 run_size = page_cache[i].size;
            if (run_size >= rounded && run_size <= rounded + rounded / 2 &&
                (best == page_cache_count || run_size < page_cache[best].size))
                best = i;
        }
        if (best != page_cache_count) block = take_page_run(best);
    }
    if (!block.pointer) {
        block = page->allocate(size, 0);
        std::atomic_ref<u64>(page_held).fetch_add(block.size, std::memory_order_relaxed);
    }
    if (block.pointer) add_page_block(block);
    if (!heap_locked) mutex.unlock();
    return block;
}

// Keeps a freed run for reuse; the oldest runs make room. Returns how many runs (the freed one
// when it is too large to keep) it put in `released`, for the caller to give back after the lock.
u32 GenericAllocator::free_pages(void *p, u64 size, void **released) {
    if (size > PAGE_RUN_LIMIT) {
        released[0] = p;
        return 1;
    }
    u32 count = 0;
    while (page_cache_count == PAGE_CACHE_ENTRIES || shared_cache_bytes + size > PAGE_CACHE_BYTES)
        released[count++] = take_page_run(0).pointer;
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, size); // a use after free still faults as it did when unmapped
#endif
    page_cache[page_cache_count++] = {p, size};
    shared_cache_bytes += size;
    return count;
}

void GenericAllocator::trim_page_cache() {
    ScopedLock lock(mutex);
    while (page_cache_count)
        release_pages(take_page_run(page_cache_count - 1).pointer);
}

u64 GenericAllocator::allocated_size(void *p) {
    Allocator &a = owner(p);
    if (&a == page) return page_block_size(u64(p));
    if (heap_locked && &a == heap) return heap->allocated_size(p);
    ScopedLock lock(mutex);
    return a.allocated_size(p);
}

u64 GenericAllocator::page_block_count() {
    u64 n = 0;
    for (PageShard &shard : page_shards) {
        ScopedLock lock(shard.lock);
        n += shard.blocks.count;
    }
    return n;
}

u64 GenericAllocator::handed_out() {
    ScopedLock lock(mutex);
    return u64(i64(total) + thread_lent_bytes(this)) - thread_cached_bytes(this);
}

// What is held less what waits in the caches; the caches' list is under the lock.
u64 GenericAllocator::page_bytes_out() {
    ScopedLock lock(mutex);
    u64 cached = shared_cache_bytes;
    for (const ThreadCache *c = thread_caches; c; c = c->next)
        cached += c->run_bytes.load(std::memory_order_relaxed);
    return std::atomic_ref<u64>(page_held).load(std::memory_order_relaxed) - cached;
}

u64 GenericAllocator::total_size() {
    return heap->total_size() + slot->total_size() +
           std::atomic_ref<u64>(page_held).load(std::memory_order_relaxed);
}

u64 GenericAllocator::used_size() {
    ScopedLock lock(mutex);
    return heap->used_size() + slot->used_size() - thread_cached_bytes(this) + page_bytes_out();
}

void GenericAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(slot);
    out.push_back(heap);
    out.push_back(page);
}

} // namespace tarrowen
