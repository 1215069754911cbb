/*
 * Registers the rendering and spatial query modules as tables: each loader passes its module names
 * to add_module_tables, which makes sure the tables exist and leaves their contents alone. The
 * application and allocator parameters are unnamed because only the environment is used.
 */
#include "application/script/interface/module_registrars.h"

namespace tarrowen {

void load_shading_environment_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"ShadingEnvironment"});
}

void load_material_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Material"});
}

void load_swarm_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Swarm"});
}

void load_spatial_query_api(LuaEnvironment &env, Application *, Allocator &) {
    // One loader covers four modules, and their tables are made in the order listed.
    add_module_tables(env, {"Broadphase", "Flock", "AI", "NavigationMesh"});
}

void load_baked_lighting_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"BakedLighting"});
}

void load_renderer_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Renderer"});
}

void load_display_adapter_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"DisplayAdapter"});
}

} // namespace tarrowen
