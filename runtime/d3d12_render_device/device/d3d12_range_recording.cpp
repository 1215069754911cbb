/*
 * Plays a sorted stretch of render commands into D3D12 command lists, and folds the same commands
 * into a small summary from which another range can start. pre_parallel_dispatch_record stages
 * buffer and texture updates and notes the latest targets, viewports, scissor and dynamic data;
 * apply_summary puts those notes into a RecordingState. begin_range then stores the descriptor
 * rings and opens a graphics list, record_range walks the entries and hands draws, dispatches,
 * copies and fences to their methods, and close_range closes what is still open. A fence ends the
 * current segment and its lists, so recording goes on in a new segment. Draws and dispatches
 * compare against a cache of what the list already has bound, which is why opening a graphics list
 * resets that cache.
 */
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_command_list_set.h"
#include "d3d12_render_device/device/d3d12_intermediate_target.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource_binder.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/draw_error_context.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "d3d12 render device";

// A handle's type bits (a streamed texture's handle also carries bit 30).
u32 type_of(u32 handle) {
    return (handle >> render_resource_handle::TYPE_SHIFT) & 0xF;
}

// How a batch's primitive type maps to D3D12. The topology goes to the input assembler and
// topology_type into the pipeline; an indexed draw reads per_primitive * primitives + extra
// indices.
struct PrimitiveType {
    D3D_PRIMITIVE_TOPOLOGY topology;
    u32 topology_type, per_primitive, extra;
};
// Ten triangles take 3 * 10 + 0 = 30 indices as a list and 1 * 10 + 2 = 12 as a strip. The last
// row stands in for types of 4 and above and gives an index count of 0.
const PrimitiveType PRIMITIVES[4] = {{D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 3, 3, 0},
                                     {D3D_PRIMITIVE_TOPOLOGY_LINELIST, 2, 2, 0},
                                     {D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 3, 1, 2},
                                     {D3D_PRIMITIVE_TOPOLOGY_UNDEFINED, 0, 0, 0}};

void skipped(u32 shader, const char *why) {
    logging::log(LOG_ERROR, CHANNEL, temp_printf("Draw of shader %#x skipped: %s", shader, why));
}

// Walks the records of an entry's stretch.
template <typename F> void for_each_record(const CommandEntry &e, F &&f) {
    const u8 *data = e.stream->data;
    const u32 end = e.offset + e.size;
    for (u32 at = e.offset; at < end;) {
        // The header is loaded by copy, and its payload_offset is counted from the start of the
        // header, not of the stretch.
        const CommandHeader header = load_record<CommandHeader>(data + at);
        f(header.kind, data + at + header.payload_offset);
        // A size of zero would leave an aligned position where it is and the loop would not end.
        if (header.total_size == 0) break;
        // Records start on 4-byte boundaries: one at 0 with 13 bytes is followed by one at (0 + 13
        // + 3) & ~3 = 16.
        at = (at + header.total_size + 3) & ~3u;
    }
}

// The list is closed before it goes back to the factory, as D3D12 neither executes nor resets a
// list that is still open. The segment's array keeps its pointer to the record.
void close_and_release(d3d12_command_list *record) {
    aftermath::ensure(u32(record->list->Close()));
    d3d12_command_list_factory::release(record);
}

// Stages a pre-pass update; a full ring is tried once more through an intermediate buffer, and an
// update that still does not fit is logged rather than lost unseen.
void stage_update(d3d12_resource_context &c, const RenderResource &d, const void *data,
                  D3D12UploadBatch &batch) {
    if (c.write_initial_data(d, data, batch)) return;
    // The batch is shared with later updates, so its setting is saved here and put back after the
    // second try, whether or not that try succeeds.
    const bool allowed = batch.allow_intermediates;
    batch.allow_intermediates = true;
    const bool written = c.write_initial_data(d, data, batch);
    batch.allow_intermediates = allowed;
    if (!written)
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Update of resource %#x lost: the upload buffers had no room", d.handle));
}

} // namespace

