#pragma once

#include "foundation/types.h"

struct LuaApi;

namespace tarrowen {

class Unit;

// The table of `get_engine_api` id 1. Its module functions act on the Lua environment the plug-in
// host holds.
LuaApi *lua_api_table();

namespace plugin_lua_api {
// Resolves a unit reference to its unit, null when the unit is gone. Set by the owner of the
// global unit table; until then every unit argument resolves to null.
extern Unit *(*resolve_unit)(u32 reference);
} // namespace plugin_lua_api

} // namespace tarrowen
