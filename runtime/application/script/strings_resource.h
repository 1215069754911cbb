#pragma once

#include "foundation/types.h"

// Compiled "strings" data: a u32 entry count at offset 4, then from offset 8 that many entries
// {u32 key id, u32 byte offset of the text from the data's start}, sorted by key id; every text
// is zero-terminated.
namespace tarrowen::strings_resource {

// The text of the key (the 32-bit id of the key text), or null when the key is absent. Reads
// nothing outside the `size` bytes at `data`: an entry table that does not fit, an offset past the
// end and a text without its terminator count as absent.
const char *find_text(const void *data, u64 size, u32 key_id);

} // namespace tarrowen::strings_resource
