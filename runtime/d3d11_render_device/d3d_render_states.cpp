/*
 * Turns lists of render state records into Direct3D 11 state objects for the rasterizer,
 * depth-stencil, blend and sampler stages. Each block starts from a full default description;
 * apply lays the records over a copy of it and asks the resource manager for the matching object.
 * A normal apply stores the result, so later lists build on earlier ones, while a preview leaves
 * the stored description and state alone. Render state ids fall into consecutive ranges, so the
 * same list can be given to the rasterizer, depth-stencil and blend blocks, and each picks out its
 * own records. Samplers number their states separately.
 */
#include "d3d11_render_device/d3d_render_states.h"

#include "application/rendering/render_state_ids.h"
#include "application/rendering/render_state_values.h"
#include "application/rendering/shader_block.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// A record whose value no device takes (a damaged shader, or a variable set out of range) is
// left out, so the description keeps what it had; the error names the shader and pass being
// made, or the draw, from the error context.
bool takes_value(const ShaderStateRecord &r, bool sampler) {
    // Render and sampler ids are separate number spaces, so the flag decides which check applies.
    // Callers test the id range first, which means a bad record is reported by the block it
    // belongs to and not by the others reading the same list.
    if (sampler ? sampler_state_value_valid(r.id, r.value) : render_state_value_valid(r.id, r.value))
        return true;
    logging::log_error("D3DRenderStates",
                       temp_printf("%s state %u has a value no device takes (%u); it is left out",
                                   sampler ? "A sampler" : "A render", r.id, r.value));
    return false;
}

// Records carry floats as raw 32-bit patterns, so the bits are copied, not converted: 0x3F800000
// gives 1.0. memcpy does this without breaking the aliasing rules.
float state_float(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The alpha factors a colour factor may be copied to.
bool alpha_factor(u32 blend) {
    switch (blend) {
    case D3D11_BLEND_ONE:
    case D3D11_BLEND_SRC_ALPHA:
    case D3D11_BLEND_INV_SRC_ALPHA:
    case D3D11_BLEND_DEST_ALPHA:
    case D3D11_BLEND_INV_DEST_ALPHA:
    case D3D11_BLEND_SRC_ALPHA_SAT:
    case D3D11_BLEND_SRC1_ALPHA:
    case D3D11_BLEND_INV_SRC1_ALPHA:
        return true;
    default:
        return false;
    }
}

// A factor that does not suit alpha leaves the target's alpha factor as it was; the operation is
// copied regardless, as the same operations serve both. With SRC_ALPHA and INV_SRC_COLOR over the
// defaults, SrcBlendAlpha becomes SRC_ALPHA and DestBlendAlpha stays ZERO. Both arguments may be
// the same target.
void copy_alpha(const D3D11_RENDER_TARGET_BLEND_DESC &from, D3D11_RENDER_TARGET_BLEND_DESC &to) {
    if (alpha_factor(from.SrcBlend)) to.SrcBlendAlpha = from.SrcBlend;
    if (alpha_factor(from.DestBlend)) to.DestBlendAlpha = from.DestBlend;
    to.BlendOpAlpha = from.BlendOp;
}

// The selector follows the order of the stencil ids within a face: fail, depth fail, pass, then
// function for 3. The casts rely on the value having passed takes_value.
void set_stencil_op(D3D11_DEPTH_STENCILOP_DESC &face, u32 which, u32 value) {
    switch (which) {
    case 0:
        face.StencilFailOp = D3D11_STENCIL_OP(value);
        break;
    case 1:
        face.StencilDepthFailOp = D3D11_STENCIL_OP(value);
        break;
    case 2:
        face.StencilPassOp = D3D11_STENCIL_OP(value);
        break;
    default:
        face.StencilFunc = D3D11_COMPARISON_FUNC(value);
        break;
    }
}

} // namespace

