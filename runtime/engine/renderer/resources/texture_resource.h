#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class RenderResourceContext;

// The compiled texture's streaming header as it reaches the streamer; the loader reads the first
// 120 bytes and passes the rest on unchanged.
struct TextureStreamingHeader {
    enum : u32 { SIZE = 144, LEVEL_ENTRIES = 13 };
    u8 streamable;
    u8 padding[3];
    u32 streamed_levels;
    u32 streamed_width, streamed_height; // of the largest streamed level
    u8 levels[LEVEL_ENTRIES][8];
    u8 rest[24];
};
static_assert(sizeof(TextureStreamingHeader) == TextureStreamingHeader::SIZE);

// The "texture" type's user data: what streams a texture's top levels in and out, filled by the
// renderer that streams textures. Without a streamer a streamable texture keeps its resident
// levels only.
struct TextureStreamerHolder {
    void *streamer = nullptr;
    void (*register_texture)(void *streamer, const TextureStreamingHeader &header, IdString64 name,
                             u32 category, const DDSImage &texture) = nullptr;
    void (*unregister_texture)(void *streamer, const DDSImage &texture) = nullptr;
    // Starts streaming a registered texture now instead of when the streamer gets to it.
    void (*start_streaming)(void *streamer, const DDSImage &texture) = nullptr;
    u8 immediate = 0;
};

// The "texture" resource type's callbacks. The compiled data is a DDS file, a skipped u32, the
// streaming header and the category id.
namespace texture_resource {

void *load(void *holder, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void unload(void *holder, void *texture, Allocator &a, void *context);
// Without rendering: an empty description with handle 0.
void *load_placeholder(void *holder, const IdString64 *name, InputArchive &archive, Allocator &a,
                       void *context);
void unload_placeholder(void *holder, void *texture, Allocator &a, void *context);

// Drops the top levels the category's mip-skip count asks for, streamed ones first; 2D textures only.
void skip_mips(DDSImage &texture, TextureStreamingHeader &header, u32 count);

} // namespace texture_resource
} // namespace tarrowen
