/* The engine's tables for the running application and its render interface (`get_engine_api`
 * ids 12, 13 and 16), as plug-ins see them. Plain C; slots are addressed by index and never move.
 * Main thread only. Slots this engine does not serve yet are null. */
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Id 12: null while no application is stored. */
struct ApplicationApi {
    void *(*options)(void); /* the options record that the id 13 table reads */
    const void *(*settings)(void);
    uint32_t (*num_worlds)(void);
    void *(*world)(uint32_t index);
};

/* Id 13: every slot takes the options record. */
struct ApplicationOptionsApi {
    const char *(*bundle_directory)(void *options);
    const char *(*data_directory)(void *options);
    const char *(*content_directory)(void *options);
    bool (*graphics_enabled)(void *options); /* a window and rendering */
    bool (*graphics_enabled_2)(void *options);
    bool (*second_flag)(void *options);
};

/* Id 16. */
struct RenderInterfaceApi {
    uint32_t (*create_fence)(void);
    void (*wait_for_fence)(uint32_t fence);
    void *(*null_a)(void);
    void *(*global_render_resource)(const char *name);
    void *(*api_texture_2d)(void *out, const void *render_resource);
    uint64_t (*swap_chain_word)(uint32_t swap_chain);
    void *(*null_b)(void);
    void *(*window_handle)(uint32_t window); /* the native handle of that application window */
};

#ifdef __cplusplus
}
#endif
