#pragma once

#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

// What a failed script call leaves on top of the Lua stack, copied out for the crash report. Every
// text is zero-terminated; an empty one was not there. A text too long for its buffer is cut before
// its first character that does not fit whole.
struct ScriptErrorDetails {
    enum : u32 { ERROR_SIZE = 512, REPORT_SIZE = 4096 };

    char error[ERROR_SIZE];
    char traceback[REPORT_SIZE];
    char locals[REPORT_SIZE];
    char self[REPORT_SIZE];
};

// A table on top gives its string fields "error", "traceback", "locals" and "self"; a string on
// top is the error. Leaves the stack as it was.
void read_script_error_details(lua_State *L, ScriptErrorDetails &out);

// Copies `length` bytes of `text` into `out`, cut to fit `capacity` with the terminator.
void copy_script_text(char *out, u32 capacity, const char *text, u64 length);

} // namespace tarrowen
