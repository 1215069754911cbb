/* What a data-compiler host hands a plug-in under `get_engine_api` ids 2 and 3. The engine
 * runtime answers neither id. Slots are addressed by index; only those the navigation plug-in
 * calls carry a type, the others are placeholders that keep the indices. */
#pragma once

#include "application/plugin/engine_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A compile's result, 48 bytes. The host reads the data and size; the fifth word is non-zero when
 * the compile failed, and the host keeps the meaning of the words the plug-in never sets. */
struct DataCompileResult {
    void *data;
    uint32_t size;
    uint32_t size_high;
    uint64_t word2;
    uint64_t word3;
    uint64_t error;
    uint64_t word5;
};

/* The host's input of one compile, opaque to the plug-in. */
typedef struct DataCompileInput DataCompileInput;
/* The host's state while it scans one source for dependencies, opaque to the plug-in. */
typedef struct DataCompileContext DataCompileContext;

typedef struct DataCompileResult (*DataCompileFunction)(DataCompileInput *input);
typedef int (*DependencyScanFunction)(DataCompileContext *context);

/* Id 2: registration of compilers and dependency scanners. */
struct DataCompilerApi {
    void (*add_compiler)(const char *type, uint32_t version, DataCompileFunction compile);
    void (*slot_1)(void);
    void (*slot_2)(void);
    /* `value` belongs to the host and is passed through; `second` may be null. */
    int (*add_dependency_scanner)(const char *type, uint32_t value, void (*second)(void),
                                  DependencyScanFunction scan);
};

/* Id 3: what a compile or a scan may ask of the host. */
struct DataCompileContextApi {
    const char *(*source_name)(DataCompileContext *context);
    void (*slot_1)(void);
    void (*slot_2)(void);
    void (*slot_3)(void);
    /* Reads the source of a compile; the data stays the host's. */
    struct DataCompileResult (*read_source)(DataCompileInput *input);
    void (*slot_5)(void);
    /* The allocator that compile results are handed back in. */
    EngineAllocator *(*allocator)(DataCompileInput *input);
    void (*add_dependency)(DataCompileContext *context, const char *type, const char *name);
    bool (*source_exists)(DataCompileContext *context, const char *path);
};

#ifdef __cplusplus
}
#endif