// The caller owns `r`. Its address is kept in `rings` and read again whenever a list is opened,
// including after a fence, so it has to outlive the recording of the range.
void RecordingState::begin_range(RangeRings &r) {
    r = {thread_descriptor_ring(), thread_sampler_ring(), thread_constant_ring()};
    rings = &r;
    // Cleared before the range opens its first list, so that nothing recorded in the range picks
    // up a descriptor index cached before the swap chains changed.
    if (device->swap_chains_changed) {
        clear_descriptor_indices(*resources->thread_caches);
        thread_table_ring()->clear();
    }
    begin_graphics_list();
}

// Opens a graphics list in the current segment and makes it the one that draws and barriers go to.
// A D3D12 list inherits no bindings from the one before it, so whatever this state remembers as
// bound has to be forgotten here, or the first draw would skip calls the new list needs.
void RecordingState::begin_graphics_list() {
    d3d12_command_list *record = device->command_list_factory->acquire_graphics();
    CommandListSegment &s = lists->current();
    s.graphics.push_back(record);
    list = record->list;
    // A list has at most one view heap and one sampler heap bound at a time, and they must be set
    // before descriptor tables that point into them.
    ID3D12DescriptorHeap *heaps[2] = {rings->descriptors->heap, rings->samplers->heap};
    list->SetDescriptorHeaps(2, heaps);
    resolve_targets();
    // Zero agrees with a fresh list: stencil reference 0, undefined topology and no buffers bound.
    // A draw that wants exactly these values can therefore skip the call.
    memset(&cache, 0, sizeof cache);
    root_signature = nullptr;
    root_signature_id = UNBOUND;
    blend_factor[0] = -1.0f;
    // Views made for another list are not bound on this one.
    TempAllocator256 temp;
    // The keys are gathered first because removing from the table while walking it would disturb
    // the walk.
    Array<u32> keys(temp);
    for (auto &e : root_arguments)
        keys.push_back(e.key);
    for (u32 k : keys)
        root_arguments.remove(k);
    tracker = &lists->tracker;
    // Numbers the list within the range, counting across segments. With 2 graphics lists in
    // earlier segments, the first list of this one gets 2 + 1 - 1 = 2.
    tracker->owner = earlier_graphics_lists + s.graphics.size() - 1;
    tracker->bind(list);
}

// Opened on demand, by the first async dispatch or compute copy of a segment; later ones in that
// segment share the list. It takes the same two heaps as the graphics list, so descriptors from
// the range's rings can be used on both.
void RecordingState::begin_compute_list() {
    d3d12_command_list *record = device->command_list_factory->acquire_compute();
    lists->current().compute.push_back(record);
    ID3D12DescriptorHeap *heaps[2] = {rings->descriptors->heap, rings->samplers->heap};
    record->list->SetDescriptorHeaps(2, heaps);
}

// Does nothing when the segment had no compute work, as the list exists only once something asked
// for it.
void RecordingState::close_compute_list() {
    CommandListSegment &s = lists->current();
    if (!s.compute.empty()) close_and_release(s.compute.back());
}

void RecordingState::flush_barriers() {
    if (tracker->batch.size()) tracker->flush(list);
}

void RecordingState::set_render_target(const u8 *record) {
    const SetRenderTargetRecord r = load_record<SetRenderTargetRecord>(record);
    set_render_target(r.slot, r.handle, r.view.slice, r.view.mip);
}

void RecordingState::set_depth_stencil(const u8 *record) {
    const SetDepthStencilRecord r = load_record<SetDepthStencilRecord>(record);
    set_depth_stencil(r.handle, r.view.slice, r.view.mip);
}

// The rectangles follow the record in the stream, and r.offset is counted from the start of the
// payload. They are read in place, not copied here.
void RecordingState::set_viewports(ID3D12GraphicsCommandList *l, const u8 *record) {
    const RectListRecord r = load_record<RectListRecord>(record);
    set_viewports(l, r.count, reinterpret_cast<const RecordingViewport *>(record + r.offset));
}

void RecordingState::set_scissor_rects(ID3D12GraphicsCommandList *l, const u8 *record) {
    const RectListRecord r = load_record<RectListRecord>(record);
    set_scissor_rects(l, r.count, reinterpret_cast<const RecordingRect *>(record + r.offset));
}

