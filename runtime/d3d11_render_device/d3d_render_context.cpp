#include "d3d11_render_device/d3d_render_context.h"

#include "d3d11/driver_call.h"

namespace tarrowen {

D3DRenderContext::D3DRenderContext(D3DRenderDevice &d, D3DResourceManager &r, ID3D11DeviceContext *c)
    : device(d), resources(r), context(c) {}

void D3DRenderContext::reset() {
    for (StageViewTable &t : stage_views)
        t = StageViewTable();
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
    for (u32 i = count; i < t.end; ++i) {
        if (!t.views[i]) continue;
        t.views[i] = nullptr;
        changed = true;
        top = i + 1;
    }
    t.end = top;
    if (!changed) return;
    d3d11::RecordCall record_call;
    ID3D11ShaderResourceView *const *views = t.views + t.first;
    const UINT n = t.end - t.first;
    switch (stage) {
    case STAGE_VERTEX:
        context->VSSetShaderResources(t.first, n, views);
        break;
    case STAGE_HULL:
        context->HSSetShaderResources(t.first, n, views);
        break;
    case STAGE_DOMAIN:
        context->DSSetShaderResources(t.first, n, views);
        break;
    case STAGE_GEOMETRY:
        context->GSSetShaderResources(t.first, n, views);
        break;
    case STAGE_PIXEL:
        context->PSSetShaderResources(t.first, n, views);
        break;
    default:
        context->CSSetShaderResources(t.first, n, views);
        break;
    }
}

} // namespace tarrowen
