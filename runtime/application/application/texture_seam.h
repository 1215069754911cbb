#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

// Stand-ins for the render layer's textures until the renderer exists: the texture record, the DDS
// reader that fills it, and the resource context through which its GPU resource is made. There is
// no render device on this platform yet: allocating a render resource hands out a handle and counts
// it.
namespace tarrowen {

class RenderInterface;
struct InputArchive;

enum : u32 { NO_RENDER_RESOURCE = 0xFFFFFFFF };

enum TextureFormat : u32 {
    TEXTURE_FORMAT_UNKNOWN = 0,
    TEXTURE_FORMAT_R8 = 1,
    TEXTURE_FORMAT_R8G8B8A8 = 2,
    TEXTURE_FORMAT_B8G8R8A8 = 3,
    TEXTURE_FORMAT_R16G16B16A16F = 4,
    TEXTURE_FORMAT_R32G32B32A32F = 5,
    TEXTURE_FORMAT_BC1 = 6,
    TEXTURE_FORMAT_BC2 = 7,
    TEXTURE_FORMAT_BC3 = 8,
    TEXTURE_FORMAT_BC4 = 9,
    TEXTURE_FORMAT_BC5 = 10,
    TEXTURE_FORMAT_BC6H = 11,
    TEXTURE_FORMAT_BC7 = 12,
};

// A texture as the render layer keeps it: created empty, without a render resource.
struct Texture {
    Texture(Allocator &a, IdString32 name)
        : render_resource(NO_RENDER_RESOURCE), name(name), width(0), height(0), mip_count(0), layers(0),
          format(TEXTURE_FORMAT_UNKNOWN), data(a) {}

    u32 render_resource; // NO_RENDER_RESOURCE until the resource context made one
    IdString32 name;
    u32 width, height;
    u32 mip_count;
    u32 layers;     // array slices, 6 per cube
    u32 format;     // TextureFormat
    Array<u8> data; // every surface, layer by layer and mip by mip within a layer
};

// Requests to make and release render resources, executed when the context is handed back.
struct RenderResourceContext {
    explicit RenderResourceContext(RenderInterface *render_interface)
        : render_interface(render_interface), allocated(0), released(0) {}

    // Gives the texture its handle.
    void alloc(Texture &texture);
    // Takes the texture's handle away.
    void dealloc(Texture &texture);

    RenderInterface *render_interface; // may be null: nothing renders anyway
    u32 allocated, released;
};

// Executes the context's requests.
void release_resource_context(RenderResourceContext &context);
// Render resources made through resource contexts and not yet released, process-wide.
u32 live_render_resources();

namespace dds {

// Reads a DDS image (magic, header, optional extended header, surfaces) from the archive into the
// texture. The bytes are outside input: every size is checked against the bytes left before
// anything is read or allocated. Null on success, else what is wrong with the data.
const char *read_image(InputArchive &archive, Texture &texture, RenderResourceContext &context);

} // namespace dds
} // namespace tarrowen