// Plays the entries in the order given, which the caller has sorted. Needs an open graphics list
// from begin_range. The results of draw and dispatch are ignored: a skipped batch does not stop
// the ones after it.
void RecordingState::record_range(u32 count, const CommandEntry *entries) {
    const u32 base = device->device_command_base;
    for (u32 i = 0; i < count; ++i) {
        const u64 key = entries[i].sort_key;
        // A return in this lambda ends the current record, not the walk. Kinds numbered from
        // `base` are known only at run time, so they cannot be case labels and are compared after
        // the switch.
        for_each_record(entries[i], [&](u32 kind, const u8 *p) {
            switch (kind) {
            case RENDER_COMMAND_FRAME_VERTEX_DATA:
            case RENDER_COMMAND_FRAME_INDEX_DATA:
            case RENDER_COMMAND_FRAME_RAW_DATA:
                // Notes the new data in this range's own table. The upload waits until a draw uses
                // the buffer and finds its slot dirty.
                resources->update_dynamic(*dynamic_table, *reinterpret_cast<const RenderResource *>(p),
                                          record_data(kind, p));
                return;
            case RENDER_COMMAND_SET_RENDER_TARGET:
                set_render_target(p);
                return;
            case RENDER_COMMAND_SET_DEPTH_STENCIL:
                set_depth_stencil(p);
                return;
            case RENDER_COMMAND_SET_VIEWPORTS:
                set_viewports(list, p);
                return;
            case RENDER_COMMAND_SET_SCISSOR:
                set_scissor_rects(list, p);
                return;
            case RENDER_COMMAND_CLEAR:
                clear(list, load_record<ClearRecord>(p).flags);
                return;
            case RENDER_COMMAND_DRAW:
                // Zero flags mean a draw. Otherwise bit 1 picks the queue: flags of 1 dispatch on
                // the graphics list, 2 or 3 on the compute list.
                if (const u32 flags = load_unaligned<u32>(p, DRAW_DISPATCH_FLAGS))
                    dispatch(p, key, (flags & 2) != 0);
                else
                    draw(list, p, key);
                // Also reached when the batch was skipped, so transitions it had already queued
                // still get recorded.
                flush_barriers();
                return;
            case RENDER_COMMAND_MAX_RESOLVE_COUNT:
                render_target_copy_count = load_record<MaxResolveCountRecord>(p).count;
                return;
            case RENDER_COMMAND_MARKER: {
                const MarkerRecord r = load_record<MarkerRecord>(p);
                // Only begin markers are passed on, to the newest graphics list of the segment.
                // The name is measured with strlen, so it must end in a zero.
                if (r.begin_or_end == MARKER_BEGIN && aftermath::markers_on())
                    aftermath::set_event_marker(lists->current().graphics.back()->aftermath_context, r.name,
                                                u32(strlen(r.name)));
                return;
            }
            default:
                break;
            }
            if (kind == base + FENCE_SIGNAL || kind == base + FENCE_WAIT) {
                const auto f = load_record<d3d12_modifier_types::FencePayload>(p);
                // Closes the current lists and opens new ones, so records after this one land in
                // another segment. A signal is passed as operation 1, a wait as 0.
                split_segment(f.handles[0], kind == base + FENCE_SIGNAL ? 1 : 0, f.queue);
            } else if (kind == base + BARRIER) {
                const auto b = load_record<d3d12_modifier_types::BarrierPayload>(p);
                // The payload holds a fixed array of MAX_NAMES handles, so a larger count is cut
                // to that before indexing.
                const u32 n =
                    b.count < d3d12_modifier_types::MAX_NAMES ? b.count : d3d12_modifier_types::MAX_NAMES;
                for (u32 h = 0; h < n; ++h) {
                    const u32 handle = b.handles[h];
                    // A back buffer is looked up through resolve_target, other handles directly.
                    // Names without a resource are passed over, and the rest of the record still
                    // applies.
                    d3d12_gpu_record *r = type_of(handle) == RenderResource::BACK_BUFFER
                                              ? resolve_target(handle)
                                              : resources->gpu_record(handle);
                    // Only queued here. The barrier reaches the list with the next flush, which
                    // lets neighbouring transitions go out in one call.
                    if (r && r->resource) tracker->transition(r->resource, b.states, b.flags, b.xbox_states);
                }
            } else if (kind == base + BARRIER_FLUSH) {
                flush_barriers();
            } else if (kind == base + COPY) {
                execute_copy(load_record<d3d12_modifier_types::CopyPayload>(p));
            }
        });
    }
    // Transitions after the last draw have no later command to flush them.
    flush_barriers();
}

