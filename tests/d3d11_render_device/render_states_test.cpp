/*
 * Feeds lists of shader state records to the rasterizer, depth stencil, blend and sampler blocks
 * and checks the descriptions and state objects that result. A block's apply changes its
 * description for the codes it knows and returns the object the resource manager holds for the
 * outcome. Equal descriptions share one object, so comparing pointers is enough to compare states.
 * The last argument of apply asks for a preview, which returns an object without storing it or its
 * description in the block.
 */
#include "application/rendering/shader_block.h"
#include "d3d11_render_device/d3d11_device_fixture.h"

#include <cstring>

namespace tarrowen::test {
namespace {

using D3D11RenderStates = D3D11DeviceFixture;

// The record holds the kind between code and value, so the arguments change places here. Kind 1
// marks a value driven by a shader variable.
ShaderStateRecord state(u32 code, u32 value, u8 kind = 0) {
    return {code, kind, value, 0};
}

// Field by field, as the state caches compare them (padding bytes are no part of a description).
template <typename T> bool same(const T &a, const T &b) {
    // Two descriptions are equal when neither sorts before the other, which is how an ordered
    // container finds its keys.
    const StateDescriptionLess less;
    return !less(a, b) && !less(b, a);
}

TEST_F(D3D11RenderStates, an_empty_list_keeps_the_defaults_and_their_objects) {
    D3DResourceManager &m = *device->resources;
    D3DRasterizerBlock r;
    D3DDepthStencilBlock d;
    D3DBlendBlock b;
    D3DSamplerBlock s;
    const RenderStateList empty = {0, nullptr};
    EXPECT_EQ(r.apply(empty, m, false), m.get_rasterizer_state(D3DRasterizerBlock().desc));
    EXPECT_EQ(d.apply(empty, m, false), m.get_depth_stencil_state(D3DDepthStencilBlock().desc));
    EXPECT_EQ(b.apply(empty, m, false), m.get_blend_state(default_blend_description()));
    EXPECT_EQ(s.apply(empty, m, false), m.get_sampler_state(D3DSamplerBlock().desc));
    EXPECT_TRUE(same(b.desc, default_blend_description()));
    EXPECT_EQ(d.triple27.value, 0x3F800000u);
    EXPECT_EQ(b.triple102.value, 0xFFFFFFFFu);
    // Compares the exact bits of the float, so no rounding in a printed or written value can hide
    // a difference.
    u32 bits;
    memcpy(&bits, &s.desc.MaxLOD, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    EXPECT_EQ(r.variable | d.variable | b.variable | s.variable, 0u);
}

TEST_F(D3D11RenderStates, each_parser_takes_its_codes_only) {
    D3DResourceManager &m = *device->resources;
    // Code 12 belongs to the depth stencil parser and code 45 to the blend parser; the rasterizer
    // must pass over both and keep its defaults.
    const ShaderStateRecord records[2] = {state(12, D3D11_COMPARISON_GREATER),
                                          state(45, D3D11_BLEND_SRC_ALPHA)};
    const RenderStateList list = {2, records};
    D3DRasterizerBlock r;
    D3DDepthStencilBlock d;
    D3DBlendBlock b;
    r.apply(list, m, false);
    d.apply(list, m, false);
    b.apply(list, m, false);
    EXPECT_TRUE(same(r.desc, D3DRasterizerBlock().desc));
    D3D11_DEPTH_STENCIL_DESC depth = D3DDepthStencilBlock().desc;
    depth.DepthFunc = D3D11_COMPARISON_GREATER;
    EXPECT_TRUE(same(d.desc, depth));
    D3D11_BLEND_DESC blend = default_blend_description();
    blend.RenderTarget[7].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    EXPECT_TRUE(same(b.desc, blend));
    // Reads the description back from the object, which shows that the change reached the device
    // and not just the block.
    D3D11_BLEND_DESC made;
    b.state->GetDesc(&made);
    EXPECT_EQ(made.RenderTarget[7].SrcBlend, D3D11_BLEND_SRC_ALPHA);
}

TEST_F(D3D11RenderStates, without_separate_alpha_a_target_blends_alpha_as_colour_where_the_factor_suits) {
    D3DResourceManager &m = *device->resources;
    struct Case {
        u32 independent, source;
        D3D11_BLEND target2_alpha, target5_alpha;
    };
    // Direct3D does not accept colour factors such as SRC_COLOR in the alpha blend fields, so the
    // first case must leave alpha at ONE rather than copy the factor.
    const Case cases[] = {
        // Independent: target 2 follows its own colour factor, when that is an alpha factor.
        {1, D3D11_BLEND_SRC_COLOR, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
        {1, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE},
        // Not independent: every target copies target 0, which keeps ONE.
        {0, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // The source factor codes run by target: 45 is target 7 above and 40 is target 2 here, so
        // the code is 38 plus the target. Code 29 switches independent blending, 70 + 2 is the
        // alpha source factor of target 2 and 62 + 2 its separate alpha switch.
        const ShaderStateRecord records[3] = {state(29, c.independent), state(40, c.source),
                                              state(70 + 2, D3D11_BLEND_SRC_ALPHA)};
        D3DBlendBlock b;
        b.desc.RenderTarget[2].SrcBlendAlpha = D3D11_BLEND_ONE;
        // The count of 2 leaves out the third record, so no alpha factor is given for target 2 in
        // this block.
        b.apply({2, records}, m, false);
        EXPECT_EQ(b.desc.RenderTarget[2].SrcBlendAlpha, c.target2_alpha);
        EXPECT_EQ(b.desc.RenderTarget[5].SrcBlendAlpha, c.target5_alpha);
        // Separate alpha on target 2 keeps what the list gave it.
        const ShaderStateRecord separate[4] = {records[0], records[1], records[2], state(62 + 2, 1)};
        D3DBlendBlock k;
        k.apply({4, separate}, m, false);
        // Without independent blending target 2 is a copy of target 0, so its own SRC_ALPHA is
        // lost even though separate alpha is on.
        EXPECT_EQ(k.desc.RenderTarget[2].SrcBlendAlpha,
                  c.independent ? D3D11_BLEND_SRC_ALPHA : D3D11_BLEND_ONE);
    }
}

TEST_F(D3D11RenderStates, preview_leaves_the_block_as_it_was) {
    D3DResourceManager &m = *device->resources;
    D3DRasterizerBlock r;
    const ShaderStateRecord cull[1] = {state(1, D3D11_CULL_NONE)};
    // A normal apply comes first, to give the block an object of its own that the previews must
    // leave in place.
    ID3D11RasterizerState *own = r.apply({0, nullptr}, m, false);
    const ShaderStateRecord other[1] = {state(40, D3D11_BLEND_ZERO)};
    EXPECT_EQ(r.apply({1, other}, m, true), own); // nothing in range
    ID3D11RasterizerState *preview = r.apply({1, cull}, m, true);
    EXPECT_NE(preview, own);
    // The preview object comes from the same cache: asking for the defaults with culling off gives
    // the same pointer.
    EXPECT_EQ(preview, m.get_rasterizer_state([] {
        D3D11_RASTERIZER_DESC d = D3DRasterizerBlock().desc;
        d.CullMode = D3D11_CULL_NONE;
        return d;
    }()));
    EXPECT_EQ(r.state, own);
    EXPECT_EQ(r.desc.CullMode, D3D11_CULL_BACK);

    // A record driven by a shader variable marks the block, also in preview.
    const ShaderStateRecord driven[1] = {state(1, D3D11_CULL_FRONT, 1)};
    r.apply({1, driven}, m, true);
    EXPECT_EQ(r.variable, 1u);
}

TEST_F(D3D11RenderStates, sampler_records_fill_the_description_and_the_srgb_flag) {
    D3DResourceManager &m = *device->resources;
    const float half = 0.5f;
    u32 half_bits;
    memcpy(&half_bits, &half, 4);
    // Sampler codes have a numbering of their own: code 1 is AddressU here but CullMode in a
    // rasterizer list. Floats travel as their bit pattern in the integer value, which is why 0.5
    // is copied into half_bits first.
    const ShaderStateRecord records[5] = {state(1, D3D11_TEXTURE_ADDRESS_CLAMP), state(9, half_bits),
                                          state(13, 1), state(14, 77), state(16, 5)};
    D3DSamplerBlock s;
    ID3D11SamplerState *object = s.apply({5, records}, m, false);
    ASSERT_NE(object, nullptr);
    D3D11_SAMPLER_DESC d;
    object->GetDesc(&d);
    EXPECT_EQ(d.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(d.AddressV, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(d.BorderColor[2], 0.5f);
    EXPECT_EQ(s.srgb, 1u);
    EXPECT_EQ(s.value14, 77u);
    EXPECT_EQ(s.value15, 0u); // code 16 is no sampler code
}

} // namespace
} // namespace tarrowen::test
