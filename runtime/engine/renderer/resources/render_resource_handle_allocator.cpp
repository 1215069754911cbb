/*
 * Packs index, generation and type into one handle under a lock, reusing freed indices before it
 * issues new ones.
 */
#include "engine/renderer/resources/render_resource_handle_allocator.h"

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

using namespace render_resource_handle;

u32 RenderResourceHandleAllocator::allocate(u32 type) {
    ScopedLock l(lock);
    if (!free_list.empty()) {
        const u32 e = free_list.back();
        free_list.pop_back();
        // Index 5 freed at generation 15 comes back as generation 0: the mask drops the carry,
        // keeping it out of the type bits.
        return (((e & GENERATION_MASK) + (1u << GENERATION_SHIFT)) & GENERATION_MASK) | type << TYPE_SHIFT |
               (e & INDEX_MASK);
    }
    return (next_index++ & INDEX_MASK) | type << TYPE_SHIFT;
}

void RenderResourceHandleAllocator::free(u32 handle) {
    ScopedLock l(lock);
    free_list.push_back(handle & (INDEX_MASK | GENERATION_MASK));
}

} // namespace tarrowen
