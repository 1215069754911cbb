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

bool sets_state(u32 kind) {
    return kind == RENDER_COMMAND_SET_RENDER_TARGET || kind == RENDER_COMMAND_SET_DEPTH_STENCIL ||
           kind == RENDER_COMMAND_SET_VIEWPORTS || kind == RENDER_COMMAND_SET_SCISSOR ||
           kind == RENDER_COMMAND_SET_STREAM_OUTPUT;
}

// Whether the record updates a render resource with the data it carries.
bool updates_resource(u32 kind) {
    return kind == RENDER_COMMAND_UPDATE_VERTEX_BUFFER || kind == RENDER_COMMAND_UPDATE_INDEX_BUFFER ||
           kind == RENDER_COMMAND_UPDATE_VERTEX_DESCRIPTION || kind == RENDER_COMMAND_UPDATE_RAW_BUFFER ||
           kind == RENDER_COMMAND_UPDATE_CONSTANT_BUFFER || kind == RENDER_COMMAND_FRAME_VERTEX_DATA ||
           kind == RENDER_COMMAND_FRAME_INDEX_DATA || kind == RENDER_COMMAND_FRAME_RAW_DATA;
}

// Whether the record updates a vertex, index or raw buffer.
bool updates_buffer(u32 kind, const u8 *payload) {
    // The payload is read as a RenderResource only after the kind says it starts with one.
    if (!updates_resource(kind)) return false;
    const u32 type = reinterpret_cast<const RenderResource *>(payload)->type;
    return type == RenderResource::VERTEX_BUFFER || type == RenderResource::INDEX_BUFFER ||
           type == RenderResource::RAW_BUFFER;
}

} // namespace

// Returns at once with nothing queued, so execute can call it at its end without checking for an
// open group.
void D3DRenderContext::flush_batch() {
    if (batch.queued.empty()) return;
    batch.gather();
    batch.draw(*this);
    batch.empty();
}

// Walks the entries in order, sending each one of three ways: a merger marker runs a batch
// gathered ahead, an entry with bit 27 joins the open group, and the rest run their records now.
// An open group is drawn before anything that does not belong to it, which keeps it ahead of later
// entries.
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
            // The kind's other bits give how many entries the batch covers. A length of 4 at e =
            // 10 moves e to 13 and the loop goes on at 14; a length of 0 skips just the marker
            // entry.
            const u32 length = entry.kind & ~u32(InstanceMerger::MARKER);
            e += length ? length - 1 : 0;
            continue;
        }
        // Extra bits do not close a group. With bits 27 and 30 as the group, a key with 27, 30 and
        // 31 stays, while one with 27 and 31 closes it. Bit 27 is in every group, so an entry that
        // cannot be batched closes it too.
        if (group_open && (entry.sort_key & group) != group) {
            flush_batch();
            group_open = false;
        }
        if (entry.sort_key & BATCHABLE) {
            // The first entry sets the group's key: bits 27 and up, the lower ones dropped.
            if (!group_open) group = entry.sort_key & ~(BATCHABLE - 1);
            group_open = true;
            batch.queue({entry.sort_key, entry.stream, entry.offset + entry.size, entry.offset});
            continue;
        }
        execute_records(entry, buffers_updated ? JOB_RECORDS : ALL_RECORDS);
    }
    // A group still open would be lost with a job's context, or drawn late on the main one.
    flush_batch();
    if (hand_on_layouts) release_input_layouts();
}

void D3DRenderContext::run_ahead_of_jobs(u32 count, const CommandEntry *entries) {
    const u64 BATCHABLE = u64(1) << 27;
    // Batchable entries are left out, as execute queues them instead of walking their records.
    for (u32 e = 0; e < count; ++e)
        if (!(entries[e].sort_key & BATCHABLE)) execute_records(entries[e], AHEAD_OF_JOBS);
}

void D3DRenderContext::restore_state(const CommandEntry &entry) {
    execute_records(entry, STATE_RECORDS);
}

