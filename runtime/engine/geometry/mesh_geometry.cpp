/*
 * Passes a mesh's CPU arrays to the renderer as vertex, index and channel description resources,
 * and finds single channels in those arrays. The creating functions first point each buffer
 * description at its array and then record the allocations. An allocation made with a callback
 * empties its array later, through a pointer into the MeshGeometry, so the geometry and its stream
 * list must stay in place until then. After that find_channel has no vertex data to return for
 * such a stream, which is why the keep variant exists.
 */
#include "engine/geometry/mesh_geometry.h"

#include "engine/renderer/resources/render_resource_context.h"

#include <cstring>

namespace tarrowen {

using render_resource_handle::NONE;

MeshVertexStream::MeshVertexStream(Allocator &a) : description{}, data(a) {
    description.resource = {RenderResource::VERTEX_BUFFER, NONE};
}

MeshIndexStream::MeshIndexStream(Allocator &a) : description{}, data(a) {
    description.resource = {RenderResource::INDEX_BUFFER, NONE};
}

MeshGeometry::MeshGeometry(Allocator &a)
    : streams(a), channels{}, indices(a), ranges(a), bounds{}, materials(a), extra_data(nullptr) {
    channels.resource = {RenderResource::VERTEX_DESCRIPTION, NONE};
}

namespace mesh_geometry {

namespace {

enum : u32 { SEMANTIC_POSITION = 0, SEMANTIC_BLENDINDICES = 6, SEMANTIC_BLENDWEIGHTS = 7 };

// The device calls this once the buffer holds the data: the CPU copy is no longer needed.
void free_cpu_copy(void *array) {
    static_cast<Array<u8> *>(array)->set_capacity(0);
}

// The descriptions take the address of the Array object, not of its bytes. Adding or removing
// streams afterwards could move those objects and leave the descriptions pointing at the old
// place.
void point_at_data(MeshGeometry &g) {
    for (MeshVertexStream &s : g.streams) {
        s.description.data_source_kind = BUFFER_SOURCE_CONTAINER;
        s.description.data_source = &s.data;
    }
    g.indices.description.data_source_kind = BUFFER_SOURCE_CONTAINER;
    g.indices.description.data_source = &g.indices.data;
}

void alloc_freeing(RenderResourceContext &context, RenderResource *resource, Array<u8> &data) {
    context.alloc_with_callback(resource, RenderResourceCallback{free_cpu_copy, &data});
}

// The stream index of the first channel with the semantic and semantic index 0, or -1.
i32 channel_index(const MeshGeometry &g, u32 semantic) {
    // The limit of 16 also keeps the stream numbers returned within `kept` in
    // create_render_resources_keep.
    const u32 n = g.channels.element_count < 16 ? g.channels.element_count : 16;
    for (u32 i = 0; i < n; ++i) {
        const VertexElement &e = g.channels.elements[i];
        if (e.semantic == semantic && e.semantic_index == 0) return i32(i);
    }
    return -1;
}

// A channel's stream is the stream with the channel's own index.
i32 stream_of(const MeshGeometry &g, u32 semantic) {
    const i32 i = channel_index(g, semantic);
    return i >= 0 && u32(i) < g.streams.size() ? i : -1;
}

} // namespace

u32 vertex_format_size(u32 format) {
    static const u8 SIZES[20] = {4, 8, 12, 16, 4, 2, 4, 6, 8, 4, 8, 12, 16, 4, 2, 4, 6, 8, 4, 4};
    return format < 20 ? SIZES[format] : 0;
}

u32 vertex_format_components(u32 format) {
    static const u8 COMPONENTS[20] = {1, 2, 3, 4, 4, 1, 2, 3, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 1};
    return format < 20 ? COMPONENTS[format] : 0;
}

void create_render_resources(MeshGeometry &g, RenderResourceContext *context) {
    point_at_data(g);
    // With no context there is no callback to empty the arrays, so the CPU data stays readable.
    if (!context) {
        for (MeshVertexStream &s : g.streams)
            s.description.resource.handle = 0;
        g.channels.resource.handle = 0;
        g.indices.description.resource.handle = 0;
        return;
    }
    for (MeshVertexStream &s : g.streams)
        alloc_freeing(*context, &s.description.resource, s.data);
    context->alloc(&g.channels.resource);
    alloc_freeing(*context, &g.indices.description.resource, g.indices.data);
}

void create_render_resources_keep(MeshGeometry &g, RenderResourceContext *context, u32 flags) {
    point_at_data(g);
    if (!context) {
        create_render_resources(g, nullptr);
        return;
    }
    // Streams already created here, so that step 4 does not create them twice.
    bool kept[16 + 1] = {};
    // Uses the plain alloc, whose lack of a freeing callback is what keeps the array. A missing
    // channel arrives as -1 and is passed over, and a stream asked for twice is created once.
    auto keep = [&](i32 stream) {
        if (stream < 0 || kept[stream]) return;
        kept[stream] = true;
        context->alloc(&g.streams[u32(stream)].description.resource);
    };
    if (flags & (KEEP_POSITIONS | KEEP_POSITIONS_AND_SKINNING)) keep(stream_of(g, SEMANTIC_POSITION));
    context->alloc(&g.channels.resource);
    if (flags & KEEP_POSITIONS_AND_SKINNING) {
        keep(stream_of(g, SEMANTIC_BLENDINDICES));
        keep(stream_of(g, SEMANTIC_BLENDWEIGHTS));
    }
    for (u32 i = 0; i < g.streams.size(); ++i) {
        // Streams from 16 up are never kept, and testing `i` first keeps the read inside the
        // array.
        if (i < 16 && kept[i]) continue;
        alloc_freeing(*context, &g.streams[i].description.resource, g.streams[i].data);
    }
    context->alloc(&g.indices.description.resource);
}

// Only the render resources are given back; CPU arrays that still hold data are left alone.
void release_render_resources(MeshGeometry &g, RenderResourceContext &context) {
    for (MeshVertexStream &s : g.streams)
        context.dealloc(&s.description.resource);
    context.dealloc(&g.channels.resource);
    context.dealloc(&g.indices.description.resource);
}

const u8 *find_channel(const MeshGeometry &g, u32 semantic, u32 *format, u32 *stride) {
    const i32 index = stream_of(g, semantic);
    if (index < 0) return nullptr;
    // The offset is the total size of the earlier channels that name the same stream. If channels
    // 0 and 2 both name stream 2 and channel 0 takes 12 bytes, channel 2 starts at byte 12.
    u32 offset = 0;
    for (i32 i = 0; i < index; ++i)
        if (g.channels.elements[i].stream == u32(index))
            offset += vertex_format_size(g.channels.elements[i].format);
    const MeshVertexStream &s = g.streams[u32(index)];
    // Both outputs are written before the data test, so they are set even when null is returned
    // for a stream without CPU data. They stay untouched when the channel or stream is missing.
    if (format) *format = g.channels.elements[index].format;
    if (stride) *stride = s.description.stride;
    return s.data.data() ? s.data.data() + offset : nullptr;
}

} // namespace mesh_geometry

} // namespace tarrowen
