#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

#include <cstddef>

namespace tarrowen {

struct InputArchive;
struct OutputArchive;

// The head of every render resource description (each description below starts with one): what it is and the
// handle the device knows it by.
struct RenderResource {
    enum Type : u32 {
        TEXTURE = 0,
        RENDER_TARGET = 1,
        DEPENDENT_RENDER_TARGET = 2,
        BACK_BUFFER = 3,
        CONSTANT_BUFFER = 4,
        VERTEX_BUFFER = 5,
        INDEX_BUFFER = 6,
        RAW_BUFFER = 7,
        // 8 has no requests
        VERTEX_DESCRIPTION = 9,
        SHADER = 10,
        DEVICE_FENCE = 11,
    };

    u32 type;
    u32 handle; // NONE before alloc and after dealloc
};

// Handle layout: index in bits 0-21, generation in 22-25, type in 26-31. A streamed texture's
// handle also carries bit 30.
namespace render_resource_handle {
enum : u32 {
    NONE = 0xFFFFFFFF,
    INDEX_MASK = 0x3FFFFF,
    GENERATION_SHIFT = 22,
    GENERATION_MASK = 0x3C00000,
    TYPE_SHIFT = 26,
    STREAMING_BIT = 1u << 30,
};
inline u32 index(u32 handle) {
    return handle & INDEX_MASK;
}
// A streamed texture's handle: the streaming bit and no other type bit.
inline bool is_streamed(u32 handle) {
    return (handle & (0xFu << TYPE_SHIFT)) == 0 && (handle & u32(STREAMING_BIT)) != 0;
}
inline u32 generation(u32 handle) {
    return (handle & GENERATION_MASK) >> GENERATION_SHIFT;
}
inline u32 type(u32 handle) {
    return handle >> TYPE_SHIFT;
}
} // namespace render_resource_handle

// How a vertex or index buffer's contents live.
enum BufferUpdateMode : u32 {
    BUFFER_UPDATE_STATIC = 0,    // given at creation, never changed
    BUFFER_UPDATE_DYNAMIC = 1,   // replaced later through update commands
    BUFFER_UPDATE_PER_FRAME = 2, // no buffer of its own: supplied every frame
};

// What a buffer's data source points at.
enum BufferDataSource : u32 {
    BUFFER_SOURCE_CONTAINER = 0, // a growable array or string; its data pointer is the second 64-bit field
    BUFFER_SOURCE_POINTER = 1,   // the data itself
};

// The buffer's data as the device reads it: a container's data pointer (none for a null container)
// or the source itself.
inline u64 resolved_buffer_data(u32 source_kind, const void *source) {
    if (source_kind == BUFFER_SOURCE_CONTAINER) return source ? static_cast<const u64 *>(source)[1] : 0;
    return reinterpret_cast<u64>(source);
}

struct VertexBufferDescription {
    RenderResource resource;
    u32 update_mode;
    u32 reserved0;
    u32 vertex_count;
    u32 stride;
    u32 data_source_kind;
    u32 reserved1;
    const void *data_source;
    u32 bind_flags;
    u32 reserved2;
};

struct IndexBufferDescription {
    RenderResource resource;
    u32 update_mode;
    u32 reserved0;
    u32 index_count;
    u32 index_width; // 0: 16-bit indices, else 32-bit
    u32 data_source_kind;
    u32 reserved1;
    const void *data_source;
};

struct ConstantBufferDescription {
    RenderResource resource;
    void *data;
    u32 size;
    u32 reserved;
};

// The element formats of a raw buffer's view. The devices read them as element sizes only
// (raw_buffer_element_bytes; formats 1 and 3 both have 8 bytes). RAW_ELEMENT_UNSET marks a buffer
// whose owner has not chosen its format yet; the devices give it 4-byte elements.
enum RawBufferElementFormat : u32 {
    RAW_ELEMENT_16_BYTES = 0,
    RAW_ELEMENT_8_BYTES_A = 1,
    RAW_ELEMENT_4_BYTES = 2,
    RAW_ELEMENT_8_BYTES_B = 3,
    RAW_ELEMENT_12_BYTES = 4,
    RAW_ELEMENT_2_BYTES = 5,
    RAW_ELEMENT_FORMAT_COUNT = 6,
    RAW_ELEMENT_UNSET = 6,
};

// The bytes per element of a raw buffer's structured view; 4 outside the formats.
inline u32 raw_buffer_element_bytes(u32 element_format) {
    static const u32 bytes[RAW_ELEMENT_FORMAT_COUNT] = {16, 8, 4, 8, 12, 2};
    return element_format < RAW_ELEMENT_FORMAT_COUNT ? bytes[element_format] : 4;
}

struct RawBufferDescription {
    RenderResource resource;
    u32 size;
    u32 element_format; // a RawBufferElementFormat
    void *data;
    u32 update_mode; // 1: rewritten every frame
    u32 reserved1;
};

struct VertexElement {
    u32 semantic; // POSITION, NORMAL, TANGENT, BINORMAL, TEXCOORD, COLOR, BLENDINDICES, BLENDWEIGHTS
    u32 format;   // the device's vertex format code
    u32 semantic_index;
    u32 stream;
    u8 per_instance;
    u8 padding[3];
};

struct VertexDescription {
    RenderResource resource;
    VertexElement elements[16];
    u32 element_count;
};

// Render targets, dependent render targets and back buffers.
struct RenderTargetDescription {
    RenderResource resource;
    u32 format; // pixel format code; 29 unknown
    u32 image_kind;
    u32 source_word; // copied from the source by dependent targets
    u32 width;
    u32 height;
    u32 layers; // depth or layers
    u32 mip_levels;
    u8 srgb;
    u64 name; // IdString64
    u32 swap_chain;
    u32 usage;
    u32 cpu_access;
    u32 bind_flags;
    u8 uav;
    u32 sample_count;
    u32 sample_quality;
    float clear_color[4];
};

struct DependentRenderTargetDescription {
    RenderTargetDescription target;
    RenderTargetDescription *source;
    float scale_x, scale_y, scale_z;
    u32 requested_mip_levels;
};

// A texture as the device creates it, which is also the in-memory image: its surface pointers
// follow the first 48 bytes in records. Reading and writing DDS files: dds_image.cpp.
struct DDSImage {
    explicit DDSImage(Allocator &a)
        : resource{RenderResource::TEXTURE, render_resource_handle::NONE}, format(0), image_kind(0), word(0),
          width(0), height(0), layers(0), mip_levels(0), srgb(0), name(0), surfaces(a), category(0),
          streaming(0) {}

