/*
 * Forwards each call to oneTBB's aligned scalable allocator family, so a block from Alloc or
 * Realloc must be released through Free here.
 */
#include "wendralgeneration/generator/tbbmemoryinterface.h"

#include <oneapi/tbb/scalable_allocator.h>

namespace Ostra {

void *TbbMemoryInterface::Alloc(uptr size, uptr alignment) {
    return scalable_aligned_malloc(size, alignment > 8 ? alignment : 8);
}

void TbbMemoryInterface::Free(void *p) {
    scalable_aligned_free(p);
}

void *TbbMemoryInterface::Realloc(void *p, uptr size) {
    return scalable_aligned_realloc(p, size, 8);
}

} // namespace Ostra
