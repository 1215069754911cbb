#pragma once

#include "application/script/lua_environment.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

// Whether the value at `index` is a live temporary of the kind `tag`. Only words inside the ring
// are read: other light userdata may point anywhere.
inline bool has_temp_tag(lua_State *L, int index, u32 tag) {
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA) return false;
    const void *p = lua_touserdata(L, index);
    if ((uintptr_t(p) & 3) != 0 || !LuaEnvironment::from_state(L)->in_temp_ring(p)) return false;
    u32 word;
    memcpy(&word, p, 4);
    return word == tag;
}

} // namespace tarrowen
