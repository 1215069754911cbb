#pragma once

#include "foundation/types.h"

struct LuaApi;

namespace tarrowen {

// The table of `get_engine_api` id 1. Its module functions act on the Lua environment the plug-in
// host holds.
LuaApi *lua_api_table();

} // namespace tarrowen
