#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

// The render configuration's ordered shader pass flag names; a flag's bit in a pass mask is its
// position in the list.
struct ShaderPassFlags {
    explicit ShaderPassFlags(Allocator &a) : flags(a) {}

    Array<IdString32> flags;
};

} // namespace tarrowen
