/*
 * Links the plug-in to the host engine: `bind_engine` looks up each table by id and copies it into
 * the global `engine`, and the memory and log helpers call through those copies. A successful
 * binding has to come before the first allocation, because `allocate` calls through the copied
 * table untested. Logging without a write function does nothing.
 */
#include "engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace maximledger_plugin {

namespace {

const char *const CHANNEL = "Dialogue";
enum { LINE_SIZE = 256 };

void ignore_scope(const char *) {}
void ignore_end_scope() {}

// Profiler scopes are called on every query; without an engine profiler they go nowhere.
const ProfilerApi NO_PROFILER = {nullptr, nullptr, ignore_scope, ignore_end_scope};

void log_line(void (*write)(const char *, const char *), const char *format, va_list args) {
    if (!write) return;
    char line[LINE_SIZE];
    // Cut text still ends in a zero, so 255 characters are the longest that get through.
    vsnprintf(line, sizeof line, format, args);
    write(CHANNEL, line);
}

} // namespace

Engine engine = {{}, {}, {}, NO_PROFILER, nullptr};

bool bind_engine(GetEngineApiFunction get_engine_api) {
    const auto *lua = static_cast<const LuaApi *>(get_engine_api(LUA_API_ID));
    const auto *allocator_api = static_cast<const AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    const auto *logging = static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID));
    const auto *profiler = static_cast<const ProfilerApi *>(get_engine_api(PROFILER_API_ID));
    if (!allocator_api || !logging) return false;
    if (lua) engine.lua = *lua;
    engine.allocator_api = *allocator_api;
    engine.logging = *logging;
    // The profiler is optional: unless both functions exist the do-nothing table stays, so scopes
    // need no test.
    if (profiler && profiler->begin_scope && profiler->end_scope) engine.profiler = *profiler;
    engine.allocator = engine.allocator_api.make_plugin_allocator("maximledger_plugin");
    return engine.allocator != nullptr;
}

void unbind_engine() {
    if (engine.allocator_api.destroy_plugin_allocator)
        engine.allocator_api.destroy_plugin_allocator(engine.allocator);
    engine = {{}, {}, {}, NO_PROFILER, nullptr};
}

void *allocate(uint64_t size, uint32_t alignment) {
    return engine.allocator_api.allocate(engine.allocator, size, alignment);
}

void deallocate(void *pointer) {
    // Null is skipped, so an array that never grew can be freed too.
    if (pointer) engine.allocator_api.deallocate(engine.allocator, pointer);
}

void log_info(const char *format, ...) {
    va_list args;
    va_start(args, format);
    log_line(engine.logging.info, format, args);
    va_end(args);
}

void log_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    log_line(engine.logging.error, format, args);
    va_end(args);
}

} // namespace maximledger_plugin
