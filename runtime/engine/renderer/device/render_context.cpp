#include "engine/renderer/device/render_context.h"

#include "foundation/utility/error_handler.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/engine/renderer/device/render_context";

u32 round_up(u32 v, u32 a) {
    return (v + a - 1) / a * a;
}

template <typename T> void put(void *payload, u32 offset, T value) {
    memcpy(static_cast<u8 *>(payload) + offset, &value, sizeof(T));
}

} // namespace

PixelRect pixel_rect(const RelativeRect &r, u32 target_width, u32 target_height) {
    const u32 left = u32(std::floor(r.x * float(target_width)));
    const u32 top = u32(std::floor(r.y * float(target_height)));
    const u32 width = u32(std::floor(r.width * float(target_width)));
    const u32 height = u32(std::floor(r.height * float(target_height)));
    return {left, top, left + width, top + height};
}

RenderContext::RenderContext(Allocator &a, RpsDataPool *pool)
    : allocator(&a), stream(a, COMMAND_STREAM_INITIAL_CAPACITY, pool), entries(a), layer(nullptr),
      shader_context_index(0), recorder_data(nullptr), open(0), open_range_key(0),
      recorder_value(RENDER_CONTEXT_NO_RECORDER_VALUE) {}

void RenderContext::add_entry(u64 key, u32 offset, u32 size, u32 kind) {
    entries.push_back({key, &stream, offset, size, kind});
}

void RenderContext::begin_commands(u64 sort_key) {
    add_entry(sort_key, stream.size, 0, COMMAND_ENTRY_RANGE);
    open_range_key = sort_key;
    open = 1;
}

void RenderContext::end_commands() {
    open = 0;
    CommandEntry &e = entries.back();
    e.size = stream.size - e.offset;
}

void RenderContext::update(const void *description) {
    const RenderResource &head = *static_cast<const RenderResource *>(description);
    const u32 start = stream.size;
    switch (head.type) {
    case RenderResource::TEXTURE: {
        const TextureDescription &d = *static_cast<const TextureDescription *>(description);
        const u32 n = d.surfaces.size();
        u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_UPDATE_TEXTURE, 56 + 8 * n, 8));
        memcpy(p, &d, 48);
        put<u32>(p, 48, n);
        put<u32>(p, 52, 56);
        for (u32 i = 0; i < n; ++i)
            put<u64>(p, 56 + 8 * i, reinterpret_cast<u64>(d.surfaces[i]));
        break;
    }
    case RenderResource::CONSTANT_BUFFER:
    case RenderResource::RAW_BUFFER: {
        // Head, data offset, then a copy of the bytes.
        const bool constant = head.type == RenderResource::CONSTANT_BUFFER;
        const u32 head_size = constant ? 24 : 32;
        const u32 size = constant ? static_cast<const ConstantBufferDescription *>(description)->size
                                  : static_cast<const RawBufferDescription *>(description)->size;
        const void *data = constant ? static_cast<const ConstantBufferDescription *>(description)->data
                                    : static_cast<const RawBufferDescription *>(description)->data;
        const u32 kind = constant ? RENDER_COMMAND_UPDATE_CONSTANT_BUFFER : RENDER_COMMAND_UPDATE_RAW_BUFFER;
        u8 *p = static_cast<u8 *>(stream.write(kind, head_size + 8 + size, 8));
        memcpy(p, description, head_size);
        put<u32>(p, head_size, head_size + 8);
        put<u32>(p, head_size + 4, 0);
        if (size) memcpy(p + head_size + 8, data, size);
        break;
    }
    case RenderResource::VERTEX_BUFFER: {
        const VertexBufferDescription &d = *static_cast<const VertexBufferDescription *>(description);
        u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_UPDATE_VERTEX_BUFFER, 56, 8));
        memcpy(p, &d, 48);
        put<u64>(p, 48, resolved_buffer_data(d.data_source_kind, d.data_source));
        break;
    }
    case RenderResource::INDEX_BUFFER: {
        const IndexBufferDescription &d = *static_cast<const IndexBufferDescription *>(description);
        u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_UPDATE_INDEX_BUFFER, 48, 8));
        memcpy(p, &d, 40);
        put<u64>(p, 40, resolved_buffer_data(d.data_source_kind, d.data_source));
        break;
    }
    case RenderResource::VERTEX_DESCRIPTION:
        memcpy(stream.write(RENDER_COMMAND_UPDATE_VERTEX_DESCRIPTION, sizeof(VertexDescription), 4),
               description, sizeof(VertexDescription));
        break;
    default:
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, "tarrowen::RenderContext::update",
                             "Not Implemented for type: '%u'", head.type);
    }
    add_entry(0, start, stream.size - start, COMMAND_ENTRY_UPDATE);
}

