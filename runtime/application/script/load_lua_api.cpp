/*
 * Builds the engine's script API in one straight pass over an environment: maths types first, then
 * the application, world and unit modules, the core group, physics and the remaining systems. The
 * registrars share one environment, and most also receive the application and the script
 * allocator. No call returns a result that is checked here, so the sequence as written is the
 * registration order. add_module_tables is the helper for registrars that need a module's table to
 * exist without filling it.
 */
#include "application/script/load_lua_api.h"

#include "application/script/if_animation_curves.h"
#include "application/script/if_dlc.h"
#include "application/script/if_math.h"
#include "application/script/if_matrix4x4.h"
#include "application/script/if_quaternion.h"
#include "application/script/if_url_loader.h"
#include "application/script/if_vector3.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/load_core_api.h"
#include "application/script/lua_environment.h"

#include <lua.hpp>

namespace tarrowen {

void add_module_tables(LuaEnvironment &env, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        // A module that already has a table gets the same one back, which register_functions also
        // relies on when it asks again for each entry, so naming a module twice keeps what is in
        // it.
        env.get_or_create_module(name);
        // The call above leaves the table on the Lua stack; popping it each round means a list of
        // four names ends at the height it started from.
        lua_pop(env.L, 1);
    }
}

void load_lua_api(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    script_interface_vector3::load(env);
    script_interface_quaternion::load(env);
    script_interface_matrix4x4::load(env);
    script_interface_math::load(env);
    // is_live_world asks this module for the application when it checks a world handle, so it is
    // loaded ahead of the world bindings.
    script_interface_application::load(env, application, script_allocator);
    load_world_api(env, application, script_allocator);
    load_level_resource_api(env, application, script_allocator);
    load_level_api(env, application, script_allocator);
    load_unit_api(env, application, script_allocator);
    load_entity_api(env, application, script_allocator);
    load_scatter_system_api(env, application, script_allocator);
    load_camera_api(env, application, script_allocator);
    load_light_api(env, application, script_allocator);
    load_line_object_api(env, application, script_allocator);
    load_viewport_api(env, application, script_allocator);
    load_shading_environment_api(env, application, script_allocator);
    load_material_api(env, application, script_allocator);
    load_mesh_api(env, application, script_allocator);
    load_lod_object_api(env, application, script_allocator);
    load_swarm_api(env, application, script_allocator);
    // This also creates the localizer cache on the script allocator, so unload_core_api has to run
    // when the Lua state is closed, while that allocator still exists.
    load_core_api(env, application, script_allocator);
    // Both globals are set before the physics registrars below run. They hold plain pointers, so
    // the application and the allocator must outlive every use made of them.
    physics_script_globals::application = application;
    physics_script_globals::script_allocator = &script_allocator;
    load_physics_world_api(env, application, script_allocator);
    load_actor_api(env, application, script_allocator);
    load_mover_api(env, application, script_allocator);
    load_vector_field_api(env, application, script_allocator);
    load_vehicle_api(env, application, script_allocator);
    load_input_api(env, application, script_allocator);
    // Makes the tables of Broadphase, Flock, AI and NavigationMesh in one call.
    load_spatial_query_api(env, application, script_allocator);
    load_gui_api(env, application, script_allocator);
    load_video_player_api(env, application, script_allocator);
    // The network bindings' globals are set here, then Network, GameSession with RPC, and
    // UnitSynchronizer register.
    load_lan_api(env, application, script_allocator);
    load_terrain_api(env, application, script_allocator);
    script_interface_dlc::load(env, application);
    script_interface_animation_curves::load(env, application);
    load_command_window_api(env, application, script_allocator);
    load_baked_lighting_api(env, application, script_allocator);
    load_renderer_api(env, application, script_allocator);
    load_engine_optimized_api(env, application, script_allocator);
    load_engine_optimized_extensions_api(env, application, script_allocator);
    load_bone_lod_api(env, application, script_allocator);
    load_engine_optimized_managers_api(env, application, script_allocator);
    load_volumetrics_api(env, application, script_allocator);
    load_rest_api(env, application, script_allocator);
    load_imgui_api(env, application, script_allocator);
    // get_render_resource asks this module whether a light userdata is the texture of one of its
    // jobs.
    script_interface_url_loader::load(env, application);
    load_storyteller_api(env, application, script_allocator);
    load_display_adapter_api(env, application, script_allocator);
    load_save_system_api(env, application, script_allocator);
}

} // namespace tarrowen
