#pragma once

#include <stdint.h>

struct AllocatorApi;
typedef struct EngineAllocator EngineAllocator;

namespace ledhue_plugin {

// The plug-in's allocator as its arrays use it: forwards to the engine's allocator table.
struct PluginApiAllocator {
    void *allocate(uint64_t size, uint32_t alignment);
    void deallocate(void *pointer);

    EngineAllocator *allocator;
    const AllocatorApi *api;
};

// The one instance behind every array of the plug-in: filled when the plug-in's allocator is made,
// emptied when it is destroyed.
extern PluginApiAllocator plugin_api_allocator;

} // namespace ledhue_plugin
