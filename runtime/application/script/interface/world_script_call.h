#pragma once

#include "application/world/world_call.h"

struct lua_State;

namespace tarrowen {

// The Lua error "Accessing a released world.".
int released_world_error(lua_State *L);

// A script's call into the world (`world_call`): 0, or the Lua error of a released world when the
// scripts it ran released the world. Read the call's arguments before: a Lua error inside `call`
// would leave the world counting the call as running.
template <typename Call> int world_script_call(lua_State *L, World &world, Call call) {
    return world_call(world, call) ? released_world_error(L) : 0;
}

} // namespace tarrowen
