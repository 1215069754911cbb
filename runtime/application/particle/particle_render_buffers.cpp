/*
 * Builds the vertex buffers, declarations and batches that particle visualizers draw with, and
 * expands ribbon records into strip vertices. A visualizer's channel list drives both the vertex
 * size and the declaration, so the two agree. Creation fills the descriptions, allocates their
 * resources and then copies those into the batch, so the billboard quad has to exist before the
 * instances that refer to it. At draw time map_dynamic_vertices supplies the frame's memory and
 * expand_ribbon_vertices writes the strip into it.
 */
#include "application/particle/particle_render_buffers.h"

#include "application/particle/particle_effect.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"

#include <cstring>
#include <utility>

namespace tarrowen {

namespace {

enum : u32 { ENTRY_SIZE = 20, INSTANCE_STREAM = 0, QUAD_STREAM = 1 };

// A list is a u32 count followed by entries of ENTRY_SIZE bytes. A stored count above the maximum
// is cut here, for the size and the declaration alike.
u32 channel_count(const u8 *list) {
    const u32 n = particle_effect::read_u32(list);
    return n < particle_effect::MAX_VISUALIZER_CHANNELS ? n : particle_effect::MAX_VISUALIZER_CHANNELS;
}

// The flags cover four bytes starting at per_instance. On a little-endian machine the low byte
// lands first, and that is the byte declare replaces.
VertexElement element(u32 semantic, u32 format, u32 set, u32 stream, u32 flags) {
    VertexElement e = {semantic, format, set, stream, 0, {}};
    memcpy(&e.per_instance, &flags, 4);
    return e;
}

// Entry 0 from the caller, then one per channel with its flags' low byte replaced.
void declare(VertexDescription &d, const VertexElement &first, const u8 *list, u32 low_byte) {
    d = {};
    d.resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    d.elements[0] = first;
    const u32 n = channel_count(list);
    for (u32 i = 0; i < n; ++i) {
        u32 w[5];
        memcpy(w, list + 4 + i * ENTRY_SIZE, sizeof w);
        // The entry's fourth word is not used. With a low byte of 1, flags of 0x0300 become
        // 0x0301.
        d.elements[1 + i] = element(w[0], w[1], w[2], 0, (w[4] & ~0xFFu) | low_byte);
    }
    d.element_count = 1 + n;
}

// No data source is set, because the contents are written anew for each draw through
// map_dynamic_vertices, which also sets the vertex count.
void per_frame_vertices(VertexBufferDescription &v, u32 stride) {
    v = {};
    v.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    v.update_mode = BUFFER_UPDATE_PER_FRAME;
    v.stride = stride;
    v.data_source_kind = BUFFER_SOURCE_POINTER;
}

void batch_words(BatchDescription &b, u32 type, u32 primitives, u32 vertices, u32 instances) {
    b = {};
    b.primitive_type = type;
    b.primitive_count = primitives;
    b.vertex_count = vertices;
    b.instance_count = instances;
}

} // namespace

// An entry's second word is its format, hence the extra 4 after the count word and the entry
// offset. An empty list gives 0.
u32 particle_vertex_size(const u8 *list) {
    u32 size = 0;
    const u32 n = channel_count(list);
    for (u32 i = 0; i < n; ++i)
        size +=
            particle_effect::vertex_element_size(particle_effect::read_u32(list + 4 + i * ENTRY_SIZE + 4));
    return size;
}

namespace particle_buffers {

void create_billboard_quad(RenderResourceContext &context, ParticleQuadBuffers &q) {
    const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    const u16 indices[6] = {0, 1, 2, 2, 3, 0};
    memcpy(q.corner_data, corners, sizeof corners);
    memcpy(q.index_data, indices, sizeof indices);
    q.indices = {};
    q.indices.resource = {RenderResource::INDEX_BUFFER, render_resource_handle::NONE};
    q.indices.update_mode = BUFFER_UPDATE_STATIC;
    q.indices.index_count = 6;
    q.indices.data_source_kind = BUFFER_SOURCE_POINTER;
    // The descriptions point into q itself, so q has to stay at its address while they are in use;
    // a copy would still point at the old arrays.
    q.indices.data_source = q.index_data;
    q.corners = {};
    q.corners.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    q.corners.update_mode = BUFFER_UPDATE_STATIC;
    q.corners.vertex_count = 4;
    q.corners.stride = 8;
    q.corners.data_source_kind = BUFFER_SOURCE_POINTER;
    q.corners.data_source = q.corner_data;
    context.alloc(&q.indices.resource);
    context.alloc(&q.corners.resource);
}

void create_billboard_instances(RenderResourceContext &context, ParticleDrawBuffers &b, const u8 *list,
                                const ParticleQuadBuffers &quad) {
    per_frame_vertices(b.vertices, particle_vertex_size(list));
    declare(b.declaration, element(0, 1, 1, QUAD_STREAM, 0), list, 1);
    context.alloc(&b.vertices.resource);
    context.alloc(&b.declaration.resource);
    batch_words(b.batch, 0, 2, 6, 1);
    // The batch takes copies of the resources, so this has to follow the alloc calls. The two
    // vertex buffers stand in stream order: instances, then corners.
    b.batch.resources[0] = b.declaration.resource;
    b.batch.resources[1] = b.vertices.resource;
    b.batch.resources[2] = quad.corners.resource;
    b.batch.resources[3] = quad.indices.resource;
    b.batch.resource_count = 4;
}

void create_ribbon_strip(RenderResourceContext &context, ParticleDrawBuffers &b, const u8 *list) {
    // The extra 4 bytes are the side value, which the declaration's first element reads ahead of
    // the channels.
    per_frame_vertices(b.vertices, 4 + particle_vertex_size(list));
    declare(b.declaration, element(0, 0, 1, INSTANCE_STREAM, 0), list, 0);
    context.alloc(&b.vertices.resource);
    context.alloc(&b.declaration.resource);
    // These counts are placeholders; RibbonVisualizer::draw sets the real ones in its own copy of
    // the batch.
    batch_words(b.batch, 2, 2, 2, 1);
    b.batch.resources[0] = b.declaration.resource;
    b.batch.resources[1] = b.vertices.resource;
    b.batch.resource_count = 2;
}

// The batch keeps its copies of the released resources, so it must be built again before another
// draw.
void release(RenderResourceContext &context, ParticleDrawBuffers &b) {
    context.dealloc(&b.vertices.resource);
    context.dealloc(&b.declaration.resource);
}

void release(RenderResourceContext &context, ParticleQuadBuffers &q) {
    context.dealloc(&q.corners.resource);
    context.dealloc(&q.indices.resource);
}

// The buffer must be the resource inside a full description, as the cast reads the whole
// description from its address; a lone copy, such as one in a batch, will not do. The count goes
// into a local copy, so the stored description stays unchanged. Raw buffers ignore it.
void *map_dynamic_vertices(RenderContext &context, const RenderResource &buffer, u32 count, u64 pass_value) {
    switch (buffer.type) {
    case RenderResource::VERTEX_BUFFER: {
        VertexBufferDescription d = reinterpret_cast<const VertexBufferDescription &>(buffer);
        d.vertex_count = count;
        return context.update_vertex_buffer(d, 16, 0, nullptr, pass_value);
    }
    case RenderResource::INDEX_BUFFER: {
        IndexBufferDescription d = reinterpret_cast<const IndexBufferDescription &>(buffer);
        d.index_count = count;
        return context.update_index_buffer(d, 16, 0, nullptr, pass_value);
    }
    case RenderResource::RAW_BUFFER: {
        RawBufferDescription d = reinterpret_cast<const RawBufferDescription &>(buffer);
        return context.update_raw_buffer(d, 16, 0, nullptr, pass_value);
    }
    default:
        return nullptr;
    }
}

namespace {

constexpr u32 PLUS = 0x3F800000u, MINUS = 0xBF800000u; // +1.0f and -1.0f

// Record bodies of a size known at compile time copy as a few wide moves.
template <u32 BODY> void expand_fixed(u8 *out, const u8 *records, u32 n) {
    constexpr u32 STRIDE = BODY + 4;
    for (u32 i = 0; i < n; ++i, records += BODY, out += 2 * STRIDE) {
        memcpy(out, &PLUS, 4);
        memcpy(out + 4, records, BODY);
        memcpy(out + STRIDE, &MINUS, 4);
        memcpy(out + STRIDE + 4, records, BODY);
    }
}

// Tries bodies of 4, 8 and so on up to 64 bytes and stops at the first match. A 20-byte body
// matches WORDS = 4; one of 68 bytes matches none and returns false.
template <u32... WORDS>
bool expand_known(u8 *out, const u8 *records, u32 body, u32 n, std::integer_sequence<u32, WORDS...>) {
    return ((body == 4 * (WORDS + 1) ? (expand_fixed<4 * (WORDS + 1)>(out, records, n), true) : false) ||
            ...);
}

} // namespace

void expand_ribbon_vertices(u8 *out, const u8 *records, u32 stride, u32 n) {
    // The stride includes the 4-byte side value, so it must be at least 4 or this wraps around.
    const u32 body = stride - 4;
    if (expand_known(out, records, body, n, std::make_integer_sequence<u32, 16>())) return;
    // Other bodies go in 16-byte blocks: one may run up to 15 bytes into what is written next, so
    // the pairs whose blocks stay inside both buffers go first, the last few byte for byte.
    const u32 blocks = (body + 15) / 16;
    const u64 reach = 16 * u64(blocks);
    u32 i = 0;
    // The first test keeps the reads inside the records, the second the writes inside the output.
    // With body 68, stride 72 and n = 3, reach is 80: records 0 and 1 pass, but record 2 would
    // read up to byte 216 of 204 and is left to the loop below.
    for (; u64(i + 1) * body + reach <= u64(n) * body + body &&
           (2 * u64(i) + 2) * stride + reach <= 2 * u64(n) * stride;
         ++i, records += body) {
        memcpy(out, &PLUS, 4);
        for (u32 b = 0; b < blocks; ++b)
            memcpy(out + 4 + 16 * b, records + 16 * b, 16);
        // This has to come after the first vertex's blocks, which may have run over these bytes.
        // The second vertex's overrun is likewise overwritten by the next pair.
        memcpy(out + stride, &MINUS, 4);
        for (u32 b = 0; b < blocks; ++b)
            memcpy(out + stride + 4 + 16 * b, records + 16 * b, 16);
        out += 2 * stride;
    }
    for (; i < n; ++i, records += body) {
        for (const u32 side : {PLUS, MINUS}) {
            memcpy(out, &side, 4);
            memcpy(out + 4, records, body);
            out += stride;
        }
    }
}

} // namespace particle_buffers

} // namespace tarrowen
