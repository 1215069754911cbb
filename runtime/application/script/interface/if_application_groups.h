#pragma once

#include "application/script/interface/if_application.h"

// The groups of `Application` functions that live in their own files; `load` registers each in
// its place among the others.
namespace tarrowen::script_interface_application {

namespace process {
void register_process_and_build(LuaEnvironment &env);
void register_argv(LuaEnvironment &env);
void register_user_settings_and_exit(LuaEnvironment &env);
void register_session_id(LuaEnvironment &env);
} // namespace process

namespace resources {
void register_resources_and_plugins(LuaEnvironment &env);
void register_data(LuaEnvironment &env);
void register_flow_context(LuaEnvironment &env);
void register_animation(LuaEnvironment &env);
} // namespace resources

namespace render_settings_functions {
void register_display_modes(LuaEnvironment &env);
void register_render_settings(LuaEnvironment &env);
void register_render_caps(LuaEnvironment &env);
} // namespace render_settings_functions

namespace utilities {
void register_get_filelog_local(LuaEnvironment &env);
void register_logs_and_urls(LuaEnvironment &env);
void register_guid(LuaEnvironment &env);
void register_make_hash(LuaEnvironment &env);
void register_crash_property(LuaEnvironment &env);
void register_last_utilities(LuaEnvironment &env);
} // namespace utilities

namespace mesh_export {
void register_export(LuaEnvironment &env);
} // namespace mesh_export

} // namespace tarrowen::script_interface_application
