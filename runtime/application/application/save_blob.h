#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

namespace tarrowen {

// A save game on disk: u32 CRC, u32 payload length L, u32 uncompressed length, then L bytes of
// segment-compressed stream, all after a caller-owned prefix of `prefix` bytes.
void encode_save_blob(const void *data, u32 size, Array<u8> &out, u32 prefix);

// False (and `out` untouched) for anything that is not a whole, consistent blob.
bool decode_save_blob(const void *data, u32 size, Array<u8> &out, u32 prefix);

// Larger uncompressed lengths are refused before any memory is taken for them.
constexpr u32 MAX_SAVE_BLOB_SIZE = 256u << 20;

} // namespace tarrowen
