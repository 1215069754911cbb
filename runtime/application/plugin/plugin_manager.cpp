/*
 * Finds plug-in libraries in two folders, checks and loads them, and passes engine events on to
 * their optional hooks. Accepted plug-ins go into fixed tables: one keeps the library handles for
 * unloading, the other is what events walk, and a map finds a plug-in by name id.
 * `PluginManager::state` holds the engine objects that the API tables given to plug-ins read, so
 * set-up stores them before the hooks run and shut-down clears them afterwards. The expected order
 * is loading, resource and game set-up, events, the shut-downs, and unloading last, since the
 * hooks live inside the libraries.
 */
#include "application/plugin/plugin_manager.h"

#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "foundation/collection/btree_map.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/os/shared_library.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tarrowen {

// 17 words make 136 bytes, and `get_api` at 128 is the last of them. Plug-ins are built
// separately, so a moved member would make the engine call the wrong function.
static_assert(sizeof(PluginApi) == 17 * 8, "plug-ins address the record by word");
static_assert(offsetof(PluginApi, plugin_loaded) == 8 && offsetof(PluginApi, get_name_id) == 96 &&
                  offsetof(PluginApi, get_api) == 128,
              "plug-ins address the record by word");
static_assert(sizeof(RenderEventPluginApi) == 6 * 8, "plug-ins address the table by word");

// Shared with the plug-in API functions, which have no context argument of their own; the Lua
// module functions, for example, take their environment from here.
PluginEngineState PluginManager::state = {};

namespace {

const char *const CHANNEL = "Plugin Manager";
const char *const PLUGIN_EXTENSION = "so";

// The three tables come from the library behind `module`, so they must not be used once that
// handle is freed. The two render tables may be null.
struct LoadedPlugin {
    const PluginApi *api;
    const RenderEventPluginApi *render_events;
    const RenderOverridePluginApi *render_override;
    void *module;
};

using NameMap = BTreeMap<u32, const PluginApi *>;

// Only the loaded table knows the modules. Every accepted library is also active, so the loaded
// table cannot fill before the active one.
LoadedPlugin loaded[PluginManager::MAX_PLUGINS];
u32 loaded_count = 0;
ActivePlugin active_plugins[PluginManager::MAX_PLUGINS];
u32 active_plugin_count = 0;
// Plug-ins built into the executable: this engine has none, so nothing fills it.
ActivePlugin static_registry[PluginManager::MAX_PLUGINS];
u32 static_registry_count = 0;
// Exists from `load_plugins` to `unload_plugins`; outside that span lookups by name return null.
NameMap *name_map = nullptr;

// Hooks run in registration order; the count is read again after each call.
template <typename Call> void broadcast(Call call) {
    // Because the count is not cached, a plug-in registered during a hook is appended and still
    // reached in the same pass.
    for (u32 i = 0; i < active_plugin_count; ++i)
        call(*active_plugins[i].api);
}

// The "Plugins" section of the error context: the names of the active plug-ins.
void print_plugins(ErrorReport *report, void *) {
    // A first pass looks for at least one plug-in with a name, so that the report gets no empty
    // section.
    bool named = false;
    for (u32 i = 0; i < active_plugin_count && !named; ++i)
        named = active_plugins[i].api->get_name != nullptr;
    if (!named) return;
    LogLine &out = *report->out;
    out.begin_block_section("Plugins");
    for (u32 i = 0; i < active_plugin_count; ++i) {
        const PluginApi &api = *active_plugins[i].api;
        if (!api.get_name) continue;
        out.append(api.get_name());
        out.append("\n");
    }
    out.end_block_section("Plugins");
}

// Keeps the text before the last slash or backslash; none leaves "".
void cut_at_last_separator(DynamicString &path) {
    // Each separator overwrites the one before, so the last wins: in "/opt/game/bin/app" it is at
    // index 13, which leaves "/opt/game/bin".
    u32 cut = 0;
    for (u32 i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '\\') cut = i;
    path.set_length(cut);
}

void join(DynamicString &path, const char *part) {
    // Built in a separate string first, because `path` is also the input of the join.
    DynamicString joined = path::join(path.c_str(), part, path.allocator());
    path = joined;
}

// The text after the last dot; a dot at the start does not count.
bool has_plugin_extension(const char *name) {
    // "physics.so" and "physics.SO" pass. "libphysics.so.1" does not, since its last dot is
    // followed by "1", and neither does a file named just ".so".
    const char *dot = strrchr(name, '.');
    return dot && dot != name && strcasecmp(dot + 1, PLUGIN_EXTENSION) == 0;
}

bool ends_with(const char *text, const char *end) {
    const size_t n = strlen(text), m = strlen(end);
    // The length test comes first so that the comparison does not start before the beginning of a
    // shorter text.
    return n >= m && memcmp(text + n - m, end, m) == 0;
}

} // namespace

