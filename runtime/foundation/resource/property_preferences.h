#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The resource properties the application prefers, most preferred first. Bundles choose among a
// resource's variants by it.
struct PropertyPreferences {
    enum : u32 { MAX_IDS = 32 };

    u32 count;
    u64 ids[MAX_IDS]; // IdString64 of the property names
};

} // namespace tarrowen
