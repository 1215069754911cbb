#pragma once

#include "foundation/collection/array.h"

struct lua_State;

// UTF-8 text as the script modules read it. Continuation bytes are not tested and overlong forms
// are not refused: only what cannot be walked at all is an error.
namespace tarrowen::utf8 {

// Appends the code points of the text. Returns false, after the code points before it, at a byte
// that starts no sequence and at a sequence that the end cuts short.
bool decode(const char *text, u32 length, Array<u32> &out);

// Text from a script: a byte that starts no sequence, or a sequence cut short at the end, raises
// the Lua error "invalid UTF-8".
void decode(lua_State *L, const char *text, u32 length, Array<u32> &out);

// Every sequence has its continuation bytes and the last one ends at the end. Empty text is valid.
bool is_valid(const char *text, u32 length);

} // namespace tarrowen::utf8
