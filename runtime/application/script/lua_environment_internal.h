#pragma once

#include "application/script/lua_environment.h"

#include <lua.hpp>

namespace tarrowen {

// The C functions the environment hands to Lua, and what its source files share.
struct LuaEnvironment::Internal {
    static void *allocate(void *user, void *block, size_t old_size, size_t new_size);
    static int lua_panic(lua_State *L);
    static int error_handler(lua_State *L);
    static void default_error_callback(LuaStack *result, void *data);

    // Installs the standard libraries, the engine's base functions and the resource loader.
    static void open_base_functions(LuaEnvironment &env);

    // The chunk of a loaded "lua" resource, or null when it is not loaded.
    static const char *find_lua_resource(LuaEnvironment &env, const char *path, u32 *size);
};

} // namespace tarrowen
