/*
 * Turns the value a failed Lua call left on top of the stack into bounded, terminated text for a
 * crash report. `read_script_error_details` copies what is already a string, either the value
 * itself or the fields of a table. When that yields no error text, `name_raised_value` describes
 * the value through `describe_raised_value` and stores the description back on the stack, so that
 * a later read finds it. These three functions leave the stack height as they found it.
 */
#include "game/script_error_details.h"

#include "foundation/utility/format_bounded_utf8.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

// Needs a capacity of at least 1. With a capacity of 8, a text of 7 bytes is kept whole and one of
// 8 is cut to 7, because the terminator takes a byte.
void copy_script_text(char *out, u32 capacity, const char *text, u64 length) {
    if (length < capacity) {
        if (length) memcpy(out, text, length); // an empty report has no text at all
        out[length] = 0;
        return;
    }
    memcpy(out, text, capacity - 1);
    out[capacity - 1] = 0;
    // The cut may fall inside a multi-byte character, whose leading bytes alone would be invalid
    // UTF-8.
    cut_incomplete_utf8(out, capacity - 1);
}

namespace {

// Appends to a fixed buffer; what does not fit is dropped and the text ends in "...".
struct TextOut {
    char *out;
    u32 capacity, length;
    bool full;

    // Once `full` is set, later calls change nothing, so callers need not check between pieces.
    // The capacity must be at least 4, enough for the dots and the terminator.
    void append(const char *text, u64 n) {
        if (full) return;
        // Four bytes stay reserved for "..." and its terminator. With capacity 16 and length 10, a
        // piece of 5 is cut to 2: the text then ends at 12 and the dots with their zero fill bytes
        // 12 to 15.
        if (length + n + 4 > capacity) {
            n = capacity > length + 4 ? capacity - length - 4 : 0;
            full = true;
        }
        memcpy(out + length, text, n);
        length += u32(n);
        out[length] = 0;
        if (full) {
            // Trimming comes before the dots, as they would otherwise follow half a character.
            length = u32(cut_incomplete_utf8(out, length));
            memcpy(out + length, "...", 4);
            length += 3;
        }
    }
    void append(const char *text) { append(text, strlen(text)); }
};

// Decides whether a key prints bare or in brackets: `name_2` passes, while `2x` and the empty
// string do not.
bool is_identifier(const char *text, size_t length) {
    if (length == 0 || (text[0] >= '0' && text[0] <= '9')) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A key or a field value; nested tables and other objects by type and address only.
void append_value(lua_State *L, int index, TextOut &text, bool quote_strings) {
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t length;
        const char *s = lua_tolstring(L, index, &length);
        if (quote_strings) text.append("\"");
        text.append(s, length);
        if (quote_strings) text.append("\"");
        break;
    }
    case LUA_TNUMBER: {
        char number[64];
        // Formatted here because `lua_tolstring` would turn the number on the stack into a string,
        // and changing a key that way confuses `lua_next`.
        snprintf(number, sizeof number, "%.14g", lua_tonumber(L, index));
        text.append(number);
        break;
    }
    case LUA_TBOOLEAN:
        text.append(lua_toboolean(L, index) ? "true" : "false");
        break;
    case LUA_TNIL:
        text.append("nil");
        break;
    default: {
        char object[64];
        snprintf(object, sizeof object, "%s: %p", lua_typename(L, lua_type(L, index)),
                 lua_topointer(L, index));
        text.append(object);
        break;
    }
    }
}

// `__tostring` of the value at the index (absolute), protected; 0 when there is none or it
// fails. Pushes the result when it returns 1.
int call_tostring_metamethod(lua_State *L) {
    return luaL_callmeta(L, 1, "__tostring") ? 1 : 0;
}

