#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderResourceContext;
class TextureStreamer;
struct TextureStreamReads;

// The texture-streaming policy on the render thread: the limits read at start-up, the estimated
// bytes of streamed mips held to the pool budget, requests raised from what was drawn and how
// large, and unseen textures let down to their base level.
struct ResourceStreamingManager {
    static void set_pool_override(void *data);
    static void set_automatic(void *data);

    u64 pool_size;   // bytes
    u64 buffer_size; // bytes
    u32 max_textures;
    u8 automatic;
    u8 pool_override;
    u32 back_buffer_width, back_buffer_height;
    TextureStreamer *streamer;
    u64 usage, last_usage; // estimated bytes of streamed mips

    // A drawn entry's screen rectangle {m0, m1, m2, m3} and its streamable textures' handles.
    void note_visible(float m0, float m1, float m2, float m3, const u32 *handles, u32 count);
    // Raises the requests of what was seen from its size on a width x height screen.
    void request_from_screen(u32 width, u32 height);
    // Steps 1 to 3 of a streaming frame: the policy, then the streamer's pass recording into the
    // context. The caller submits the context, then calls the streamer's release_staging; while an
    // immediate flush is asked, it repeats while the streamer has anything pending.
    void frame(float delta_time, RenderResourceContext &rc);
    void enforce_budget();
    void age(float delta_time);
    u64 estimate() const;
};

// Render-thread functions for run_on_render_thread: data {pointer to the manager, u8 value}.
struct StreamingFlagData {
    ResourceStreamingManager *manager;
    u8 value;
};

inline void ResourceStreamingManager::set_pool_override(void *data) {
    const StreamingFlagData *d = static_cast<const StreamingFlagData *>(data);
    d->manager->pool_override = d->value;
}

inline void ResourceStreamingManager::set_automatic(void *data) {
    const StreamingFlagData *d = static_cast<const StreamingFlagData *>(data);
    d->manager->automatic = d->value;
}

} // namespace tarrowen

namespace tarrowen {
// Cleared when the user settings disable texture streaming: views request textures only while set.
inline u8 texture_streaming_active = 1;
} // namespace tarrowen
