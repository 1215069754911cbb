#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_flock_visualizer {

// The Lua class "FlockVisualizer": calling the class with a "Flock", a "World" and the first
// member makes a visualizer, held by a full userdata that frees it when collected.
void load(LuaEnvironment &env);

} // namespace script_interface_flock_visualizer
} // namespace tarrowen
