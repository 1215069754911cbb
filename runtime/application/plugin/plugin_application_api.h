#pragma once

struct ApplicationApi;
struct ApplicationOptionsApi;
struct RenderInterfaceApi;
struct PluginManagerApi;
struct GameApi;

namespace tarrowen {

// The tables of `get_engine_api` ids 12, 13, 16, 21 and 31: they read the application and options
// the plug-in host holds.
ApplicationApi *application_api_table();
ApplicationOptionsApi *application_options_api_table();
RenderInterfaceApi *render_interface_api_table();
PluginManagerApi *plugin_manager_api_table();
GameApi *game_api_table();

} // namespace tarrowen
