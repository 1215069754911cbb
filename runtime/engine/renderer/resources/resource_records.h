#pragma once

#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/resources/render_resource.h"

#include <cstddef>

namespace tarrowen {

// Record kinds of a resource context's stream.
enum ResourceRecordKind : u32 {
    RESOURCE_ALLOC_VERTEX_BUFFER = 0,
    RESOURCE_DEALLOC_VERTEX_BUFFER = 1,
    RESOURCE_ALLOC_VERTEX_DESCRIPTION = 2,
    RESOURCE_DEALLOC_VERTEX_DESCRIPTION = 3,
    RESOURCE_ALLOC_INDEX_BUFFER = 4,
    RESOURCE_DEALLOC_INDEX_BUFFER = 5,
    RESOURCE_ALLOC_SHADER = 6,
    RESOURCE_DEALLOC_SHADER = 7,
    RESOURCE_ALLOC_DEVICE_FENCE = 8,
    RESOURCE_DEALLOC_DEVICE_FENCE = 9,
    RESOURCE_ALLOC_RENDER_TARGET = 10,
    RESOURCE_DEALLOC_RENDER_TARGET = 11,
    RESOURCE_ALLOC_TEXTURE = 12,
    RESOURCE_DEALLOC_TEXTURE = 13,
    RESOURCE_REALLOC_TEXTURE = 14,
    RESOURCE_ALLOC_RAW_BUFFER = 15,
    RESOURCE_DEALLOC_RAW_BUFFER = 16,
    RESOURCE_ALLOC_CONSTANT_BUFFER = 17,
    RESOURCE_DEALLOC_CONSTANT_BUFFER = 18,
    RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK = 19,
    RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK = 20,
};

// The payloads of those records, as the resource context writes them and both devices read them:
// each struct is a payload's head, written with write_record and read with load_record. The vertex
// description (2), constant buffer (17) and render target (10, 11) records are the description itself, the
// other releases its RenderResource head.

// A texture's description up to its surfaces, then the surface pointers' count and the offset of
// their list from the start of the payload. Texture updates in the render-command stream carry a
// texture so too.
enum : u32 { TEXTURE_RECORD_HEAD = offsetof(TextureDescription, surfaces) };
struct alignas(8) TextureRecord {
    u8 description[TEXTURE_RECORD_HEAD];
    u32 surface_count;
    u32 surface_offset;
};

// Vertex, index and raw buffer creation (0, 4, 15): the description, then its initial data.
template <typename Description> struct BufferAllocRecord {
    Description description;
    const void *data;
};
// The same with the callback the device calls once the buffer holds its data (19, 20).
template <typename Description> struct BufferAllocWithCallbackRecord {
    Description description;
    const void *data;
    RenderResourceCallback callback;
};

// Shaders and fences (6, 8): the caller's description, which lives until the context is reset.
struct ResourcePointerRecord {
    const RenderResource *description;
};

// A texture's new storage (14): the streamer's request (its head the texture's RenderResource),
// then the texture; the surface offset counts from the request.
struct TextureReallocRecord {
    TextureReallocRequest request;
    TextureRecord texture;
};

// The initial data a buffer creation record names (0, 4, 15, 19, 20); null for other kinds.
inline const void *buffer_alloc_data(u32 kind, const void *payload) {
    switch (kind) {
    case RESOURCE_ALLOC_VERTEX_BUFFER:
    case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        return load_record<BufferAllocRecord<VertexBufferDescription>>(payload).data;
    case RESOURCE_ALLOC_INDEX_BUFFER:
    case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK:
        return load_record<BufferAllocRecord<IndexBufferDescription>>(payload).data;
    case RESOURCE_ALLOC_RAW_BUFFER:
        return load_record<BufferAllocRecord<RawBufferDescription>>(payload).data;
    default:
        return nullptr;
    }
}

// The callback of a creation record with one (19, 20); no function for other kinds.
inline RenderResourceCallback buffer_alloc_callback(u32 kind, const void *payload) {
    if (kind == RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK)
        return load_record<BufferAllocWithCallbackRecord<VertexBufferDescription>>(payload).callback;
    if (kind == RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK)
        return load_record<BufferAllocWithCallbackRecord<IndexBufferDescription>>(payload).callback;
    return {nullptr, nullptr};
}

// The layouts the stream has always had.
static_assert(sizeof(TextureRecord) == 56 && offsetof(TextureRecord, surface_count) == 48 &&
              alignof(TextureRecord) == 8);
static_assert(sizeof(BufferAllocRecord<VertexBufferDescription>) == 56 &&
              sizeof(BufferAllocRecord<IndexBufferDescription>) == 48 &&
              sizeof(BufferAllocRecord<RawBufferDescription>) == 40);
static_assert(sizeof(BufferAllocWithCallbackRecord<VertexBufferDescription>) == 72 &&
              sizeof(BufferAllocWithCallbackRecord<IndexBufferDescription>) == 64);
static_assert(sizeof(TextureReallocRecord) == 104 && offsetof(TextureReallocRecord, texture) == 48);

} // namespace tarrowen
