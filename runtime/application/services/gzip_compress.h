#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// Compresses `data` into a gzip stream (deflate level 6, memory level 8), with zlib's own memory
// from `scratch`. The output starts at the input's size and grows by 1024 bytes while deflate
// fills it, so data that does not shrink still comes out whole. False when zlib fails; `out`
// then holds what was made.
bool gzip_compress(Allocator &scratch, const char *data, u32 size, Array<char> &out);

} // namespace tarrowen
