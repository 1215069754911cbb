#pragma once

#include "d3d11/d3d11.h"
#include "foundation/types.h"

namespace tarrowen {

class D3DResourceManager;
struct ShaderStateRecord;

// A pass's or sampler's render-state records.
struct RenderStateList {
    u32 count;
    const ShaderStateRecord *records;
};

// A state record kept whole for the draw path: its kind, value and second value.
struct RenderStateTriple {
    u32 kind, value, second;
};

// The blend description every pass starts from: blending off, ONE/ZERO/ADD for colour and alpha,
// write mask 0xF on all eight targets.
const D3D11_BLEND_DESC &default_blend_description();

// Each block keeps a complete description and the cached state object made from it. `apply`
// walks the records of its code range (later records win), then takes the cache's object for
// the result; in preview mode the block keeps its description and the object of the preview is
// returned (the block's own when no record was in range). Records of kind 1 mark the block as
// driven by shader variables.
struct D3DRasterizerBlock {
    D3DRasterizerBlock();
    ID3D11RasterizerState *apply(const RenderStateList &list, D3DResourceManager &manager, bool preview);

    ID3D11RasterizerState *state = nullptr;
    D3D11_RASTERIZER_DESC desc;
    u8 variable = 0;
};

struct D3DDepthStencilBlock {
    D3DDepthStencilBlock();
    ID3D11DepthStencilState *apply(const RenderStateList &list, D3DResourceManager &manager, bool preview);

    ID3D11DepthStencilState *state = nullptr;
    D3D11_DEPTH_STENCIL_DESC desc;
    RenderStateTriple triple24 = {2, 0, 0};
    u32 flag25 = 0;
    RenderStateTriple triple26 = {0, 0, 0};
    RenderStateTriple triple27 = {0, 0x3F800000, 0};
    u8 variable = 0;
};

struct D3DBlendBlock {
    D3DBlendBlock();
    ID3D11BlendState *apply(const RenderStateList &list, D3DResourceManager &manager, bool preview);

    RenderStateTriple triple102 = {2, 0xFFFFFFFF, 0};
    ID3D11BlendState *state = nullptr;
    D3D11_BLEND_DESC desc;
    u8 srgb_write[8] = {};
    u32 values[4] = {}; // codes 103 to 106
    u8 variable = 0;
};

struct D3DSamplerBlock {
    D3DSamplerBlock();
    ID3D11SamplerState *apply(const RenderStateList &list, D3DResourceManager &manager, bool preview);

    ID3D11SamplerState *state = nullptr;
    D3D11_SAMPLER_DESC desc;
    u8 srgb = 0; // code 13
    u32 value14 = 0, value15 = 0;
    u8 variable = 0;
};

} // namespace tarrowen
