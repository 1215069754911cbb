// What the plug-in keeps of the engine: copies of the engine tables it calls, its named
// allocator, and the log and profiler helpers over them. Filled by the game set-up hook and
// emptied by the game shutdown hook; everything runs on the main thread.
#pragma once

#include "application/plugin/engine_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"

#include <cstdint>

namespace maximledger_plugin {

struct Engine {
    LuaApi lua;
    AllocatorApi allocator_api;
    LoggingApi logging;
    ProfilerApi profiler;
    EngineAllocator *allocator;
};

extern Engine engine;

// Copies the allocator, logging and profiler tables and makes the allocator "maximledger_plugin";
// the Lua table is copied too when the engine has one. False when a table the plug-in cannot do
// without is missing.
bool bind_engine(GetEngineApiFunction get_engine_api);
// Destroys the allocator and forgets the tables.
void unbind_engine();

void *allocate(uint64_t size, uint32_t alignment);
void deallocate(void *pointer);

// One line on the channel "Dialogue", formatted into 256 characters (longer text is cut).
void log_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A named profiler scope for the lifetime of the object.
struct ProfileScope {
    explicit ProfileScope(const char *name) { engine.profiler.begin_scope(name); }
    ~ProfileScope() { engine.profiler.end_scope(); }
    ProfileScope(const ProfileScope &) = delete;
    ProfileScope &operator=(const ProfileScope &) = delete;
};

} // namespace maximledger_plugin
