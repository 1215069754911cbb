#pragma once

#include "application/script/lua_environment.h"

namespace tarrowen::test {

// The object a handle on the Lua stack names; null for a dead handle or any other value.
inline void *script_object_at(lua_State *L, int index) {
    const ScriptObjectTable::Entry *e =
        LuaEnvironment::from_state(L)->resolve_object(lua_touserdata(L, index));
    return e ? const_cast<void *>(e->object) : nullptr;
}

} // namespace tarrowen::test
