#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"

#include <atomic>

namespace tarrowen {

class D3D12RenderDevice;
class D3D12ShaderPass;
class d3d12_resource_context;
class d3d12_state_tracker;
class D3D12UploadBatch;
struct CommandEntry;
struct CommandListSet;
struct RangeRings;
struct RangeSummary;
struct d3d12_command_list;
struct d3d12_gpu_record;
struct d3d12_root_signature;
struct DynamicResourceTable;
namespace d3d12_modifier_types {
struct CopyPayload;
}

// A viewport or scissor rectangle as a command gives it: fractions of the target size.
struct RecordingViewport {
    float x, y, width, height, min_depth, max_depth;
};
struct RecordingRect {
    float x, y, width, height;
};

// What the current command list has been given besides its targets; cleared for every graphics
// list, so that each state is sent again on first need.
struct CommandListStateCache {
    enum : u32 { VERTEX_BUFFERS = 16 };
    u64 pipeline_hash;
    u32 stencil_ref;
    u32 topology;
    D3D12_VERTEX_BUFFER_VIEW vertex_buffers[VERTEX_BUFFERS];
    D3D12_INDEX_BUFFER_VIEW index_buffer;
};

// What one range's recording has set on its command list. Its render-target half caches the
// targets, depth stencil, viewports, scissor rectangle and blend factor that commands ask for:
// targets reach the list only when a draw needs them, the rest only when they change. Called
// without a list, the operations carry a range's state over to the next.
struct RecordingState {
    enum : u32 { SLOTS = 8, MAX_VIEWPORTS = 6, UNBOUND = 0xFFFFFFFFu };
    struct TargetSlot {
        d3d12_gpu_record *record;
        u32 handle, layer, mip;
    };
    struct DepthStencil {
        d3d12_gpu_record *record;
        u32 handle, slice, mip, width, height;
    };
    // The last view the binder made of a per-frame raw buffer, by handle.
    struct RootArgument {
        D3D12_SHADER_RESOURCE_VIEW_DESC view;
        ID3D12Resource *buffer;
    };

    // The first of the twelve device command kinds; the interpreter handles the eighth to the
    // twelfth (fence signal and wait, resource barrier, barrier flush, copy).
    enum : u32 {
        DEVICE_KINDS = 22,
        FENCE_SIGNAL = 7,
        FENCE_WAIT = 8,
        BARRIER = 9,
        BARRIER_FLUSH = 10,
        COPY = 11
    };

    RecordingState(Allocator &allocator, D3D12RenderDevice &device);

    // The range's command lists, its rings, its index and the graphics lists of its earlier
    // segments.
    CommandListSet *lists = nullptr;
    RangeRings *rings = nullptr;
    u32 range_index = 0;
    u32 earlier_graphics_lists = 0;
    CommandListStateCache cache;
    const d3d12_root_signature *root_signature = nullptr;
    u32 root_signature_id = UNBOUND;
    // Set once the range's lists are closed and handed back.
    std::atomic<u32> done{0};

    // The range's recording: its device and resource context, the current graphics list and its
    // state tracker, the range's dynamic buffers, and the intermediate copies still to make.
    D3D12RenderDevice *device;
    d3d12_resource_context *resources;
    ID3D12GraphicsCommandList *list = nullptr;
    d3d12_state_tracker *tracker = nullptr;
    DynamicResourceTable *dynamic_table = nullptr;
    u32 render_target_copy_count = 0;
    HashMap<u32, RootArgument> root_arguments;

    // Render-target state.
    u8 render_targets_changed;
    u8 depth_stencil_changed;
    TargetSlot slots[SLOTS];
    u32 formats[SLOTS + 1]; // the bound views' formats, then the depth-stencil view's: hashed together
    u8 srgb[SLOTS];
    u32 target_width, target_height; // slot 0's record at its mip
    DepthStencil depth_stencil;
    u64 format_hash;
    u32 render_target_count; // highest bound slot + 1
    RecordingViewport viewports[MAX_VIEWPORTS];
    u8 viewports_changed;
    RecordingRect scissor;
    u8 scissor_changed;
    u32 viewport_count;
    float blend_factor[4];

