/*
 * Keeps the targets, depth stencil, viewports, scissor rectangle and blend factor that commands
 * ask for, and passes them to a D3D12 command list when they have changed. The setters store
 * values and raise flags; apply_render_targets turns the stored slots into descriptor handles,
 * queues the state transitions and binds everything. Target handles are resolved to records when
 * set and again in resolve_targets, because a back buffer's record moves with its swap chain.
 * Viewports and scissor rectangles are stored as fractions, so they need a bound target with a
 * nonzero size before they can be sent.
 */
#include "d3d12_render_device/device/d3d12_recording_state.h"

#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device/d3d12_texture_formats.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// The caches and the arrays handed to the list hold 6; a command with more is cut to them.
u32 clamped(u32 count, const char *what) {
    if (count <= RecordingState::MAX_VIEWPORTS) return count;
    logging::log(LOG_ERROR, "d3d12 render device",
                 temp_printf("%u %s set at once: only the first %u are used", count, what,
                             u32(RecordingState::MAX_VIEWPORTS)));
    return RecordingState::MAX_VIEWPORTS;
}

// Rounds down to whole pixels: a size of 1001 with a fraction of 0.5 gives 500.
float scaled(u32 size, float fraction) {
    return floorf(float(size) * fraction);
}

} // namespace

// The blend factor starts at -1, which differs from ordinary factors in 0 to 1, so the first
// set_blend_factor sends its value. It stays outside reset_render_targets, which leaves the factor
// as the list last got it.
RecordingState::RecordingState(Allocator &a, D3D12RenderDevice &d)
    : device(&d), resources(d.resources), root_arguments(a) {
    reset_render_targets();
    for (float &f : blend_factor)
        f = -1.0f;
    memset(&cache, 0, sizeof cache);
}

void RecordingState::reset_render_targets() {
    render_targets_changed = depth_stencil_changed = 0;
    for (TargetSlot &s : slots)
        s = {nullptr, UNBOUND, 0, 0};
    for (u32 &f : formats)
        f = 0;
    for (u8 &s : srgb)
        s = 0;
    target_width = target_height = 0;
    depth_stencil = {nullptr, UNBOUND, 0, 0, 0, 0};
    format_hash = 0;
    render_target_count = 0;
    memset(viewports, 0, sizeof viewports);
    scissor = {};
    viewport_count = 0;
}

// Bits 26 to 29 of the handle hold the resource type. Back buffers are looked up in the device's
// swap-chain entries, since the buffer behind one handle changes with each present; the other two
// target types come from the resource context.
d3d12_gpu_record *RecordingState::resolve_target(u32 handle) const {
    if (handle == UNBOUND) return nullptr;
    const u32 type = (handle >> 26) & 0xF;
    if (type == RenderResource::BACK_BUFFER) {
        // The index is checked against the buffer count because release_back_buffers sets that
        // count to 0; until the records are made again the handle resolves to null.
        for (D3D12SwapChain &e : device->swap_chain_entries)
            if (e.in_use && e.back_buffer_handle == handle)
                return e.current_back_buffer < e.back_buffer_count ? &e.back_buffers[e.current_back_buffer]
                                                                   : nullptr;
        return nullptr;
    }
    if (type != RenderResource::RENDER_TARGET && type != RenderResource::DEPENDENT_RENDER_TARGET)
        return nullptr;
    // A target the device made no resource for (its format has none) binds as no target.
    d3d12_gpu_record *r = resources->gpu_record(handle);
    return r && r->resource ? r : nullptr;
}

void RecordingState::resolve_targets() {
    for (TargetSlot &s : slots)
        s.record = resolve_target(s.handle);
    // If slot 0 resolves to nothing, the old size stays in place, but scale then reads the depth
    // stencil's size instead.
    if (slots[0].record) {
        target_width = slots[0].record->width >> slots[0].mip;
        target_height = slots[0].record->height >> slots[0].mip;
    }
    depth_stencil.record = resolve_target(depth_stencil.handle);
    if (depth_stencil.record) {
        depth_stencil.width = depth_stencil.record->width;
        depth_stencil.height = depth_stencil.record->height;
    }
    render_targets_changed = depth_stencil_changed = 1;
}

