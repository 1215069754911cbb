/* The engine's tables for memory, logging, text formatting, profiling and error contexts, as
 * `get_engine_api` hands them to plug-ins. Plain C; slots are addressed by index and never
 * move. These tables may be used from any thread. */
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An engine allocator, opaque to plug-ins. */
typedef struct EngineAllocator EngineAllocator;

/* Id 4. The allocator functions work on any engine allocator. */
struct AllocatorApi {
    /* A new allocator over the engine's default allocator, listed under `name`, which must
     * outlive it. Null when the engine cannot make it. */
    EngineAllocator *(*make_plugin_allocator)(const char *name);
    void (*destroy_plugin_allocator)(EngineAllocator *allocator); /* null is ignored */
    EngineAllocator *(*make_plugin_allocator_2)(const char *name);
    void *(*allocate)(EngineAllocator *allocator, uint64_t size, uint32_t alignment);
    uint64_t (*deallocate)(EngineAllocator *allocator, void *pointer); /* the freed size */
    uint64_t (*allocated_size)(EngineAllocator *allocator, void *pointer);
    uint64_t (*total_allocated)(EngineAllocator *allocator);
};

/* Id 6. The text is logged as it stands, never used as a format. */
struct LoggingApi {
    void (*info)(const char *channel, const char *text);
    void (*warning)(const char *channel, const char *text);
    void (*error)(const char *channel, const char *text); /* also prints the error context */
};

/* Id 24. Accepted and ignored. */
struct ProfilerApi {
    void (*set_thread_name)(const char *name);
    void (*clear_thread_name)(void *thread);
    void (*begin_scope)(const char *name);
    void (*end_scope)(void);
};

/* Id 25. The result lives in one of 16 rotating 2048-byte buffers of the calling thread. */
struct TextFormatApi {
    const char *(*format)(const char *format, ...);
};

/* Id 33. */
struct ReservedApi {
    void (*reserved)(void);
};

/* Id 15. The error context is the per-thread stack of what the thread is working on, printed
 * with errors and crash reports. */
struct ErrorContextApi {
    /* Gives the calling thread (one a plug-in started, say) a stack on `allocator`. */
    void (*make_thread_error_context)(EngineAllocator *allocator);
    void (*shutdown_thread)(void);
    bool (*has_thread_error_context)(void);
};

#ifdef __cplusplus
}
#endif
