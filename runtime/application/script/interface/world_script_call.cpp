/*
 * Raises the released-world error; luaL_error jumps out, so control never returns to the caller.
 */
#include "application/script/interface/world_script_call.h"

#include <lua.hpp>

namespace tarrowen {

int released_world_error(lua_State *L) {
    return luaL_error(L, "Accessing a released world.");
}

} // namespace tarrowen
