/*
 * Lists the wrapped allocator as the proxy's direct source of memory.
 */
#include "foundation/memory/proxy_allocator.h"

#include "foundation/collection/array.h"

namespace tarrowen {

void ProxyAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(wrapped);
}

} // namespace tarrowen
