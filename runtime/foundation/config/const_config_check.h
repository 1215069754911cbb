#pragma once

#include "foundation/types.h"

namespace tarrowen {
namespace const_config {

// Checks a compiled constant configuration (make_const_config.h) against its size before anything
// reads it through ConstConfigItem: every type is known, every text ends inside the block, every
// array and object fits, and the records form a tree laid out in the order the compiler writes
// them (each container after the one before it), so that no walk can loop or leave the block.
// Nesting is bounded as the settings text's is. Returns null when the block may be read, else what
// is wrong with it.
const char *check(const void *block, u64 size);

} // namespace const_config
} // namespace tarrowen
