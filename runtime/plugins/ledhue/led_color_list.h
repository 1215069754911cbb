#pragma once

#include "ledhue/cue_sdk.h"

namespace ledhue_plugin {

struct PluginApiAllocator;

// A growable array of LED colours on the plug-in's allocator; freed when it goes out of scope,
// also when a Lua error unwinds past it.
struct LedColorList {
    explicit LedColorList(PluginApiAllocator &allocator)
        : size(0), capacity(0), data(nullptr), allocator(&allocator) {}
    ~LedColorList();
    LedColorList(const LedColorList &) = delete;
    LedColorList &operator=(const LedColorList &) = delete;

    // Appends `count` colours; grows to the larger of twice the capacity plus 10 and the size
    // needed. False, with the list unchanged, when the memory is refused.
    bool append(const LedColor *colors, uint32_t count);

    uint32_t size;
    uint32_t capacity;
    LedColor *data;
    PluginApiAllocator *allocator;
};

} // namespace ledhue_plugin
