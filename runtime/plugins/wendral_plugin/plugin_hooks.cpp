/*
 * Binds the engine tables and starts or stops the base system and script modules as the host
 * calls, with system_api_in_use as the shared record of whether there is a base system to stop.
 */
#include "plugin_hooks.h"

#include "engine_apis.h"
#include "if_navigation_plugin.h"
#include "navdata_image.h"

namespace wendral_plugin {

namespace {
void stop_base_system() {
    if (system_api_in_use) system_api_in_use->shutdown();
    // Cleared so that a second stop does nothing, as when shutdown_plugin runs after
    // shutdown_game.
    system_api_in_use = nullptr;
}
} // namespace

const NavSystemApi *system_api_in_use;

void setup_resources(GetEngineApiFunction get_engine_api) {
    bind_engine_apis(get_engine_api);
    // With no resource table after binding, there is nothing to register the type with.
    if (engine_apis.resources) register_navdata_resource_type();
}

void shutdown_resources() {
    clear_engine_apis();
}

void setup_game(GetEngineApiFunction get_engine_api) {
    bind_engine_apis(get_engine_api);
    system_api_in_use = static_cast<const NavSystemApi *>(get_c_api_table(NAV_SYSTEM_API));
    system_api_in_use->init(get_engine_api, "");
    register_script_modules();
}

void shutdown_game() {
    unregister_script_modules();
    stop_base_system();
    clear_engine_apis();
}

#ifdef WENDRAL_DEV
void shutdown_plugin() {
    stop_base_system();
}
#endif

uint32_t get_name_id() {
    return 0x84142745u; // the upper half of MurmurHash64A("navigation", seed 0)
}

const char *get_name() {
    return "navigation";
}

void *get_api() {
    return get_c_api_table(NAV_QUERY_API);
}

} // namespace wendral_plugin
