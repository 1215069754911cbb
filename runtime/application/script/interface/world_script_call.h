#pragma once

#include "application/world/world.h"

struct lua_State;

namespace tarrowen {

// Ends a call begun by `world_script_call`: 0, or the Lua error "Accessing a released world." when
// the scripts it ran released the world, which is freed now.
int end_world_script_call(lua_State *L, World &world);

// Runs a script's call into the world that may run scripts before it returns: an update and its
// callbacks, Flow events, spawns and level loads with their Flow. The engine frames under it still
// use the world and its units, so a release of the world or a unit destroy asked for meanwhile
// waits for the outermost such call to end. Read the call's arguments before: a Lua error inside
// `call` would leave the world counting the call as running.
template <typename Call> int world_script_call(lua_State *L, World &world, Call call) {
    ++world.script_calls;
    call();
    return end_world_script_call(L, world);
}

} // namespace tarrowen