// Copies one resource to another on the graphics, copy or compute queue. The destination is either
// the intermediate target that matches the source's description or the one the payload names; the
// flag for the intermediate wins if both are given. A copy that cannot find its resources is
// logged and dropped.
void RecordingState::execute_copy(const d3d12_modifier_types::CopyPayload &c) {
    using namespace d3d12_modifier_types;
    d3d12_gpu_record *source = c.source ? resolve_target(c.source->resource.handle) : nullptr;
    d3d12_gpu_record *dest = nullptr;
    if (source && (c.flags & COPY_TO_INTERMEDIATE))
        dest = find_intermediate_target(*resources, intermediate_description(*source));
    else if (c.dest)
        dest = resolve_target(c.dest->resource.handle);
    if (!source || !dest || !dest->resource) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Copy of %#x skipped: %s has no resource",
                                 c.source ? c.source->resource.handle : render_resource_handle::NONE,
                                 source ? "the destination" : "the source"));
        return;
    }
    ID3D12GraphicsCommandList *target = nullptr;
    if (c.queue == COPY_ON_GRAPHICS) {
        // On the graphics queue a copy with this flag records nothing, not even a transition.
        if (c.flags & COPY_RESUMMARIZE) return;
        tracker->transition(source->resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
        tracker->transition(dest->resource, D3D12_RESOURCE_STATE_COPY_DEST);
        flush_barriers();
        target = list;
    } else if (c.queue == COPY_ON_DMA || c.queue == COPY_ON_COMPUTE) {
        CommandListSegment &s = lists->current();
        if (c.queue == COPY_ON_DMA) {
            // One copy list serves the whole segment; a fence closes it, and the next copy after
            // that opens another.
            if (s.copy.empty()) s.copy.push_back(device->command_list_factory->acquire_copy());
            target = s.copy.back()->list;
        } else {
            if (s.compute.empty()) begin_compute_list();
            target = s.compute.back()->list;
        }
        // The other queue takes them from the common state; the graphics list leaves them there.
        tracker->transition(source->resource, D3D12_RESOURCE_STATE_COMMON);
        tracker->transition(dest->resource, D3D12_RESOURCE_STATE_COMMON);
        flush_barriers();
        TempAllocator256 temp;
        // These barriers go onto the other queue's list, so they are built apart from the tracker,
        // whose batch is flushed to the graphics list.
        Array<D3D12_RESOURCE_BARRIER> local(temp);
        add_transition(local, dest->resource->resource, D3D12_RESOURCE_STATE_COMMON,
                       D3D12_RESOURCE_STATE_COPY_DEST, nullptr);
        add_transition(local, source->resource->resource, D3D12_RESOURCE_STATE_COMMON,
                       D3D12_RESOURCE_STATE_COPY_SOURCE, nullptr);
        target->ResourceBarrier(local.size(), local.data());
    } else {
        return;
    }
    // The region copy takes dest->size bytes from offset 0, so the source must be at least that
    // large. CopyResource copies everything and needs two resources of matching size and layout.
    if (c.flags & COPY_BUFFER_REGION)
        target->CopyBufferRegion(dest->resource->resource, 0, source->resource->resource, 0, dest->size);
    else
        target->CopyResource(dest->resource->resource, source->resource->resource);
}

