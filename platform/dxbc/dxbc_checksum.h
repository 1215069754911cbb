#pragma once

#include "foundation/types.h"

namespace tarrowen::dxbc {

// The 16-byte checksum a DXBC container stores at offset 4. It is MD5's compression function over
// the container from offset 20 (version, size, chunk table and chunks), with the container's own
// closing block: the bit count goes into the first word of the last block instead of the end, and
// the last word holds (bit count >> 2) | 1.
void checksum(const u8 *container, size_t size, u32 out[4]);

} // namespace tarrowen::dxbc
