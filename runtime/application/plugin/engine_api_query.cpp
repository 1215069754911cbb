/*
 * Answers a plug-in's request for an engine table by turning an api id into an address. The small
 * tables for logging, text formatting, profiling, error contexts and the reserved slot are static
 * objects defined here; the rest come from accessor functions declared in the included plug-in
 * headers. The Lua, resource manager and application answers depend on what `PluginManager::state`
 * holds at the moment of the query, so an id that gives null early on can give a table later.
 */
#include "application/plugin/engine_api_query.h"

#include "application/plugin/engine_api.h"
#include "application/plugin/plugin_allocator.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_application_api.h"
#include "application/plugin/plugin_file_api.h"
#include "application/plugin/plugin_lua_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/plugin_resource_manager_api.h"
#include "application/plugin/plugin_thread_api.h"
#include "application/plugin/plugin_unit_api.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdarg>
#include <cstdio>

namespace tarrowen {

namespace {

namespace plugin_logging_api {

void info(const char *channel, const char *text) {
    logging::log(LOG_INFO, channel, text);
}

void warning(const char *channel, const char *text) {
    logging::log(LOG_WARNING, channel, text);
}

void error(const char *channel, const char *text) {
    logging::log_error(channel, text);
}

// Filled by position: the three functions share one signature, so a swapped pair would still
// compile and log at the wrong level.
LoggingApi table = {info, warning, error};

} // namespace plugin_logging_api

namespace plugin_text_format_api {

// Works in two steps because `temp_printf` takes variadic arguments, not a `va_list`. The text is
// built in a local buffer, then copied into one that outlives the call.
__attribute__((format(printf, 1, 2))) const char *format(const char *fmt, ...) {
    char text[TEMP_PRINTF_BUFFER_SIZE];
    va_list args;
    va_start(args, fmt);
    // Text that does not fit is cut, leaving room for the terminating zero.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Passed under "%s" so that a percent sign in the finished text is not read as a format again:
    // "%d%%" with 50 gives "50%", which must come out unchanged.
    return temp_printf("%s", text);
}

TextFormatApi table = {format};

} // namespace plugin_text_format_api

namespace plugin_profiler_api {

// The empty functions keep the slots callable, so a plug-in need not test them for null.
void set_thread_name(const char *) {}
void clear_thread_name(void *) {}
void begin_scope(const char *) {}
void end_scope() {}

ProfilerApi table = {set_thread_name, clear_thread_name, begin_scope, end_scope};

} // namespace plugin_profiler_api

namespace plugin_reserved_api {

void reserved() {}

ReservedApi table = {reserved};

} // namespace plugin_reserved_api

namespace plugin_error_context_api {

void make_thread_error_context(EngineAllocator *allocator) {
    // The handle is really an `Allocator` address, as the allocator table hands out. It is
    // dereferenced here, so it must not be null.
    error_context::make_thread_error_context(*reinterpret_cast<Allocator *>(allocator));
}

void shutdown_thread() {
    error_context::shutdown_thread();
}

bool has_thread_error_context() {
    return error_context::has_thread_error_context();
}

ErrorContextApi table = {make_thread_error_context, shutdown_thread, has_thread_error_context};

} // namespace plugin_error_context_api

} // namespace

// The tables are initialised once, not rewritten per query, so that queries from several
// threads never write shared memory.
void *get_engine_api(u32 api_id) {
    const PluginEngineState &state = PluginManager::state;
    switch (api_id) {
    case LUA_API_ID:
        return state.lua_environment ? lua_api_table() : nullptr;
    case ALLOCATOR_API_ID:
        return allocator_api_table();
    case RESOURCE_MANAGER_API_ID:
        return state.resource_manager ? resource_manager_api_table() : nullptr;
    case FILE_QUEUE_API_ID:
        return file_queue_api_table();
    case INPUT_ARCHIVE_API_ID:
        return input_archive_api_table();
    case FILE_SYSTEM_API_ID:
        return file_system_api_table();
    case STREAM_READER_API_ID:
        return stream_reader_api_table();
    case LOGGING_API_ID:
        return &plugin_logging_api::table;
    case APPLICATION_API_ID:
        // The functions behind this table dereference `state.application` without a test, so the
        // table is withheld until there is one.
        return state.application ? application_api_table() : nullptr;
    case APPLICATION_OPTIONS_API_ID:
        // Needs no such condition, since its functions work on the record the plug-in passes in.
        return application_options_api_table();
    case ERROR_CONTEXT_API_ID:
        return &plugin_error_context_api::table;
    case RENDER_INTERFACE_API_ID:
        return render_interface_api_table();
    case PLUGIN_MANAGER_API_ID:
        return plugin_manager_api_table();
    case GAME_API_ID:
        return game_api_table();
    case PROFILER_API_ID:
        return &plugin_profiler_api::table;
    case TEXT_FORMAT_API_ID:
        return &plugin_text_format_api::table;
    case THREAD_API_ID:
        return thread_api_table();
    case RESERVED_API_ID:
        return &plugin_reserved_api::table;
    case UNIT_GEOMETRY_API_ID:
        return unit_geometry_api_table();
    case SCENE_GRAPH_API_ID:
        return scene_graph_api_table();
    case UNIT_REFERENCE_API_ID:
        return unit_reference_api_table();
    case WORLD_VISIBILITY_API_ID:
        return world_visibility_api_table();
    case LINE_RENDERER_API_ID:
        return line_renderer_api_table();
    case LINE_OBJECT_API_ID:
        return line_object_api_table();
    case RESOURCE_MANAGER_OBJECT_ID:
        return state.resource_manager;
    default:
        return nullptr;
    }
}

} // namespace tarrowen
