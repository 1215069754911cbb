#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The texture-streaming budget as the render thread sees it: the limits read at start-up, the back
// buffer size the streaming policy scales with, and the flags the end of a frame tests. The
// streaming policy itself comes with the texture streamer.
struct ResourceStreamingManager {
    static void set_pool_override(void *data);
    static void set_automatic(void *data);

    u64 pool_size;   // bytes
    u64 buffer_size; // bytes
    u32 max_textures;
    u8 automatic;
    u8 pool_override;
    u32 back_buffer_width, back_buffer_height;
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
