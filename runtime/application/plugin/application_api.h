/* The engine's tables for the running application, its render interface, the other plug-ins and
 * the game (`get_engine_api` ids 12, 13, 16, 21 and 31), as plug-ins see them. Plain C; slots are
 * addressed by index and never move. Main thread only. */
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
    void *(*world)(uint32_t index); /* null past the last world */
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
    uint32_t (*create_fence)(void);         /* signalled when the render thread reaches it */
    void (*wait_for_fence)(uint32_t fence); /* waits for the fence and frees it */
    void *(*null_a)(void); /* the Direct3D 11 executable's ID3D11Device; null in the Direct3D 12 one */
    void *(*global_render_resource)(const char *name); /* null for none */
    /* Clears the 24-byte record and returns it; render targets only. The Direct3D 11 executable
       fills it with the target's ID3D11Resource and its linear and sRGB shader-resource views. */
    void *(*api_texture_2d)(void *out, const void *render_resource);
    /* The Direct3D 11 executable's IDXGISwapChain, the Direct3D 12 one's record word; 0 for no
       such swap chain. */
    uint64_t (*swap_chain_word)(uint32_t swap_chain);
    /* The Direct3D 11 executable's render-target view number of (array slice, mip) in the default
       swap chain's back buffer; 0 in the Direct3D 12 one. */
    uint32_t (*null_b)(uint32_t array_slice, uint32_t mip);
    void *(*window_handle)(uint32_t window); /* the native handle of that application window */
};

/* Id 21. */
struct PluginManagerApi {
    /* What the named plug-in's `get_api` returns; null without such a plug-in or hook. */
    void *(*get_plugin_api)(const char *name);
};

/* Id 31: the game's online services; 0 and null when the game runs without them. The voice lock
   points at a recursive pthread_mutex_t (its first member): a plug-in holds it with
   pthread_mutex_lock/pthread_mutex_unlock around read_voice_samples, which gives 16-bit mono PCM
   at 11025 Hz of the member the script gave that playing id. */
struct GameApi {
    uint32_t (*read_voice_samples)(uint32_t playing_id, void *out, uint32_t bytes);
    void *(*voice_lock)(void);
};

#ifdef __cplusplus
}
#endif