    // Every slot and the depth stencil unbound, sizes, formats, viewports and scissor zero.
    void reset_render_targets();

    // The record of a target handle: a back buffer's is its swap chain's current back buffer;
    // null for UNBOUND or a handle without a record.
    d3d12_gpu_record *resolve_target(u32 handle) const;
    // For a new command list: every slot's and the depth stencil's handle resolved again (a back
    // buffer's record follows its swap chain), the sizes updated and both marked changed.
    void resolve_targets();
    // Marks the targets changed unless the slot already holds this record, layer and mip.
    void set_render_target(u32 slot, u32 handle, u32 layer, u32 mip);
    void set_depth_stencil(u32 handle, u32 slice, u32 mip);
    // Stores the viewports (at most 6; more are cut with an error) and, with a list, sends them in
    // pixels when they changed.
    void set_viewports(ID3D12GraphicsCommandList *list, u32 count, const RecordingViewport *viewports);
    // Keeps rectangle 0; with a list, sends all of them in pixels when rectangle 0 changed.
    void set_scissor_rects(ID3D12GraphicsCommandList *list, u32 count, const RecordingRect *rects);
    // The same from a stream record's payload.
    void set_render_target(const u8 *record);
    void set_depth_stencil(const u8 *record);
    void set_viewports(ID3D12GraphicsCommandList *list, const u8 *record);
    void set_scissor_rects(ID3D12GraphicsCommandList *list, const u8 *record);
    // Bit 0 clears every bound target to its clear colour; bits 1 and 2 the depth and stencil.
    void clear(ID3D12GraphicsCommandList *list, u32 flags);
    void set_blend_factor(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass);
    // Binds the cached targets (their sRGB views where the pass asks and the target has them) in
    // the states they need, and sends viewports and scissor again.
    void apply_render_targets(ID3D12GraphicsCommandList *list, d3d12_state_tracker &tracker,
                              const u8 *pass_srgb);

    // Range recording (d3d12_range_recording.cpp).
    // Takes the thread's rings into the ring record, empties the table ring after a swap-chain
    // resize, and begins a graphics list.
    void begin_range(RangeRings &rings);
    // A new direct list in the current segment: descriptor heaps set, targets resolved again,
    // caches cleared, the tracker's owner index moved on.
    void begin_graphics_list();
    void begin_compute_list();
    void close_compute_list();
    // Interprets the records of the entries in order.
    void record_range(u32 count, const CommandEntry *entries);
    // The batch command: false when nothing was drawn.
    bool draw(ID3D12GraphicsCommandList *list, const u8 *batch, u64 sort_key);
    bool dispatch(const u8 *batch, u64 sort_key, bool async);
    // A copy record between two targets on the queue it names.
    void execute_copy(const d3d12_modifier_types::CopyPayload &copy);
    // One ResourceBarrier call for the tracker's pending transitions, if any.
    void flush_barriers();
    // Closes the lists of the current segment, ends it with a sync point and starts a new one.
    void split_segment(u32 fence_handle, u32 operation, u32 queue);
    // Closes the last lists of the last segment and hands them back (their submission comes later).
    void close_range();
    // Starts this range from the state the summary of the ranges before it left.
    void apply_summary(const RangeSummary &summary);

    // A swap chain was resized: every state forgets its targets, viewports and scissor.
    static void forget_render_targets(const Array<RecordingState *> &states);
    // A render resource was released: unbound wherever a state holds it.
    static void forget_resource(const Array<RecordingState *> &states, u32 handle);

private:
    // The size viewports and scissor rectangles are fractions of.
    void scale(u32 &width, u32 &height) const;
};

// The pre-pass of one entry: its resource updates staged into the batch, its dynamic updates and
// its last target, depth-stencil, viewport and scissor records noted in the summary.
void pre_parallel_dispatch_record(RangeSummary &summary, RecordingState &state, const CommandEntry &entry,
                                  D3D12UploadBatch &batch);

} // namespace tarrowen
