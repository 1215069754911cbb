/*
 * Keeps one scratch arena per thread in thread-local variables, so reaching it needs no lock;
 * creation and destruction must run on the thread that uses it.
 */
#include "foundation/thread/thread_arena.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/large_page_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"

#include <cstdio>

namespace tarrowen::memory_globals {

static thread_local ArenaAllocator *arena = nullptr;
// The allocator that made the arena object, kept because the object has to be freed through the
// same one.
static thread_local Allocator *arena_owner = nullptr;
// The arena's registered name points here.
static thread_local char arena_name[THREAD_ARENA_NAME_SIZE];

void create_thread_arena() {
    create_thread_arena(application_static_allocator(), large_page_allocator());
}

void create_thread_arena(Allocator &object_allocator, Allocator &backing) {
    if (arena) return;
    // With the thread name "wt_3" and id 0x1a2c this gives "per_thread_arena_wt_3_0x1a2c", 28
    // characters; a longer thread name cuts into the id.
    snprintf(arena_name, sizeof arena_name, "%s_%s_%#x", "per_thread_arena", current_thread_name(),
             os::current_thread_id());
    // Only this thread uses it: no lock.
    arena =
        make_new<ArenaAllocator>(object_allocator, arena_name, 0u, backing, u64(THREAD_ARENA_CHUNK_SIZE), 0u);
    arena_owner = &object_allocator;
}

void destroy_thread_arena() {
    if (!arena) return;
    make_delete(*arena_owner, arena);
    arena = nullptr;
    arena_owner = nullptr;
}

ArenaAllocator *thread_arena() {
    return arena;
}

} // namespace tarrowen::memory_globals
