#pragma once

#include "d3d11/d3d11.h"
#include "d3d11_render_device/d3d_geometry.h"
#include "d3d11_render_device/d3d_instance_merge_batch.h"
#include "d3d11_render_device/d3d_render_target_state.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/collection/array.h"
#include "foundation/types.h"

#include <cstring>

namespace tarrowen {

class D3DRenderDevice;
class D3DResourceManager;
class InstanceMerger;
struct CommandEntry;
struct D3DRenderTarget;
struct D3DShader;
struct D3DShaderPass;
struct D3DShaderStage;

// Render targets to bind as unordered-access views, in slot order (null entries allowed).
struct UnorderedTargetList {
    u32 count;
    D3DRenderTarget *const *targets;
};

// An input layout made during the current execution, handed to its declaration afterwards.
struct ExecutionInputLayout {
    u32 declaration;
    const D3DShaderStage *stage;
    ID3D11InputLayout *layout;
};

struct VertexBufferSlot {
    ID3D11Buffer *buffer;
    u32 stride, offset;
};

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
    // Entries with sort-key bit 27 are queued into the instance merge batch; a group closes at the
    // first entry lacking a bit of its key, and the open one at the end of the execution.
    void execute(u32 count, const CommandEntry *entries);
    // Only the entries' buffer updates and layer starts, on the main context: dispatch_deferred
    // makes the updates before the jobs record, which then leave them out, and counts the layers
    // (copy_layer, copy_scope) to tell each job where its slice starts.
    void run_ahead_of_jobs(u32 count, const CommandEntry *entries);
    // Only the entry's records that set state (targets, viewports, scissors, stream output): a
    // deferred job starts from the state of the raw range before its slice, whose clears, updates
    // and draws the job before it has done.
    void restore_state(const CommandEntry &entry);
    void flush_batch();
    // One draw or dispatch record (kind 16) with its entry's sort key.
    void draw(const u8 *record, u64 sort_key);
    // Binds the state objects the pass's variable-driven blocks give for these constants; the
    // blocks themselves are not written, so contexts drawing one pass at once do not race.
    bool apply_variable_states(const D3DShaderPass &pass, const D3DShader &shader, const u8 *constants);
    // The phases of a draw.
    void apply_pass_states(const D3DShaderPass &pass);
    void bind_pass_stages(const D3DShaderPass &pass, const D3DShader &shader, const u8 *constants,
                          bool pass_changed);
    bool bind_input_streams(const DrawRecord &r, const u8 *record, const D3DShaderPass &pass, bool &indexed);
    void issue_draw(const DrawRecord &r, const D3DShaderPass &pass, bool indexed);
    ID3D11InputLayout *input_layout(u32 declaration, const D3DShaderStage *stage);
    void release_input_layouts();
    // Which of an entry's records execute_records runs.
    enum Records : u32 {
        ALL_RECORDS,
        STATE_RECORDS, // those restore_state takes
        // Vertex, index and raw buffer updates: they write the shared buffer records through the
        // immediate context, so with deferred contexts the render thread makes them before the
        // jobs record (with the layer starts, which it counts), and the jobs run everything else.
        AHEAD_OF_JOBS,
        JOB_RECORDS,
    };
    // One entry's records in order, those `records` names.
    void execute_records(const CommandEntry &entry, Records records);
    void bind_ps_unordered_access_views(const UnorderedTargetList &list);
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

    enum : u32 { VIEWPORTS = 16, VERTEX_SLOTS = 16 };

    // What was last handed to the device context, so that only changes are set.
    struct StateCache {
        const D3DShaderPass *pass;
        ID3D11RasterizerState *rasterizer;
        ID3D11DepthStencilState *depth_stencil;
        u32 stencil_ref;
        ID3D11BlendState *blend;
        u32 sample_mask;
        float blend_factor[4];
        ID3D11DeviceChild *shaders[STAGE_COUNT];
        ID3D11InputLayout *input_layout;
        u32 topology;
        ID3D11Buffer *index_buffer;
        u32 index_format, index_offset;
        VertexBufferSlot vertex_buffers[VERTEX_SLOTS];
    };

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
    StateCache cache;
    // The states the current draw binds: the pass's own, or the preview of its variable values.
    ID3D11RasterizerState *draw_rasterizer = nullptr;
    ID3D11DepthStencilState *draw_depth_stencil = nullptr;
    ID3D11BlendState *draw_blend = nullptr;
    Array<ExecutionInputLayout> execution_layouts;
    // Lowered by each render-target copy; the draw path sets it when it ends the copy frame.
    i32 copy_counter = 0;
    // The copy scope the render-target copies of this context are keyed in.
    u32 copy_scope = 0;
    // A deferred job's context: the layer whose render-target copies it reads, counted from the
    // frame's first by the render thread up to the job's slice and by the job within it. The main
    // context reads the copy cache's current layer.
    u32 copy_layer = 0;
    // Per-frame geometry; the device starts both over after each present that was shown.
    D3DDynamicVertexBuffer dynamic_vertices{*this};
    D3DDynamicIndexBuffer dynamic_indices{*this};
    InstanceMergeBatch batch;
    // A deferred context's recording, from the end of its job until the immediate context runs it.
    ID3D11CommandList *command_list = nullptr;
    // Whether execute hands its input layouts on at its end. A job's context leaves that to the
    // render thread: declarations take layouts one thread at a time.
    bool hand_on_layouts = true;
    // A deferred job's context: the render thread made the frame's buffer updates (AHEAD_OF_JOBS).
    bool buffers_updated = false;
    // 0 for the main context; a deferred job's context: its job index + 1, the order its list runs.
    u32 job_order = 0;
    // Set for an execution whose batches the merger gathered ahead: a batch's first item draws the
    // whole batch, and `merged_items` counts the items drawn so.
    InstanceMerger *merger = nullptr;
    u32 merged_items = 0;
};

} // namespace tarrowen
