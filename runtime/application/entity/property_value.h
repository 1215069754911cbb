#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A named property as scripts set and get it on a component instance.
struct PropertyValue {
    enum Type : u32 {
        NONE = 0,
        BOOL = 1,   // 1 byte
        FLOAT = 2,  // 4 bytes
        STRING = 3, // the size counts the terminator
        FLOATS = 4, // 4 bytes per float
    };
    u32 type;
    const void *data;
    u64 size;
};

} // namespace tarrowen
