/*
 * Tracks which targets a render context writes to and sends them to the device context when
 * needed. The setters resolve a handle to its record, drop the record's shader-resource and
 * unordered-access bindings and raise a dirty flag; apply() and apply_stream_output() later turn
 * the stored state into views and buffers and lower the flag. Unordered-access targets are bound
 * at once instead, after any pending apply(). The stage view tables of the owning context are
 * edited here too, so that they agree with what is really bound.
 */
#include "d3d11_render_device/d3d_render_target_state.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_resource_manager.h"

#include <cstring>

namespace tarrowen {

namespace {

// Halves the size once per mip level but never below one pixel: 1920 at mip 3 gives 240, while 4
// at mip 3 shifts down to 0 and gives 1.
float level_extent(u32 size, u32 mip) {
    const u32 e = size >> mip;
    return float(e ? e : 1);
}

// A missing slice or mip gives null, which apply() binds as an empty slot and clear() skips.
template <typename T> T *view_at(const Array<ComHolder<T>> &list, u32 index) {
    return index < list.size() ? list[index].object : nullptr;
}

} // namespace

// Resets the bookkeeping only and makes no device call, which lets the constructor use it.
// Bindings on a live context have to be removed first, as reset() does.
void D3DRenderTargetState::forget() {
    dirty = 0;
    for (u32 i = 0; i < COLOUR_SLOTS; ++i) {
        handles[i] = NO_TARGET;
        targets[i] = nullptr;
        slices[i] = 0;
        views[i] = {};
        applied[i] = nullptr;
        unordered_targets[i] = nullptr;
        unordered_views[i] = nullptr;
        initial_counts[i] = 0;
    }
    depth_handle = NO_TARGET;
    depth_target = nullptr;
    depth_slice = mip = depth_mip = 0;
    applied_depth = nullptr;
    colour_size[0] = colour_size[1] = depth_size[0] = depth_size[1] = 0.0f;
    stream_output_dirty = 0;
    for (u32 i = 0; i < STREAM_OUTPUT_SLOTS; ++i) {
        stream_output_handles[i] = NO_TARGET;
        stream_output_offsets[i] = 0;
    }
}

void D3DRenderTargetState::set_render_target(u32 slot, u32 handle, const TargetView &view) {
    if (slot >= COLOUR_SLOTS) return;
    D3DRenderTarget *record = handle == NO_TARGET ? nullptr : owner.resources.render_target(handle);
    // Records are compared, not handles, so a handle that resolves to no record is the same as an
    // empty slot.
    if (record == targets[slot] && view.slice == slices[slot] && view.mip == mip) return;
    if (record) {
        if (record->description) {
            colour_size[0] = level_extent(record->description->width, view.mip);
            colour_size[1] = level_extent(record->description->height, view.mip);
        }
        // Direct3D 11 does not keep a resource bound for shader reads while it is bound for
        // output, so the reads are removed here, where the stage tables can be updated with them.
        unbind_shader_resource(*record);
        unbind_unordered_access(*record);
    }
    handles[slot] = record ? handle : u32(NO_TARGET);
    targets[slot] = record;
    slices[slot] = view.slice;
    views[slot] = view;
    // The shared mip is stored even when the slot is being emptied, so the view passed then still
    // decides the level of the other colour slots.
    mip = view.mip;
    dirty = 1;
}

void D3DRenderTargetState::set_depth_target(u32 handle, const TargetView &view) {
    D3DRenderTarget *record = handle == NO_TARGET ? nullptr : owner.resources.render_target(handle);
    if (record == depth_target && view.slice == depth_slice && view.mip == depth_mip) return;
    if (record) {
        if (record->description) {
            depth_size[0] = level_extent(record->description->width, view.mip);
            depth_size[1] = level_extent(record->description->height, view.mip);
        }
        unbind_shader_resource(*record);
        unbind_unordered_access(*record);
    }
    // An unresolved handle is stored as NO_TARGET, so that forget_target() cannot match a slot
    // that holds no record.
    depth_handle = record ? handle : u32(NO_TARGET);
    depth_target = record;
    depth_slice = view.slice;
    depth_mip = view.mip;
    dirty = 1;
}

ID3D11DepthStencilView *D3DRenderTargetState::depth_view() const {
    if (!depth_target) return nullptr;
    // The colour slots' mip level picks the view; the depth slot's own only sizes the target.
    return view_at(depth_target->depth_views, depth_slice * depth_target->mips + mip);
}

void D3DRenderTargetState::apply(const u8 *srgb) {
    for (u32 i = 0; i < COLOUR_SLOTS; ++i) {
        const D3DRenderTarget *t = targets[i];
        if (!t) {
            applied[i] = nullptr;
            continue;
        }
        // Views are laid out slice by slice with all mips of a slice together: with 5 mips, slice
        // 2 at mip 1 is view 11.
        const u32 index = slices[i] * t->mips + mip;
        applied[i] = srgb && srgb[i] ? view_at(t->srgb_target_views, index) : view_at(t->target_views, index);
    }
    applied_depth = depth_view();
    {
        d3d11::RecordCall record_call;
        owner.context->OMSetRenderTargetsAndUnorderedAccessViews(COLOUR_SLOTS, applied, applied_depth, 0, 0,
                                                                 nullptr, nullptr);
    }
    dirty = 0;
    // Comes after the targets are settled, because the viewports are scaled by their size.
    owner.apply_viewports();
}

// Reads targets rather than applied, so a target can be cleared before the next apply(). The plain
// views are used even where apply() would choose the sRGB ones.
void D3DRenderTargetState::clear(u32 flags) {
    d3d11::RecordCall record_call;
    if (flags & 1) {
        for (u32 i = 0; i < COLOUR_SLOTS && targets[i]; ++i) {
            const D3DRenderTarget &t = *targets[i];
            ID3D11RenderTargetView *v = view_at(t.target_views, slices[i] * t.mips + mip);
            if (!v) continue;
            const float *colour = t.description ? t.description->clear_color : nullptr;
            const FLOAT zero[4] = {0, 0, 0, 0};
            owner.context->ClearRenderTargetView(v, colour ? colour : zero);
        }
    }
    if ((flags & 6) && depth_target && !depth_target->depth_views.empty()) {
        // Shifting moves our depth and stencil bits onto D3D11_CLEAR_DEPTH (1) and
        // D3D11_CLEAR_STENCIL (2): flags 2 gives 1, 4 gives 2 and 6 gives 3. Depth is cleared to
        // 1.0 and stencil to 0.
        if (ID3D11DepthStencilView *v = depth_view())
            owner.context->ClearDepthStencilView(v, (flags >> 1) & 3, 1.0f, 0);
    }
}

// Without a device context only the stored state is cleared.
void D3DRenderTargetState::reset() {
    if (owner.context) {
        d3d11::RecordCall record_call;
        ID3D11RenderTargetView *no_targets[COLOUR_SLOTS] = {};
        owner.context->OMSetRenderTargets(COLOUR_SLOTS, no_targets, nullptr);
        ID3D11Buffer *no_buffers[STREAM_OUTPUT_SLOTS] = {};
        const UINT offsets[STREAM_OUTPUT_SLOTS] = {};
        owner.context->SOSetTargets(STREAM_OUTPUT_SLOTS, no_buffers, offsets);
        ID3D11UnorderedAccessView *no_views[COLOUR_SLOTS] = {};
        owner.context->CSSetUnorderedAccessViews(0, COLOUR_SLOTS, no_views, nullptr);
        owner.context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL,
                                                                 nullptr, nullptr, 0, 0, nullptr, nullptr);
    }
    forget();
}

