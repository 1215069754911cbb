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

// A text for a raised value that is no error text: a number's digits, what a `__tostring`
// metamethod gives (run protected), else "(error object is a <type> value)" followed by a table's
// fields ("{code = 5}") or a boolean's value. Cut to fit `capacity`; leaves the stack as it was.
void describe_raised_value(lua_State *L, int index, char *out, u32 capacity);

// For a failed call whose error value is no text: writes its description into `details.error`
// and puts it on the stack as the error text too, so that a report that reads the stack again
// shows the same text. The value lies on top of the stack, raw or in the error handler's table.
void name_raised_value(lua_State *L, ScriptErrorDetails &details);

// Copies `length` bytes of `text` into `out`, cut to fit `capacity` with the terminator.
void copy_script_text(char *out, u32 capacity, const char *text, u64 length);

} // namespace tarrowen
