#pragma once

#include "foundation/utility/id_string.h"

struct PluginApi;
struct RenderEventPluginApi;
struct RenderOverridePluginApi;

namespace tarrowen {

class Application;
class LuaEnvironment;
class ResourceManager;
class World;
struct ApplicationOptions;
struct DynamicString;

// What the engine's tables for plug-ins read: each object as the application tells the host of
// it, null (or 0) while there is none.
struct PluginEngineState {
    Application *application;
    ApplicationOptions *options;
    ResourceManager *resource_manager;
    LuaEnvironment *lua_environment;
    u32 plugin_resource_type_count; // resource types the plug-ins registered through the engine
};

// A plug-in whose hooks are called, with its render-thread tables (each may be null).
struct ActivePlugin {
    const PluginApi *api;
    const RenderEventPluginApi *render_events;
    const RenderOverridePluginApi *render_override;
};

// The plug-in host: finds plug-in libraries at start-up, binds them through their
// `get_plugin_api` export and calls their hooks, in load order, at fixed points of the
// application's life. One per process, all state static. Everything runs on the main thread,
// except the swap-chain and present calls (render thread) and the error-context section, which
// only read the tables: those are complete before the render thread starts and emptied after it
// has stopped.
class PluginManager {
public:
    enum : u32 {
        MAX_PLUGINS = 128,
        CLIENT_TYPE_FLAGS = 3,
        DEDICATED_SERVER_TYPE_FLAGS = 2,
    };

    // The first step of start-up: scans the "plugins" folder beside the executable and then the
    // engine's plug-in folder, and once every plug-in is registered calls each `plugin_loaded`.
    static void load_plugins(Application *application, ApplicationOptions *options, bool dedicated_server);
    // The same over two given folders.
    static void load_plugins(Application *application, ApplicationOptions *options, bool dedicated_server,
                             const char *plugin_folder, const char *engine_plugin_folder);
    // The last step of shutdown: releases every library in load order and empties the tables.
    static void unload_plugins();

    // After the engine's own resource types are registered; also adds the "Plugins" section to
    // the error context.
    static void setup_resources(ResourceManager *resource_manager);
    // Before the resource manager is destroyed.
    static void shutdown_resources();
    // From the game's init, before the boot script runs.
    static void setup_game(LuaEnvironment *lua_environment, Application *application,
                           ApplicationOptions *options);
    // Every frame, right after the script's `update`.
    static void update_game(float dt);
    // At game shutdown, before the Lua state is closed; forgets the game's objects afterwards.
    static void shutdown_game();
    // After a world is made, before the application lists it.
    static void world_created(World *world);
    // After a world is destroyed: the address only identifies it.
    static void world_released(World *world);

    // Render thread. The render code broadcasts the other render events itself over `active`.
    static void notify_swap_chain_created(u32 swap_chain, u32 width, u32 height);
    static void notify_swap_chain_resizing(u32 swap_chain, u32 width, u32 height);
    // True when a plug-in presented the swap chain; every plug-in is asked.
    static bool override_present_swap_chain(u32 swap_chain);

    // The active plug-ins in registration order.
    static u32 active_count();
    static const ActivePlugin &active(u32 index);
    // The plug-in registered last under that name id, or null.
    static const PluginApi *find_plugin(IdString32 name_id);
    // What the named plug-in's `get_api` returns; null without such a plug-in or hook.
    static void *lookup_by_name(const char *name);

    // Steps of `load_plugins`.
    static void plugin_directory(const char *executable_path, DynamicString &out);
    static void engine_plugin_directory(const char *executable_path, DynamicString &out);
    static void scan_plugin_directory(const char *folder, u32 flags);
    static bool accepts_plugin_file_name(const char *path);
    static void load_plugin(const char *path, u32 flags);
    // False when the active table is full.
    static bool register_plugin(const PluginApi *api, const RenderEventPluginApi *render_events,
                                const RenderOverridePluginApi *render_override);
    static void register_static_plugins();
    // Why the last library failed to load: "text (0xcode)", or "" when the system has no text.
    static void last_error_text(char *buffer, u32 size);

    static PluginEngineState state;
};

} // namespace tarrowen
