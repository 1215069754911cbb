/*
 * Fills the `Profiler` module with one shared function that does nothing.
 */
#include "application/script/if_profiler.h"

#include "application/script/lua_environment.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_profiler {

namespace {

// Ignores its arguments and returns no values, so one function can serve all four names whatever a
// script passes.
int nothing(lua_State *) {
    return 0;
}

const luaL_Reg functions[] = {
    {"start", nothing}, {"stop", nothing}, {"event", nothing}, {"record_statistics", nothing},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("Profiler");
    luaL_register(env.L, nullptr, functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_profiler
} // namespace tarrowen
