#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

// The machine's display adapters as the render device lists them: each with its outputs, each
// output with its desktop rectangle and its distinct display modes.
struct DisplayMode {
    u32 width, height;
};
struct DisplayOutputInfo {
    explicit DisplayOutputInfo(Allocator &a) : modes(a) {}
    i32 left = 0, top = 0, right = 0, bottom = 0;
    Array<DisplayMode> modes;
};
struct DisplayAdapterInfo {
    explicit DisplayAdapterInfo(Allocator &a) : name(a), outputs(a) {}
    DynamicString name; // UTF-8
    Array<DisplayOutputInfo *> outputs;
};

// Frees every entry (made with `a`) and empties the list.
inline void free_display_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) {
    for (DisplayAdapterInfo *adapter : list) {
        for (DisplayOutputInfo *output : adapter->outputs)
            make_delete(a, output);
        make_delete(a, adapter);
    }
    list.clear();
}

} // namespace tarrowen
