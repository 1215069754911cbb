// The crash monitor: it reports an exit of the process that happens while the game is still set up.
// It holds the engine's log table only from setup_game to shutdown_game, so an orderly run, which
// shuts the game down first, logs nothing and the engine is never called after shutdown_game.
#include "exitwatch/exitwatch_plugin.h"

#include "application/plugin/engine_api.h"
#include "application/plugin/plugin_api.h"

#include <atomic>
#include <stdio.h>

namespace exitwatch_plugin {

namespace {

// The exit may come from any thread.
std::atomic<const LoggingApi *> logging{nullptr};

void setup_game(GetEngineApiFunction get_engine_api) {
    logging.store(static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID)), std::memory_order_release);
}

void shutdown_game() {
    logging.store(nullptr, std::memory_order_release);
}

const char *get_name() {
    return "ExitWatch";
}

PluginApi record;

} // namespace

void process_detach(int exit_code) {
    const LoggingApi *api = logging.load(std::memory_order_acquire);
    if (!api) return;
    char text[1024];
    snprintf(text, sizeof text, "Detected shutdown with error code: %#x", unsigned(exit_code));
    api->error("ExitWatch", text);
}

} // namespace exitwatch_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace exitwatch_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT | PLUGIN_TYPE_DEDICATED_SERVER;
    record.setup_game = setup_game;
    record.shutdown_game = shutdown_game;
    record.get_name = get_name;
    return &record;
}
