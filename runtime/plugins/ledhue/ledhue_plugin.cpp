// The CUE lighting bridge: at game start it performs the SDK's handshake and reports the devices,
// then scripts count devices, take control, look LEDs up and queue colours, which a worker thread
// sends to the SDK in batches. The development build also reports the SDK's errors.
#include "ledhue/ledhue_plugin.h"

#include "application/plugin/engine_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/thread_api.h"
#include "ledhue/color_worker.h"
#include "ledhue/plugin_api_allocator.h"
#include "ledhue/protocol_report.h"
#include "ledhue/script_module.h"

#include <stdarg.h>
#include <stdio.h>

namespace ledhue_plugin {

PluginState state;

namespace {

const char *const CHANNEL = "CorsairCUE";

void log_line(void (*write)(const char *, const char *), const char *format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    write(CHANNEL, text);
}

void setup_game(GetEngineApiFunction get_engine_api) {
    state.allocators = static_cast<const AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    state.logging = static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID));
    state.lua = static_cast<const LuaApi *>(get_engine_api(LUA_API_ID));
    state.threads = static_cast<const ThreadApi *>(get_engine_api(THREAD_API_ID));
    if (!state.allocator) {
        state.allocator = state.allocators->make_plugin_allocator("CorsairCUE");
        plugin_api_allocator = {state.allocator, state.allocators};
    }
    log_info("Setup CorsairCUE");
    if (!report_protocol()) return;
    if (state.allocator)
        state.worker = ColorWorker::start(*state.threads, *state.allocators, state.allocator);
    register_script_module();
}

void shutdown_game() {
    log_info("Shutdown CorsairCUE");
    if (state.worker) ColorWorker::stop(state.worker, *state.allocators);
    if (state.allocator) {
        plugin_api_allocator = {};
        state.allocators->destroy_plugin_allocator(state.allocator);
    }
    state = {}; // forgets the worker, the allocator and the engine tables
}

const char *get_name() {
    return "CUE";
}

PluginApi record;

} // namespace

void log_info(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (state.logging) log_line(state.logging->info, format, args);
    va_end(args);
}

void log_warning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (state.logging) log_line(state.logging->warning, format, args);
    va_end(args);
}

} // namespace ledhue_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace ledhue_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT;
    record.setup_game = setup_game;
    record.shutdown_game = shutdown_game;
    record.get_name = get_name;
    return &record;
}
