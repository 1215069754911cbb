#pragma once

struct lua_State;

namespace tarrowen {

class LuaEnvironment;
struct LuaStack;

namespace win32 {
class Window;
}

// The `Window` module, registered in three groups between the `Application` names, and the three
// `Application` functions that act on a window.
namespace script_interface_window {

void register_first(LuaEnvironment &env);
void register_second(LuaEnvironment &env);
void register_third(LuaEnvironment &env);

int resolution(lua_State *L);
int is_fullscreen(lua_State *L);
int set_in_mission_state(lua_State *L);

// The open window of a Window handle at `i`: "Accessing a closed window." for one closed since.
win32::Window *get_window(LuaStack &s, int i);

} // namespace script_interface_window
} // namespace tarrowen
