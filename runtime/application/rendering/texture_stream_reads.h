#pragma once

#include "application/rendering/texture_streamer.h"

namespace tarrowen {

class ResourceManager;

// The streamer's reads of the `texture` resources' streamable data, through the resource manager
// and the file queue. Render thread only.
struct TextureStreamReads {
    explicit TextureStreamReads(Allocator &a, ResourceManager *manager)
        : allocator(&a), resource_manager(manager), reads(a) {}
    TextureStreamSource source();

    Allocator *allocator;
    ResourceManager *resource_manager;
    Array<void *> reads; // by request id - 1; null when free
};

} // namespace tarrowen