void D3DRenderTargetState::unbind_shader_resource(const D3DRenderTarget &record) {
    ID3D11ShaderResourceView *const own[2] = {record.view.object, record.srgb_view.object};
    ID3D11ShaderResourceView *none = nullptr;
    for (u32 stage = 0; stage < STAGE_COUNT; ++stage) {
        StageViewTable &t = owner.stage_views[stage];
        for (u32 i = t.first; i < t.end; ++i) {
            // Empty entries are skipped first, because a target without an sRGB view has null in
            // own and would otherwise match them.
            if (!t.views[i] || (t.views[i] != own[0] && t.views[i] != own[1])) continue;
            t.views[i] = nullptr;
            set_stage_resources(owner.context, ShaderStage(stage), i, 1, &none);
        }
    }
}

// Only slots recorded in unordered_targets are looked at, so a target that was never bound for
// writing costs no device call.
void D3DRenderTargetState::unbind_unordered_access(const D3DRenderTarget &record) {
    ID3D11UnorderedAccessView *none = nullptr;
    for (u32 i = 0; i < COLOUR_SLOTS; ++i) {
        if (unordered_targets[i] != &record) continue;
        unordered_targets[i] = nullptr;
        unordered_views[i] = nullptr;
        d3d11::RecordCall record_call;
        owner.context->CSSetUnorderedAccessViews(i, 1, &none, nullptr);
    }
}

