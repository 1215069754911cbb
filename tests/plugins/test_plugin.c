/* A plug-in for the plug-in host tests, built on its own as C against the plug-in headers only.
 * Each hook logs "<hook> <file name>" through the engine's log table, so that a test can tell
 * copies of the library apart and see the order of the calls. Variants come from definitions:
 * TEST_PLUGIN_TYPE_FLAGS, TEST_PLUGIN_NULL_RECORD (answers null), TEST_PLUGIN_NO_EXPORT (lacks
 * `get_plugin_api`). */
#define _GNU_SOURCE
#include "application/plugin/engine_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/unit_api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#ifndef TEST_PLUGIN_TYPE_FLAGS
#define TEST_PLUGIN_TYPE_FLAGS PLUGIN_TYPE_CLIENT
#endif
#ifdef TEST_PLUGIN_NULL_RECORD
#define ANSWERS_RECORD 0
#else
#define ANSWERS_RECORD 1
#endif
#ifdef TEST_PLUGIN_NO_EXPORT
#define EXPORT_NAME get_plugin_api_under_another_name
#else
#define EXPORT_NAME get_plugin_api
#endif

static const struct LoggingApi *logging_api;
static const struct LuaApi *lua_api;

static const char *file_name(void) {
    Dl_info info;
    if (!dladdr((void *)file_name, &info) || !info.dli_fname) return "?";
    const char *slash = strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

static void report(const char *hook) {
    char line[512];
    snprintf(line, sizeof line, "%s %s", hook, file_name());
    if (logging_api) logging_api->info("TestPlugin", line);
}

static void bind(GetEngineApiFunction get_engine_api) {
    logging_api = get_engine_api(LOGGING_API_ID);
}

/* TestPlugin.index(i): the engine's 0-based index of a script index. */
static int lua_index(lua_State *L) {
    lua_api->lua_pushinteger(L, (lua_Integer)lua_api->get_index(L, 1));
    return 1;
}

/* Whether the tables of units and worlds are served with every slot filled; a null slot would
 * crash the plug-in that calls it. */
static int unit_tables_complete(GetEngineApiFunction get_engine_api) {
    static const struct {
        uint32_t id;
        size_t size;
    } tables[] = {
        {UNIT_GEOMETRY_API_ID, sizeof(struct UnitGeometryApi)},
        {SCENE_GRAPH_API_ID, sizeof(struct SceneGraphApi)},
        {UNIT_REFERENCE_API_ID, sizeof(struct UnitReferenceApi)},
        {WORLD_VISIBILITY_API_ID, sizeof(struct WorldVisibilityApi)},
        {LINE_RENDERER_API_ID, sizeof(struct LineRendererApi)},
        {LINE_OBJECT_API_ID, sizeof(struct LineObjectApi)},
    };
    for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t) {
        void *const *slots = get_engine_api(tables[t].id);
        if (!slots) return 0;
        for (size_t i = 0; i < tables[t].size / sizeof(void *); ++i)
            if (!slots[i]) return 0;
    }
    return 1;
}

static void plugin_loaded(GetEngineApiFunction get_engine_api) {
    bind(get_engine_api);
    report("plugin_loaded");
    report(unit_tables_complete(get_engine_api) ? "unit_tables_complete" : "unit_tables_incomplete");
}

static void setup_resources(GetEngineApiFunction get_engine_api) {
    bind(get_engine_api);
    report("setup_resources");
}

static void setup_game(GetEngineApiFunction get_engine_api) {
    bind(get_engine_api);
    lua_api = get_engine_api(LUA_API_ID);
    if (lua_api) lua_api->add_module_function("TestPlugin", "index", lua_index);
    report("setup_game");
}

static void update_game(float dt) {
    char hook[64];
    snprintf(hook, sizeof hook, "update_game(%g)", dt);
    report(hook);
}

static void shutdown_game(void) {
    report("shutdown_game");
    lua_api = NULL;
}

static void shutdown_resources(void) {
    report("shutdown_resources");
}

static const char *get_name(void) {
    return file_name();
}

static struct PluginApi record = {
    .type_flags = TEST_PLUGIN_TYPE_FLAGS,
    .plugin_loaded = plugin_loaded,
    .setup_resources = setup_resources,
    .shutdown_resources = shutdown_resources,
    .setup_game = setup_game,
    .update_game = update_game,
    .shutdown_game = shutdown_game,
    .get_name = get_name,
};

__attribute__((visibility("default"))) void *EXPORT_NAME(uint32_t id) {
    return ANSWERS_RECORD && id == PLUGIN_API_ID ? &record : NULL;
}
