// Executing the records of sorted command entries on a render context's device context.
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_instance_merger.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "engine/renderer/device/command_entry.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {

namespace {

// Where an update record's data is: a pointer after the description, or an offset to it.
const void *update_data(u32 kind, const u8 *p) {
    switch (kind) {
    case RENDER_COMMAND_UPDATE_VERTEX_BUFFER:
        return record_field<const void *>(p, sizeof(VertexBufferDescription));
    case RENDER_COMMAND_UPDATE_INDEX_BUFFER:
        return record_field<const void *>(p, sizeof(IndexBufferDescription));
    case RENDER_COMMAND_UPDATE_RAW_BUFFER:
    case RENDER_COMMAND_FRAME_RAW_DATA:
        return p + record_field<u32>(p, sizeof(RawBufferDescription));
    case RENDER_COMMAND_UPDATE_CONSTANT_BUFFER:
        return p + record_field<u32>(p, sizeof(ConstantBufferDescription));
    case RENDER_COMMAND_FRAME_VERTEX_DATA:
        return p + record_field<u32>(p, sizeof(VertexBufferDescription));
    case RENDER_COMMAND_FRAME_INDEX_DATA:
        return p + record_field<u32>(p, sizeof(IndexBufferDescription));
    default:
        return nullptr;
    }
}

bool sets_state(u32 kind) {
    return kind == RENDER_COMMAND_SET_RENDER_TARGET || kind == RENDER_COMMAND_SET_DEPTH_STENCIL ||
           kind == RENDER_COMMAND_SET_VIEWPORTS || kind == RENDER_COMMAND_SET_SCISSOR ||
           kind == RENDER_COMMAND_SET_STREAM_OUTPUT;
}

} // namespace

void D3DRenderContext::flush_batch() {
    if (batch.queued.empty()) return;
    batch.gather();
    batch.draw(*this);
    batch.empty();
}

void D3DRenderContext::execute(u32 count, const CommandEntry *entries) {
    const u64 BATCHABLE = u64(1) << 27;
    u64 group = 0;
    bool group_open = false;
    for (u32 e = 0; e < count; ++e) {
        const CommandEntry &entry = entries[e];
        if (merger && (entry.kind & InstanceMerger::MARKER)) {
            if (group_open) flush_batch();
            group_open = false;
            merger->execute_next_batch(*this, merged_items);
            const u32 length = entry.kind & ~u32(InstanceMerger::MARKER);
            e += length ? length - 1 : 0;
            continue;
        }
        if (group_open && (entry.sort_key & group) != group) {
            flush_batch();
            group_open = false;
        }
        if (entry.sort_key & BATCHABLE) {
            if (!group_open) group = entry.sort_key & ~(BATCHABLE - 1);
            group_open = true;
            batch.queue({entry.sort_key, entry.stream, entry.offset + entry.size, entry.offset});
            continue;
        }
        execute_records(entry, false);
    }
    // A group still open would be lost with a job's context, or drawn late on the main one.
    flush_batch();
    if (hand_on_layouts) release_input_layouts();
}

void D3DRenderContext::restore_state(const CommandEntry &entry) {
    execute_records(entry, true);
}

void D3DRenderContext::execute_records(const CommandEntry &entry, bool state_only) {
    const CommandStream &s = *entry.stream;
    u32 at = entry.offset;
    const u32 end = entry.offset + entry.size <= s.size ? entry.offset + entry.size : s.size;
    while (at + COMMAND_HEADER_SIZE <= end) {
        const u32 kind = record_field<u32>(s.data, at), size = record_field<u32>(s.data, at + 4),
                  offset = record_field<u32>(s.data, at + 8);
        if (size < offset || size == 0) break;
        const u8 *p = s.data + at + offset;
        at = (at + size + 3) & ~3u;
        if (state_only && !sets_state(kind)) continue;
        switch (kind) {
        case RENDER_COMMAND_UPDATE_VERTEX_BUFFER:
        case RENDER_COMMAND_UPDATE_INDEX_BUFFER:
        case RENDER_COMMAND_UPDATE_VERTEX_DESCRIPTION:
        case RENDER_COMMAND_UPDATE_RAW_BUFFER:
        case RENDER_COMMAND_UPDATE_CONSTANT_BUFFER:
        case RENDER_COMMAND_FRAME_VERTEX_DATA:
        case RENDER_COMMAND_FRAME_INDEX_DATA:
        case RENDER_COMMAND_FRAME_RAW_DATA:
            resources.update(*this, *reinterpret_cast<const RenderResource *>(p), update_data(kind, p));
            break;
        case RENDER_COMMAND_UPDATE_TEXTURE: {
            const u32 n = record_field<u32>(p, 48), list = record_field<u32>(p, 52);
            TempAllocator512 temp;
            Array<const void *> levels(temp);
            levels.resize(n);
            if (n) memcpy(levels.data(), p + list, 8 * u64(n));
            resources.update(*this, *reinterpret_cast<const RenderResource *>(p), levels.data());
            break;
        }
        case RENDER_COMMAND_SET_RENDER_TARGET:
            render_targets.set_render_target(record_field<u32>(p, 0), record_field<u32>(p, 4),
                                             reinterpret_cast<const u32 *>(p + 8));
            break;
        case RENDER_COMMAND_SET_DEPTH_STENCIL:
            render_targets.set_depth_target(record_field<u32>(p, 0), reinterpret_cast<const u32 *>(p + 4));
            break;
        case RENDER_COMMAND_SET_VIEWPORTS:
            set_viewports(record_field<u32>(p, 0),
                          reinterpret_cast<const ViewportRect *>(p + record_field<u32>(p, 4)));
            break;
        case RENDER_COMMAND_SET_SCISSOR:
            set_scissor_rects(record_field<u32>(p, 0),
                              reinterpret_cast<const RelativeRect *>(p + record_field<u32>(p, 4)));
            break;
        case RENDER_COMMAND_CLEAR:
            render_targets.clear(record_field<u32>(p, 0));
            break;
        case RENDER_COMMAND_MAX_RESOLVE_COUNT:
            copy_scope = record_field<u32>(p, 0);
            resources.copy_cache->end_frame();
            break;
        case RENDER_COMMAND_GENERATE_MIPS:
            if (D3DRenderTarget *t = resources.render_target(record_field<u32>(p, 0))) {
                if (t->view.object) {
                    d3d11::RecordCall record_call;
                    context->GenerateMips(t->view.object);
                }
            }
            break;
        case RENDER_COMMAND_CALLBACK: {
            if (render_targets.dirty) render_targets.apply(nullptr);
            const auto function = record_field<RenderCallback>(p, 0);
            if (function) function(context, nullptr, nullptr, const_cast<u8 *>(p + 8));
            reset();
            break;
        }
        case RENDER_COMMAND_SET_STREAM_OUTPUT:
            render_targets.set_stream_output(record_field<u32>(p, 0), record_field<u32>(p, 4),
                                             record_field<u32>(p, 8));
            break;
        case RENDER_COMMAND_MARKER:
            if (record_field<u32>(p, 0) == MARKER_BEGIN && aftermath::markers_on() &&
                device.aftermath_context) {
                const char *text = record_field<const char *>(p, 8);
                if (text) aftermath::set_event_marker(device.aftermath_context, text, u32(strlen(text)));
            }
            break;
        case RENDER_COMMAND_DRAW:
            draw(p, entry.sort_key);
            break;
        default:
            // Copies (6) have no writer yet; invalidations (15) and kinds above 21 are ignored.
            break;
        }
    }
}

} // namespace tarrowen