namespace {

// The pass sits in three bits of the sort key, at bit 52 or bit 0 depending on the shader, so it
// ranges from 0 to 7. With pass_from_key set, a key of 5 << 52 gives pass 5.
u32 pass_index(const d3d12_shader_object &shader, u64 sort_key) {
    return shader.pass_from_key ? u32(sort_key >> 52) & 7 : u32(sort_key) & 7;
}

// The pass a batch draws with, or null (logged) when its shader has none to give.
const D3D12ShaderPass *batch_pass(d3d12_resource_context &c, const DrawRecord &batch, u64 sort_key,
                                  const d3d12_shader_object *&shader) {
    const u32 handle = batch.shader_handle;
    const u32 s = c.entry(handle);
    // The slot is tested before it is used as an index: it must exist, must not carry the VIRTUAL
    // bit, must lie inside the array and must hold a shader.
    if (type_of(handle) != RenderResource::SHADER || s == d3d12_resource_context::NO_SLOT ||
        (s & d3d12_resource_context::VIRTUAL) || s >= c.shaders.records.size() || !c.shaders.records[s]) {
        skipped(handle, "the handle names no shader");
        return nullptr;
    }
    shader = c.shaders.records[s];
    const u32 index = pass_index(*shader, sort_key);
    if (index >= shader->passes.size() || !shader->passes[index]) {
        skipped(handle, temp_printf("the shader has no pass %u", index));
        return nullptr;
    }
    const D3D12ShaderPass *pass = static_cast<const D3D12ShaderPass *>(shader->passes[index]);
    if (!pass->usable) {
        // A pass without a vertex program is skipped silently; other unusable passes are logged.
        if (!pass->no_vertex_program) skipped(handle, "its pass has no root signature");
        return nullptr;
    }
    return pass;
}

} // namespace

