/*
 * Builds a fixed set of global allocators inside one static block and hands them out by reference.
 * init places a heap at the start of that block and constructs the other allocators from it, each
 * after those it draws on; shutdown destroys users before what they use, then zeroes the state.
 * The accessors read the shared struct g without a check, so they need init to have run. Temp
 * pools are made per thread on first request and listed for shutdown to delete, while the crash
 * heap has its own buffer and depends on none of this.
 */
#include "foundation/memory/memory_globals.h"

#include "foundation/collection/array.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/large_page_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"
#include "foundation/memory/system_allocator.h"
#include "foundation/memory/temp_memory_pool.h"
#include "foundation/utility/assert.h"

namespace tarrowen::memory_globals {

namespace {

enum : u64 {
    // Must hold the static heap object, the allocator list, the temp pool array object and every
    // allocator object that init builds, so a new global allocator takes its room from here.
    STATIC_BLOCK_SIZE = 32768,
    CRASH_HEAP_SIZE = 0x500000,
    GiB = 0x40000000,
    LUA_HEAP_MINIMUM = 0xC800000, // 200 MiB
};

// The static block starts with the static heap object; the rest is that heap's memory.
alignas(16) char static_block[STATIC_BLOCK_SIZE];

// Holds pointers only; the objects live in the static block. Static storage makes them all null
// before init, which the assertion in temp_memory_pool relies on.
struct Globals {
    HeapAllocator *static_heap;
    PageAllocator *page_allocator;
    HeapAllocator *lua_heap;
    PageAllocator *debug_page_allocator;
    SlotAllocator *debug_slot_allocator;
    HeapAllocator *debug_heap_allocator;
    GenericAllocator *debug_allocator;
    SystemAllocator *system_heap;
    SlotAllocator *slot_allocator;
    HeapAllocator *heap_allocator;
    GenericAllocator *generic_allocator;
    LargePageAllocator *large_page_allocator;
    ArenaAllocator *application_static_allocator;
    PageAllocator *render_page_allocator;
    SlotAllocator *render_slot_allocator;
    HeapAllocator *render_heap_allocator;
    GenericAllocator *render_generic_allocator;
    PageAllocator *physx_page_allocator;
    SlotAllocator *physx_slot_allocator;
    HeapAllocator *physx_heap_allocator;
    GenericAllocator *physx_generic_allocator;
    PageAllocator *umbra_page_allocator;
    SlotAllocator *umbra_slot_allocator;
    HeapAllocator *umbra_heap_allocator;
    GenericAllocator *umbra_generic_allocator;
    Array<TempMemoryPool *> *temp_pools;
};
Globals g;

// Guards appends to g.temp_pools, since several threads may make their first pool at once.
Mutex temp_pools_mutex;
// Caches the calling thread's pool so that later requests need no lock. It does not own the pool:
// a thread's exit frees nothing, and shutdown deletes the pool through g.temp_pools.
thread_local TempMemoryPool *thread_temp_pool = nullptr;

// Constructs a T in static heap memory, so g.static_heap must be set first. Pair it with destroy,
// which deletes through the same heap.
template <typename T, typename... Args> T *build(Args &&...args) {
    void *p = g.static_heap->allocate(sizeof(T), 8).pointer;
    return new (p) T(static_cast<Args &&>(args)...);
}

// Takes the pointer by reference so that the global itself, not a copy, ends up null.
template <typename T> void destroy(T *&a) {
    Allocator::make_delete(*g.static_heap, a);
    a = nullptr;
}

// One page, slot, heap and generic allocator over each other: the render, physx and umbra sets.
void build_generic_set(const char *const names[4], u32 slot_page_size, PageAllocator *&page,
                       SlotAllocator *&slot, HeapAllocator *&heap, GenericAllocator *&generic) {
    // The order matters: slot and heap take the page allocator by reference, and generic takes all
    // three.
    page = build<PageAllocator>(names[0]);
    slot = build<SlotAllocator>(names[1], *page, slot_page_size);
    heap = build<HeapAllocator>(names[2], *page, 1u, u64(GiB), 0u);
    generic = build<GenericAllocator>(names[3], *page, *heap, *slot);
}

void destroy_generic_set(PageAllocator *&page, SlotAllocator *&slot, HeapAllocator *&heap,
                         GenericAllocator *&generic) {
    // Reverse of the build order, so that no allocator outlives one it was built over.
    destroy(generic);
    destroy(heap);
    destroy(slot);
    destroy(page);
}

} // namespace

void init() {
    // Rounds the object size up to a multiple of 16, so that the heap's memory behind it starts
    // 16-aligned like the block. A size of 200 would give (200 + 15) & ~15 = 208 and leave 32768 -
    // 208 = 32560 bytes.
    u64 heap_object = (sizeof(HeapAllocator) + 15) & ~u64(15);
    g.static_heap = new (static_block)
        HeapAllocator("static_heap", static_block + heap_object, STATIC_BLOCK_SIZE - heap_object);
    // Comes before the other allocators so that the registry exists when they are constructed; the
    // static heap has to precede it because the list itself is allocated there.
    allocator_list = build<AllocatorList>();

    g.page_allocator = build<PageAllocator>("page_allocator");
    g.lua_heap =
        build<HeapAllocator>("lua_heap", *g.page_allocator, 0u, u64(GiB), u32(HeapAllocator::BELOW_4GB));
    // The reservation can come out smaller than requested, so the result is checked; exactly 200
    // MiB still passes.
    if (g.lua_heap->reserved < LUA_HEAP_MINIMUM) {
        // The cast to int for %d loses nothing: in this branch the value is below 0xC800000, or
        // 209,715,200.
        out_of_memory(__FILE__, __LINE__, "tarrowen::memory_globals::init",
                      "Failed to reserve enough memory for LUA heap, reserve only %d bytes",
                      int(g.lua_heap->reserved));
    }

    g.debug_page_allocator = build<PageAllocator>("debug_page_allocator");
    g.debug_slot_allocator = build<SlotAllocator>("debug_slot_allocator", *g.debug_page_allocator, 0x10000u);
    g.debug_heap_allocator =
        build<HeapAllocator>("debug_heap_allocator", *g.debug_page_allocator, 1u, u64(GiB), 0u);
    g.debug_allocator = build<GenericAllocator>("debug_allocator", *g.debug_page_allocator,
                                                *g.debug_heap_allocator, *g.debug_slot_allocator);
    g.system_heap = build<SystemAllocator>("system_heap");

    // The main, render and physx slot allocators use this page size; the debug and umbra ones are
    // fixed at 0x10000, or 65,536 bytes.
    u32 page_size = g.page_allocator->page_size;
    g.slot_allocator = build<SlotAllocator>("slot_allocator", *g.page_allocator, page_size);
    // The generic allocators' heaps are thread-safe: they serve their mid-sized blocks without the
    // generic allocator's lock.
    g.heap_allocator = build<HeapAllocator>("heap_allocator", *g.page_allocator, 1u, 2 * u64(GiB), 0u);
    g.generic_allocator =
        build<GenericAllocator>("generic_allocator", *g.page_allocator, *g.heap_allocator, *g.slot_allocator);
    // Its blocks come from the page allocator, but its free list and size map live in the generic
    // allocator, which must therefore be built earlier and destroyed later.
    g.large_page_allocator =
        build<LargePageAllocator>("large_page_allocator", *g.page_allocator, *g.generic_allocator);
    g.application_static_allocator =
        build<ArenaAllocator>("application_static_allocator", 1u, *g.page_allocator, u64(0x20000), 1u);

    static const char *const render[4] = {"render_page_allocator", "render_slot_allocator",
                                          "render_heap_allocator", "render_generic_allocator"};
    static const char *const physx[4] = {"physx_page_allocator", "physx_slot_allocator",
                                         "physx_heap_allocator", "physx_generic_allocator"};
    static const char *const umbra[4] = {"umbra_page_allocator", "umbra_slot_allocator",
                                         "umbra_heap_allocator", "umbra_generic_allocator"};
    build_generic_set(render, page_size, g.render_page_allocator, g.render_slot_allocator,
                      g.render_heap_allocator, g.render_generic_allocator);
    build_generic_set(physx, page_size, g.physx_page_allocator, g.physx_slot_allocator,
                      g.physx_heap_allocator, g.physx_generic_allocator);
    build_generic_set(umbra, 0x10000, g.umbra_page_allocator, g.umbra_slot_allocator, g.umbra_heap_allocator,
                      g.umbra_generic_allocator);

    // The array object sits in the static heap while its elements come from the generic allocator,
    // so shutdown has to destroy it before that allocator.
    g.temp_pools = build<Array<TempMemoryPool *>>(*g.generic_allocator);
    // While the trap is set, the global array new and the deletes report an assertion. This hook
    // lets the error handler clear it; the lambda captures nothing, so it needs no state from
    // here.
    error_handler::crash_services().clear_new_delete_trap = [] { new_delete_trap = false; };
}

void shutdown() {
    thread_temp_pool = nullptr;

    // From here on no allocator registers or unregisters.
    destroy(allocator_list);

    // The pools were placed in generic allocator memory and were given the page allocator too, so
    // they go before both. The walk takes no lock: no thread may be making a pool by now.
    for (TempMemoryPool *pool : *g.temp_pools)
        make_delete(*g.generic_allocator, pool);
    destroy(g.temp_pools);

    // Live blocks are not freed one by one: heaps release their reservations as they go.
    destroy(g.large_page_allocator);
    // Precedes the heap and slot allocators because it was built over them.
    destroy(g.generic_allocator);
    destroy(g.application_static_allocator);
    destroy(g.heap_allocator);
    destroy(g.slot_allocator);
    destroy(g.debug_allocator);
    destroy(g.debug_heap_allocator);
    destroy(g.debug_slot_allocator);
    destroy(g.debug_page_allocator);
    destroy(g.system_heap);
    destroy(g.lua_heap);
    // Follows everything built on it: the temp pools, the large page, generic, arena, heap and
    // slot allocators and the Lua heap.
    destroy(g.page_allocator);
    destroy_generic_set(g.render_page_allocator, g.render_slot_allocator, g.render_heap_allocator,
                        g.render_generic_allocator);
    destroy_generic_set(g.physx_page_allocator, g.physx_slot_allocator, g.physx_heap_allocator,
                        g.physx_generic_allocator);
    destroy_generic_set(g.umbra_page_allocator, g.umbra_slot_allocator, g.umbra_heap_allocator,
                        g.umbra_generic_allocator);

    // The heap was placed in static storage, so its destructor is called directly and there is no
    // memory to give back. It comes after every destroy, since each of those returns an object to
    // this heap.
    g.static_heap->~HeapAllocator();
    g = {};
    // Must follow the destructor, because the heap object lies inside this block. With g cleared
    // as well, both are back to the zeroes they had at program start.
    memset(static_block, 0, sizeof static_block);
}

// Returns the cached pool when the thread has one; otherwise builds one in generic allocator
// memory, caches it and adds it to the shared list.
TempMemoryPool &temp_memory_pool() {
    if (TempMemoryPool *pool = thread_temp_pool) return *pool;
    TW_ASSERT(g.generic_allocator, "Temp memory needs the global allocators");
    void *p = g.generic_allocator->allocate(sizeof(TempMemoryPool), 8).pointer;
    TempMemoryPool *pool =
        new (p) TempMemoryPool(*g.page_allocator, g.page_allocator->page_size, *g.generic_allocator);
    thread_temp_pool = pool;
    // Only the shared array needs the lock; the pool was built and cached by the one thread that
    // uses this pointer.
    ScopedLock lock(temp_pools_mutex);
    g.temp_pools->push_back(pool);
    return *pool;
}

// The function-local statics are constructed on the first call and later calls return the same
// heap. Neither init nor shutdown touches them.
HeapAllocator &crash_allocator() {
    alignas(16) static char buffer[CRASH_HEAP_SIZE];
    static HeapAllocator heap("crash_allocator", buffer, sizeof buffer);
    return heap;
}

namespace {
// Built by a static initialiser, before init and before the registry exists.
[[maybe_unused]] HeapAllocator &crash_heap_at_start = crash_allocator();
} // namespace

// Like the accessors below, this dereferences a pointer that is null before init and again after
// shutdown.
HeapAllocator &static_heap() {
    return *g.static_heap;
}
// Shared by the Lua heap, the main slot, heap and generic allocators, the large page allocator,
// the static arena and the temp pools; the debug, render, physx and umbra sets have their own.
PageAllocator &page_allocator() {
    return *g.page_allocator;
}
HeapAllocator &lua_heap() {
    return *g.lua_heap;
}
PageAllocator &debug_page_allocator() {
    return *g.debug_page_allocator;
}
SlotAllocator &debug_slot_allocator() {
    return *g.debug_slot_allocator;
}
HeapAllocator &debug_heap_allocator() {
    return *g.debug_heap_allocator;
}
GenericAllocator &debug_allocator() {
    return *g.debug_allocator;
}
SystemAllocator &system_heap() {
    return *g.system_heap;
}
SlotAllocator &slot_allocator() {
    return *g.slot_allocator;
}
HeapAllocator &heap_allocator() {
    return *g.heap_allocator;
}
GenericAllocator &generic_allocator() {
    return *g.generic_allocator;
}
LargePageAllocator &large_page_allocator() {
    return *g.large_page_allocator;
}
ArenaAllocator &application_static_allocator() {
    return *g.application_static_allocator;
}
PageAllocator &render_page_allocator() {
    return *g.render_page_allocator;
}
SlotAllocator &render_slot_allocator() {
    return *g.render_slot_allocator;
}
HeapAllocator &render_heap_allocator() {
    return *g.render_heap_allocator;
}
GenericAllocator &render_generic_allocator() {
    return *g.render_generic_allocator;
}
PageAllocator &physx_page_allocator() {
    return *g.physx_page_allocator;
}
SlotAllocator &physx_slot_allocator() {
    return *g.physx_slot_allocator;
}
HeapAllocator &physx_heap_allocator() {
    return *g.physx_heap_allocator;
}
GenericAllocator &physx_generic_allocator() {
    return *g.physx_generic_allocator;
}
PageAllocator &umbra_page_allocator() {
    return *g.umbra_page_allocator;
}
SlotAllocator &umbra_slot_allocator() {
    return *g.umbra_slot_allocator;
}
HeapAllocator &umbra_heap_allocator() {
    return *g.umbra_heap_allocator;
}
GenericAllocator &umbra_generic_allocator() {
    return *g.umbra_generic_allocator;
}

// This and the three functions below return the same objects as the matching generic accessors,
// typed as the base class for callers that need only the Allocator interface.
Allocator &default_allocator() {
    return *g.generic_allocator;
}
Allocator &render_allocator() {
    return *g.render_generic_allocator;
}
Allocator &physx_allocator() {
    return *g.physx_generic_allocator;
}
Allocator &umbra_allocator() {
    return *g.umbra_generic_allocator;
}

} // namespace tarrowen::memory_globals
