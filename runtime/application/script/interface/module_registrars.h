/*
 * Declares the functions that fill a Lua environment with the engine's script modules, grouped by
 * area. Apart from add_module_tables, each takes the environment, the application and the script
 * allocator in that order and returns nothing, so a caller gets no status back. The pointers in
 * physics_script_globals are shared state beside those parameters: they carry the application and
 * allocator to bindings that run long after the registrars have returned, which is why they must
 * be set before the physics world registrar is called.
 */
#pragma once

#include <initializer_list>

namespace tarrowen {

// Forward declarations are enough because these types appear only as pointers and references,
// which keeps their headers out of every file that includes this one. The initializer_list header
// is needed in full, since the list is passed by value.
class Allocator;
class Application;
class LuaEnvironment;

// The registrars of the engine's script modules, one per module group; each adds its module
// tables to the environment. Called by `load_lua_api` in its order.

// Makes the named module tables, with `get_or_create_module`.
void add_module_tables(LuaEnvironment &env, std::initializer_list<const char *> names);

// World, rendering and GUI.
void load_world_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// The application comes as a pointer and the other two as references, so only the application can
// be null as far as the signature goes.
void load_level_resource_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_level_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_scatter_system_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_camera_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_light_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_line_object_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_viewport_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_shading_environment_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_material_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_mesh_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_lod_object_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_swarm_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_input_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_spatial_query_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_gui_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_video_player_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// The LAN functions, then `Network`, `GameSession` with `RPC`, and `UnitSynchronizer`.
void load_lan_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_network_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_game_session_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_unit_synchronizer_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_terrain_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_command_window_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_baked_lighting_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_renderer_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_volumetrics_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_rest_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_imgui_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_storyteller_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_display_adapter_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_save_system_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);

// Units, entities and physics.
void load_unit_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_entity_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// Needs both pointers in physics_script_globals set beforehand; its own parameters do not replace
// them for the bindings' callback objects.
void load_physics_world_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_actor_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_mover_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// Its bindings also allocate callback objects through the shared pointers below, so the allocator
// has to outlive the scripts that use them, not just this call.
void load_vector_field_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_vehicle_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);

// What the vector-field and physics bindings allocate their callback objects with; set by
// `load_lua_api` before the physics world registrar runs.
namespace physics_script_globals {
// Declared here and defined once in a source file. Every includer sees the same pair, so setting
// them again for another environment changes them for the first one too.
extern Application *application;
// A pointer rather than a reference, because a reference would have to be bound where it is
// defined, and this one is set later.
extern Allocator *script_allocator;
} // namespace physics_script_globals

// The game's own extensions.
void load_engine_optimized_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// A declaration registers nothing by itself: a new registrar also needs a definition and a call in
// `load_lua_api`, placed after whatever it depends on.
void load_engine_optimized_extensions_api(LuaEnvironment &env, Application *application,
                                          Allocator &script_allocator);
void load_bone_lod_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);
void load_engine_optimized_managers_api(LuaEnvironment &env, Application *application,
                                        Allocator &script_allocator);

} // namespace tarrowen
