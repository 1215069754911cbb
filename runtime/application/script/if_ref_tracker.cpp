/*
 * Makes named userdata whose creation and collection are logged with the running total. `create`
 * raises the shared count and `collect`, run by the garbage collector as `__gc`, lowers it. The
 * name lives inside the userdata, so it is still there to be logged at the end.
 */
#include "application/script/if_ref_tracker.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_math_support.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {
namespace script_interface_ref_tracker {

namespace {

const char *const CHANNEL = "RefTracker";
enum : u32 { NAME_SIZE = 64 };

u32 instance_count = 0; // instances made and not yet collected, over every Lua state

// UTF-8 bytes after the first of a sequence have the form 10xxxxxx.
bool is_continuation(char c) {
    return (u8(c) & 0xC0) == 0x80;
}

// At most NAME_SIZE - 1 bytes and a terminator into `out` (NAME_SIZE bytes).
void copy_name(const char *name, size_t length, char *out) {
    if (length < NAME_SIZE) {
        memcpy(out, name, length);
        out[length] = 0;
        return;
    }
    memcpy(out, name, NAME_SIZE);
    // The last byte must go for the terminator, and with it the rest of its sequence.
    u32 end = NAME_SIZE - 1;
    // Steps back to the start of the cut sequence. If a two-byte character fills bytes 62 and 63,
    // byte 63 is cleared here and byte 62 after the loop, which leaves a name of 62 bytes.
    while (end > 0 && is_continuation(out[end]))
        out[end--] = 0;
    out[end] = 0;
}

// Argument 1 is the called table, so the name is argument 2; anything but a string gives an empty
// name. The count goes up after the metatable is set, when `__gc` is in place to lower it again.
int create(lua_State *L) {
    char *name = static_cast<char *>(lua_newuserdata(L, NAME_SIZE));
    name[0] = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        size_t length;
        const char *text = lua_tolstring(L, 2, &length);
        copy_name(text, length, name);
    }
    luaL_getmetatable(L, "RefTracker");
    lua_setmetatable(L, -2);
    ++instance_count;
    logging::log(LOG_INFO, CHANNEL, temp_printf("Created instance `%s`. Total: %u.", name, instance_count));
    return 1;
}

int name(lua_State *L) {
    lua_pushstring(L, static_cast<const char *>(check_script_udata(L, 1, "RefTracker")));
    return 1;
}

int collect(lua_State *L) {
    const char *name = static_cast<const char *>(check_script_udata(L, 1, "RefTracker"));
    --instance_count;
    logging::log(LOG_INFO, CHANNEL, temp_printf("Destroyed instance `%s`. Total: %u.", name, instance_count));
    return 0;
}

const luaL_Reg functions[] = {
    {"name", name},
    {"__gc", collect},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    lua_State *L = env.L;
    env.get_or_create_module("RefTracker");
    luaL_register(L, nullptr, functions);
    script_math::set_call_metamethod(L, create);
    lua_pop(L, 1);
}

} // namespace script_interface_ref_tracker
} // namespace tarrowen
