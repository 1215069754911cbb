/*
 * Records render work as typed records in a command stream, with a list of keyed entries beside it
 * that say which bytes to run. Updates, draws, mip generation and callbacks add entries as they
 * record, while viewports, scissors and markers add none and rely on the range that
 * begin_commands() opens and end_commands() closes. Work tied to a shader goes through
 * pass_entries(), which can point several entries at one record. Variable-length data sits behind
 * the fixed head of its record and is found through offsets. Entries are offsets into the stream,
 * so reset() empties both together.
 */
#include "engine/renderer/device/render_context.h"

#include "foundation/utility/error_handler.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/engine/renderer/device/render_context";

// Works for any nonzero step, not just powers of two: round_up(100, 16) gives 112, and 112 stays
// 112. A step of 0 would divide by zero, which is why frame_data() turns 0 into 1 first.
u32 round_up(u32 v, u32 a) {
    return (v + a - 1) / a * a;
}

} // namespace

// Position and size are floored separately and then added, so the right edge can lie a pixel short
// of the floored sum. With x = 0.5, width = 0.5 and a target 5 wide, left is 2, width is 2 and
// right is 4. Fractions must not be negative, as the results are converted to unsigned.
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

// The entry keeps the address of this context's stream, so it can still find its bytes when sorted
// among entries of other contexts. The context must therefore neither move nor be destroyed while
// its entries are in use.
void RenderContext::add_entry(u64 key, u32 offset, u32 size, u32 kind) {
    entries.push_back({key, &stream, offset, size, kind});
}

void RenderContext::begin_commands(u64 sort_key) {
    // The size is unknown until the range ends, so 0 is stored and end_commands() fills it in.
    // end_commands() patches the last entry in the list, so nothing that adds an entry may be
    // called in between.
    add_entry(sort_key, stream.size, 0, COMMAND_ENTRY_RANGE);
    open_range_key = sort_key;
    open = 1;
}

void RenderContext::end_commands() {
    open = 0;
    CommandEntry &e = entries.back();
    e.size = stream.size - e.offset;
}

namespace {

template <typename Description> void write_pointer_update(CommandStream &s, u32 kind, const Description &d) {
    // Only the address goes into the record, not the bytes, so the data must stay valid until the
    // record is executed. write_inline_update() copies its bytes instead.
    const u64 data = resolved_buffer_data(d.data_source_kind, d.data_source);
    write_record(s, kind, PointerUpdateRecord<Description>{d, reinterpret_cast<const void *>(data)});
}

// The bytes follow the head.
template <typename Description> void write_inline_update(CommandStream &s, u32 kind, const Description &d) {
    const InlineUpdateRecord<Description> head = {d, sizeof head, 0};
    u8 *p = write_record(s, kind, head, d.size);
    if (d.size) memcpy(p + sizeof head, d.data, d.size);
}

} // namespace

