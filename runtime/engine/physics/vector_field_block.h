#pragma once

#include "foundation/types.h"
#include "foundation/utility/vector_language.h"

namespace tarrowen {

// An effect's data block: this header, `code_size` bytes of vector-language code ending in the
// end instruction, then `parameter_count` vector_language::NamedConstant, each naming the byte
// offset of its four floats in the code. The game data writer writes it through this and the
// field reads it through this.
struct VectorFieldBlockHeader {
    u32 unused;
    u32 registers;
    u32 code_size;
    u32 parameter_count;
};
static_assert(sizeof(VectorFieldBlockHeader) == 16);
static_assert(sizeof(vector_language::NamedConstant) == 8);

} // namespace tarrowen