// Records one batch and returns whether a draw call was made. Streams are gathered first, then
// root signature and arguments, targets and pipeline are brought up to date, and the draw comes
// last. `sort_key` serves only to choose the shader pass.
bool RecordingState::draw(ID3D12GraphicsCommandList *l, const u8 *record, u64 sort_key) {
    const DrawRecord b = load_record<DrawRecord>(record);
    const u32 primitive_count = b.primitive_count;
    // This also drops non-indexed batches, although their draw call takes its size from
    // vertex_count.
    if (primitive_count == 0) return false;
    const d3d12_shader_object *shader = nullptr;
    const D3D12ShaderPass *pass = batch_pass(*resources, b, sort_key, shader);
    if (!pass) return false;
    const u32 type = b.primitive_type < 4 ? b.primitive_type : 3;
    const PrimitiveType &primitive = PRIMITIVES[type];

    // The streams first: a batch without a declaration is skipped before any call.
    const u32 stream_count = b.resource_count;
    const u8 *streams = record + b.resource_list_offset;
    D3D12_VERTEX_BUFFER_VIEW vertex_views[CommandListStateCache::VERTEX_BUFFERS];
    u32 vertex_count = 0;
    D3D12_INDEX_BUFFER_VIEW index_view = {};
    bool indexed = false;
    const d3d12_vertex_declaration *declaration = nullptr;
    for (u32 i = 0; i < stream_count; ++i) {
        const RenderResource stream = load_unaligned<RenderResource>(streams, sizeof(RenderResource) * i);
        const u32 kind = stream.type, handle = stream.handle;
        if (kind == RenderResource::VERTEX_DESCRIPTION) {
            const u32 s = resources->entry(handle);
            // If several descriptions are listed, the last one with a valid slot is used.
            if (type_of(handle) == RenderResource::VERTEX_DESCRIPTION &&
                s < resources->declarations.records.size())
                declaration = resources->declarations.records[s];
            continue;
        }
        if (kind != RenderResource::VERTEX_BUFFER && kind != RenderResource::INDEX_BUFFER) continue;
        const u32 s = resources->entry(handle);
        u64 address = 0;
        u32 size = 0, stride = 0;
        // The VIRTUAL bit marks a buffer whose data lives in this range's dynamic table; the
        // remaining bits are its slot there.
        if (s != d3d12_resource_context::NO_SLOT && (s & d3d12_resource_context::VIRTUAL)) {
            const u32 slot = s & ~d3d12_resource_context::VIRTUAL;
            if (slot < dynamic_table->entries.size()) {
                DynamicBuffer &d = dynamic_table->entries[slot];
                // Uploaded at the first use after a change. The dirty mark goes away only when the
                // upload succeeds, so after a failure the next draw tries again.
                if (dynamic_table->is_dirty(slot) && upload_dynamic_data(d)) dynamic_table->clear_dirty(slot);
                address = d.gpu_address;
                size = d.size;
                stride = d.stride;
            }
        } else if (const d3d12_gpu_record *r = resources->gpu_record(handle)) {
            if (kind == RenderResource::VERTEX_BUFFER) {
                address = r->vertex_view.BufferLocation;
                size = r->vertex_view.SizeInBytes;
                stride = r->vertex_view.StrideInBytes;
            } else {
                address = r->index_view.BufferLocation;
                size = r->index_view.SizeInBytes;
                // For an index stream `stride` carries the DXGI format of the indices; it is cast
                // back when the view is built below.
                stride = r->index_view.Format;
            }
        }
        if (kind == RenderResource::INDEX_BUFFER) {
            index_view = {address, size, DXGI_FORMAT(stride)};
            indexed = true;
        } else if (vertex_count < CommandListStateCache::VERTEX_BUFFERS) {
            // Vertex streams take input slots 0, 1, 2 and so on in list order, whatever else
            // stands between them. Streams beyond the cache's capacity are dropped.
            vertex_views[vertex_count++] = {address, size, stride};
        }
    }
    if (!declaration || !declaration->valid) {
        skipped(b.shader_handle, "the batch names no vertex declaration");
        return false;
    }

    // An offset of zero means the batch brought no constants, and the shader's default block is
    // bound instead.
    const u8 *block = b.constant_offset ? record + b.constant_offset : shader->default_block;
    const u32 pass_id = pass->state_hash;
    // The variation value seeds a hash of the pass, so one pass gets different keys for different
    // variations. Zero stands for a batch without one.
    const u32 binding_key = b.variation_mark == DRAW_VARIATION_MARKER && b.variation_value
                                ? murmur_hash_32(&pass_id, 4, b.variation_value)
                                : 0;
    // Comes before the binding below, since in D3D12 changing the root signature discards the root
    // arguments already set.
    if (root_signature_id != pass->root_signature) {
        root_signature = resources->root_signatures[pass->root_signature];
        root_signature_id = pass->root_signature;
        l->SetGraphicsRootSignature(root_signature->root_signature);
    }
    if (!bind_graphics(l, *pass, *this, shader->variables, block, binding_key, root_signature)) return false;

    bool vertex_buffers_changed = false;
    for (u32 i = 0; i < vertex_count; ++i)
        if (cache.vertex_buffers[i].BufferLocation != vertex_views[i].BufferLocation) {
            vertex_buffers_changed = true;
            cache.vertex_buffers[i] = vertex_views[i];
        }
    if (indexed && cache.index_buffer.BufferLocation != index_view.BufferLocation) {
        cache.index_buffer = index_view;
        l->IASetIndexBuffer(&index_view);
    }

    set_blend_factor(l, *pass);
    // The pass's sRGB flags count as a change of their own: the same targets are applied again
    // when a pass wants them with other flags.
    if (render_targets_changed || depth_stencil_changed || memcmp(srgb, pass->blend.srgb, SLOTS) != 0)
        apply_render_targets(l, *tracker, pass->blend.srgb);
    // Transitions queued so far must be on the list ahead of the draw that relies on them.
    flush_barriers();

    // A D3D12 pipeline is fixed to its input layout, topology type and target formats, so each is
    // part of the key. Triangle lists and strips share type 3 and hence a pipeline; the exact
    // topology is set on the list further down.
    const u32 key[6] = {
        pass_id, declaration->hash, primitive.topology_type, u32(format_hash >> 32), u32(format_hash), 0};
    const u64 pipeline_hash = murmur_hash_64(key, sizeof key, 0);
    if (pipeline_hash != cache.pipeline_hash) {
        // Names the draw: a pipeline the driver refuses (a damaged shader the readers let through)
        // ends the process, and the crash report prints these.
        const DrawErrorContext context(b, shader->word, pass_index(*shader, sort_key));
        ID3D12PipelineState *pipeline =
            find_pipeline_state(*resources, pipeline_hash, *pass, declaration, primitive.topology_type,
                                render_target_count, formats, formats[SLOTS], 0, &context);
        // The cached hash is left as it was, so the next batch with this pipeline looks it up
        // again.
        if (!pipeline) return false;
        cache.pipeline_hash = pipeline_hash;
        l->SetPipelineState(pipeline);
    }
    const u32 stencil_ref = pass->depth_stencil.stencil_ref[0];
    if (stencil_ref != cache.stencil_ref) {
        cache.stencil_ref = stencil_ref;
        l->OMSetStencilRef(stencil_ref);
    }
    if (vertex_buffers_changed) l->IASetVertexBuffers(0, vertex_count, cache.vertex_buffers);
    if (u32(primitive.topology) != cache.topology) {
        cache.topology = primitive.topology;
        l->IASetPrimitiveTopology(primitive.topology);
    }
    if (indexed)
        l->DrawIndexedInstanced(primitive.per_primitive * primitive_count + primitive.extra, b.instance_count,
                                b.first_index, INT(b.first_vertex), 0);
    else
        l->DrawInstanced(b.vertex_count, b.instance_count, b.first_vertex, 0);
    return true;
}