void RenderContext::update(const void *description) {
    const RenderResource &head = *static_cast<const RenderResource *>(description);
    const u32 start = stream.size;
    switch (head.type) {
    case RenderResource::TEXTURE: {
        const TextureDescription &d = *static_cast<const TextureDescription *>(description);
        const u32 n = d.surfaces.size();
        TextureUpdateRecord r;
        // Copies just the leading bytes that the record's field holds. The surface pointers are
        // appended behind the record below, so execution does not depend on the caller's surface
        // array.
        memcpy(r.description, &d, sizeof r.description);
        r.surface_count = n;
        r.surface_offset = sizeof r;
        u8 *p = write_record(stream, RENDER_COMMAND_UPDATE_TEXTURE, r, sizeof(void *) * n);
        for (u32 i = 0; i < n; ++i)
            store_unaligned<const void *>(p, sizeof r + sizeof(void *) * i, d.surfaces[i]);
        break;
    }
    case RenderResource::CONSTANT_BUFFER:
        write_inline_update(stream, RENDER_COMMAND_UPDATE_CONSTANT_BUFFER,
                            *static_cast<const ConstantBufferDescription *>(description));
        break;
    case RenderResource::RAW_BUFFER:
        write_inline_update(stream, RENDER_COMMAND_UPDATE_RAW_BUFFER,
                            *static_cast<const RawBufferDescription *>(description));
        break;
    case RenderResource::VERTEX_BUFFER:
        write_pointer_update(stream, RENDER_COMMAND_UPDATE_VERTEX_BUFFER,
                             *static_cast<const VertexBufferDescription *>(description));
        break;
    case RenderResource::INDEX_BUFFER:
        write_pointer_update(stream, RENDER_COMMAND_UPDATE_INDEX_BUFFER,
                             *static_cast<const IndexBufferDescription *>(description));
        break;
    case RenderResource::VERTEX_DESCRIPTION:
        write_record(stream, RENDER_COMMAND_UPDATE_VERTEX_DESCRIPTION,
                     *static_cast<const VertexDescription *>(description));
        break;
    default:
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, "tarrowen::RenderContext::update",
                             "Not Implemented for type: '%u'", head.type);
    }
    add_entry(0, start, stream.size - start, COMMAND_ENTRY_UPDATE);
}

bool RenderContext::pass_entries(const ShaderRecord &shader, u64 sort_key, u64 pass_flags, bool draw,
                                 float depth, u32 offset, u32 size) {
    // A context without a layer records as slot 0.
    const u32 slot = layer ? layer->slot : 0;
    bool added = false;
    for (u32 i = 0; i < shader.pass_count; ++i) {
        const ShaderPassRecord &p = shader.passes[i];
        // A key of 0 marks a pass that does not take part in this layer slot.
        if (p.draw_sort_key[slot] == 0) continue;
        const u64 mask = p.flag_mask[slot];
        if (mask != 0) {
            const bool shares = (pass_flags & mask) != 0;
            // With negate_flag 0 the pass needs at least one flag in common with its mask,
            // otherwise it needs none. For mask 6 and flags 2 the bit is shared, so a plain pass
            // is kept and a negated one is skipped. A mask of 0 accepts all flags.
            if (p.negate_flag == 0 ? !shares : shares) continue;
        }
        // The keys are merged by OR, so the caller's bits and the pass's bits must occupy
        // different positions, and bits 11 to 26 must be clear in both when depth is added.
        u64 key = p.draw_sort_key[slot] | sort_key;
        if (draw && p.layer_sort[slot] != 2) {
            // Depth becomes a 16-bit fraction: 0.5 gives 0x8000, or 0x7FFF once inverted for the
            // opposite order. It should lie in [0, 1), because 1.0 gives 65536, whose low 16 bits
            // are 0, and would sort like depth 0.
            u32 d = u32(i32(depth * 65536.0f));
            if (p.layer_sort[slot] == 1) d = ~d;
            key |= u64(d & 0xFFFF) << 11;
        }
        add_entry(key, offset, size, draw ? COMMAND_ENTRY_DRAW : COMMAND_ENTRY_UPDATE);
        added = true;
    }
    return added;
}

template <typename Description>
void *RenderContext::frame_data(u32 kind, const Description &d, u32 data_size, u32 alignment, u64 sort_key,
                                const ShaderBinding *shader, u64 pass_flags) {
    if (alignment == 0) alignment = 1;
    // The data follows the head, moved up to the caller's alignment as if the payload began right
    // after the record's header.
    InlineUpdateRecord<Description> head = {d, 0, 0};
    const u32 base = COMMAND_HEADER_SIZE + sizeof head;
    // The padding is measured from the record's header but the offset from its payload. If base is
    // 100 and alignment 16, the data moves up to 112, so 12 bytes of padding are added to sizeof
    // head.
    head.data_offset = sizeof head + round_up(base, alignment) - base;
    const u32 start = stream.size;
    u8 *p = write_record(stream, kind, head, head.data_offset - sizeof head + data_size);
    const u32 size = stream.size - start;
    // The result is ignored: when no pass matches, the record stays in the stream without an
    // entry, and the caller still gets an area to fill.
    if (shader)
        pass_entries(*shader->shader, sort_key, pass_flags, false, 0.0f, start, size);
    else
        add_entry(sort_key, start, size, COMMAND_ENTRY_UPDATE);
    return p + head.data_offset;
}

