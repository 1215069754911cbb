/*
 * Turns numbered state records into D3D12 sampler, rasterizer, depth-stencil and blend
 * descriptions. A caller starts from the defaults and applies records one after another; for
 * render states it ends with complete_blend_alpha, since the alpha factors depend on flags that
 * may arrive after the colour factors. The caller owns the array of those flags. A later record
 * for an id overwrites an earlier one, but a dynamic mark stays set.
 */
#include "d3d12_render_device/shader/d3d12_render_states.h"

#include "application/rendering/render_state_ids.h"

#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace {

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0, where a cast would
// give 1065353216.0.
float as_float(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
// Looks at the low byte alone: 0x101 gives TRUE, 0x100 gives FALSE. The result is exactly 0 or 1,
// so equal settings hash alike.
BOOL as_bool(u32 value) {
    return u8(value) != 0;
}

// The alpha factor a colour factor stands for when a target has no alpha factors of its own: the
// factors that read alpha keep their meaning, the colour ones keep the alpha factor as it was.
bool carries_alpha(u32 blend) {
    // D3D12 rejects colour factors such as SRC_COLOR in an alpha slot, so those must end in the
    // default branch.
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

// Copies the operation unconditionally, but a factor only if it may stand in an alpha slot. With
// SrcBlend SRC_ALPHA and DestBlend INV_SRC_COLOR, SrcBlendAlpha becomes SRC_ALPHA while
// DestBlendAlpha keeps its value. Both arguments may be the same target.
void derive_alpha(const D3D12_RENDER_TARGET_BLEND_DESC &from, D3D12_RENDER_TARGET_BLEND_DESC &to) {
    if (carries_alpha(from.SrcBlend)) to.SrcBlendAlpha = from.SrcBlend;
    if (carries_alpha(from.DestBlend)) to.DestBlendAlpha = from.DestBlend;
    to.BlendOpAlpha = from.BlendOp;
}

} // namespace

D3D12SamplerState default_sampler_state() {
    D3D12SamplerState s;
    // Clears the padding and the members not set below, which leaves the mip bias, border colour
    // and view options at zero.
    memset(&s, 0, sizeof s);
    s.desc.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    s.desc.AddressU = s.desc.AddressV = s.desc.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    s.desc.MaxAnisotropy = 16;
    s.desc.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    // The bits of the lowest and, below, the highest finite float, so the default range clamps no
    // mip level.
    s.desc.MinLOD = as_float(0xFF7FFFFFu);
    s.desc.MaxLOD = as_float(0x7F7FFFFFu);
    return s;
}

bool apply_sampler_state(D3D12SamplerState &s, u32 id, u8 kind, u32 value) {
    // Refused before anything is written, so a bad id does not even set the dynamic mark.
    if (id >= SAMPLER_STATE_COUNT) return false;
    if (kind == STATE_KIND_DYNAMIC) s.dynamic = 1;
    D3D12_SAMPLER_DESC &d = s.desc;
    switch (id) {
    case SAMPLER_FILTER:
        d.Filter = D3D12_FILTER(value);
        break;
    case SAMPLER_ADDRESS_U:
        d.AddressU = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case SAMPLER_ADDRESS_V:
        d.AddressV = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case SAMPLER_ADDRESS_W:
        d.AddressW = D3D12_TEXTURE_ADDRESS_MODE(value);
        break;
    case SAMPLER_MIP_LOD_BIAS:
        d.MipLODBias = as_float(value);
        break;
    case SAMPLER_MAX_ANISOTROPY:
        d.MaxAnisotropy = value;
        break;
    case SAMPLER_COMPARISON:
        d.ComparisonFunc = D3D12_COMPARISON_FUNC(value);
        break;
    case SAMPLER_BORDER_COLOUR:
    case SAMPLER_BORDER_COLOUR + 1:
    case SAMPLER_BORDER_COLOUR + 2:
    case SAMPLER_BORDER_COLOUR + 3:
        d.BorderColor[id - SAMPLER_BORDER_COLOUR] = as_float(value);
        break;
    case SAMPLER_MIN_LOD:
        d.MinLOD = as_float(value);
        break;
    case SAMPLER_MAX_LOD:
        d.MaxLOD = as_float(value);
        break;
    case SAMPLER_SRGB:
        s.srgb = u8(value) != 0;
        break;
    case SAMPLER_VIEW_LAYER:
        s.view_layer = value;
        break;
    default: // SAMPLER_VIEW_MIP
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
    // Zero is no valid stencil operation, so both faces need real values. With these, enabling the
    // stencil test alone still passes every pixel.
    for (D3D12_DEPTH_STENCILOP_DESC *face : {&ds.desc.FrontFace, &ds.desc.BackFace})
        *face = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                 D3D12_COMPARISON_FUNC_ALWAYS};
    b.sample_mask_mode = 2;
    b.sample_mask = 0xFFFFFFFFu;
    // All eight targets get valid enum values, so a record that turns on independent blending can
    // rely on the targets no other record mentions.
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
    // The id ranges are tested in ascending order, so each later block may assume that the lower
    // ids have already returned.
    if (id < RASTERIZER_STATES_END) {
        D3D12_RASTERIZER_DESC &d = r.desc;
        switch (id) {
        case STATE_FILL:
            d.FillMode = D3D12_FILL_MODE(value);
            break;
        case STATE_CULL:
            d.CullMode = D3D12_CULL_MODE(value);
            break;
        case STATE_FRONT_COUNTER_CLOCKWISE:
            d.FrontCounterClockwise = as_bool(value);
            break;
        case STATE_DEPTH_BIAS:
            d.DepthBias = INT(value);
            break;
        case STATE_DEPTH_BIAS_CLAMP:
            d.DepthBiasClamp = as_float(value);
            break;
        case STATE_SLOPE_SCALED_DEPTH_BIAS:
            d.SlopeScaledDepthBias = as_float(value);
            break;
        case STATE_DEPTH_CLIP:
            d.DepthClipEnable = as_bool(value);
            break;
        case STATE_SCISSOR:
            // Kept beside the description, because D3D12 has no scissor switch in it; the pass's
            // state hash therefore does not cover it.
            r.scissor = u8(value) != 0;
            break;
        case STATE_MULTISAMPLE:
            d.MultisampleEnable = as_bool(value);
            break;
        default: // STATE_ANTIALIASED_LINE
            d.AntialiasedLineEnable = as_bool(value);
            break;
        }
        return true;
    }
    if (id < DEPTH_STENCIL_STATES_END) {
        if (kind == STATE_KIND_DYNAMIC) ds.dynamic = 1;
        D3D12_DEPTH_STENCIL_DESC &d = ds.desc;
        D3D12_DEPTH_STENCILOP_DESC &face = id < BACK_STENCIL_OPERATIONS ? d.FrontFace : d.BackFace;
        switch (id) {
        case STATE_DEPTH_TEST:
            d.DepthEnable = as_bool(value);
            break;
        case STATE_DEPTH_WRITE:
            d.DepthWriteMask = as_bool(value) ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
            break;
        case STATE_DEPTH_FUNCTION:
            d.DepthFunc = D3D12_COMPARISON_FUNC(value);
            break;
        case STATE_STENCIL:
            d.StencilEnable = as_bool(value);
            break;
        case STATE_STENCIL_READ_MASK:
            d.StencilReadMask = u8(value);
            break;
        case STATE_STENCIL_WRITE_MASK:
            d.StencilWriteMask = u8(value);
            break;
        case FRONT_STENCIL_OPERATIONS:
        case BACK_STENCIL_OPERATIONS:
            face.StencilFailOp = D3D12_STENCIL_OP(value);
            break;
        case FRONT_STENCIL_OPERATIONS + 1:
        case BACK_STENCIL_OPERATIONS + 1:
            face.StencilDepthFailOp = D3D12_STENCIL_OP(value);
            break;
        case FRONT_STENCIL_OPERATIONS + 2:
        case BACK_STENCIL_OPERATIONS + 2:
            face.StencilPassOp = D3D12_STENCIL_OP(value);
            break;
        case FRONT_STENCIL_OPERATIONS + 3:
        case BACK_STENCIL_OPERATIONS + 3:
            face.StencilFunc = D3D12_COMPARISON_FUNC(value);
            break;
        case STATE_STENCIL_REFERENCE:
            // D3D12 sets the stencil reference on the command list, not in the pipeline, so it
            // stays outside the description together with its kind and second word.
            ds.stencil_ref_mode = kind;
            ds.stencil_ref[0] = value;
            ds.stencil_ref[1] = second;
            break;
        default:
            break; // STATE_DEPTH_STENCIL_25 to 27 carry nothing the description holds
        }
        return true;
    }
    if (id >= RENDER_STATE_COUNT) return false;
    if (kind == STATE_KIND_DYNAMIC) b.dynamic = 1;
    D3D12_BLEND_DESC &d = b.desc;
    // Maps an id to its target by the offset in a block: BLEND_OPERATION + 3 gives
    // RenderTarget[3]. Passing the start of another block would index the wrong target or leave
    // the array.
    auto target = [&](u32 first) -> D3D12_RENDER_TARGET_BLEND_DESC & { return d.RenderTarget[id - first]; };
    // Each comparison names the start of the next block, so the chain works only while the blocks
    // keep their ascending order. By the header's numbers, id 65 lies in the block from 62 to 69
    // and sets separate_alpha[3].
    if (id == STATE_ALPHA_TO_COVERAGE)
        d.AlphaToCoverageEnable = as_bool(value);
    else if (id == STATE_INDEPENDENT_BLEND)
        d.IndependentBlendEnable = as_bool(value);
    else if (id < SOURCE_BLEND)
        target(BLEND_ENABLE).BlendEnable = as_bool(value);
    else if (id < DESTINATION_BLEND)
        target(SOURCE_BLEND).SrcBlend = D3D12_BLEND(value);
    else if (id < BLEND_OPERATION)
        target(DESTINATION_BLEND).DestBlend = D3D12_BLEND(value);
    else if (id < SEPARATE_ALPHA)
        target(BLEND_OPERATION).BlendOp = D3D12_BLEND_OP(value);
    else if (id < ALPHA_SOURCE_BLEND)
        separate_alpha[id - SEPARATE_ALPHA] = u8(value) != 0;
    else if (id < ALPHA_DESTINATION_BLEND)
        target(ALPHA_SOURCE_BLEND).SrcBlendAlpha = D3D12_BLEND(value);
    else if (id < ALPHA_BLEND_OPERATION)
        target(ALPHA_DESTINATION_BLEND).DestBlendAlpha = D3D12_BLEND(value);
    else if (id < TARGET_WRITE_MASK)
        target(ALPHA_BLEND_OPERATION).BlendOpAlpha = D3D12_BLEND_OP(value);
    else if (id < STATE_SAMPLE_MASK)
        target(TARGET_WRITE_MASK).RenderTargetWriteMask = u8(value);
    else if (id == STATE_SAMPLE_MASK) {
        // D3D12 takes the sample mask as a separate member of the pipeline description, so it is
        // held beside the blend description and not hashed with it.
        b.sample_mask_mode = kind;
        b.sample_mask = value;
        b.sample_mask_second = second;
    } else if (id < TARGET_SRGB)
        b.factor[id - BLEND_FACTOR] = as_float(value);
    else
        b.srgb[id - TARGET_SRGB] = u8(value) != 0;
    return true;
}

void complete_blend_alpha(D3D12BlendState &b, const u8 separate_alpha[8]) {
    D3D12_BLEND_DESC &d = b.desc;
    // Without independent blending D3D12 reads target 0 for every target, so flag 0 alone decides.
    if (!d.IndependentBlendEnable) {
        if (separate_alpha[0]) return;
        derive_alpha(d.RenderTarget[0], d.RenderTarget[0]);
        // The colour fields of targets 1 to 7 are not copied, yet they still count in the state
        // hash, which covers the whole description.
        for (u32 t = 1; t < 8; ++t) {
            d.RenderTarget[t].SrcBlendAlpha = d.RenderTarget[0].SrcBlendAlpha;
            d.RenderTarget[t].DestBlendAlpha = d.RenderTarget[0].DestBlendAlpha;
            d.RenderTarget[t].BlendOpAlpha = d.RenderTarget[0].BlendOpAlpha;
        }
        return;
    }
    // Each target follows its own flag: with separate_alpha[2] set, target 2 keeps its alpha
    // fields.
    for (u32 t = 0; t < 8; ++t)
        if (!separate_alpha[t]) derive_alpha(d.RenderTarget[t], d.RenderTarget[t]);
}

} // namespace tarrowen