void PluginManager::load_plugins(Application *application, ApplicationOptions *options,
                                 bool dedicated_server) {
    // Declared before the strings that allocate from it, so that it is destroyed after them.
    TempAllocator512 temp;
    DynamicString executable(temp), folder(temp), engine_folder(temp);
    os::executable_path(executable);
    plugin_directory(executable.c_str(), folder);
    engine_plugin_directory(executable.c_str(), engine_folder);
    load_plugins(application, options, dedicated_server, folder.c_str(), engine_folder.c_str());
}

void PluginManager::load_plugins(Application *application, ApplicationOptions *options, bool dedicated_server,
                                 const char *plugin_folder, const char *engine_plugin_folder) {
    // Stored before any library is loaded, so that the API tables can already read them when
    // plug-ins are first called.
    state.application = application;
    state.options = options;
    Allocator &statics = memory_globals::application_static_allocator();
    // Must exist before the scans, because `register_plugin` skips the name entry while there is
    // no map.
    name_map = NameMap::create(statics, statics);

    const u32 flags = dedicated_server ? DEDICATED_SERVER_TYPE_FLAGS : CLIENT_TYPE_FLAGS;
    // The order decides name clashes: the engine folder comes second, so its plug-in takes over a
    // name id that one from the first folder also uses.
    scan_plugin_directory(plugin_folder, flags);
    scan_plugin_directory(engine_plugin_folder, flags);
    register_static_plugins();

    // Held back until the scans and static registration are done, so that during this hook
    // `find_plugin` already knows every accepted plug-in that has a name id, whatever the load
    // order.
    broadcast([](const PluginApi &api) {
        if (api.plugin_loaded) api.plugin_loaded(get_engine_api);
    });
}

void PluginManager::unload_plugins() {
    // No hook is called here, so plug-ins have to be shut down beforehand. The counts are then
    // cleared, because the active entries point into libraries that are gone; later events find
    // nobody to call.
    for (u32 i = 0; i < loaded_count; ++i)
        os::free_shared_library(loaded[i].module);
    loaded_count = 0;
    active_plugin_count = 0;
    state.application = nullptr;
    state.options = nullptr;
    if (name_map) {
        // Returned to the allocator that `load_plugins` created it from. Clearing the pointer
        // makes lookups return null again and lets a second call pass over it.
        make_delete(memory_globals::application_static_allocator(), name_map);
        name_map = nullptr;
    }
}

void PluginManager::setup_resources(ResourceManager *resource_manager) {
    // Set before the hooks so that plug-ins can reach the manager from `setup_resources`. A null
    // manager also resets the count of plug-in resource types.
    state.resource_manager = resource_manager;
    if (!resource_manager) state.plugin_resource_type_count = 0;
    broadcast([](const PluginApi &api) {
        if (api.setup_resources) api.setup_resources(get_engine_api);
    });
    // Removed first so that a second set-up does not print the section twice.
    logging::remove_error_decorator(print_plugins);
    logging::add_error_decorator(print_plugins, nullptr);
}

void PluginManager::shutdown_resources() {
    // The section calls into plug-ins for their names, so it is taken out of error reports before
    // they begin to shut down.
    logging::remove_error_decorator(print_plugins);
    broadcast([](const PluginApi &api) {
        if (api.shutdown_resources) api.shutdown_resources();
    });
    // Cleared after the hooks, which may still need the resource manager while they let go of
    // their resources.
    state.resource_manager = nullptr;
    state.plugin_resource_type_count = 0;
}

void PluginManager::setup_game(LuaEnvironment *lua_environment, Application *application,
                               ApplicationOptions *options) {
    // `shutdown_game` clears all three, including the application and options first stored by
    // `load_plugins`, so they are set again here for each game.
    state.lua_environment = lua_environment;
    state.application = application;
    state.options = options;
    broadcast([](const PluginApi &api) {
        if (api.setup_game) api.setup_game(get_engine_api);
    });
}

