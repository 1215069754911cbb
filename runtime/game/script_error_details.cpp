#include "game/script_error_details.h"

#include "foundation/utility/format_bounded_utf8.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

void copy_script_text(char *out, u32 capacity, const char *text, u64 length) {
    if (length < capacity) {
        if (length) memcpy(out, text, length); // an empty report has no text at all
        out[length] = 0;
        return;
    }
    memcpy(out, text, capacity - 1);
    out[capacity - 1] = 0;
    cut_incomplete_utf8(out, capacity - 1);
}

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
        lua_settop(L, top);
    }
}

} // namespace tarrowen
