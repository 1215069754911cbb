#pragma once

#include "foundation/types.h"

#include <atomic>

namespace tarrowen {

class Allocator;
class ArenaAllocator;
class GenericAllocator;
class HeapAllocator;
class LargePageAllocator;
class PageAllocator;
class SlotAllocator;
class SystemAllocator;
class TempMemoryPool;

// The fixed hierarchy of named global allocators. Process entry calls `init` before anything else
// of the engine and `shutdown` after the engine main has returned; the accessors are valid in
// between and their objects never move.
namespace memory_globals {

void init();
void shutdown();

HeapAllocator &static_heap();
PageAllocator &page_allocator();
HeapAllocator &lua_heap(); // lies below 4 GiB
PageAllocator &debug_page_allocator();
SlotAllocator &debug_slot_allocator();
HeapAllocator &debug_heap_allocator();
GenericAllocator &debug_allocator();
SystemAllocator &system_heap();
SlotAllocator &slot_allocator();
HeapAllocator &heap_allocator();
GenericAllocator &generic_allocator();
LargePageAllocator &large_page_allocator();
ArenaAllocator &application_static_allocator();
PageAllocator &render_page_allocator();
SlotAllocator &render_slot_allocator();
HeapAllocator &render_heap_allocator();
GenericAllocator &render_generic_allocator();
PageAllocator &physx_page_allocator();
SlotAllocator &physx_slot_allocator();
HeapAllocator &physx_heap_allocator();
GenericAllocator &physx_generic_allocator();
PageAllocator &umbra_page_allocator();
SlotAllocator &umbra_slot_allocator();
HeapAllocator &umbra_heap_allocator();
GenericAllocator &umbra_generic_allocator();

Allocator &default_allocator(); // "generic_allocator"
Allocator &render_allocator();  // "render_generic_allocator"
Allocator &physx_allocator();   // "physx_generic_allocator"
Allocator &umbra_allocator();   // "umbra_generic_allocator"

// A thread-safe heap over a static 5 MiB buffer for the crash report. It exists before `init` and
// outside the registry, so a crash can report even when the hierarchy is broken.
HeapAllocator &crash_allocator();

// The calling thread's pool, made on first use; pools live until `shutdown`.
TempMemoryPool &temp_memory_pool();

// While set, the replaced global array new and the deletes report an assertion. The engine main
// sets it for its whole run.
extern std::atomic<bool> new_delete_trap;
// The trap covers the engine's own threads only: the thread that runs the engine main and the threads
// the engine starts. Threads a library starts for itself (the graphics driver's workers) free through
// the global operators unseen.
extern thread_local bool new_delete_trap_thread;
// Calls into libraries whose own code uses the global operators (the physics layer, the graphics
// driver) suspend the trap for their duration. Suspensions count, so that two threads doing so at
// once cannot leave the trap cleared or set behind them.
extern std::atomic<u32> new_delete_trap_suspended;
struct NewDeleteTrapOff {
    NewDeleteTrapOff() { new_delete_trap_suspended.fetch_add(1, std::memory_order_relaxed); }
    ~NewDeleteTrapOff() { new_delete_trap_suspended.fetch_sub(1, std::memory_order_relaxed); }
    NewDeleteTrapOff(const NewDeleteTrapOff &) = delete;
    NewDeleteTrapOff &operator=(const NewDeleteTrapOff &) = delete;
};

} // namespace memory_globals
} // namespace tarrowen
