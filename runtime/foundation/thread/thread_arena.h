#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class ArenaAllocator;

// Each engine thread's scratch arena, reached through a thread-local pointer. Called on the thread
// concerned.
namespace memory_globals {

enum : u32 { THREAD_ARENA_NAME_SIZE = 31, THREAD_ARENA_CHUNK_SIZE = 0x200000 };

// Gives the calling thread its arena unless it has one: an unlocked arena of 2 MiB chunks over the
// large-page allocator, itself made from the application static allocator, and named
// "per_thread_arena_<registered thread name>_<0x id>" (cut to 30 characters).
void create_thread_arena();
// The same with the arena object from `object_allocator` and its chunks from `backing`.
void create_thread_arena(Allocator &object_allocator, Allocator &backing);
// Destroys and frees the calling thread's arena; nothing when it has none.
void destroy_thread_arena();
// The calling thread's arena, null when it has none.
ArenaAllocator *thread_arena();

} // namespace memory_globals
} // namespace tarrowen
