#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Bounded printf whose output never ends inside a UTF-8 sequence: a sequence that the bound cut
// short is dropped. Returns the printf result, -1 on a format error (then nothing is cut).
int format_bounded_utf8(char *buffer, u64 capacity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Cuts a zero-terminated text of `length` bytes before a trailing incomplete UTF-8 sequence.
// Returns the new length.
u64 cut_incomplete_utf8(char *text, u64 length);

} // namespace tarrowen