// Built once on first use and shared by reference. A zeroed description would not do, because 0 is
// not a valid blend factor or operation. Filling all eight targets means that switching on
// independent blending later finds usable values in each.
const D3D11_BLEND_DESC &default_blend_description() {
    static const D3D11_BLEND_DESC description = [] {
        D3D11_BLEND_DESC d = {};
        for (D3D11_RENDER_TARGET_BLEND_DESC &t : d.RenderTarget)
            t = {FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
                 D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
        return d;
    }();
    return description;
}

D3DRasterizerBlock::D3DRasterizerBlock() {
    // Differs from D3D11's own defaults in two fields: counter-clockwise triangles are front
    // faces, and the scissor test is on. With the scissor test on, a scissor rectangle has to be
    // set for anything to be drawn.
    desc = {D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, 0, 0.0f, 0.0f, TRUE, TRUE, FALSE, FALSE};
}

// When several records name the same state, the last valid one wins. A normal call stores the
// merged description and looks up its object even for an empty list, which then yields the object
// for the current description.
ID3D11RasterizerState *D3DRasterizerBlock::apply(const RenderStateList &list, D3DResourceManager &manager,
                                                 bool preview) {
    D3D11_RASTERIZER_DESC d = desc;
    bool seen = false;
    for (u32 i = 0; i < list.count; ++i) {
        const ShaderStateRecord &r = list.records[i];
        if (r.id >= RASTERIZER_STATES_END || !takes_value(r, false)) continue;
        // Marks the block as having met a dynamic record. Nothing in apply clears it, and a
        // preview sets it too.
        if (r.kind == STATE_KIND_DYNAMIC) variable = 1;
        seen = true;
        const u32 v = r.value;
        switch (r.id) {
        case STATE_FILL:
            d.FillMode = D3D11_FILL_MODE(v);
            break;
        case STATE_CULL:
            d.CullMode = D3D11_CULL_MODE(v);
            break;
        case STATE_FRONT_COUNTER_CLOCKWISE:
            d.FrontCounterClockwise = v != 0;
            break;
        case STATE_DEPTH_BIAS:
            // The bias is a signed integer kept in unsigned bits, so 0xFFFFFFFF means -1; the
            // clamp and slope below are floats instead.
            d.DepthBias = INT(v);
            break;
        case STATE_DEPTH_BIAS_CLAMP:
            d.DepthBiasClamp = state_float(v);
            break;
        case STATE_SLOPE_SCALED_DEPTH_BIAS:
            d.SlopeScaledDepthBias = state_float(v);
            break;
        case STATE_DEPTH_CLIP:
            d.DepthClipEnable = v != 0;
            break;
        case STATE_SCISSOR:
            d.ScissorEnable = v != 0;
            break;
        case STATE_MULTISAMPLE:
            d.MultisampleEnable = v != 0;
            break;
        default: // STATE_ANTIALIASED_LINE
            d.AntialiasedLineEnable = v != 0;
            break;
        }
    }
    // A preview without a record for this block returns the current state object, which saves a
    // lookup. Otherwise the merged copy is looked up and then dropped, so desc and state stay as
    // they were.
    if (preview) return seen ? manager.get_rasterizer_state(d) : state;
    desc = d;
    state = manager.get_rasterizer_state(desc);
    return state;
}

D3DDepthStencilBlock::D3DDepthStencilBlock() {
    desc = {};
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    // LESS_EQUAL rather than D3D11's default LESS, so geometry drawn again at equal depth still
    // passes.
    desc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    desc.StencilEnable = FALSE;
    desc.StencilReadMask = 0xFF;
    desc.StencilWriteMask = 0xFF;
    desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                      D3D11_COMPARISON_ALWAYS};
    // Both faces start alike, but records change them separately afterwards.
    desc.BackFace = desc.FrontFace;
}

ID3D11DepthStencilState *D3DDepthStencilBlock::apply(const RenderStateList &list, D3DResourceManager &manager,
                                                     bool preview) {
    D3D11_DEPTH_STENCIL_DESC d = desc;
    // These values have no field in the D3D11 description. They are copied out like the
    // description itself, so that a preview cannot change the block's own.
    RenderStateTriple t24 = triple24, t26 = triple26, t27 = triple27;
    u32 f25 = flag25;
    bool seen = false;
    for (u32 i = 0; i < list.count; ++i) {
        const ShaderStateRecord &r = list.records[i];
        if (r.id < RASTERIZER_STATES_END || r.id >= DEPTH_STENCIL_STATES_END || !takes_value(r, false))
            continue;
        if (r.kind == STATE_KIND_DYNAMIC) variable = 1;
        seen = true;
        const u32 v = r.value;
        // Keeps the record's kind and second word along with its value; the states stored in the
        // description keep the value alone.
        const RenderStateTriple whole = {r.kind, r.value, r.second};
        if (r.id >= FRONT_STENCIL_OPERATIONS && r.id < STATE_STENCIL_REFERENCE) {
            // Each face has four consecutive ids, and the mask needs the back face's to start a
            // multiple of four after the front's. With the back face starting at 4, offset 6 is a
            // back face id, and 6 & 3 = 2 selects its pass operation.
            set_stencil_op(r.id < BACK_STENCIL_OPERATIONS ? d.FrontFace : d.BackFace,
                           (r.id - FRONT_STENCIL_OPERATIONS) & 3, v);
            continue;
        }
        switch (r.id) {
        case STATE_DEPTH_TEST:
            d.DepthEnable = v != 0;
            break;
        case STATE_DEPTH_WRITE:
            d.DepthWriteMask = v ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
            break;
        case STATE_DEPTH_FUNCTION:
            d.DepthFunc = D3D11_COMPARISON_FUNC(v);
            break;
        case STATE_STENCIL:
            d.StencilEnable = v != 0;
            break;
        case STATE_STENCIL_READ_MASK:
            d.StencilReadMask = UINT8(v);
            break;
        case STATE_STENCIL_WRITE_MASK:
            d.StencilWriteMask = UINT8(v);
            break;
        case STATE_STENCIL_REFERENCE:
            t24 = whole;
            break;
        case STATE_DEPTH_STENCIL_25:
            f25 = v != 0;
            break;
        case STATE_DEPTH_STENCIL_26:
            t26 = whole;
            break;
        default: // STATE_DEPTH_STENCIL_27
            t27 = whole;
            break;
        }
    }
    // The object depends on the description alone, so a preview whose list changes just the
    // reference value gets the object for an unchanged description.
    if (preview) return seen ? manager.get_depth_stencil_state(d) : state;
    desc = d;
    triple24 = t24;
    flag25 = f25;
    triple26 = t26;
    triple27 = t27;
    state = manager.get_depth_stencil_state(desc);
    return state;
}