void RecordingState::set_render_target(u32 slot, u32 handle, u32 layer, u32 mip) {
    if (slot >= SLOTS) return;
    d3d12_gpu_record *record = resolve_target(handle);
    TargetSlot &s = slots[slot];
    // Records are compared, not handles, so the same back-buffer handle counts as a change once
    // its swap chain has moved to another buffer.
    if (record == s.record && layer == s.layer && mip == s.mip) return;
    // Slot 0 alone sets the size that viewports scale by. A target 1920 wide bound at mip 2 gives
    // 1920 >> 2 = 480.
    if (record && slot == 0) {
        target_width = record->width >> mip;
        target_height = record->height >> mip;
    }
    s = {record, handle, layer, mip};
    render_targets_changed = 1;
}

void RecordingState::set_depth_stencil(u32 handle, u32 slice, u32 mip) {
    d3d12_gpu_record *record = resolve_target(handle);
    DepthStencil &d = depth_stencil;
    if (record == d.record && slice == d.slice && mip == d.mip) return;
    if (record) {
        d.width = record->width;
        d.height = record->height;
    }
    d.record = record;
    d.handle = handle;
    d.slice = slice;
    d.mip = mip;
    depth_stencil_changed = 1;
}

// Slot 0 has priority over the depth stencil, so a depth-only pass scales by the depth stencil.
// With neither ever bound both results are 0, which the callers take as not ready.
void RecordingState::scale(u32 &width, u32 &height) const {
    width = slots[0].record ? target_width : depth_stencil.width;
    height = slots[0].record ? target_height : depth_stencil.height;
}

void RecordingState::set_viewports(ID3D12GraphicsCommandList *l, u32 count, const RecordingViewport *v) {
    count = clamped(count, "viewports");
    for (u32 i = 0; i < count; ++i) {
        // The flag is raised here and lowered after a send, so changes stored without a list, or
        // before a target exists, are still pending at the next call.
        if (memcmp(&viewports[i], &v[i], sizeof(RecordingViewport)) != 0) viewports_changed = 1;
        viewports[i] = v[i];
    }
    viewport_count = count;
    if (!l || !viewports_changed) return;
    u32 w, h;
    scale(w, h);
    // Before any target is bound (a pass that sets its viewport first) every viewport would be
    // empty, which the driver refuses: they stay changed and go with the targets.
    if (!w || !h) return;
    D3D12_VIEWPORT out[MAX_VIEWPORTS];
    for (u32 i = 0; i < count; ++i) {
        // On a 1920 by 1080 target, x 0.5, y 0, width 0.5 and height 1 become 960, 0, 960 and
        // 1080. The depth range is passed through unscaled.
        const RecordingViewport &c = viewports[i];
        out[i] = {scaled(w, c.x),      scaled(h, c.y), scaled(w, c.width),
                  scaled(h, c.height), c.min_depth,    c.max_depth};
    }
    l->RSSetViewports(count, out);
    viewports_changed = 0;
}

void RecordingState::set_scissor_rects(ID3D12GraphicsCommandList *l, u32 count, const RecordingRect *r) {
    count = clamped(count, "scissor rectangles");
    // The test of count comes first so that r[0] is not read for an empty set.
    if (count && memcmp(&scissor, &r[0], sizeof scissor) != 0) {
        scissor_changed = 1;
        scissor = r[0];
    }
    if (!l || !scissor_changed) return;
    u32 w, h;
    scale(w, h);
    if (!w || !h) return;
    D3D12_RECT out[MAX_VIEWPORTS];
    for (u32 i = 0; i < count; ++i) {
        // Left and top are floored first and the floored extent is added: on a width of 1920, x
        // 0.25 and width 0.5 give left 480 and right 480 + 960 = 1440.
        const LONG left = LONG(scaled(w, r[i].x)), top = LONG(scaled(h, r[i].y));
        out[i] = {left, top, left + LONG(scaled(w, r[i].width)), top + LONG(scaled(h, r[i].height))};
    }
    l->RSSetScissorRects(count, out);
    scissor_changed = 0;
}

