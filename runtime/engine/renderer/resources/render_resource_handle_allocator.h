#pragma once

#include "foundation/collection/array.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// Hands out render resource handles. A freed index comes back last in, first out, one generation
// (modulo 16) higher, so a stale handle differs from the new one.
struct RenderResourceHandleAllocator {
    explicit RenderResourceHandleAllocator(Allocator &a) : free_list(a), next_index(0) {}

    u32 allocate(u32 type);
    void free(u32 handle);

    Mutex lock;
    Array<u32> free_list; // index | generation << 22
    u32 next_index;       // indices ever issued
};

} // namespace tarrowen