D3DBlendBlock::D3DBlendBlock() : desc(default_blend_description()) {}

ID3D11BlendState *D3DBlendBlock::apply(const RenderStateList &list, D3DResourceManager &manager,
                                       bool preview) {
    D3D11_BLEND_DESC d = desc;
    RenderStateTriple t102 = triple102;
    u8 srgb[8];
    u32 extra[4];
    memcpy(srgb, srgb_write, sizeof srgb);
    memcpy(extra, values, sizeof extra);
    // Begins at zero for each call and is not stored in the block: a target counts as having
    // separate alpha when this very list says so.
    u8 separate_alpha[8] = {};
    bool seen = false;
    for (u32 i = 0; i < list.count; ++i) {
        const ShaderStateRecord &r = list.records[i];
        if (r.id < DEPTH_STENCIL_STATES_END || r.id >= RENDER_STATE_COUNT || !takes_value(r, false)) continue;
        if (r.kind == STATE_KIND_DYNAMIC) variable = 1;
        seen = true;
        const u32 v = r.value;
        // The chain of comparisons relies on the ids ascending in this order: coverage,
        // independent blend, per-target states, sample mask, blend factor, then sRGB flags.
        if (r.id == STATE_ALPHA_TO_COVERAGE) {
            d.AlphaToCoverageEnable = v != 0;
        } else if (r.id == STATE_INDEPENDENT_BLEND) {
            d.IndependentBlendEnable = v != 0;
        } else if (r.id < STATE_SAMPLE_MASK) {
            // Nine per-target states of eight targets each, from BLEND_ENABLE on.
            const u32 field = (r.id - BLEND_ENABLE) / 8, target = (r.id - BLEND_ENABLE) & 7;
            D3D11_RENDER_TARGET_BLEND_DESC &t = d.RenderTarget[target];
            switch (field) {
            case 0:
                t.BlendEnable = v != 0;
                break;
            case 1:
                t.SrcBlend = D3D11_BLEND(v);
                break;
            case 2:
                t.DestBlend = D3D11_BLEND(v);
                break;
            case 3:
                t.BlendOp = D3D11_BLEND_OP(v);
                break;
            case 4:
                // D3D11 has no such switch, so the flag is held back and settles the alpha copy
                // after the loop.
                separate_alpha[target] = v != 0;
                break;
            case 5:
                t.SrcBlendAlpha = D3D11_BLEND(v);
                break;
            case 6:
                t.DestBlendAlpha = D3D11_BLEND(v);
                break;
            case 7:
                t.BlendOpAlpha = D3D11_BLEND_OP(v);
                break;
            default:
                t.RenderTargetWriteMask = UINT8(v);
                break;
            }
        } else if (r.id == STATE_SAMPLE_MASK) {
            // D3D11 takes the sample mask and blend factor when a blend state is bound, not in its
            // description, so they are kept beside it.
            t102 = {r.kind, r.value, r.second};
        } else if (r.id < TARGET_SRGB) {
            extra[r.id - BLEND_FACTOR] = v;
        } else {
            srgb[r.id - TARGET_SRGB] = v != 0;
        }
    }
    // Without separate alpha a target blends its alpha as its colour, where the factor suits alpha.
    if (d.IndependentBlendEnable) {
        for (u32 i = 0; i < 8; ++i)
            if (!separate_alpha[i]) copy_alpha(d.RenderTarget[i], d.RenderTarget[i]);
    } else if (!separate_alpha[0]) {
        // Without independent blending D3D11 reads target 0 for all targets, so its flag alone
        // decides and its colour settings supply the alpha of all eight.
        for (u32 i = 0; i < 8; ++i)
            copy_alpha(d.RenderTarget[0], d.RenderTarget[i]);
    }
    // The alpha copy is already in the description here, so a preview gets the object a normal
    // apply of the same list would.
    if (preview) return seen ? manager.get_blend_state(d) : state;
    desc = d;
    triple102 = t102;
    memcpy(srgb_write, srgb, sizeof srgb);
    memcpy(values, extra, sizeof extra);
    state = manager.get_blend_state(desc);
    return state;
}

