#pragma once

struct lua_State;

namespace tarrowen {

class Level;
struct LuaStack;

// Levels reach Lua as tagged light userdata. A handle outlives its level, so the address is
// checked against the levels of the application's worlds (and their nested levels) before the tag
// behind it is read: a dead level raises the "Level" type error like any other wrong value.
Level *get_level(LuaStack &stack, int i);
bool is_live_level(const Level *level);
void push_level(lua_State *L, Level *level);

} // namespace tarrowen
