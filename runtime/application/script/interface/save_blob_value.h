#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct LuaStack;

extern const char *const SAVEDATA_UNSUPPORTED_VERSION;

// The value of a loaded save blob ({u32 length, u32 type, u32 version, u32 0} and a serialized
// value), pushed; else, with nothing pushed, the result code: SAVEDATA_BROKEN for a blob shorter
// than its header says or a value the reader refuses, SAVEDATA_UNSUPPORTED_VERSION for a newer
// version or another payload type (logged on `channel`).
const char *read_save_blob_value(LuaStack &stack, const u8 *blob, u32 size, const char *channel = "Save");

} // namespace tarrowen