bool RenderContext::pass_entries(const ShaderRecord &shader, u64 sort_key, u64 pass_flags, bool draw,
                                 float depth, u32 offset, u32 size) {
    const u32 slot = layer ? layer->slot : 0;
    bool added = false;
    for (u32 i = 0; i < shader.pass_count; ++i) {
        const ShaderPassRecord &p = shader.passes[i];
        if (p.draw_sort_key[slot] == 0) continue;
        const u64 mask = p.flag_mask[slot];
        if (mask != 0) {
            const bool shares = (pass_flags & mask) != 0;
            if (p.negate_flag == 0 ? !shares : shares) continue;
        }
        u64 key = p.draw_sort_key[slot] | sort_key;
        if (draw && p.layer_sort[slot] != 2) {
            u32 d = u32(i32(depth * 65536.0f));
            if (p.layer_sort[slot] == 1) d = ~d;
            key |= u64(d & 0xFFFF) << 11;
        }
        add_entry(key, offset, size, draw ? COMMAND_ENTRY_DRAW : COMMAND_ENTRY_UPDATE);
        added = true;
    }
    return added;
}

void *RenderContext::frame_data(u32 kind, const void *head, u32 head_size, u32 base, u32 data_size,
                                u32 alignment, u64 sort_key, const ShaderBinding *shader, u64 pass_flags) {
    if (alignment == 0) alignment = 1;
    // The data offset follows the head and its u32, moved up to the caller's alignment.
    const u32 data_offset = head_size + 8 + round_up(base, alignment) - base;
    const u32 start = stream.size;
    u8 *p = static_cast<u8 *>(stream.write(kind, data_offset + data_size, 8));
    memcpy(p, head, head_size);
    put<u32>(p, head_size, data_offset);
    const u32 size = stream.size - start;
    if (shader)
        pass_entries(*shader->shader, sort_key, pass_flags, false, 0.0f, start, size);
    else
        add_entry(sort_key, start, size, COMMAND_ENTRY_UPDATE);
    return p + data_offset;
}

void *RenderContext::update_vertex_buffer(const VertexBufferDescription &d, u32 alignment, u64 sort_key,
                                          const ShaderBinding *shader, u64 pass_flags) {
    return frame_data(RENDER_COMMAND_FRAME_VERTEX_DATA, &d, 48, 72, d.vertex_count * d.stride, alignment,
                      sort_key, shader, pass_flags);
}

void *RenderContext::update_index_buffer(const IndexBufferDescription &d, u32 alignment, u64 sort_key,
                                         const ShaderBinding *shader, u64 pass_flags) {
    return frame_data(RENDER_COMMAND_FRAME_INDEX_DATA, &d, 40, 64, d.index_count * (d.index_width ? 4 : 2),
                      alignment, sort_key, shader, pass_flags);
}

void *RenderContext::update_raw_buffer(const RawBufferDescription &d, u32 alignment, u64 sort_key,
                                       const ShaderBinding *shader, u64 pass_flags) {
    if (d.size == 0) return nullptr;
    return frame_data(RENDER_COMMAND_FRAME_RAW_DATA, &d, 32, 56, d.size, alignment, sort_key, shader,
                      pass_flags);
}

void RenderContext::set_viewports(const ViewportRect &viewport) {
    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_SET_VIEWPORTS, 8 + sizeof(ViewportRect), 4));
    put<u32>(p, 0, 1);
    put<u32>(p, 4, 8);
    memcpy(p + 8, &viewport, sizeof(ViewportRect));
}

void RenderContext::set_scissor(const RelativeRect &rect) {
    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_SET_SCISSOR, 8 + sizeof(RelativeRect), 4));
    put<u32>(p, 0, 1);
    put<u32>(p, 4, 8);
    memcpy(p + 8, &rect, sizeof(RelativeRect));
}

void RenderContext::marker(const char *name, u32 begin_or_end) {
    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_MARKER, 16, 8));
    put<u32>(p, 0, begin_or_end);
    put<u32>(p, 4, 0);
    put<u64>(p, 8, reinterpret_cast<u64>(name));
}

void RenderContext::generate_mips(const RenderTargetDescription &target, u64 sort_key) {
    const u32 start = stream.size;
    put<u32>(stream.write(RENDER_COMMAND_GENERATE_MIPS, 4, 4), 0, target.resource.handle);
    add_entry(sort_key, start, stream.size - start, COMMAND_ENTRY_SINGLE);
}

void RenderContext::callback(u64 sort_key, RenderCallback function, const void *data_128_bytes) {
    const u32 start = stream.size;
    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_CALLBACK, 8 + 128, 8));
    put<u64>(p, 0, reinterpret_cast<u64>(function));
    memcpy(p + 8, data_128_bytes, 128);
    add_entry(sort_key, start, stream.size - start, COMMAND_ENTRY_SINGLE);
}

