/*
 * Keeps the state a render context tracks in step with its D3D11 device context: viewports and
 * scissors, and the shader-resource views of each stage. Rectangles are stored relative to the
 * target and turned into pixels by apply_viewports, so they can be worked out again for another
 * target size. View lists are compared with a per-stage table, and the device context is called
 * only on a difference. reset clears both sides together, since a table that outlived ClearState
 * would make later comparisons skip calls that are needed.
 */
#include "d3d11_render_device/d3d_render_context.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_resource_manager.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

D3DRenderContext::D3DRenderContext(D3DRenderDevice &d, D3DResourceManager &r, ID3D11DeviceContext *c)
    : device(d), resources(r), context(c), execution_layouts(r), batch(r, d) {
    reset();
}

void D3DRenderContext::reset() {
    if (context) {
        d3d11::RecordCall record_call;
        context->ClearState();
    }
    render_targets.reset();
    viewports[0] = {0, 0, 1, 1, 0, 1};
    viewport_count = 1;
    scissors[0] = {0, 0, 1, 1};
    scissor_count = 1;
    for (StageViewTable &t : stage_views)
        t = StageViewTable();
    memset(&cache, 0, sizeof cache);
    // Matches no real topology, so the first draw after a reset sets its own, even an undefined
    // one, whose value is 0.
    cache.topology = 0xFFFFFFFF;
}

void D3DRenderContext::set_viewports(u32 count, const ViewportRect *list) {
    viewport_count = count < VIEWPORTS ? count : u32(VIEWPORTS);
    for (u32 i = 0; i < viewport_count; ++i)
        viewports[i] = list[i];
    apply_viewports();
}

void D3DRenderContext::set_scissor_rects(u32 count, const RelativeRect *list) {
    scissor_count = count < VIEWPORTS ? count : u32(VIEWPORTS);
    for (u32 i = 0; i < scissor_count; ++i)
        scissors[i] = list[i];
    apply_viewports();
}

void D3DRenderContext::apply_viewports() {
    float w, h;
    render_targets.reference_size(w, h);
    // Whole pixels: each product is floored.
    for (u32 i = 0; i < viewport_count; ++i) {
        const ViewportRect &v = viewports[i];
        // On a 1920x1080 target {0.5, 0, 0.5, 1} becomes x 960, y 0, width 960, height 1080;
        // depths pass through unscaled.
        viewport_pixels[i] = {floorf(v.x * w),      floorf(v.y * h), floorf(v.width * w),
                              floorf(v.height * h), v.min_depth,     v.max_depth};
    }
    for (u32 i = 0; i < scissor_count; ++i) {
        const RelativeRect &r = scissors[i];
        const LONG left = LONG(floorf(r.x * w)), top = LONG(floorf(r.y * h));
        // D3D11_RECT wants edges, so the floored size is added to the floored origin: on a width
        // of 101, x 0.5 and width 0.5 give left 50 and right 100.
        scissor_pixels[i] = {left, top, left + LONG(floorf(r.width * w)), top + LONG(floorf(r.height * h))};
    }
    if (!context) return;
    d3d11::RecordCall record_call;
    context->RSSetViewports(viewport_count, viewport_pixels);
    context->RSSetScissorRects(scissor_count, scissor_pixels);
}

void set_stage_resources(ID3D11DeviceContext *context, ShaderStage stage, u32 first, u32 count,
                         ID3D11ShaderResourceView *const *views) {
    d3d11::RecordCall record_call;
    switch (stage) {
    case STAGE_VERTEX:
        context->VSSetShaderResources(first, count, views);
        break;
    case STAGE_HULL:
        context->HSSetShaderResources(first, count, views);
        break;
    case STAGE_DOMAIN:
        context->DSSetShaderResources(first, count, views);
        break;
    case STAGE_GEOMETRY:
        context->GSSetShaderResources(first, count, views);
        break;
    case STAGE_PIXEL:
        context->PSSetShaderResources(first, count, views);
        break;
    default:
        context->CSSetShaderResources(first, count, views);
        break;
    }
}

void D3DRenderContext::commit_resources(ShaderStage stage, const StageViewList &list) {
    StageViewTable &t = stage_views[stage];
    const u32 count = list.count < StageViewTable::SLOTS ? list.count : u32(StageViewTable::SLOTS);
    bool changed = false;
    for (u32 i = 0; i < count; ++i) {
        if (list.views[i] == t.views[i]) continue;
        if (i < t.first) t.first = i;
        if (i + 1 > t.end) t.end = i + 1;
        t.views[i] = list.views[i];
        changed = true;
    }
    // Views past the list stay bound unless nulled; the end mark is exclusive, so it never names
    // a slot past the table.
    u32 top = count;
    // If 5 views were bound and the list has 3, slots 3 and 4 are nulled and top becomes 5, so the
    // call below still covers them; the next commit finds them null and ends at 3.
    for (u32 i = count; i < t.end; ++i) {
        if (!t.views[i]) continue;
        t.views[i] = nullptr;
        changed = true;
        top = i + 1;
    }
    t.end = top;
    if (!changed) return;
    set_stage_resources(context, stage, t.first, t.end - t.first, t.views + t.first);
}

} // namespace tarrowen
