#include "application/script/interface/world_script_call.h"

#include "application/application/application.h"

#include <lua.hpp>

namespace tarrowen {

int end_world_script_call(lua_State *L, World &world) {
    if (!world.end_script_call()) return 0;
    world.application->release_world(&world);
    return luaL_error(L, "Accessing a released world.");
}

} // namespace tarrowen
