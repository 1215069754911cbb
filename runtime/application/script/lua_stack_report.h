#pragma once

struct lua_State;

namespace tarrowen {

struct StringStream;

// Text reports of the running script, from a stack level upwards. Each leaves the Lua stack as it
// found it.

// "  [level] source:line: in function name" per frame; deep stacks keep the first 26 levels and
// the last 25.
void callstack_text(lua_State *L, StringStream &out, int first_level);
// The local variables of each Lua frame, for the first 26 levels.
void locals_text(lua_State *L, StringStream &out, int first_level);
// The fields of each Lua frame's `self` table.
void self_text(lua_State *L, StringStream &out, int first_level);
// The three reports from level 0, each framed by its "<Lua Script.*>" tags.
void script_state_text(lua_State *L, StringStream &out);

} // namespace tarrowen