void *RenderContext::update_vertex_buffer(const VertexBufferDescription &d, u32 alignment, u64 sort_key,
                                          const ShaderBinding *shader, u64 pass_flags) {
    return frame_data(RENDER_COMMAND_FRAME_VERTEX_DATA, d, d.vertex_count * d.stride, alignment, sort_key,
                      shader, pass_flags);
}

void *RenderContext::update_index_buffer(const IndexBufferDescription &d, u32 alignment, u64 sort_key,
                                         const ShaderBinding *shader, u64 pass_flags) {
    return frame_data(RENDER_COMMAND_FRAME_INDEX_DATA, d, d.index_count * (d.index_width ? 4 : 2), alignment,
                      sort_key, shader, pass_flags);
}

void *RenderContext::update_raw_buffer(const RawBufferDescription &d, u32 alignment, u64 sort_key,
                                       const ShaderBinding *shader, u64 pass_flags) {
    // An empty buffer records nothing, so callers must expect null here.
    if (d.size == 0) return nullptr;
    return frame_data(RENDER_COMMAND_FRAME_RAW_DATA, d, d.size, alignment, sort_key, shader, pass_flags);
}

void RenderContext::set_viewports(const ViewportRect &viewport) {
    const RectListRecord head = {1, sizeof head};
    memcpy(write_record(stream, RENDER_COMMAND_SET_VIEWPORTS, head, sizeof viewport) + head.offset, &viewport,
           sizeof viewport);
}

void RenderContext::set_scissor(const RelativeRect &rect) {
    const RectListRecord head = {1, sizeof head};
    memcpy(write_record(stream, RENDER_COMMAND_SET_SCISSOR, head, sizeof rect) + head.offset, &rect,
           sizeof rect);
}

void RenderContext::marker(const char *name, u32 begin_or_end) {
    write_record(stream, RENDER_COMMAND_MARKER, MarkerRecord{begin_or_end, 0, name});
}

void RenderContext::generate_mips(const RenderTargetDescription &target, u64 sort_key) {
    const u32 start = stream.size;
    write_record(stream, RENDER_COMMAND_GENERATE_MIPS, GenerateMipsRecord{target.resource.handle});
    add_entry(sort_key, start, stream.size - start, COMMAND_ENTRY_SINGLE);
}

void RenderContext::callback(u64 sort_key, RenderCallback function, const void *data_128_bytes) {
    const u32 start = stream.size;
    CallbackRecord r;
    r.function = function;
    // Copies the full size of the record's data field however little the callback uses, so the
    // source must be readable to that length.
    memcpy(r.data, data_128_bytes, sizeof r.data);
    write_record(stream, RENDER_COMMAND_CALLBACK, r);
    add_entry(sort_key, start, stream.size - start, COMMAND_ENTRY_SINGLE);
}

