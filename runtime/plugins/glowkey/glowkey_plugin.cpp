// The RGB-lighting bridge: scripts colour keyboards and mice and play ".chroma" animations through
// the editor library, which the plug-in binds at game start. Without the library the plug-in stays
// loaded and inert. Everything runs on the main thread.
#include "glowkey/glowkey_plugin.h"

#include "application/plugin/engine_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/resource_manager_api.h"
#include "glowkey/editor_library.h"
#include "glowkey/script_module.h"

namespace glowkey_plugin {

EngineTables tables;

namespace {

bool ready = false; // bound and registered; never cleared, the library stays loaded

void fetch_tables(GetEngineApiFunction get_engine_api) {
    tables.logging = static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID));
    tables.lua = static_cast<const LuaApi *>(get_engine_api(LUA_API_ID));
    tables.resource_manager =
        static_cast<const ResourceManagerApi *>(get_engine_api(RESOURCE_MANAGER_API_ID));
}

void setup_data_compiler(GetEngineApiFunction get_engine_api) {
    fetch_tables(get_engine_api);
    log_info("Setup Razer Chroma data compiler");
}

// The type is registered before the library is looked for, so that packages holding "chroma"
// resources load whether or not the library is there.
void setup_resources(GetEngineApiFunction get_engine_api) {
    fetch_tables(get_engine_api);
    log_info("Setup Razer Chroma resources");
    if (tables.resource_manager) tables.resource_manager->register_resource_type("chroma");
}

void setup_game(GetEngineApiFunction get_engine_api) {
    fetch_tables(get_engine_api);
    if (!tables.lua || load_editor_library() != 0) return;
    log_info("Setup Razer Chroma");
    register_script_module();
    ready = true;
}

void shutdown_game() {
    if (ready) {
        log_info("Shutdown Razer Chroma");
        if (EDITOR_CALL(IsInitialized)) EDITOR_CALL(Uninit);
    }
    tables = {};
}

const char *get_name() {
    return "RazerChroma";
}

PluginApi record;

} // namespace

void log_info(const char *text) {
    if (tables.logging) tables.logging->info("RazerChroma", text);
}

} // namespace glowkey_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace glowkey_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT | PLUGIN_TYPE_DATA_COMPILER;
    record.setup_data_compiler = setup_data_compiler;
    record.setup_resources = setup_resources;
    record.setup_game = setup_game;
    record.shutdown_game = shutdown_game;
    record.get_name = get_name;
    return &record;
}