void PluginManager::update_game(float dt) {
    broadcast([dt](const PluginApi &api) {
        if (api.update_game) api.update_game(dt);
    });
}

void PluginManager::shutdown_game() {
    broadcast([](const PluginApi &api) {
        if (api.shutdown_game) api.shutdown_game();
    });
    // Cleared only after the hooks have run, so that a plug-in can still reach the Lua environment
    // from its own `shutdown_game`.
    state.lua_environment = nullptr;
    state.options = nullptr;
    state.application = nullptr;
}

void PluginManager::world_created(World *world) {
    broadcast([world](const PluginApi &api) {
        if (api.world_created) api.world_created(world);
    });
}

void PluginManager::world_released(World *world) {
    broadcast([world](const PluginApi &api) {
        if (api.world_released) api.world_released(world);
    });
}

void PluginManager::notify_swap_chain_created(u32 swap_chain, u32 width, u32 height) {
    for (u32 i = 0; i < active_plugin_count; ++i) {
        // Null for a plug-in that offers no render event table, and each hook in the table is
        // optional too, so both are tested.
        const RenderEventPluginApi *events = active_plugins[i].render_events;
        if (events && events->swap_chain_created) events->swap_chain_created(swap_chain, width, height);
    }
}

void PluginManager::notify_swap_chain_resizing(u32 swap_chain, u32 width, u32 height) {
    for (u32 i = 0; i < active_plugin_count; ++i) {
        const RenderEventPluginApi *events = active_plugins[i].render_events;
        if (events && events->swap_chain_resizing) events->swap_chain_resizing(swap_chain, width, height);
    }
}

bool PluginManager::override_present_swap_chain(u32 swap_chain) {
    bool presented = false;
    for (u32 i = 0; i < active_plugin_count; ++i) {
        const RenderOverridePluginApi *override = active_plugins[i].render_override;
        // `|=` does not stop at the first success: each plug-in with this hook is called, and
        // answers of false, true, false give true.
        if (override && override->present_swap_chain) presented |= override->present_swap_chain(swap_chain);
    }
    return presented;
}

u32 PluginManager::active_count() {
    return active_plugin_count;
}

const ActivePlugin &PluginManager::active(u32 index) {
    // There is no range check; the index must be below `active_count()`.
    return active_plugins[index];
}

const PluginApi *PluginManager::find_plugin(IdString32 name_id) {
    if (!name_map) return nullptr;
    // The map is keyed by the 32-bit name id that the plug-in reported through `get_name_id`, so a
    // plug-in without that hook cannot be found here.
    NameMap::Iterator it = name_map->find(name_id.id());
    return it == name_map->end() ? nullptr : it->value;
}

void *PluginManager::lookup_by_name(const char *name) {
    if (!name) return nullptr;
    // The name is hashed to an id, which matches only if the plug-in reports the id of the same
    // text. Null results from a null name, an unknown plug-in, one without `get_api`, or a
    // `get_api` that itself returns null.
    const PluginApi *api = find_plugin(IdString32(name));
    return api && api->get_api ? api->get_api() : nullptr;
}

void PluginManager::plugin_directory(const char *executable_path, DynamicString &out) {
    out = executable_path;
    // "/opt/game/bin/app" becomes "/opt/game/bin" and then "/opt/game/bin/plugins".
    cut_at_last_separator(out);
    join(out, "plugins");
}

void PluginManager::engine_plugin_directory(const char *executable_path, DynamicString &out) {
    out = executable_path;
    // The first cut removes the file name and the next two climb two folders: "/opt/game/bin/app"
    // goes through "/opt/game/bin" and "/opt/game" to "/opt", which gives
    // "/opt/plugins/engine/linux64".
    for (u32 i = 0; i < 3; ++i)
        cut_at_last_separator(out);
    join(out, "plugins");
    join(out, "engine");
    join(out, "linux64");
}

void PluginManager::scan_plugin_directory(const char *folder, u32 flags) {
    FileClient client(folder);
    // A folder that is missing or is not a directory ends the scan without a message, so either
    // plug-in folder may be absent.
    if (!client.exists("") || !client.is_directory("").value) return;
    TempAllocator2048 temp;
    Array<FileSystem::Entry> entries(temp);
    client.entries("", entries);
    for (const FileSystem::Entry &entry : entries) {
        if (!has_plugin_extension(entry.name.c_str())) continue;
        // Entry names are relative to the folder, but the library loader needs the path with the
        // folder in front.
        DynamicString path = path::join(folder, entry.name.c_str(), temp);
        if (accepts_plugin_file_name(path.c_str())) load_plugin(path.c_str(), flags);
    }
}

