/* The engine's resource table (`get_engine_api` id 5), as plug-ins see it. Plain C; slots are
 * addressed by index and never move. The table is null while the engine has no resource manager.
 * Main thread only. Slots this engine does not serve yet are null. */
#pragma once

#include "application/plugin/engine_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Type and resource names are hashed to the engine's 64-bit name ids. */
struct ResourceManagerApi {
    uint32_t (*resource_change_count)(void);
    void *(*list_resources)(struct AllocatorApi *api, EngineAllocator *allocator, uint64_t type_id);
    void *(*array_data)(void *list);
    uint32_t (*array_size)(void *list);
    /* Registers the type (or finds it) without callbacks, so that its resources load with their
     * packages as opaque byte images. Returns the type's callback record. */
    void *(*register_resource_type)(const char *type);
    void *(*register_resource_type_with_callbacks)(const char *type, const void *record);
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
