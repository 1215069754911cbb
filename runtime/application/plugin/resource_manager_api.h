/* The engine's resource table (`get_engine_api` id 5), as plug-ins see it. Plain C; slots are
 * addressed by index and never move. The table is null while the engine has no resource manager.
 * Registration runs on the main thread during resource setup; the lookups may run on any thread. */
#pragma once

#include "application/plugin/engine_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A resource type a plug-in describes (64 bytes). The engine copies it; every callback may be null
 * and gets `user_data` as its first argument. */
struct PluginResourceType {
    void *user_data;
    /* Builds the resource from its compiled data on a loader thread. */
    void *(*load)(void *user_data, uint64_t name_id, void *archive, void *allocator, void *context);
    void (*destroy)(void *user_data, void *data, void *allocator, void *context);
    void (*bring_online)(void *user_data, void *data);
    void (*bring_offline)(void *user_data, void *data);
    /* For every loaded resource of a package being flushed. */
    void (*flush)(void *user_data, void *data, void *resource_manager);
    EngineAllocator *allocator; /* the type's allocator when not null */
    uint32_t alignment;         /* of raw data, when not zero */
    uint32_t reserved;
};

/* Type and resource names are hashed to the engine's 64-bit name ids. Lists are engine arrays of
 * 64-bit name ids; their header and elements belong to the caller's allocator. */
struct ResourceManagerApi {
    uint32_t (*resource_change_count)(void);
    void *(*list_resources)(struct AllocatorApi *api, EngineAllocator *allocator, uint64_t type_id);
    void *(*array_data)(void *list);
    uint32_t (*array_size)(void *list);
    /* Registers the type (or finds it) without callbacks, so that its resources load with their
     * packages as opaque byte images. Returns the type's callback record. */
    void *(*register_resource_type)(const char *type);
    /* Null, with an error logged, once 64 types have been registered this way. */
    void *(*register_resource_type_with_callbacks)(const char *type, const struct PluginResourceType *record);
    /* True when that resource is loaded. */
    bool (*can_get)(const char *type, const char *name);
    bool (*can_get_by_id)(uint64_t type_id, uint64_t name_id);
    /* The loaded resource's data, valid while it stays loaded; ask `can_get` first. */
    void *(*get)(const char *type, const char *name);
    void *(*get_by_id)(uint64_t type_id, uint64_t name_id);
    void *(*open_stream)(struct AllocatorApi *api, EngineAllocator *allocator, const char *type,
                         const char *name);
    void *(*open_stream_by_id)(struct AllocatorApi *api, EngineAllocator *allocator, uint64_t type_id,
                               uint64_t name_id);
    void (*close_stream)(void *stream, struct AllocatorApi *api, EngineAllocator *allocator);
};

#ifdef __cplusplus
}
#endif