void D3DRenderTargetState::set_unordered_access_targets(u32 mode, u32 count, D3DRenderTarget *const *list) {
    const u32 n = count < COLOUR_SLOTS ? count : u32(COLOUR_SLOTS);
    for (u32 i = 0; i < n; ++i) {
        D3DRenderTarget *t = list[i];
        unordered_targets[i] = t;
        // A null entry in the list stores a null view, so the call below unbinds that slot. Slots
        // from n upwards keep what they had.
        unordered_views[i] = t ? t->unordered_view.object : nullptr;
        if (!t) continue;
        unbind_shader_resource(*t);
        // A compute write to a bound target would race with the output merger.
        if (mode == 1 && t->description) forget_target(t->description->resource.handle);
    }
    // Pending targets go out before the views are bound. For compute this takes a target dropped
    // by the loop off the output merger first; for mode 0 the KEEP flag preserves whatever targets
    // the device context has, so they must already be the current ones.
    if (dirty) apply(nullptr);
    d3d11::RecordCall record_call;
    if (mode == 1)
        owner.context->CSSetUnorderedAccessViews(0, n, unordered_views, nullptr);
    else
        owner.context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL,
                                                                 nullptr, nullptr, 0, n, unordered_views,
                                                                 initial_counts);
}

// Matches by handle and leaves the device context alone; the slot is really unbound by the next
// apply(), which the dirty flag asks for.
void D3DRenderTargetState::forget_target(u32 handle) {
    for (u32 i = 0; i < COLOUR_SLOTS; ++i) {
        if (handles[i] != handle) continue;
        handles[i] = NO_TARGET;
        targets[i] = nullptr;
        applied[i] = nullptr;
        dirty = 1;
    }
    if (depth_handle == handle) {
        depth_handle = NO_TARGET;
        depth_target = nullptr;
        applied_depth = nullptr;
        dirty = 1;
    }
}

void D3DRenderTargetState::set_stream_output(u32 slot, u32 handle, u32 offset) {
    if (slot >= STREAM_OUTPUT_SLOTS) return;
    if (stream_output_handles[slot] == handle && stream_output_offsets[slot] == offset) return;
    stream_output_handles[slot] = handle;
    stream_output_offsets[slot] = offset;
    stream_output_dirty = 1;
}

// Handles are resolved here rather than when they are set, so a buffer replaced in between is
// picked up. A handle of another type, or one without a resource, binds null in its slot.
void D3DRenderTargetState::apply_stream_output() {
    ID3D11Buffer *buffers[STREAM_OUTPUT_SLOTS] = {};
    for (u32 i = 0; i < STREAM_OUTPUT_SLOTS; ++i) {
        const u32 h = stream_output_handles[i];
        if (h == NO_TARGET) continue;
        D3DResource *r = nullptr;
        if (render_resource_handle::type(h) == RenderResource::VERTEX_BUFFER) {
            if (D3DVertexBuffer *b = owner.resources.vertex_buffer(h)) r = b->resource;
        } else if (render_resource_handle::type(h) == RenderResource::RAW_BUFFER) {
            if (D3DRawBuffer *b = owner.resources.raw_buffer(h)) r = b->resource;
        }
        buffers[i] = r ? static_cast<ID3D11Buffer *>(r->resource) : nullptr;
    }
    d3d11::RecordCall record_call;
    owner.context->SOSetTargets(STREAM_OUTPUT_SLOTS, buffers, stream_output_offsets);
    stream_output_dirty = 0;
}

// The sizes were taken at the bound mip level, so a 1024 wide target set at mip 1 gives 512.
void D3DRenderTargetState::reference_size(float &width, float &height) const {
    const float *size = targets[0] ? colour_size : depth_size;
    width = size[0];
    height = size[1];
}

} // namespace tarrowen