// On true the resulting string is left on the stack for the caller to remove; on false the stack
// is as before. The metatable is read raw, so looking for the method runs no script code.
bool tostring_metamethod(lua_State *L, int index) {
    if (!lua_getmetatable(L, index)) return false;
    lua_pushstring(L, "__tostring");
    lua_rawget(L, -2);
    const bool has = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (!has) return false;
    lua_pushcfunction(L, call_tostring_metamethod);
    lua_pushvalue(L, index);
    // Success and failure each leave exactly one value, so a single pop serves both an error and a
    // result that is not a string.
    if (lua_pcall(L, 1, 1, 0) != 0 || lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

} // namespace

void describe_raised_value(lua_State *L, int index, char *out, u32 capacity) {
    const int top = lua_gettop(L);
    // Later pushes would shift what a negative index refers to. With 5 values on the stack, -1
    // becomes 5.
    if (index < 0) index = top + index + 1;
    TextOut text = {out, capacity, 0, false};
    out[0] = 0;
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER) {
        append_value(L, index, text, false);
    } else if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && tostring_metamethod(L, index)) {
        append_value(L, -1, text, false);
    } else {
        text.append("(error object is a ");
        text.append(lua_typename(L, type));
        text.append(" value)");
        if (type == LUA_TBOOLEAN) {
            text.append(" ");
            append_value(L, index, text, false);
        } else if (type == LUA_TTABLE) {
            // Raw traversal: the script's metamethods do not run here.
            text.append(" {");
            bool first = true;
            lua_pushnil(L);
            // Stops as soon as the buffer is full, so a huge table is not walked to its end. The
            // last key then stays on the stack until the final `lua_settop`.
            while (!text.full && lua_next(L, index)) {
                if (!first) text.append(", ");
                first = false;
                size_t length = 0;
                // The type is tested first so that a numeric key is never converted in place
                // during the traversal.
                const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
                if (key && is_identifier(key, length)) {
                    text.append(key, length);
                } else {
                    text.append("[");
                    append_value(L, -2, text, true);
                    text.append("]");
                }
                text.append(" = ");
                append_value(L, -1, text, true);
                lua_pop(L, 1);
            }
            text.append("}");
        }
    }
    lua_settop(L, top);
}

// Fills `details.error` and leaves a table with that text under "error" on top of the stack. The
// handler's table is updated in place and keeps its reports; any other value is replaced by a new
// table.
void name_raised_value(lua_State *L, ScriptErrorDetails &details) {
    const int top = lua_gettop(L);
    if (top == 0 || lua_isnil(L, top)) return; // nothing raised: no text to give
    // The error handler's own table carries the raised value in "error" beside its reports.
    bool handler_table = false;
    // A string under "traceback" is what marks the handler's table. The lookup is raw, so an
    // `__index` of a raised table does not run.
    if (lua_istable(L, top)) {
        lua_pushstring(L, "traceback");
        lua_rawget(L, top);
        handler_table = lua_type(L, -1) == LUA_TSTRING;
        lua_settop(L, top);
    }
    if (handler_table) {
        lua_pushstring(L, "error");
        lua_rawget(L, top);
        if (lua_isnil(L, -1)) {
            lua_settop(L, top);
            return;
        }
        describe_raised_value(L, -1, details.error, sizeof details.error);
        lua_settop(L, top);
        lua_pushstring(L, "error");
        lua_pushstring(L, details.error);
        lua_rawset(L, top);
        return;
    }
    describe_raised_value(L, top, details.error, sizeof details.error);
    // The new table holds only "error", so a later read leaves the other three buffers empty and
    // the crash report fills them from the Lua state.
    lua_createtable(L, 0, 1);
    lua_pushstring(L, details.error);
    lua_setfield(L, -2, "error");
    lua_replace(L, top);
}

// Clears all four buffers first, so nothing survives from an earlier read. A value that is neither
// string nor table, a raised number included, leaves them empty.
void read_script_error_details(lua_State *L, ScriptErrorDetails &out) {
    out.error[0] = out.traceback[0] = out.locals[0] = out.self[0] = 0;
    const int top = lua_gettop(L);
    if (top == 0) return;

    if (lua_type(L, top) == LUA_TSTRING) {
        size_t length;
        const char *text = lua_tolstring(L, top, &length);
        copy_script_text(out.error, sizeof out.error, text, length);
        return;
    }
    if (!lua_istable(L, top)) return;

    struct Field {
        const char *name;
        char *buffer;
        u32 capacity;
    } const fields[] = {
        {"error", out.error, sizeof out.error},
        {"traceback", out.traceback, sizeof out.traceback},
        {"locals", out.locals, sizeof out.locals},
        {"self", out.self, sizeof out.self},
    };
    for (const Field &f : fields) {
        // Raw: a metamethod must not run while a crash is being reported.
        lua_pushstring(L, f.name);
        lua_rawget(L, top);
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t length;
            const char *text = lua_tolstring(L, -1, &length);
            copy_script_text(f.buffer, f.capacity, text, length);
        }
        // Popped only after the copy, since the string's memory is guaranteed only while Lua still
        // references it.
        lua_settop(L, top);
    }
}

} // namespace tarrowen