// Records one compute batch, on the segment's compute list if `async` is set and on the graphics
// list otherwise. Returns false if the pass, its bindings or its pipeline are not to be had, in
// which case no dispatch is made.
bool RecordingState::dispatch(const u8 *record, u64 sort_key, bool async) {
    const DrawRecord b = load_record<DrawRecord>(record);
    const d3d12_shader_object *shader = nullptr;
    const D3D12ShaderPass *pass = batch_pass(*resources, b, sort_key, shader);
    if (!pass) return false;
    if (async && lists->current().compute.empty()) begin_compute_list();
    ID3D12GraphicsCommandList *target = async ? lists->current().compute.back()->list : list;
    const u8 *block = b.constant_offset ? record + b.constant_offset : shader->default_block;
    if (root_signature_id != pass->root_signature) {
        root_signature = resources->root_signatures[pass->root_signature];
        root_signature_id = pass->root_signature;
        target->SetComputeRootSignature(root_signature->root_signature);
    }
    TempAllocator512 temp;
    Array<D3D12_RESOURCE_BARRIER> barriers(temp);
    if (!bind_compute(target, *pass, *this, shader->variables, block, async, barriers, root_signature))
        return false;
    // Pending transitions go to the graphics list even for an async dispatch; the barriers that
    // binding collected in `barriers` go to the compute list.
    flush_barriers();
    if (async && barriers.size()) target->ResourceBarrier(barriers.size(), barriers.data());
    const u32 key[2] = {pass->state_hash, 0};
    const u64 pipeline_hash = murmur_hash_64(key, sizeof key, 0);
    if (pipeline_hash != cache.pipeline_hash) {
        // Names the dispatch, as a draw does.
        const DrawErrorContext context(b, shader->word, pass_index(*shader, sort_key));
        // A compute pipeline has no vertex layout, topology or targets, hence the null and zero
        // arguments and a key made from the pass alone.
        ID3D12PipelineState *pipeline =
            find_pipeline_state(*resources, pipeline_hash, *pass, nullptr, 0, 0, formats, 0, 1, &context);
        if (!pipeline) return false;
        cache.pipeline_hash = pipeline_hash;
        target->SetPipelineState(pipeline);
    }
    target->Dispatch(b.group_count[0], b.group_count[1], b.group_count[2]);
    return true;
}

// Ends the current segment at a fence and opens the next. A handle that names no fence is logged,
// but the split still happens, with a null fence in the sync point.
void RecordingState::split_segment(u32 fence_handle, u32 operation, u32 queue) {
    const u32 s = resources->entry(fence_handle);
    d3d12_render_fence *fence = nullptr;
    if (type_of(fence_handle) == RenderResource::DEVICE_FENCE && s < resources->fences.records.size())
        fence = &resources->fences.records[s];
    else
        logging::log(LOG_ERROR, CHANNEL, temp_printf("Fence command of %#x names no fence", fence_handle));
    CommandListSegment &segment = lists->current();
    segment.sync = make_new<QueueSyncPoint>(*lists->allocator, QueueSyncPoint{fence, operation, queue});
    // The barriers belong to work before the fence, and a closed list accepts no more commands, so
    // they are flushed first.
    flush_barriers();
    close_and_release(segment.graphics.back());
    // Every open list of the segment is closed, whichever queue the point is on: a later segment
    // begins lists of its own and would leave these open.
    close_compute_list();
    if (!segment.copy.empty()) close_and_release(segment.copy.back());
    // Counted before the new segment is opened, while `segment` is still the current one. After
    // the first split of a range that began at 0 this is 1, and the new list's tracker gets owner
    // 1 + 1 - 1 = 1.
    earlier_graphics_lists += segment.graphics.size();
    lists->open_segment();
    begin_graphics_list();
}