bool PluginManager::accepts_plugin_file_name(const char *path) {
    // Keeps other build variants lying beside a plug-in from being loaded as well: "physics.so" is
    // accepted, "physics_debug.so" and "physics_dev.so" are passed over.
    return !ends_with(path, "_debug.so") && !ends_with(path, "_dev.so");
}

void PluginManager::load_plugin(const char *path, u32 flags) {
    void *module = os::load_shared_library(path);
    if (!module) {
        logging::log(LOG_INFO, CHANNEL, temp_printf("Failed loading plugin %s", path));
        char error[300];
        last_error_text(error, sizeof error);
        logging::log(LOG_WARNING, CHANNEL, error);
        return;
    }
    logging::log(LOG_INFO, CHANNEL, temp_printf("Succesfully loaded plugin %s", path));

    // The one symbol a library must export. It is asked for each table by id; only the main
    // plug-in table is required.
    auto get_plugin_api =
        reinterpret_cast<GetPluginApiFunction>(os::find_shared_library_symbol(module, "get_plugin_api"));
    const PluginApi *api =
        get_plugin_api ? static_cast<const PluginApi *>(get_plugin_api(PLUGIN_API_ID)) : nullptr;
    if (!api) {
        // Said in the style of the other refusals: a library that only looks like a plug-in
        // would otherwise vanish after its load line.
        logging::log(LOG_INFO, CHANNEL,
                     temp_printf(get_plugin_api
                                     ? "Plugin '%s' was unloaded, since get_plugin_api gave no plugin api"
                                     : "Plugin '%s' was unloaded, since it exports no get_plugin_api",
                                 path));
        os::free_shared_library(module);
        return;
    }
    // One shared bit is enough: flags 3 against 2 give 2 and pass, while 1 against 2 gives 0 and
    // the library is freed again.
    if ((api->type_flags & flags) == 0) {
        logging::log(
            LOG_INFO, CHANNEL,
            temp_printf("Plugin '%s' was unloaded, since it type flags did not match the applications flags",
                        path));
        os::free_shared_library(module);
        return;
    }
    // The tables are fixed; a plug-in beyond them would be written past their end.
    if (active_plugin_count == MAX_PLUGINS) {
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("Plugin '%s' was unloaded, since no more than %u plugins can be loaded",
                                 path, u32(MAX_PLUGINS)));
        os::free_shared_library(module);
        return;
    }

    // Asked for only after the last refusal. A null answer is kept and means that the plug-in
    // takes no part in these events.
    auto *render_events =
        static_cast<const RenderEventPluginApi *>(get_plugin_api(RENDER_EVENT_PLUGIN_API_ID));
    auto *render_override =
        static_cast<const RenderOverridePluginApi *>(get_plugin_api(RENDER_OVERRIDE_PLUGIN_API_ID));
    loaded[loaded_count++] = {api, render_events, render_override, module};
    register_plugin(api, render_events, render_override);
}

bool PluginManager::register_plugin(const PluginApi *api, const RenderEventPluginApi *render_events,
                                    const RenderOverridePluginApi *render_override) {
    // Tested here as well because static plug-ins arrive without passing through `load_plugin`.
    if (active_plugin_count == MAX_PLUGINS) return false;
    active_plugins[active_plugin_count++] = {api, render_events, render_override};
    // A later plug-in with the same name id takes the name; both stay active.
    if (api->get_name_id && name_map) name_map->find_or_insert(api->get_name_id())->value = api;
    return true;
}

void PluginManager::register_static_plugins() {
    for (u32 i = 0; i < static_registry_count; ++i)
        register_plugin(static_registry[i].api, static_registry[i].render_events,
                        static_registry[i].render_override);
}

void PluginManager::last_error_text(char *buffer, u32 size) {
    const os::SharedLibraryError error = os::last_shared_library_error();
    if (!*error.text) {
        buffer[0] = 0;
        return;
    }
    // At most 240 characters of text, the code in up to 8 hex digits, its 5 surrounding characters
    // and the terminator make 254 bytes, which fits the caller's 300.
    snprintf(buffer, size, "%.*s (0x%x)", 240, error.text, error.code);
}

} // namespace tarrowen