void D3DRenderContext::execute_records(const CommandEntry &entry, Records records) {
    const CommandStream &s = *entry.stream;
    u32 at = entry.offset;
    // Clamped to the stream, so an entry that claims more than the stream holds ends with the
    // data.
    const u32 end = entry.offset + entry.size <= s.size ? entry.offset + entry.size : s.size;
    while (at + COMMAND_HEADER_SIZE <= end) {
        const CommandHeader header = load_record<CommandHeader>(s.data + at);
        const u32 kind = header.kind;
        // A size of 0 would leave the position where it is and loop forever; one below the payload
        // offset has no room for a payload. Either way the rest of the entry is dropped.
        if (header.total_size < header.payload_offset || header.total_size == 0) break;
        const u8 *p = s.data + at + header.payload_offset;
        // Records start on 4-byte bounds: from 0, a total size of 18 puts the next at 20. The
        // position moves on here, before any continue below.
        at = (at + header.total_size + 3) & ~3u;
        if (records == STATE_RECORDS && !sets_state(kind)) continue;
        const bool buffer_update = updates_buffer(kind, p);
        // Ahead of the jobs only buffer updates and layer starts run. Jobs skip the buffer updates
        // but still run the layer starts, and the updates of resource types that updates_buffer
        // does not count.
        if (records == AHEAD_OF_JOBS ? !buffer_update && kind != RENDER_COMMAND_MAX_RESOLVE_COUNT
                                     : records == JOB_RECORDS && buffer_update)
            continue;
        if (updates_resource(kind)) {
            resources.update(*this, *reinterpret_cast<const RenderResource *>(p), record_data(kind, p));
            continue;
        }
        switch (kind) {
        case RENDER_COMMAND_UPDATE_TEXTURE: {
            const TextureUpdateRecord r = load_record<TextureUpdateRecord>(p);
            const u32 n = r.surface_count;
            TempAllocator512 temp;
            // The payload holds a table of surface pointers at surface_offset; copying it gives
            // update an aligned array.
            Array<const void *> levels(temp);
            levels.resize(n);
            if (n) memcpy(levels.data(), p + r.surface_offset, sizeof(void *) * u64(n));
            resources.update(*this, *reinterpret_cast<const RenderResource *>(p), levels.data());
            break;
        }
        case RENDER_COMMAND_SET_RENDER_TARGET: {
            const SetRenderTargetRecord r = load_record<SetRenderTargetRecord>(p);
            render_targets.set_render_target(r.slot, r.handle, r.view);
            break;
        }
        case RENDER_COMMAND_SET_DEPTH_STENCIL: {
            const SetDepthStencilRecord r = load_record<SetDepthStencilRecord>(p);
            render_targets.set_depth_target(r.handle, r.view);
            break;
        }
        case RENDER_COMMAND_SET_VIEWPORTS: {
            const RectListRecord r = load_record<RectListRecord>(p);
            set_viewports(r.count, reinterpret_cast<const ViewportRect *>(p + r.offset));
            break;
        }
        case RENDER_COMMAND_SET_SCISSOR: {
            const RectListRecord r = load_record<RectListRecord>(p);
            set_scissor_rects(r.count, reinterpret_cast<const RelativeRect *>(p + r.offset));
            break;
        }
        case RENDER_COMMAND_CLEAR:
            render_targets.clear(load_record<ClearRecord>(p).flags);
            break;
        case RENDER_COMMAND_MAX_RESOLVE_COUNT:
            // A layer starts: the copies made before it are stale. The serial context makes them
            // reusable here; jobs run at once and must not free what another job still reads, so
            // they (and the render thread's walk ahead of them) count the layers, and the cache
            // keeps each layer's copies apart until the jobs are done.
            copy_scope = load_record<MaxResolveCountRecord>(p).count;
            if (records == AHEAD_OF_JOBS || job_order)
                ++copy_layer;
            else
                resources.copy_cache->end_frame();
            break;
        case RENDER_COMMAND_GENERATE_MIPS:
            if (D3DRenderTarget *t = resources.render_target(load_record<GenerateMipsRecord>(p).handle)) {
                if (t->view.object) {
                    d3d11::RecordCall record_call;
                    context->GenerateMips(t->view.object);
                }
            }
            break;
        case RENDER_COMMAND_CALLBACK: {
            // A callback gets the raw device context, so pending targets are bound first; no pass
            // is involved, hence the null argument.
            if (render_targets.dirty) render_targets.apply(nullptr);
            const auto function = load_unaligned<RenderCallback>(p, offsetof(CallbackRecord, function));
            if (function)
                function(context, nullptr, nullptr, const_cast<u8 *>(p + offsetof(CallbackRecord, data)));
            // The callback may have changed any state without the cache knowing. Starting over
            // keeps later comparisons true, but targets, viewports and scissors set before the
            // callback are gone and need setting again.
            reset();
            break;
        }
        case RENDER_COMMAND_SET_STREAM_OUTPUT: {
            const StreamOutputRecord r = load_record<StreamOutputRecord>(p);
            render_targets.set_stream_output(r.slot, r.handle, r.offset);
            break;
        }
        case RENDER_COMMAND_MARKER: {
            const MarkerRecord r = load_record<MarkerRecord>(p);
            if (r.begin_or_end == MARKER_BEGIN && aftermath::markers_on() && device.aftermath_context &&
                r.name)
                aftermath::set_event_marker(device.aftermath_context, r.name, u32(strlen(r.name)));
            break;
        }
        case RENDER_COMMAND_DRAW:
            // The sort key goes along because it selects the pass within the shader.
            draw(p, entry.sort_key);
            break;
        default:
            // Copies (6) have no writer yet; invalidations (15) and kinds above 21 are ignored.
            break;
        }
    }
}

} // namespace tarrowen
