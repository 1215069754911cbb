#pragma once

#include "foundation/collection/array.h"

namespace tarrowen::crypto {

// A byte string. Inputs are borrowed; outputs come from the caller's allocator (alignment 4) and
// are the caller's to free. A failing operation leaves its output {null, 0} and frees what it made.
struct Bytes {
    u8 *data;
    u32 size;
};

// A buffer of `size` bytes (alignment 4); null for 0.
u8 *allocate_bytes(Allocator &a, u32 size);
// A copy of the same size; an empty input gives {null, 0}.
Bytes copy_bytes(Allocator &a, Bytes input);
// Frees and leaves {null, 0}.
void free_bytes(Allocator &a, Bytes &bytes);
// Pairs of hex digits (either case), high nibble first. An odd length fails at once; another
// character fails and leaves the array empty. An empty text gives an empty array.
bool hex_to_bytes(const char *text, u32 length, Array<u8> &out);
// Two lower-case hex digits per byte into `out`, which holds 2 * size characters (no terminator).
void bytes_to_hex(const u8 *bytes, u32 size, char *out);

} // namespace tarrowen::crypto
