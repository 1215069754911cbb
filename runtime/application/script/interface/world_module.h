#pragma once

namespace tarrowen {

class LuaEnvironment;

// The `World` module's functions outside if_world.cpp; `load_world_api` registers them.
void register_world_render_object_functions(LuaEnvironment &env);
void register_world_particle_functions(LuaEnvironment &env);

} // namespace tarrowen
