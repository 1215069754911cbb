#pragma once

#include "d3d11/d3d11.h"
#include "d3d11_render_device/d3d_geometry.h"
#include "d3d11_render_device/d3d_render_target_state.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/types.h"

namespace tarrowen {

class D3DRenderDevice;
class D3DResourceManager;
struct CommandEntry;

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

// The stage's SetShaderResources.
void set_stage_resources(ID3D11DeviceContext *context, ShaderStage stage, u32 first, u32 count,
                         ID3D11ShaderResourceView *const *views);

// Executes commands on one device context, immediate or deferred, keeping what it bound so that
// the device context is called only for changes. Used by one thread at a time.
class D3DRenderContext {
public:
    D3DRenderContext(D3DRenderDevice &device, D3DResourceManager &resources, ID3D11DeviceContext *context);

    // Back to the default state: ClearState, no targets, one whole-target viewport and scissor,
    // empty stage tables.
    void reset();

    // Walks each entry's records in order: resource updates, targets, viewports, scissors, clears,
    // copy scopes, mips, callbacks, stream output and markers. Draws are not executed yet.
    void execute(u32 count, const CommandEntry *entries);
    // Normalised rectangles, kept and turned into pixels of the reference target size.
    void set_viewports(u32 count, const ViewportRect *viewports);
    void set_scissor_rects(u32 count, const RelativeRect *rects);
    void apply_viewports();

    // Binds the list on the stage: one call for whatever changed (stale slots past the list are
    // nulled in it), none when the list matches what is bound.
    void commit_vs_resources(const StageViewList &list) { commit_resources(STAGE_VERTEX, list); }
    void commit_hs_resources(const StageViewList &list) { commit_resources(STAGE_HULL, list); }
    void commit_ds_resources(const StageViewList &list) { commit_resources(STAGE_DOMAIN, list); }
    void commit_gs_resources(const StageViewList &list) { commit_resources(STAGE_GEOMETRY, list); }
    void commit_ps_resources(const StageViewList &list) { commit_resources(STAGE_PIXEL, list); }
    void commit_cs_resources(const StageViewList &list) { commit_resources(STAGE_COMPUTE, list); }
    void commit_resources(ShaderStage stage, const StageViewList &list);

    enum : u32 { VIEWPORTS = 16 };

    D3DRenderDevice &device;
    D3DResourceManager &resources;
    ID3D11DeviceContext *context;
    D3DRenderTargetState render_targets{*this};
    ViewportRect viewports[VIEWPORTS];
    D3D11_VIEWPORT viewport_pixels[VIEWPORTS];
    u32 viewport_count = 0;
    RelativeRect scissors[VIEWPORTS];
    D3D11_RECT scissor_pixels[VIEWPORTS];
    u32 scissor_count = 0;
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
