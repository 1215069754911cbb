// The plug-in's entry: its record of hooks. It has no world or resource hooks; everything happens
// once the game's Lua environment exists.
#include "engine.h"
#include "script_functions.h"

namespace maximledger_plugin {

namespace {

void setup_game(GetEngineApiFunction get_engine_api) {
    if (!bind_engine(get_engine_api)) return;
    if (!engine.lua.add_module_function) {
        unbind_engine();
        return;
    }
    script_functions::setup();
}

void shutdown_game() {
    script_functions::shutdown();
    unbind_engine();
}

const char *get_name() {
    return "maxim ledger";
}

PluginApi record;

} // namespace

} // namespace maximledger_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace maximledger_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT | PLUGIN_TYPE_DEDICATED_SERVER;
    record.setup_game = setup_game;
    record.shutdown_game = shutdown_game;
    record.get_name = get_name;
    return &record;
}
