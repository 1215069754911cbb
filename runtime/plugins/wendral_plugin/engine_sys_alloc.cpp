/*
 * Forwards the kit's memory calls to the bound engine allocator, with reallocation built from
 * allocate, copy and free.
 */
#include "engine_sys_alloc.h"

#include <cstring>

namespace wendral_plugin {

void *EngineSysAlloc::Alloc(Ostra::uptr size, Ostra::uptr alignment) {
    return m_api->allocate(m_allocator, size, uint32_t(alignment));
}

void EngineSysAlloc::Free(void *p, Ostra::uptr, Ostra::uptr) {
    if (p) m_api->deallocate(m_allocator, p);
}

void *EngineSysAlloc::Realloc(void *p, Ostra::uptr oldSize, Ostra::uptr newSize, Ostra::uptr alignment) {
    void *q = Alloc(newSize, alignment);
    // With a null p there is nothing to copy or free, so this is a plain allocation.
    if (!q || !p) return q;
    // A smaller block takes only what fits.
    memcpy(q, p, oldSize < newSize ? oldSize : newSize);
    Free(p, oldSize, alignment);
    return q;
}

} // namespace wendral_plugin
