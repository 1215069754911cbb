#include "d3d12_render_device/shader/d3d12_render_states.h"

#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace {

float as_float(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
BOOL as_bool(u32 value) {
    return u8(value) != 0;
}

// The alpha factor a colour factor stands for when a target has no alpha factors of its own: the
// factors that read alpha keep their meaning, the colour ones keep the alpha factor as it was.
bool carries_alpha(u32 blend) {
    switch (blend) {
    case D3D12_BLEND_ONE:
    case D3D12_BLEND_SRC_ALPHA:
    case D3D12_BLEND_INV_SRC_ALPHA:
    case D3D12_BLEND_DEST_ALPHA:
    case D3D12_BLEND_INV_DEST_ALPHA:
    case D3D12_BLEND_SRC_ALPHA_SAT:
    case D3D12_BLEND_SRC1_ALPHA:
    case D3D12_BLEND_INV_SRC1_ALPHA:
        return true;
    default:
        return false;
    }
}

void derive_alpha(const D3D12_RENDER_TARGET_BLEND_DESC &from, D3D12_RENDER_TARGET_BLEND_DESC &to) {
    if (carries_alpha(from.SrcBlend)) to.SrcBlendAlpha = from.SrcBlend;
    if (carries_alpha(from.DestBlend)) to.DestBlendAlpha = from.DestBlend;
    to.BlendOpAlpha = from.BlendOp;
}

} // namespace

D3D12SamplerState default_sampler_state() {
    D3D12SamplerState s;
    memset(&s, 0, sizeof s);
    s.desc.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    s.desc.AddressU = s.desc.AddressV = s.desc.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    s.desc.MaxAnisotropy = 16;
    s.desc.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    s.desc.MinLOD = as_float(0xFF7FFFFFu);
    s.desc.MaxLOD = as_float(0x7F7FFFFFu);
    return s;
}

bool apply_sampler_state(D3D12SamplerState &s, u32 id, u8 kind, u32 value) {
    if (id > 15) return false;
    if (kind == 1) s.dynamic = 1;
    D3D12_SAMPLER_DESC &d = s.desc;
    switch (id) {
    case 0:
        d.Filter = D3D12_FILTER(value);
        break;
    case 1:
        d.AddressU = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case 2:
        d.AddressV = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case 3:
        d.AddressW = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case 4:
        d.MipLODBias = as_float(value);
        break;
    case 5:
        d.MaxAnisotropy = value;
        break;
    case 6:
        d.ComparisonFunc = D3D12_COMPARISON_FUNC(value);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        d.BorderColor[id - 7] = as_float(value);
        break;
    case 11:
        d.MinLOD = as_float(value);
        break;
    case 12:
        d.MaxLOD = as_float(value);
        break;
    case 13:
        s.srgb = u8(value) != 0;
        break;
    case 14:
        s.view_layer = value;
        break;
    default:
        s.view_mip = value;
        break;
    }
    return true;
}

void default_render_states(D3D12RasterizerState &r, D3D12DepthStencilState &ds, D3D12BlendState &b) {
    // Zeroed first: the descriptions are hashed as bytes.
    memset(&r, 0, sizeof r);
    memset(&ds, 0, sizeof ds);
    memset(&b, 0, sizeof b);
    r.desc.FillMode = D3D12_FILL_MODE_SOLID;
    r.desc.CullMode = D3D12_CULL_MODE_BACK;
    r.desc.FrontCounterClockwise = TRUE;
    r.desc.DepthClipEnable = TRUE;
    ds.desc.DepthEnable = TRUE;
    ds.desc.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    ds.desc.DepthFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    ds.desc.StencilReadMask = ds.desc.StencilWriteMask = 0xFF;
    for (D3D12_DEPTH_STENCILOP_DESC *face : {&ds.desc.FrontFace, &ds.desc.BackFace})
        *face = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                 D3D12_COMPARISON_FUNC_ALWAYS};
    b.sample_mask_mode = 2;
    b.sample_mask = 0xFFFFFFFFu;
    for (D3D12_RENDER_TARGET_BLEND_DESC &t : b.desc.RenderTarget) {
        t.SrcBlend = t.SrcBlendAlpha = D3D12_BLEND_ONE;
        t.DestBlend = t.DestBlendAlpha = D3D12_BLEND_ZERO;
        t.BlendOp = t.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        t.LogicOp = D3D12_LOGIC_OP(0);
        t.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    }
}

