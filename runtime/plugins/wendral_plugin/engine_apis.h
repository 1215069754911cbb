// The engine tables the plug-in keeps between its hooks. Set-up hooks bind them from the host's
// query, the data-compiler, resource and game shutdown hooks forget them. Main thread only,
// except the profiler table, which the profiler bridge reads from any thread.
#pragma once

#include "application/plugin/engine_api.h"
#include "application/plugin/file_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/resource_manager_api.h"
#include "data_compiler_api.h"

namespace wendral_plugin {

// One field per api id the plug-in asks for, in the order it asks; null where the host has none.
struct EngineApis {
    const LuaApi *lua;                            // 1
    const DataCompilerApi *compiler;              // 2, data-compiler hosts only
    const DataCompileContextApi *compile_context; // 3, data-compiler hosts only
    const AllocatorApi *allocator;                // 4
    const ResourceManagerApi *resources;          // 5
    const LoggingApi *logging;                    // 6
    const void *unit_geometry;                    // 8
    const FileSystemApi *file_system;             // 20, kept but not used
    const ProfilerApi *profiler;                  // 24
    const InputArchiveApi *archive;               // 11, read by the "navdata" loader
};

extern EngineApis engine_apis;

// Asks the host for every table above; the development build also asks for the text-format
// table (id 25). The log and profiler tables are also handed to the glue's log and the profiler
// bridge.
void bind_engine_apis(GetEngineApiFunction get_engine_api);
// Forgets every table, the glue's log and the profiler bridge's table included.
void clear_engine_apis();

// One error line on "Wendral" through the bound log table; nothing while unbound. The text is
// logged as it stands.
void log_error(const char *text);

} // namespace wendral_plugin
