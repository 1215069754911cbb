/* The engine's thread table (`get_engine_api` id 32), as plug-ins see it. Plain C; slots are
 * addressed by index and never move. Any thread may call it. */
#pragma once

#include "application/plugin/engine_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A recursive lock, opaque to plug-ins. */
typedef struct EngineCriticalSection EngineCriticalSection;

typedef void (*PluginThreadEntry)(void *user_data);

/* Threads are named by their engine thread id; 0 is none. Priorities run from -15 (idle) over 0
 * (normal) to 15 (time critical). */
struct ThreadApi {
    int (*thread_priority)(int priority);            /* the priority a thread of that plug-in priority gets */
    uint64_t (*get_affinity_mask)(uint32_t mask_id); /* ids 0 to 5 */
    /* Starts a named engine thread running entry(user_data); 0 when no thread could start. */
    uint32_t (*create_thread)(const char *name, PluginThreadEntry entry, void *user_data, int priority);
    bool (*thread_exists)(uint32_t thread);
    const char *(*thread_name)(uint32_t thread); /* "" for no such thread */
    void (*join_thread)(uint32_t thread);        /* waits without limit for the thread to end */
    /* Events live in memory of `allocator`; null when that fails. */
    void *(*create_event)(EngineAllocator *allocator, bool manual_reset, bool initially_set,
                          const char *name);
    void (*destroy_event)(void *event, EngineAllocator *allocator);
    void (*reset_event)(void *event);
    void (*set_event)(void *event);
    bool (*try_wait_event)(void *event);
    uint32_t (*wait_event)(void *event); /* 0 once the event is set */
    bool (*wait_event_timeout)(void *event, uint32_t milliseconds);
    /* In memory of `allocator`; null when that fails. */
    EngineCriticalSection *(*create_critical_section)(EngineAllocator *allocator);
    void (*destroy_critical_section)(EngineCriticalSection *section,
                                     EngineAllocator *allocator); /* null ok */
    void (*enter_critical_section)(EngineCriticalSection *section);
    void (*leave_critical_section)(EngineCriticalSection *section);
    bool (*try_enter_critical_section)(EngineCriticalSection *section);
};

#ifdef __cplusplus
}
#endif
