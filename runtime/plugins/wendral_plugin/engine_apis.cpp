#include "engine_apis.h"

#include "profiler_bridge.h"

namespace wendral_plugin {

namespace {
// The glue's own copy of the log table: the kit's log keeps its table until the base system
// stops, the glue's messages follow the hooks.
const LoggingApi *glue_log;
#ifdef WENDRAL_DEV
// Asked for because hosts expect the development build to; its assertion slot does not exist in
// this engine, so reports go to the log instead (see nav_c_api_guard.cpp).
const TextFormatApi *text_format;
#endif

template <typename T> const T *table(GetEngineApiFunction get_engine_api, uint32_t id) {
    return static_cast<const T *>(get_engine_api(id));
}
} // namespace

EngineApis engine_apis;

void bind_engine_apis(GetEngineApiFunction get_engine_api) {
    EngineApis &e = engine_apis;
    e.lua = table<LuaApi>(get_engine_api, LUA_API_ID);
    e.compiler = table<DataCompilerApi>(get_engine_api, 2);
    e.compile_context = table<DataCompileContextApi>(get_engine_api, 3);
    e.allocator = table<AllocatorApi>(get_engine_api, ALLOCATOR_API_ID);
    e.resources = table<ResourceManagerApi>(get_engine_api, RESOURCE_MANAGER_API_ID);
    e.logging = table<LoggingApi>(get_engine_api, LOGGING_API_ID);
    e.unit_geometry = get_engine_api(UNIT_GEOMETRY_API_ID);
    e.file_system = table<FileSystemApi>(get_engine_api, FILE_SYSTEM_API_ID);
    e.profiler = table<ProfilerApi>(get_engine_api, PROFILER_API_ID);
    e.archive = table<InputArchiveApi>(get_engine_api, INPUT_ARCHIVE_API_ID);
    glue_log = e.logging;
    profiler_bridge.SetTable(e.profiler);
#ifdef WENDRAL_DEV
    text_format = table<TextFormatApi>(get_engine_api, TEXT_FORMAT_API_ID);
#endif
}

void clear_engine_apis() {
    engine_apis = {};
    glue_log = nullptr;
    profiler_bridge.SetTable(nullptr);
#ifdef WENDRAL_DEV
    text_format = nullptr;
#endif
}

void log_error(const char *text) {
    if (glue_log && glue_log->error) glue_log->error("Wendral", text);
}

} // namespace wendral_plugin