D3DSamplerBlock::D3DSamplerBlock() {
    desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    desc.MipLODBias = 0.0f;
    // Takes effect just with an anisotropic filter, so it does not alter the linear filter set
    // above; a record that changes the filter finds it ready.
    desc.MaxAnisotropy = 16;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = desc.BorderColor[3] = 0.0f;
    // The bit patterns are the lowest and highest finite floats, about -3.4e38 and 3.4e38, so by
    // default the level of detail is not clamped.
    desc.MinLOD = state_float(0xFF7FFFFF);
    desc.MaxLOD = state_float(0x7F7FFFFF);
}

// Works like the other blocks, but on a list of sampler ids, which must not be mixed with render
// state ids: the two number spaces overlap.
ID3D11SamplerState *D3DSamplerBlock::apply(const RenderStateList &list, D3DResourceManager &manager,
                                           bool preview) {
    D3D11_SAMPLER_DESC d = desc;
    // The sRGB flag and the two view values are not part of a D3D11 sampler, so they travel beside
    // the description and do not affect which object is looked up.
    u8 s = srgb;
    u32 v14 = value14, v15 = value15;
    bool seen = false;
    for (u32 i = 0; i < list.count; ++i) {
        const ShaderStateRecord &r = list.records[i];
        if (r.id >= SAMPLER_STATE_COUNT || !takes_value(r, true)) continue;
        if (r.kind == STATE_KIND_DYNAMIC) variable = 1;
        seen = true;
        const u32 v = r.value;
        switch (r.id) {
        case SAMPLER_FILTER:
            d.Filter = D3D11_FILTER(v);
            break;
        case SAMPLER_ADDRESS_U:
            d.AddressU = D3D11_TEXTURE_ADDRESS_MODE(v);
            break;
        case SAMPLER_ADDRESS_V:
            d.AddressV = D3D11_TEXTURE_ADDRESS_MODE(v);
            break;
        case SAMPLER_ADDRESS_W:
            d.AddressW = D3D11_TEXTURE_ADDRESS_MODE(v);
            break;
        case SAMPLER_MIP_LOD_BIAS:
            d.MipLODBias = state_float(v);
            break;
        case SAMPLER_MAX_ANISOTROPY:
            d.MaxAnisotropy = v;
            break;
        case SAMPLER_COMPARISON:
            d.ComparisonFunc = D3D11_COMPARISON_FUNC(v);
            break;
        case SAMPLER_BORDER_COLOUR:
        case SAMPLER_BORDER_COLOUR + 1:
        case SAMPLER_BORDER_COLOUR + 2:
        case SAMPLER_BORDER_COLOUR + 3:
            // Four consecutive ids hold red, green, blue and alpha, so SAMPLER_BORDER_COLOUR + 2
            // sets BorderColor[2], the blue part.
            d.BorderColor[r.id - SAMPLER_BORDER_COLOUR] = state_float(v);
            break;
        case SAMPLER_MIN_LOD:
            d.MinLOD = state_float(v);
            break;
        case SAMPLER_MAX_LOD:
            d.MaxLOD = state_float(v);
            break;
        case SAMPLER_SRGB:
            s = v != 0;
            break;
        case SAMPLER_VIEW_LAYER:
            v14 = v;
            break;
        default: // SAMPLER_VIEW_MIP
            v15 = v;
            break;
        }
    }
    if (preview) return seen ? manager.get_sampler_state(d) : state;
    // From here on the block changes: description, side values and object are replaced together,
    // so they describe the same merged list.
    desc = d;
    srgb = s;
    value14 = v14;
    value15 = v15;
    state = manager.get_sampler_state(desc);
    return state;
}

} // namespace tarrowen