void *RenderContext::render(const BatchDescription &batch, const ShaderBinding &shader, u64 sort_key,
                            u64 pass_flags, float depth) {
    // Resources beyond BATCH_MAX_RESOURCES are dropped without an error.
    const u32 n = batch.resource_count < BATCH_MAX_RESOURCES ? batch.resource_count : BATCH_MAX_RESOURCES;
    const u32 c = shader.constants ? shader.constants->layout->constant_size : 0;
    const u32 i = batch.instance_data_size;
    const u32 list_end = DRAW_RESOURCE_LIST + sizeof(RenderResource) * n;
    // The record is laid out as head, resource list, padding to 16, constants, then instance data
    // with no gap. If the list ends at 100 and there are 40 bytes of constants, they start at 112
    // and the instance data at 152.
    const u32 constant_offset = round_up(list_end, 16);
    const u32 size = constant_offset + c + i;
    // The entries are made first, with the offset the stream stands at now, so a draw that no pass
    // accepts leaves the stream untouched. Nothing else may be written to the stream between this
    // call and write_record().
    if (!pass_entries(*shader.shader, sort_key, pass_flags, true, depth, stream.size, size)) return nullptr;

    DrawRecord r = {};
    r.primitive_type = batch.primitive_type;
    r.first_vertex = batch.first_vertex;
    r.primitive_count = batch.primitive_count;
    r.first_index = batch.first_index;
    r.vertex_count = batch.vertex_count;
    r.instance_count = batch.instance_count;
    r.dispatch_flags = batch.dispatch_flags;
    memcpy(r.group_count, batch.group_count, sizeof r.group_count);
    r.merge_hash = batch.merge_hash;
    r.resource_count = n;
    r.resource_list_offset = DRAW_RESOURCE_LIST;
    r.size = size;
    r.resource_tag = batch.resource_tag;
    r.object_tag = batch.object_tag;
    r.batch_tag = batch.batch_tag;
    // An offset of 0 means the block is absent; a real block lies behind the resource list and
    // cannot start at 0.
    r.constant_offset = c ? constant_offset : 0;
    r.instance_offset = i ? constant_offset + c : 0;
    r.shader_handle = shader.shader->resource.handle;
    r.constant_object = reinterpret_cast<u64>(shader.constants);
    u8 *p = write_record(stream, RENDER_COMMAND_DRAW, r, size - sizeof r);
    memcpy(p + DRAW_RESOURCE_LIST, batch.resources, sizeof(RenderResource) * n);
    if (constant_offset > list_end) memset(p + list_end, 0, constant_offset - list_end);
    if (c) memcpy(p + constant_offset, shader.constants->data, c);
    if (i) memcpy(p + constant_offset + c, batch.instance_data, i);
    return p;
}

void *RenderContext::render_raw(const void *header, const ShaderBinding &shader, u64 sort_key, u64 pass_flags,
                                float depth) {
    // The caller's header states its own length, and that many bytes are copied below, so they
    // must all be readable.
    const u32 header_size = load_unaligned<u32>(header, DRAW_SIZE);
    const u32 c = shader.constants ? shader.constants->layout->constant_size : 0;
    // The fields written below must lie inside the record even for a header too short for them.
    const u32 layout_size = header_size < DRAW_RESOURCE_LIST ? u32(DRAW_RESOURCE_LIST) : header_size;
    const u32 constant_offset = round_up(layout_size, 16);
    const u32 size = round_up(round_up(constant_offset + c, 4), 16);
    if (!pass_entries(*shader.shader, sort_key, pass_flags, true, depth, stream.size, size)) return nullptr;

    u8 *p = static_cast<u8 *>(stream.write(RENDER_COMMAND_DRAW, size, alignof(DrawRecord)));
    memcpy(p, header, header_size);
    if (c) memcpy(p + constant_offset, shader.constants->data, c);
    // These fields are written after the header is copied because the copy brings the caller's
    // values for them. Moving the copy below would undo them.
    store_unaligned<u32>(p, DRAW_CONSTANT_OFFSET, c ? constant_offset : 0);
    store_unaligned<u32>(p, DRAW_INSTANCE_OFFSET, 0);
    store_unaligned<u32>(p, DRAW_RESERVED, 0);
    store_unaligned<u32>(p, DRAW_SHADER_HANDLE, shader.shader->resource.handle);
    store_unaligned<u64>(p, DRAW_CONSTANT_OBJECT, reinterpret_cast<u64>(shader.constants));
    store_unaligned<u32>(p, DRAW_VARIATION_VALUE, 0);
    return p;
}

// The layer and recorder_data are left as they were, so a context reused for another layer needs
// its layer set again.
void RenderContext::reset() {
    stream.reset();
    entries.clear();
    open = 0;
    shader_context_index = 0;
    recorder_value = RENDER_CONTEXT_NO_RECORDER_VALUE;
}

} // namespace tarrowen
