#include "application/script/lua_chunk_sandbox.h"
#include "application/script/lua_coroutine_depth.h"
#include "application/script/lua_environment_internal.h"

#include "foundation/utility/log.h"

namespace tarrowen {

namespace {

enum : int { PRINT_COMMAND = -1 };

// Upvalue: the log level, or PRINT_COMMAND to log nothing. The global `tostring` is fetched on
// every call so that a replacement installed later is used.
int print(lua_State *L) {
    const int level = int(lua_tointeger(L, lua_upvalueindex(1)));
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&text, '\t');
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
        luaL_addvalue(&text);
    }
    luaL_pushresult(&text);
    if (level != PRINT_COMMAND) logging::log(u32(level), "Lua", lua_tostring(L, -1));
    return 0;
}

// Runs a "lua" resource on the calling state and returns what it returned; raises its error.
int dofile(lua_State *L) {
    LuaEnvironment *env = LuaEnvironment::from_state(L);
    const LuaStack result = env->run_resource(L, luaL_checkstring(L, 1));
    if (result.failed) return lua_error(L);
    return lua_gettop(L) - int(result.base);
}

// `require`'s loader after the preload table: module "a.b" is the "lua" resource "a/b". Upvalue:
// the environment.
int resource_loader(lua_State *L) {
    auto *env = static_cast<LuaEnvironment *>(lua_touserdata(L, lua_upvalueindex(1)));
    const char *path = luaL_gsub(L, luaL_checkstring(L, 1), ".", "/");
    u32 size;
    const char *chunk = LuaEnvironment::Internal::find_lua_resource(*env, path, &size);
    if (!chunk) {
        lua_pushfstring(L, "\n\tno lua resource '%s", path);
        return 1;
    }

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "load_order");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "load_order");
    }
    lua_pushstring(L, path);
    lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);

    const char *chunk_name = lua_pushfstring(L, "@%s.lua", path);
    // A module that does not compile was found: its message is raised on its own line rather than
    // returned, which `require` would glue to its list of places where nothing was found.
    if (luaL_loadbuffer(L, chunk, size, chunk_name) != 0)
        return luaL_error(L, "error loading module '%s' from lua resource '%s':\n%s", lua_tostring(L, 1),
                          path, lua_tostring(L, -1));
    lua_chunk_sandbox::apply(*env, L, path);
    return 1;
}

void set_print(lua_State *L, const char *name, int level) {
    lua_pushinteger(L, level);
    lua_pushcclosure(L, print, 1);
    lua_setglobal(L, name);
}

} // namespace

void LuaEnvironment::Internal::open_base_functions(LuaEnvironment &env) {
    lua_State *L = env.L;
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_bit);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_jit);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_ffi);
    lua_call(L, 0, 0);
    lua_settop(L, 0);

    lua_coroutine_depth::install(L);

    lua_getglobal(L, "require");
    lua_setglobal(L, "lua_require");
    lua_pushcfunction(L, dofile);
    lua_setglobal(L, "dofile");
    set_print(L, "print", LOG_INFO);
    set_print(L, "print_warning", LOG_WARNING);
    set_print(L, "print_error", LOG_ERROR);
    set_print(L, "print_command", PRINT_COMMAND);
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushnil(L);
    lua_setglobal(L, "load");

    // `require` looks in the preload table, then among the engine's resources only.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_pushlightuserdata(L, &env);
    lua_pushcclosure(L, resource_loader, 1);
    lua_rawseti(L, -2, 2);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);
}

} // namespace tarrowen
