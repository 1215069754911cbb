/*
 * Binds saving and loading to Lua. auto_save hands a serialized value to the save system and
 * auto_load starts a load; both answer with a token, a userdata holding the request's number. A
 * script passes the token to progress until done is true, finds the loaded value or an error
 * there, and ends with close, which releases the record.
 */
#include "application/application/application.h"
#include "application/application/save_system.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/save_blob_value.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/utility/value_serializer.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

#include <lua.hpp>

// The `SaveSystem` module: one Lua value saved under a name and loaded back, asynchronously, as a
// blob of a 16-byte header and a serialized value. Progress is read per token.
namespace tarrowen {

const char *const SAVEDATA_UNSUPPORTED_VERSION = "TARROWEN_UNSUPPORTED_VERSION";

// Leaves the value on the stack and returns null, or returns an error string. Size is tested
// before version, so a truncated blob counts as broken whatever version it names.
const char *read_save_blob_value(LuaStack &stack, const u8 *blob, u32 size, const char *channel) {
    using namespace value_serializer;
    u32 header[4];
    if (size < HEADER_SIZE) return SAVEDATA_BROKEN;
    memcpy(header, blob, sizeof header);
    // The check above keeps this subtraction from wrapping. With 40 bytes and a 16-byte header, a
    // payload length of 24 passes and 25 is broken.
    if (header[0] > size - HEADER_SIZE) return SAVEDATA_BROKEN;
    if (header[2] > BLOB_VERSION) return SAVEDATA_UNSUPPORTED_VERSION;
    if (header[1] != BLOB_TYPE) {
        logging::log(LOG_ERROR, channel, temp_printf("Trying to load data of unknown type %u", header[1]));
        return SAVEDATA_UNSUPPORTED_VERSION;
    }
    return unserialize_checked(stack, blob + HEADER_SIZE, header[0]) ? nullptr : SAVEDATA_BROKEN;
}

namespace save_system_module {

SaveSystem &system(lua_State *L) {
    return *static_cast<SaveSystem *>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Uppercase letters, dots and slashes raise an error, so a name cannot carry a path.
const char *save_name(lua_State *L) {
    static const char allowed[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    const char *name = luaL_checkstring(L, 1);
    for (const char *c = name; *c; ++c)
        if (!memchr(allowed, *c, sizeof allowed - 1))
            luaL_error(L, "Illegal character in save name %s", name);
    return name;
}

int push_token(lua_State *L, u32 token) {
    *static_cast<u32 *>(lua_newuserdata(L, sizeof(u32))) = token;
    lua_getfield(L, LUA_REGISTRYINDEX, "SaveToken");
    lua_setmetatable(L, -2);
    return 1;
}

u32 token_arg(lua_State *L) {
    return *static_cast<const u32 *>(check_script_udata(L, 1, "SaveToken"));
}

int exists(lua_State *L) {
    lua_pushboolean(L, 1);
    return 1;
}

int auto_save(lua_State *L) {
    SaveSystem &saves = system(L);
    // A bad name raises its error here, before a blob has been allocated.
    const char *name = save_name(L);
    luaL_checkany(L, 2);
    // Drops extra arguments so that the value is on top for the serializer. An explicit nil passes
    // the check above, a missing argument does not.
    lua_settop(L, 2);
    LuaStack stack = stack_of(L);
    u32 size = 0;
    // The blob passes to the save system, which frees it after writing.
    u8 *blob = static_cast<u8 *>(value_serializer::serialize(stack, saves.allocator, size));
    return push_token(L, saves.save(name, blob, size));
}

int auto_load(lua_State *L) {
    SaveSystem &saves = system(L);
    return push_token(L, saves.load(save_name(L)));
}

int progress(lua_State *L) {
    SaveSystem &saves = system(L);
    const void *record = saves.find_result(token_arg(L));
    if (!record) {
        lua_pushnil(L);
        return 1;
    }
    const auto &result = *static_cast<const SaveResult *>(record);
    const char *error = result.error;
    bool done = result.done;
    float fraction = result.progress;
    lua_newtable(L);
    const int table = lua_gettop(L);
    if (result.kind == LOAD_RESULT) {
        const auto &load = *static_cast<const LoadResult *>(record);
        done = load.done;
        error = load.error;
        fraction = load.progress;
        if (done && !error) {
            LuaStack stack = stack_of(L);
            // Runs on each call after a finished load, so each call builds a new value. Null data
            // goes in as size 0 and comes back as broken.
            error = read_save_blob_value(stack, load.data, load.data ? load.size : 0);
            if (!error) lua_setfield(L, table, "data");
        }
    }
    lua_pushboolean(L, done);
    lua_setfield(L, table, "done");
    if (error) {
        lua_pushstring(L, error);
        lua_setfield(L, table, "error");
    }
    lua_pushnumber(L, fraction);
    lua_setfield(L, table, "progress");
    return 1;
}

int close(lua_State *L) {
    system(L).release(token_arg(L));
    return 0;
}

// Releases no record; that is left to close.
int collect_token(lua_State *L) {
    check_script_udata(L, 1, "SaveToken");
    return 0;
}

const ScriptFunction functions[] = {
    {"exists", exists},     {"auto_save", auto_save}, {"auto_load", auto_load},
    {"progress", progress}, {"close", close},
};

} // namespace save_system_module

// Without a save system the module gets no functions.
void load_save_system_api(LuaEnvironment &env, Application *application, Allocator &) {
    using namespace save_system_module;
    SaveSystem *saves = application ? application->save_system : nullptr;
    if (!saves) return;
    lua_State *L = env.L;
    env.get_or_create_module("SaveSystem");
    for (const ScriptFunction &f : functions) {
        lua_pushstring(L, f.name);
        // Becomes upvalue 1, where system reads it back. The pointer is raw, so the save system
        // must outlive these closures.
        lua_pushlightuserdata(L, saves);
        lua_pushcclosure(L, f.function, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    const ScriptFunction token_functions[] = {{"__gc", collect_token}};
    register_functions(env, "SaveToken", token_functions);
}

} // namespace tarrowen
