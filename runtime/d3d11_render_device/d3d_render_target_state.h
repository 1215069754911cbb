#pragma once

#include "d3d11/d3d11.h"
#include "engine/renderer/device/render_commands.h"
#include "foundation/types.h"

namespace tarrowen {

class D3DRenderContext;
struct D3DRenderTarget;

// The colour, depth, unordered-access and stream-output targets a render context has set, and
// the views last handed to the device context. Setting a target only marks the state dirty; the
// draw path applies it before it draws.
struct D3DRenderTargetState {
    enum : u32 { COLOUR_SLOTS = 8, NO_TARGET = 0xFFFFFFFF, STREAM_OUTPUT_SLOTS = 4 };

    explicit D3DRenderTargetState(D3DRenderContext &owner) : owner(owner) { forget(); }

    // The mip level of `view` is shared by the colour slots. A handle of NO_TARGET empties the slot.
    void set_render_target(u32 slot, u32 handle, const TargetView &view);
    void set_depth_target(u32 handle, const TargetView &view);
    // Hands the views to the device context (the sRGB ones where `srgb` says so; null: none) and
    // re-applies the viewports and scissors, whose pixels follow the target size.
    void apply(const u8 *srgb);
    // flags: 1 colour (slots up to the first empty one, each with its own clear colour), 2 depth,
    // 4 stencil.
    void clear(u32 flags);
    // Unbinds everything on the device context and forgets every target.
    void reset();
    // Removes a target's shader-resource views from the stage tables, and its unordered access.
    void unbind_shader_resource(const D3DRenderTarget &record);
    void unbind_unordered_access(const D3DRenderTarget &record);
    // Up to eight targets as unordered-access views: mode 1 binds them for compute (leaving any
    // colour or depth slot they hold), mode 0 on the output merger beside the colour targets.
    void set_unordered_access_targets(u32 mode, u32 count, D3DRenderTarget *const *list);
    // A released target leaves every slot it is bound in.
    void forget_target(u32 handle);
    // Stored and marked dirty only when handle or offset changes.
    void set_stream_output(u32 slot, u32 handle, u32 offset);
    void apply_stream_output();

    // The size viewports scale by: the colour target of slot 0, else the depth target.
    void reference_size(float &width, float &height) const;

    D3DRenderContext &owner;
    u8 dirty;
    u32 handles[COLOUR_SLOTS];
    u32 depth_handle;
    D3DRenderTarget *targets[COLOUR_SLOTS];
    D3DRenderTarget *depth_target;
    u32 slices[COLOUR_SLOTS];
    u32 depth_slice;
    u32 mip;
    u32 depth_mip;
    TargetView views[COLOUR_SLOTS];
    ID3D11RenderTargetView *applied[COLOUR_SLOTS];
    ID3D11DepthStencilView *applied_depth;
    D3DRenderTarget *unordered_targets[COLOUR_SLOTS];
    ID3D11UnorderedAccessView *unordered_views[COLOUR_SLOTS];
    UINT initial_counts[COLOUR_SLOTS];
    float colour_size[2];
    float depth_size[2];
    u8 stream_output_dirty;
    u32 stream_output_handles[STREAM_OUTPUT_SLOTS];
    u32 stream_output_offsets[STREAM_OUTPUT_SLOTS];

private:
    void forget();
    ID3D11DepthStencilView *depth_view() const;
};

} // namespace tarrowen
