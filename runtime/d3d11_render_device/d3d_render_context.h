#pragma once

#include "d3d11/d3d11.h"
#include "d3d11_render_device/d3d_geometry.h"
#include "foundation/types.h"

namespace tarrowen {

class D3DRenderDevice;
class D3DResourceManager;

// The shader-resource views one stage has bound, and the slots changed since the last reset:
// [first, end) is what the next commit hands to the device context.
struct StageViewTable {
    enum : u32 { SLOTS = 128 };
    ID3D11ShaderResourceView *views[SLOTS] = {};
    u32 first = 0;
    u32 end = 0; // one past the highest slot that may hold a view
};

// The views a stage's shader asks for, in slot order.
struct StageViewList {
    u32 count;
    ID3D11ShaderResourceView *const *views;
};

enum ShaderStage : u32 {
    STAGE_VERTEX,
    STAGE_HULL,
    STAGE_DOMAIN,
    STAGE_GEOMETRY,
    STAGE_PIXEL,
    STAGE_COMPUTE,
    STAGE_COUNT
};

// Executes commands on one device context, immediate or deferred, keeping what it bound so that
// the device context is called only for changes. Used by one thread at a time.
class D3DRenderContext {
public:
    D3DRenderContext(D3DRenderDevice &device, D3DResourceManager &resources, ID3D11DeviceContext *context);

    // Empties the stage tables.
    void reset();

    // Binds the list on the stage: one call for whatever changed (stale slots past the list are
    // nulled in it), none when the list matches what is bound.
    void commit_vs_resources(const StageViewList &list) { commit_resources(STAGE_VERTEX, list); }
    void commit_hs_resources(const StageViewList &list) { commit_resources(STAGE_HULL, list); }
    void commit_ds_resources(const StageViewList &list) { commit_resources(STAGE_DOMAIN, list); }
    void commit_gs_resources(const StageViewList &list) { commit_resources(STAGE_GEOMETRY, list); }
    void commit_ps_resources(const StageViewList &list) { commit_resources(STAGE_PIXEL, list); }
    void commit_cs_resources(const StageViewList &list) { commit_resources(STAGE_COMPUTE, list); }
    void commit_resources(ShaderStage stage, const StageViewList &list);

    D3DRenderDevice &device;
    D3DResourceManager &resources;
    ID3D11DeviceContext *context;
    StageViewTable stage_views[STAGE_COUNT];
    // Lowered by each render-target copy; the draw path sets it when it ends the copy frame.
    i32 copy_counter = 0;
    // The copy scope the render-target copies of this context are keyed in.
    u32 copy_scope = 0;
    // Per-frame geometry; the device starts both over after each present that was shown.
    D3DDynamicVertexBuffer dynamic_vertices{*this};
    D3DDynamicIndexBuffer dynamic_indices{*this};
};

} // namespace tarrowen
