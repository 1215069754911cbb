#pragma once

#include "foundation/config/config_value.h"

namespace tarrowen {

// Compiles a settings tree into a constant configuration: one position-independent block of
// little-endian 32-bit words and texts, read through ConstConfigItem for the rest of the run.
//
//   0: u32 constant type of the root, 4: its value word, 8: records.
//   text:   the bytes, a 0, zeros up to a multiple of 4; each distinct text is stored once
//   array:  u32 element type, u32 count, count value words (float when any element is a float)
//   object: u32 count, per member in key order {key text offset, constant type, value word}
//
// The block is allocated with alignment 4 from `a`; the caller frees it through `a`. A tree that
// holds the second string kind stops the process with "unknown type".
MemoryBlock make_const_config(Allocator &a, const ConfigValue &root);

} // namespace tarrowen