// Ends the recording of a range. Only the last segment is handled, as split_segment has already
// closed the lists of those before it.
void RecordingState::close_range() {
    flush_barriers();
    CommandListSegment &s = lists->current();
    close_and_release(s.graphics.back());
    if (!s.copy.empty()) close_and_release(s.copy.back());
    close_compute_list();
}

// Brings this state to where the summarized commands left off. The summary holds pointers into the
// command streams, so those must still be alive.
void RecordingState::apply_summary(const RangeSummary &summary) {
    for (u32 i = 0; i < RangeSummary::SLOTS; ++i) {
        const RangeSummary::Target &t = summary.targets[i];
        if (t.set) set_render_target(t.payload);
    }
    const RangeSummary::Target &d = summary.depth_stencil;
    if (d.set) set_depth_stencil(d.payload);
    // The null list means there is nothing to record on; the call is made for the state it leaves
    // behind.
    if (summary.viewports) set_viewports(nullptr, summary.viewports);
    if (summary.scissor) set_scissor_rects(nullptr, summary.scissor);
    const DynamicDataBindings &b = summary.dynamic;
    for (u32 i = 0; i < b.count; ++i)
        resources->update_dynamic(*dynamic_table, *b.descriptors[i], b.data[i]);
}

// Folds one entry into `summary` and stages its resource updates in `batch`. Entries have to come
// in sort order, because a later target, viewport or scissor record replaces the earlier one.
// Nothing is recorded on a command list, and draws are passed over.
void pre_parallel_dispatch_record(RangeSummary &summary, RecordingState &state, const CommandEntry &entry,
                                  D3D12UploadBatch &batch) {
    d3d12_resource_context &c = *state.resources;
    for_each_record(entry, [&](u32 kind, const u8 *p) {
        const RenderResource &d = *reinterpret_cast<const RenderResource *>(p);
        switch (kind) {
        case RENDER_COMMAND_UPDATE_VERTEX_BUFFER:
        case RENDER_COMMAND_UPDATE_INDEX_BUFFER:
        case RENDER_COMMAND_UPDATE_RAW_BUFFER:
        case RENDER_COMMAND_UPDATE_CONSTANT_BUFFER:
            stage_update(c, d, record_data(kind, p), batch);
            break;
        case RENDER_COMMAND_UPDATE_TEXTURE: {
            // The pointers sit unaligned in the stream.
            const TextureUpdateRecord r = load_record<TextureUpdateRecord>(p);
            const u32 n = r.surface_count;
            TempAllocator512 temp;
            // Room for at least one pointer is asked for, so a texture update without surfaces
            // does not request an empty block.
            const void **pointers = static_cast<const void **>(
                temp.allocate(sizeof(void *) * (n ? n : 1), alignof(void *)).pointer);
            memcpy(pointers, p + r.surface_offset, sizeof(void *) * n);
            const TextureInitialData data = {n, pointers};
            stage_update(c, d, &data, batch);
            break;
        }
        case RENDER_COMMAND_FRAME_VERTEX_DATA:
        case RENDER_COMMAND_FRAME_INDEX_DATA:
        case RENDER_COMMAND_FRAME_RAW_DATA:
            bind_dynamic_data(summary.dynamic, &d, record_data(kind, p));
            break;
        case RENDER_COMMAND_SET_RENDER_TARGET: {
            const SetRenderTargetRecord r = load_record<SetRenderTargetRecord>(p);
            // Keeps the payload's address, not a copy, for apply_summary to read later. A slot
            // outside the summary is ignored rather than written past the array.
            if (r.slot < RangeSummary::SLOTS) summary.targets[r.slot] = {p, r.handle, 1};
            break;
        }
        case RENDER_COMMAND_SET_DEPTH_STENCIL:
            summary.depth_stencil = {p, load_record<SetDepthStencilRecord>(p).handle, 1};
            break;
        case RENDER_COMMAND_SET_VIEWPORTS:
            summary.viewports = p;
            break;
        case RENDER_COMMAND_SET_SCISSOR:
            summary.scissor = p;
            break;
        default:
            break;
        }
    });
}

} // namespace tarrowen