bool apply_render_state(D3D12RasterizerState &r, D3D12DepthStencilState &ds, D3D12BlendState &b,
                        u8 separate_alpha[8], u32 id, u8 kind, u32 value, u32 second) {
    if (id <= 9) {
        D3D12_RASTERIZER_DESC &d = r.desc;
        switch (id) {
        case 0:
            d.FillMode = D3D12_FILL_MODE(value);
            break;
        case 1:
            d.CullMode = D3D12_CULL_MODE(value);
            break;
        case 2:
            d.FrontCounterClockwise = as_bool(value);
            break;
        case 3:
            d.DepthBias = INT(value);
            break;
        case 4:
            d.DepthBiasClamp = as_float(value);
            break;
        case 5:
            d.SlopeScaledDepthBias = as_float(value);
            break;
        case 6:
            d.DepthClipEnable = as_bool(value);
            break;
        case 7:
            r.scissor = u8(value) != 0;
            break;
        case 8:
            d.MultisampleEnable = as_bool(value);
            break;
        default:
            d.AntialiasedLineEnable = as_bool(value);
            break;
        }
        return true;
    }
    if (id <= 27) {
        if (kind == 1) ds.dynamic = 1;
        D3D12_DEPTH_STENCIL_DESC &d = ds.desc;
        D3D12_DEPTH_STENCILOP_DESC &face = id < 20 ? d.FrontFace : d.BackFace;
        switch (id) {
        case 10:
            d.DepthEnable = as_bool(value);
            break;
        case 11:
            d.DepthWriteMask = as_bool(value) ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
            break;
        case 12:
            d.DepthFunc = D3D12_COMPARISON_FUNC(value);
            break;
        case 13:
            d.StencilEnable = as_bool(value);
            break;
        case 14:
            d.StencilReadMask = u8(value);
            break;
        case 15:
            d.StencilWriteMask = u8(value);
            break;
        case 16:
        case 20:
            face.StencilFailOp = D3D12_STENCIL_OP(value);
            break;
        case 17:
        case 21:
            face.StencilDepthFailOp = D3D12_STENCIL_OP(value);
            break;
        case 18:
        case 22:
            face.StencilPassOp = D3D12_STENCIL_OP(value);
            break;
        case 19:
        case 23:
            face.StencilFunc = D3D12_COMPARISON_FUNC(value);
            break;
        case 24:
            ds.stencil_ref_mode = kind;
            ds.stencil_ref[0] = value;
            ds.stencil_ref[1] = second;
            break;
        default:
            break; // 25-27 carry nothing the description holds
        }
        return true;
    }
    if (id > 114) return false;
    if (kind == 1) b.dynamic = 1;
    D3D12_BLEND_DESC &d = b.desc;
    auto target = [&](u32 first) -> D3D12_RENDER_TARGET_BLEND_DESC & { return d.RenderTarget[id - first]; };
    if (id == 28)
        d.AlphaToCoverageEnable = as_bool(value);
    else if (id == 29)
        d.IndependentBlendEnable = as_bool(value);
    else if (id <= 37)
        target(30).BlendEnable = as_bool(value);
    else if (id <= 45)
        target(38).SrcBlend = D3D12_BLEND(value);
    else if (id <= 53)
        target(46).DestBlend = D3D12_BLEND(value);
    else if (id <= 61)
        target(54).BlendOp = D3D12_BLEND_OP(value);
    else if (id <= 69)
        separate_alpha[id - 62] = u8(value) != 0;
    else if (id <= 77)
        target(70).SrcBlendAlpha = D3D12_BLEND(value);
    else if (id <= 85)
        target(78).DestBlendAlpha = D3D12_BLEND(value);
    else if (id <= 93)
        target(86).BlendOpAlpha = D3D12_BLEND_OP(value);
    else if (id <= 101)
        target(94).RenderTargetWriteMask = u8(value);
    else if (id == 102) {
        b.sample_mask_mode = kind;
        b.sample_mask = value;
        b.sample_mask_second = second;
    } else if (id <= 106)
        b.factor[id - 103] = as_float(value);
    else
        b.srgb[id - 107] = u8(value) != 0;
    return true;
}

void complete_blend_alpha(D3D12BlendState &b, const u8 separate_alpha[8]) {
    D3D12_BLEND_DESC &d = b.desc;
    if (!d.IndependentBlendEnable) {
        if (separate_alpha[0]) return;
        derive_alpha(d.RenderTarget[0], d.RenderTarget[0]);
        for (u32 t = 1; t < 8; ++t) {
            d.RenderTarget[t].SrcBlendAlpha = d.RenderTarget[0].SrcBlendAlpha;
            d.RenderTarget[t].DestBlendAlpha = d.RenderTarget[0].DestBlendAlpha;
            d.RenderTarget[t].BlendOpAlpha = d.RenderTarget[0].BlendOpAlpha;
        }
        return;
    }
    for (u32 t = 0; t < 8; ++t)
        if (!separate_alpha[t]) derive_alpha(d.RenderTarget[t], d.RenderTarget[t]);
}

} // namespace tarrowen