void *RenderContext::render(const BatchDescription &batch, const ShaderBinding &shader, u64 sort_key,
                            u64 pass_flags, float depth) {
    const u32 n = batch.resource_count < BATCH_MAX_RESOURCES ? batch.resource_count : BATCH_MAX_RESOURCES;
    const u32 c = shader.constants ? shader.constants->layout->constant_size : 0;
    const u32 i = batch.instance_data_size;
    const u32 constant_offset = round_up(DRAW_RESOURCE_LIST + 8 * n, 16);
    const u32 size = constant_offset + c + i;
    if (!pass_entries(*shader.shader, sort_key, pass_flags, true, depth, stream.size, size)) return nullptr;

    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_DRAW, size, 16));
    put<u32>(p, DRAW_PRIMITIVE_TYPE, batch.primitive_type);
    put<u32>(p, DRAW_FIRST_VERTEX, batch.first_vertex);
    put<u32>(p, DRAW_PRIMITIVE_COUNT, batch.primitive_count);
    put<u32>(p, DRAW_FIRST_INDEX, batch.first_index);
    put<u32>(p, DRAW_VERTEX_COUNT, batch.vertex_count);
    put<u32>(p, DRAW_INSTANCE_COUNT, batch.instance_count);
    put<u32>(p, DRAW_DISPATCH_FLAGS, batch.dispatch_flags);
    memcpy(p + DRAW_GROUP_COUNT, batch.group_count, 12);
    put<u64>(p, DRAW_MERGE_HASH, batch.merge_hash);
    put<u32>(p, DRAW_RESOURCE_COUNT, n);
    put<u32>(p, DRAW_RESOURCE_LIST_OFFSET, DRAW_RESOURCE_LIST);
    put<u32>(p, DRAW_SIZE, size);
    put<u64>(p, DRAW_RESOURCE_TAG, batch.resource_tag);
    put<u32>(p, DRAW_OBJECT_TAG, batch.object_tag);
    put<u32>(p, DRAW_BATCH_TAG, batch.batch_tag);
    put<u32>(p, DRAW_CONSTANT_OFFSET, c ? constant_offset : 0);
    put<u32>(p, DRAW_INSTANCE_OFFSET, i ? constant_offset + c : 0);
    put<u32>(p, DRAW_RESERVED, 0);
    put<u32>(p, DRAW_SHADER_HANDLE, shader.shader->resource.handle);
    put<u64>(p, DRAW_CONSTANT_OBJECT, reinterpret_cast<u64>(shader.constants));
    put<u32>(p, DRAW_VARIATION_MARK, 0);
    put<u32>(p, DRAW_VARIATION_VALUE, 0);
    memcpy(p + DRAW_RESOURCE_LIST, batch.resources, 8 * n);
    if (constant_offset > DRAW_RESOURCE_LIST + 8 * n)
        memset(p + DRAW_RESOURCE_LIST + 8 * n, 0, constant_offset - DRAW_RESOURCE_LIST - 8 * n);
    if (c) memcpy(p + constant_offset, shader.constants->data, c);
    if (i) memcpy(p + constant_offset + c, batch.instance_data, i);
    return p;
}

void *RenderContext::render_raw(const void *header, const ShaderBinding &shader, u64 sort_key, u64 pass_flags,
                                float depth) {
    u32 header_size;
    memcpy(&header_size, static_cast<const u8 *>(header) + DRAW_SIZE, 4);
    const u32 c = shader.constants ? shader.constants->layout->constant_size : 0;
    // The fields written below must lie inside the record even for a header too short for them.
    const u32 layout_size = header_size < DRAW_RESOURCE_LIST ? u32(DRAW_RESOURCE_LIST) : header_size;
    const u32 constant_offset = round_up(layout_size, 16);
    const u32 size = round_up(round_up(constant_offset + c, 4), 16);
    if (!pass_entries(*shader.shader, sort_key, pass_flags, true, depth, stream.size, size)) return nullptr;

    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_DRAW, size, 16));
    memcpy(p, header, header_size);
    if (c) memcpy(p + constant_offset, shader.constants->data, c);
    put<u32>(p, DRAW_CONSTANT_OFFSET, c ? constant_offset : 0);
    put<u32>(p, DRAW_INSTANCE_OFFSET, 0);
    put<u32>(p, DRAW_RESERVED, 0);
    put<u32>(p, DRAW_SHADER_HANDLE, shader.shader->resource.handle);
    put<u64>(p, DRAW_CONSTANT_OBJECT, reinterpret_cast<u64>(shader.constants));
    put<u32>(p, DRAW_VARIATION_VALUE, 0);
    return p;
}

void RenderContext::reset() {
    stream.reset();
    entries.clear();
    open = 0;
    shader_context_index = 0;
    recorder_value = RENDER_CONTEXT_NO_RECORDER_VALUE;
}

} // namespace tarrowen