// The transitions for all targets are queued first and flushed together, because a view may be
// cleared only once its resource is in the render-target or depth-write state.
void RecordingState::clear(ID3D12GraphicsCommandList *l, u32 flags) {
    // Shifted down, bits 1 and 2 match D3D12's depth (1) and stencil (2) clear flags: flags 7
    // gives 3, both, and flags 4 gives 2, stencil alone.
    const u32 depth_flags = (flags >> 1) & 3;
    if (flags & 1)
        for (const TargetSlot &s : slots)
            if (s.record) tracker->transition(s.record->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    if (depth_flags && depth_stencil.record)
        tracker->transition(depth_stencil.record->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    tracker->flush(l);
    if (flags & 1)
        for (const TargetSlot &s : slots)
            if (s.record)
                l->ClearRenderTargetView(s.record->target_handle, s.record->clear_color, 0, nullptr);
    if (depth_flags && depth_stencil.record)
        l->ClearDepthStencilView(depth_stencil.record->target_handle, D3D12_CLEAR_FLAGS(depth_flags), 1.0f, 0,
                                 0, nullptr);
}

void RecordingState::set_blend_factor(ID3D12GraphicsCommandList *l, const D3D12ShaderPass &pass) {
    if (memcmp(blend_factor, pass.blend.factor, sizeof blend_factor) == 0) return;
    l->OMSetBlendFactor(pass.blend.factor);
    memcpy(blend_factor, pass.blend.factor, sizeof blend_factor);
}

// Transitions go to the tracker passed in and are not flushed here, so the caller has to flush
// them before it draws.
void RecordingState::apply_render_targets(ID3D12GraphicsCommandList *l, d3d12_state_tracker &t,
                                          const u8 *pass_srgb) {
    const u32 increment = memory_services()->cpu_rtv_heap->increment;
    D3D12_CPU_DESCRIPTOR_HANDLE handles[SLOTS];
    render_target_count = 0;
    for (u32 i = 0; i < SLOTS; ++i) {
        const TargetSlot &s = slots[i];
        d3d12_gpu_record *r = s.record;
        // An empty slot writes zeros, so nothing from an earlier binding stays in the format hash,
        // and a gap below a bound slot gets a null handle.
        if (!r) {
            handles[i] = {0};
            formats[i] = 0;
            srgb[i] = 0;
            continue;
        }
        // Views lie in mip order within each layer: with 3 mips, layer 2 and mip 1 are view 3 * 2
        // + 1 = 7. If the target has a second set and the first holds 12 views, the sRGB view is 7
        // + 12 = 19.
        u32 view = r->mips * s.layer + s.mip;
        const bool use_srgb = (r->view_layout & render_target::TWO_SETS) && pass_srgb[i];
        if (use_srgb) view += (r->view_layout >> 8) & 0xFF;
        handles[i] = {r->target_handle.ptr + SIZE_T(view) * increment};
        formats[i] = r->view_formats[use_srgb ? 1 : 0];
        srgb[i] = pass_srgb[i];
        if (r->resource->subresource_count)
            t.transition_subresource(r->resource, s.mip, D3D12_RESOURCE_STATE_RENDER_TARGET, 0);
        else
            t.transition(r->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
        // With slots 0 and 2 bound the count ends at 3, so the list also gets the null handle of
        // slot 1.
        render_target_count = i + 1;
    }
    render_targets_changed = depth_stencil_changed = 0;
    const d3d12_gpu_record *ds = depth_stencil.record;
    if (ds) t.transition(ds->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    formats[SLOTS] = ds ? u32(depth_view_format(DXGI_FORMAT(ds->view_formats[0]))) : 0u;
    format_hash = murmur_hash_64(formats, sizeof formats, 0);
    l->OMSetRenderTargets(render_target_count, handles, FALSE, ds ? &ds->target_handle : nullptr);
    // Pixel values depend on the target size, so both flags are forced. The stored values are
    // passed back to their own setters, whose comparison finds no difference; without the flags
    // nothing would be sent.
    viewports_changed = scissor_changed = 1;
    set_viewports(l, viewport_count, viewports);
    const RecordingRect rect = scissor;
    set_scissor_rects(l, 1, &rect);
}

// Needed after a resize, when the back-buffer records are emptied and the stored sizes no longer
// hold.
void RecordingState::forget_render_targets(const Array<RecordingState *> &states) {
    for (RecordingState *s : states)
        s->reset_render_targets();
}

void RecordingState::forget_resource(const Array<RecordingState *> &states, u32 handle) {
    for (RecordingState *s : states) {
        // Every slot that holds it: a record left in a second slot would outlive its resource.
        for (TargetSlot &slot : s->slots)
            if (slot.handle == handle) {
                // The handle is cleared along with the record; otherwise resolve_targets would
                // look the released handle up again for the next list.
                slot.handle = UNBOUND;
                slot.record = nullptr;
            }
        if (s->depth_stencil.handle == handle) {
            s->depth_stencil.handle = UNBOUND;
            s->depth_stencil.record = nullptr;
        }
    }
}

} // namespace tarrowen
