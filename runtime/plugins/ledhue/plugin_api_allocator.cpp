/*
 * Passes memory requests on to the engine's allocator table; both pointers must be filled in
 * before the first call.
 */
#include "ledhue/plugin_api_allocator.h"

#include "application/plugin/engine_api.h"

namespace ledhue_plugin {

PluginApiAllocator plugin_api_allocator;

void *PluginApiAllocator::allocate(uint64_t size, uint32_t alignment) {
    return api->allocate(allocator, size, alignment);
}

void PluginApiAllocator::deallocate(void *pointer) {
    api->deallocate(allocator, pointer);
}

} // namespace ledhue_plugin
