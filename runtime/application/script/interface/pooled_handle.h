#pragma once

#include "application/script/lua_stack.h"

#include <lua.hpp>

namespace tarrowen {

// The pooled record (actor, mover, vehicle) a handle at `index` names: a dead handle raises
// "Accessing a released <type>.", another value the type error; a record its pool no longer
// holds (its physics world went first) the type error too. Never followed until known.
template <typename T, T *(*LIVE)(const void *)> T *get_pooled(lua_State *L, int index, const char *type) {
    LuaStack s{L, 0, 0};
    T *record = LIVE(s.get_script_object(index, type));
    if (!record) luaL_typerror(L, index, type);
    return record;
}

} // namespace tarrowen