    // Reads a DDS file: every surface in one block from `a` (alignment 4), the surface pointers in
    // order. Null on success, else what is wrong; a failure allocates nothing.
    static const char *load(DDSImage &image, InputArchive &archive, Allocator &a);
    // Writes the magic, the header and the extended header where one is needed. Null or the reason.
    static const char *write_header(const DDSImage &image, OutputArchive &stream);
    // The header, then every surface, with the deadlock detector paused; the header's result.
    static const char *save(const DDSImage &image, OutputArchive &stream);

    RenderResource resource;
    u32 format;     // pixel format code, 29 unknown
    u32 image_kind; // ImageKind
    u32 word;
    u32 width;
    u32 height;
    u32 layers; // depth of a volume, layers of an array, 6 for a cube, cubes of a cube array
    u32 mip_levels;
    u8 srgb;
    u64 name; // IdString64
    Array<const void *> surfaces;
    u32 category;
    u8 streaming;
};
using TextureDescription = DDSImage;

// The texture streamer's request to replace a texture's storage; only the type is read here.
struct TextureReallocRequest {
    u32 type; // TEXTURE
    u8 streamer_data[44];
};

// Called by the device once a buffer is created and its data uploaded.
struct RenderResourceCallback {
    void (*function)(void *argument);
    void *argument;
};

static_assert(sizeof(RenderResource) == 8);
static_assert(sizeof(VertexBufferDescription) == 48 && offsetof(VertexBufferDescription, data_source) == 32);
static_assert(sizeof(IndexBufferDescription) == 40 && offsetof(IndexBufferDescription, data_source) == 32);
static_assert(sizeof(ConstantBufferDescription) == 24);
static_assert(sizeof(RawBufferDescription) == 32 && offsetof(RawBufferDescription, data) == 16);
static_assert(sizeof(VertexElement) == 20 && sizeof(VertexDescription) == 332);
static_assert(offsetof(RenderTargetDescription, name) == 40 && offsetof(RenderTargetDescription, uav) == 64);
static_assert(sizeof(RenderTargetDescription) == 96 && sizeof(DependentRenderTargetDescription) == 120);
static_assert(offsetof(TextureDescription, surfaces) == 48 && offsetof(TextureDescription, streaming) == 76);
static_assert(sizeof(TextureReallocRequest) == 48);

} // namespace tarrowen
