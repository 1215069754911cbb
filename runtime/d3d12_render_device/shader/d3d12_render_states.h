#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen {

// A sampler description with the view options the binder reads beside it.
struct D3D12SamplerState {
    D3D12_SAMPLER_DESC desc;
    u8 srgb;
    u32 view_layer;
    u32 view_mip;
    u8 dynamic;
};
struct D3D12SamplerRecord {
    u32 name;
    D3D12SamplerState state;
};

struct D3D12RasterizerState {
    D3D12_RASTERIZER_DESC desc;
    u32 scissor;
};
struct D3D12DepthStencilState {
    D3D12_DEPTH_STENCIL_DESC desc;
    u32 stencil_ref_mode;
    u32 stencil_ref[2];
    u32 dynamic;
};
struct D3D12BlendState {
    u32 sample_mask_mode;
    u32 sample_mask;
    u32 sample_mask_second;
    D3D12_BLEND_DESC desc;
    u8 srgb[8];
    float factor[4];
    u8 dynamic;
};

// The default sampler state: trilinear, wrapped, anisotropy 16, no comparison, the whole mip range.
D3D12SamplerState default_sampler_state();
// Applies one sampler-state record (float values and border colour components as their bits);
// false for an id outside the table (0-15).
bool apply_sampler_state(D3D12SamplerState &state, u32 id, u8 kind, u32 value);

// The descriptions of a pass without render states: solid, back-face culled, counter-clockwise
// front faces, depth less-equal with writes, no stencil, blending off.
void default_render_states(D3D12RasterizerState &rasterizer, D3D12DepthStencilState &depth_stencil,
                           D3D12BlendState &blend);
// Applies one render-state record to the three descriptions (ids outside a description's range
// leave it alone; kind 1 marks the description it belongs to dynamic); false for an id outside
// every range (0-114). The separate-alpha flags (ids 62-69) only steer complete_blend_alpha.
bool apply_render_state(D3D12RasterizerState &rasterizer, D3D12DepthStencilState &depth_stencil,
                        D3D12BlendState &blend, u8 separate_alpha[8], u32 id, u8 kind, u32 value, u32 second);
// Alpha factors of targets without their own: taken from the colour factors that carry alpha.
void complete_blend_alpha(D3D12BlendState &blend, const u8 separate_alpha[8]);

} // namespace tarrowen
