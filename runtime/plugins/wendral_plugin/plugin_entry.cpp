// The library's two exports: the record of hooks for the host, and the C API tables for anyone.
// Nothing else leaves the library.
#include "data_compiler.h"
#include "nav_plugin_c_api.h"
#include "plugin_hooks.h"

namespace {
PluginApi record;
} // namespace

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace wendral_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT | PLUGIN_TYPE_DEDICATED_SERVER | PLUGIN_TYPE_DATA_COMPILER;
#ifdef WENDRAL_DEV
    record.setup_data_compiler = setup_data_compiler;
    record.shutdown_data_compiler = shutdown_data_compiler;
    record.shutdown_plugin = shutdown_plugin;
#endif
    record.setup_resources = setup_resources;
    record.shutdown_resources = shutdown_resources;
    record.setup_game = setup_game;
    record.shutdown_game = shutdown_game;
    record.get_name_id = get_name_id;
    record.get_name = get_name;
    record.get_api = get_api;
    return &record;
}

// Exported with its C++ signature, as callers look it up.
__attribute__((visibility("default"))) void *get_wendral_c_api_dynamic(unsigned int id) {
    return wendral_plugin::get_c_api_table(int(id));
}
