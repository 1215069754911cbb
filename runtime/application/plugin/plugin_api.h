/* The plug-in interface: what a plug-in library hands the engine, and how it asks the engine
 * for its tables. Plain C, so that plug-ins built on their own can include it. Every record is
 * a row of pointer-sized words addressed by index; a word never moves. */
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ids for `get_plugin_api`. */
enum PluginApiId { PLUGIN_API_ID = 0, RENDER_EVENT_PLUGIN_API_ID = 18, RENDER_OVERRIDE_PLUGIN_API_ID = 19 };

/* Ids for `get_engine_api`; ids not listed give null. */
enum EngineApiId {
    LUA_API_ID = 1,
    ALLOCATOR_API_ID = 4,
    RESOURCE_MANAGER_API_ID = 5,
    LOGGING_API_ID = 6,
    UNIT_GEOMETRY_API_ID = 8,
    SCENE_GRAPH_API_ID = 9,
    FILE_QUEUE_API_ID = 10,
    INPUT_ARCHIVE_API_ID = 11,
    APPLICATION_API_ID = 12,
    APPLICATION_OPTIONS_API_ID = 13,
    UNIT_REFERENCE_API_ID = 14,
    ERROR_CONTEXT_API_ID = 15,
    RENDER_INTERFACE_API_ID = 16,
    WORLD_VISIBILITY_API_ID = 17,
    FILE_SYSTEM_API_ID = 20,
    PLUGIN_MANAGER_API_ID = 21,
    LINE_RENDERER_API_ID = 22,
    LINE_OBJECT_API_ID = 23,
    PROFILER_API_ID = 24,
    TEXT_FORMAT_API_ID = 25,
    STREAM_READER_API_ID = 28,
    GAME_API_ID = 31,
    THREAD_API_ID = 32,
    RESERVED_API_ID = 33,
    RESOURCE_MANAGER_OBJECT_ID = 35 /* the resource manager itself, not a table */
};

/* Which hosts may load a plug-in: a host loads it when the flags share a bit with its own. */
enum PluginTypeFlags {
    PLUGIN_TYPE_CLIENT = 1,
    PLUGIN_TYPE_DEDICATED_SERVER = 2,
    PLUGIN_TYPE_DATA_COMPILER = 4
};

/* The engine's query: the table for an api id, or null. */
typedef void *(*GetEngineApiFunction)(uint32_t api_id);

/* The one export of a plug-in library: the record for a plug-in api id, or null. */
typedef void *(*GetPluginApiFunction)(uint32_t plugin_api_id);

/* What the render pipeline's plug-in modifier hands the plug-in's render hook. */
struct PluginRenderParams {
    uint64_t device_values[3]; /* the render device's own values when it runs the hook; opaque here */
    uint64_t render_data;      /* what get_render_data returned at recording; 0 without that hook */
    void *render_target;       /* the named render target's resource; null when none is named */
    void *depth_stencil;       /* the named depth-stencil target's resource; null when none is named */
};

/* The plug-in's record of hooks, owned by the plug-in. Any hook may be null. The engine passes
 * worlds as addresses that only identify them. */
struct PluginApi {
    uint32_t type_flags; /* low half of word 0 */
    void (*plugin_loaded)(GetEngineApiFunction get_engine_api);
    void (*setup_data_compiler)(GetEngineApiFunction get_engine_api); /* data-compiler hosts only */
    void (*shutdown_data_compiler)(void);                             /* data-compiler hosts only */
    void (*shutdown_plugin)(void);                                    /* never called by the runtime */
    void (*setup_resources)(GetEngineApiFunction get_engine_api);
    void (*shutdown_resources)(void);
    void (*setup_game)(GetEngineApiFunction get_engine_api);
    void (*update_game)(float dt);
    void (*shutdown_game)(void);
    void (*world_released)(void *world);
    void (*world_created)(void *world);
    uint32_t (*get_name_id)(void); /* the 32-bit id string of the plug-in's name */
    const char *(*get_name)(void);
    /* Called by the render pipeline's plug-in modifier, not by the host. */
    uint64_t (*get_render_data)(void);
    void (*render)(const struct PluginRenderParams *params);
    void *(*get_api)(void); /* the plug-in's own table for other engine code */
};

/* Render-thread notifications. */
struct RenderEventPluginApi {
    void (*swap_chain_created)(uint32_t swap_chain, uint32_t width, uint32_t height);
    void (*swap_chain_resizing)(uint32_t swap_chain, uint32_t width, uint32_t height); /* old size */
    void (*swap_chain_resized)(uint32_t swap_chain, uint32_t width, uint32_t height);  /* new size */
    void (*swap_chain_destroyed)(uint32_t swap_chain);
    void (*begin_frame)(void);
    void (*end_frame)(void);
};

/* Asked on the render thread at each present; true means the plug-in presented instead. */
struct RenderOverridePluginApi {
    bool (*present_swap_chain)(uint32_t swap_chain);
};

#ifdef __cplusplus
}
#endif
