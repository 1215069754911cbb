#include "application/script/lua_chunk_sandbox.h"

#include "application/script/lua_environment.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::lua_chunk_sandbox {

namespace {

// `require` is absent here because the sandbox holds its own raw `require` field, which is found
// before `__index` runs.
const char *const HIDDEN[] = {"io",      "os",   "ffi",        "debug",    "package", "jit",        "getfenv",
                              "setfenv", "load", "loadstring", "loadfile", "module",  "lua_require"};
const char *const REFUSED_MODULES[] = {"io",      "os",  "ffi",      "debug",
                                       "package", "jit", "jit.util", "jit.profile"};

// Its address is the registry key; the value is not read.
int sandbox_registry_key;

bool listed(const char *const *names, size_t n, const char *name) {
    for (size_t i = 0; i < n; ++i)
        if (strcmp(names[i], name) == 0) return true;
    return false;
}

// __index(sandbox, key): the real global unless it is hidden; `_G` is the sandbox.
int sandbox_index(lua_State *L) {
    // The type test comes first because `lua_tostring` would convert a number key in place, and
    // `t[1]` would then look up "1".
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char *key = lua_tostring(L, 2);
        if (strcmp(key, "_G") == 0) {
            lua_pushvalue(L, 1);
            return 1;
        }
        if (listed(HIDDEN, sizeof HIDDEN / sizeof *HIDDEN, key)) return 0;
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

int sandbox_newindex(lua_State *L) {
    // Dropping the sandbox leaves key and value on top, as `lua_settable` expects.
    lua_settop(L, 3);
    lua_remove(L, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

// `require` for mod code. Upvalue: the real `require`.
int sandbox_require(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    if (listed(REFUSED_MODULES, sizeof REFUSED_MODULES / sizeof *REFUSED_MODULES, name))
        return luaL_error(L, "module '%s' is not available to mods", name);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The sandbox table, made once per state and kept in the registry.
void push_sandbox(lua_State *L) {
    lua_pushlightuserdata(L, &sandbox_registry_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_getglobal(L, "require");
    lua_pushcclosure(L, sandbox_require, 1);
    // Must precede `lua_setmetatable`: with `__newindex` active this store would replace the real
    // global `require`.
    lua_setfield(L, -2, "require");
    lua_newtable(L);
    lua_pushcfunction(L, sandbox_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, sandbox_newindex);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable"); // hidden from getmetatable
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &sandbox_registry_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

void apply(LuaEnvironment &env, lua_State *L, const char *path) {
    if (!env.chunk_sandboxed || !env.chunk_sandboxed(env.chunk_sandbox_data, path)) return;
    push_sandbox(L);
    // Pops the sandbox, leaving the chunk on top again.
    lua_setfenv(L, -2);
}

} // namespace tarrowen::lua_chunk_sandbox
