#pragma once

#include <cstdint>
#include <lua.hpp>

namespace tarrowen {

// The pooled record (actor, mover, vehicle) a light userdata at `index` names, found through its
// pools' live lookup; a handle that outlived its record or its physics world raises the type error
// of `type` and is never followed. A full userdata's block is never a pool slot, so its address
// fails the lookup as well.
template <typename T, T *(*LIVE)(const void *)> T *get_pooled(lua_State *L, int index, const char *type) {
    void *p = lua_touserdata(L, index);
    T *record = p && (uintptr_t(p) & 3) == 0 ? LIVE(p) : nullptr;
    if (!record) luaL_typerror(L, index, type);
    return record;
}

} // namespace tarrowen
