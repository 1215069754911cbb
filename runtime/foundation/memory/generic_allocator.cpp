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
      heap_locked(heap_.lock_pointer != nullptr), page_blocks(heap_), total(0), page_total(0), mutex(4000),
      page_cache(), page_cache_count(0), page_cache_bytes(0) {}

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

// Blocks of a heap with a lock of its own are counted per thread: a counter that every thread
// changed would move between their caches on every block.
void GenericAllocator::count_heap_bytes(i64 bytes) {
    if (ThreadCache *cache = find_thread_cache(this)) {
        thread_cache_lend(*cache, bytes);
        return;
    }
    ScopedLock lock(mutex);
    retired_lent += bytes;
}

Allocator &GenericAllocator::owner(void *p) const {
    // The heap's reservation only grows, and nothing else lies in it.
    u64 address = u64(p);
    if (address - heap->base < std::atomic_ref<u64>(heap->reserved).load(std::memory_order_acquire))
        return *heap;
    // Page blocks start on page boundaries: most slots need no look-up.
    if ((address & (u64(page->page_size) - 1)) == 0 && page_blocks.find(address) != HASH_MAP_END)
        return *page;
    return *slot;
}

MemoryBlock GenericAllocator::allocate(u64 size, u32 alignment) {
    if (size < 1024 && alignment < 1024) {
        u32 index = slot->class_index(size, alignment);
        if (index < SlotAllocator::CLASS_COUNT) {
            if (ThreadCache *cache = find_thread_cache(this)) {
                u32 slot_size = slot->classes[index].slot_size;
                if (cache->lists[index]) return {thread_cache_unlink(*cache, index, slot_size), slot_size};
                return refill_and_allocate(*cache, index);
            }
        }
    }
    if (heap_locked && &route(size, alignment) == heap) {
        MemoryBlock block = heap->allocate(size, alignment);
        count_heap_bytes(i64(block.size));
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
    u32 slot_size = slot->classes[index].slot_size;
    u32 batch = thread_cache_limit(slot_size) / 2;
    ScopedLock lock(mutex);
    void *p = slot->allocate_slot(index);
    for (u32 k = 1; k < batch; ++k)
        thread_cache_link(cache, index, slot->allocate_slot(index), slot_size);
    total += u64(batch) * slot_size;
    return {p, slot_size};
}

void GenericAllocator::release_cached(ThreadCache &cache, u32 index, u32 count) {
    u32 slot_size = slot->classes[index].slot_size;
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
            u32 slot_size = slot->classes[index].slot_size;
            thread_cache_link(*cache, index, p, slot_size);
            if (cache->counts[index] > thread_cache_limit(slot_size)) {
                ScopedLock lock(mutex);
                release_cached(*cache, index, cache->counts[index] / 2);
            }
            return slot_size;
        }
    }
    if (in_heap && heap_locked) {
        u64 freed = heap->deallocate(p);
        count_heap_bytes(-i64(freed));
        return freed;
    }
    // Page runs that go back to the system are released after the lock: system calls under it
    // would hold up every thread.
    void *released[PAGE_CACHE_ENTRIES + 1];
    u32 release_count = 0;
    u64 freed;
    {
        ScopedLock lock(mutex);
        Allocator &a = owner(p);
        if (&a != page) {
            freed = a.deallocate(p);
            total -= freed;
            return freed;
        }
        freed = page->allocated_size(p);
        page_blocks.remove(u64(p));
        total -= freed;
        page_total -= freed;
        release_count = free_pages(p, freed, released);
    }
    for (u32 i = 0; i < release_count; ++i)
        page->deallocate(released[i]);
    return freed;
}

// Takes run `i` out of the page cache, usable again.
MemoryBlock GenericAllocator::take_page_run(u32 i) {
    MemoryBlock run = page_cache[i];
    memmove(page_cache + i, page_cache + i + 1, (page_cache_count - i - 1) * sizeof run);
    --page_cache_count;
    page_cache_bytes -= run.size;
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(run.pointer, run.size);
#endif
    return run;
}

// A cached run, or new pages from the system taken outside the lock (the page allocator needs none).
MemoryBlock GenericAllocator::allocate_pages(u64 size) {
    u64 rounded = (size + page->page_size - 1) / page->page_size * page->page_size;
    {
        ScopedLock lock(mutex);
        u32 best = page_cache_count;
        for (u32 i = 0; i < page_cache_count; ++i) {
            u64 run_size = page_cache[i].size;
            if (run_size >= rounded && run_size <= rounded + rounded / 2 &&
                (best == page_cache_count || run_size < page_cache[best].size))
                best = i;
        }
        if (best != page_cache_count) return count_page_block(take_page_run(best));
    }
    MemoryBlock block = page->allocate(size, 0);
    if (!block.pointer) return block;
    ScopedLock lock(mutex);
    return count_page_block(block);
}

MemoryBlock GenericAllocator::count_page_block(MemoryBlock block) {
    page_blocks[u64(block.pointer)];
    page_total += block.size;
    total += block.size;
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
    while (page_cache_count == PAGE_CACHE_ENTRIES || page_cache_bytes + size > PAGE_CACHE_BYTES)
        released[count++] = take_page_run(0).pointer;
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, size); // a use after free still faults as it did when unmapped
#endif
    page_cache[page_cache_count++] = {p, size};
    page_cache_bytes += size;
    return count;
}

void GenericAllocator::trim_page_cache() {
    ScopedLock lock(mutex);
    while (page_cache_count)
        page->deallocate(take_page_run(page_cache_count - 1).pointer);
}

u64 GenericAllocator::allocated_size(void *p) {
    if (heap_locked && &owner(p) == heap) return heap->allocated_size(p);
    ScopedLock lock(mutex);
    return owner(p).allocated_size(p);
}

u64 GenericAllocator::handed_out() {
    ScopedLock lock(mutex);
    return u64(i64(total) + thread_lent_bytes(this)) - thread_cached_bytes(this);
}

u64 GenericAllocator::total_size() {
    return heap->total_size() + slot->total_size() + page_total + page_cache_bytes;
}

u64 GenericAllocator::used_size() {
    ScopedLock lock(mutex);
    return heap->used_size() + slot->used_size() - thread_cached_bytes(this) + page_total;
}

void GenericAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(slot);
    out.push_back(heap);
    out.push_back(page);
}

} // namespace tarrowen
