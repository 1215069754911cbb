/*
 * Asks the resource manager for state objects, shaders and input layouts, and checks when two
 * requests share an object and when a cache lets one go. State objects are found by their
 * description. Shaders are found by bytecode, and for stream output by the declaration too; they
 * are counted per request and leave the cache with the last release. Input layouts belong to a
 * stage and an element list, and vertex declarations hold references to them until the stage is
 * released. The device outlives a single test, so what one test leaves in a cache can be met by
 * another.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d11_shader_programs.h"
#include "support/captured_log.h"

namespace tarrowen::test {
namespace {

using D3D11ResourceCaches = D3D11DeviceFixture;

// COM has no call that just reads the count. Release returns the count after the decrement, so the
// pair gives the current value and leaves it unchanged.
u32 cache_references(IUnknown *object) {
    object->AddRef();
    return object->Release();
}

// Reads its second texture coordinate only.
const char *const TEXCOORD1_VS = R"(vs_5_0
dcl_input v0.xy : TEXCOORD1
dcl_output_siv o0.xyzw, position
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
ret
)";

D3D11_RASTERIZER_DESC rasterizer(float slope) {
    return {D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, 0, 0.0f, slope, TRUE, TRUE, FALSE, FALSE};
}

TEST_F(D3D11ResourceCaches, equal_state_descriptions_share_one_object_and_any_field_tells_them_apart) {
    D3DResourceManager &m = *device->resources;
    ID3D11RasterizerState *a = m.get_rasterizer_state(rasterizer(0.5f));
    ID3D11RasterizerState *b = m.get_rasterizer_state(rasterizer(0.75f));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(m.get_rasterizer_state(rasterizer(0.5f)), a);
    // Reading the second object back shows that it was made from its own description and not from
    // the first one cached.
    D3D11_RASTERIZER_DESC kept;
    b->GetDesc(&kept);
    EXPECT_EQ(kept.SlopeScaledDepthBias, 0.75f);

    D3D11_SAMPLER_DESC s = D3DSamplerBlock().desc;
    ID3D11SamplerState *linear = m.get_sampler_state(s);
    // The last element of an array and, further down, a field of a nested struct are changed, so a
    // comparison that covers just the leading fields would fail here.
    s.BorderColor[3] = 1.0f;
    EXPECT_NE(m.get_sampler_state(s), linear);
    D3D11_DEPTH_STENCIL_DESC d = D3DDepthStencilBlock().desc;
    ID3D11DepthStencilState *depth = m.get_depth_stencil_state(d);
    d.BackFace.StencilFunc = D3D11_COMPARISON_NEVER;
    EXPECT_NE(m.get_depth_stencil_state(d), depth);
    // Going back to the first value must find the first object again; the description in between
    // has not replaced it.
    d.BackFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    EXPECT_EQ(m.get_depth_stencil_state(d), depth);
}

TEST_F(D3D11ResourceCaches, a_failed_state_is_logged_and_asked_for_again) {
    D3DResourceManager &m = *device->resources;
    D3D11_BLEND_DESC d = default_blend_description();
    d.RenderTarget[5].RenderTargetWriteMask = 3; // a description no other test asks for
    CapturedLog log;
    // The failure is set for the device call, so the description must not be cached already: a hit
    // would return before the call is made. It is used up by one call, as the request further down
    // succeeds.
    d3d11::fail_calls("CreateBlendState", E_OUTOFMEMORY);
    // A null result must not be stored, or the later request would get null from the cache.
    EXPECT_EQ(m.get_blend_state(d), nullptr);
    EXPECT_TRUE(log.contains("Failed creating blend state!"));
    EXPECT_TRUE(log.contains("D3DResourceManager"));
    ID3D11BlendState *made = m.get_blend_state(d); // the device is called again
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(m.get_blend_state(d), made);
}

TEST_F(D3D11ResourceCaches, shaders_are_counted_and_stages_below_their_level_get_none) {
    D3DResourceManager &m = *device->resources;
    const std::vector<u8> code = assembled(PASS_THROUGH_VS);
    const u32 before = m.shader_caches[D3DShaderPass::VERTEX]->size();
    ID3D11VertexShader *a = m.get_vertex_shader(u32(code.size()), code.data());
    ID3D11VertexShader *b = m.get_vertex_shader(u32(code.size()), code.data());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), before + 1);
    // Two requests were made, so the first release leaves one count and the shader stays in the
    // cache.
    m.release_vertex_shader(a);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), before + 1);
    // The two requests added no COM references of their own: users are counted in the cache entry,
    // so they must release through the manager and not on the object.
    EXPECT_EQ(cache_references(a), 1u); // the cache's own
    m.release_vertex_shader(a);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), before);
    m.release_vertex_shader(nullptr);

    // Bytecode of another stage is refused and logged; nothing is kept.
    CapturedLog log;
    EXPECT_EQ(m.get_pixel_shader(u32(code.size()), code.data()), nullptr);
    EXPECT_TRUE(log.contains("Failed creating pixel shader!"));
    EXPECT_EQ(m.shader_caches[D3DShaderPass::PIXEL]->size(), 0u);

    // On a 10_x device hull and domain shaders are not asked for.
    const u32 level = device->feature_level;
    // The device is shared with other tests, so the level is put back below. The checks in between
    // are EXPECT and not ASSERT, so a failure still reaches that line.
    device->feature_level = D3D_FEATURE_LEVEL_10_1;
    CapturedLog quiet;
    EXPECT_EQ(m.get_hull_shader(u32(code.size()), code.data()), nullptr);
    EXPECT_EQ(m.get_domain_shader(u32(code.size()), code.data()), nullptr);
    device->feature_level = level;
    // This is vertex bytecode, which would have been refused and logged as for the pixel shader
    // above. A log without a failure shows that the level was checked before the device was
    // called.
    EXPECT_EQ(quiet.text.find("Failed"), std::string::npos);
}

TEST_F(D3D11ResourceCaches, stream_output_declarations_make_distinct_geometry_shaders) {
    D3DResourceManager &m = *device->resources;
    // Direct3D also accepts vertex shader bytecode here and streams out that shader's outputs, so
    // no geometry shader is needed.
    const std::vector<u8> code = assembled(PASS_THROUGH_VS);
    // The two declarations differ in the component count alone, 4 against 2. The bytecode is the
    // same, so it cannot be the whole key.
    const D3D11_SO_DECLARATION_ENTRY xyzw = {0, "POSITION", 0, 0, 4, 0}, xy = {0, "POSITION", 0, 0, 2, 0};
    ID3D11GeometryShader *four =
        m.get_geometry_shader_with_stream_output(u32(code.size()), code.data(), &xyzw, 1);
    ID3D11GeometryShader *two =
        m.get_geometry_shader_with_stream_output(u32(code.size()), code.data(), &xy, 1);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(four, two);
    EXPECT_EQ(m.get_geometry_shader_with_stream_output(u32(code.size()), code.data(), &xyzw, 1), four);
    // One release for each request: four was asked for twice and two once.
    for (ID3D11GeometryShader *s : {four, four, two})
        m.release_geometry_shader(s);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::GEOMETRY]->size(), 0u);
}

TEST_F(D3D11ResourceCaches, input_layouts_are_per_stage_and_element_list_semantic_indices_included) {
    D3DResourceManager &m = *device->resources;
    // Declared before the stage that points into it, so it is destroyed after it.
    TestPasses passes;
    ShaderPassProgram &pass = passes.add_pass();
    ShaderStageProgram &program =
        TestPasses::add_program(pass, ShaderPassProgram::STAGE_VERTEX, 0, assembled(TEXCOORD1_VS));
    D3DShaderStage stage(m);
    stage.program = &program;

    const char *texcoord = VERTEX_SEMANTIC_NAMES[4];
    // Both lists have the same names, formats and offsets and differ in the semantic indices
    // alone. A key without the index would return the first layout for the second list.
    const D3D11_INPUT_ELEMENT_DESC first[2] = {
        {texcoord, 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {texcoord, 1, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    const D3D11_INPUT_ELEMENT_DESC second[2] = {
        {texcoord, 1, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {texcoord, 2, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout *a = m.get_input_layout({&stage, first, 2});
    ID3D11InputLayout *b = m.get_input_layout({&stage, second, 2});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b); // TEXCOORD0/1 feeds the shader's TEXCOORD1 from offset 8, TEXCOORD1/2 from 0
    EXPECT_EQ(m.get_input_layout({&stage, first, 2}), a);
    EXPECT_EQ(m.input_layouts.size(), 2u);

    // A list the shader's signature refuses is logged and not kept.
    const D3D11_INPUT_ELEMENT_DESC none[1] = {
        {VERTEX_SEMANTIC_NAMES[0], 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    {
        CapturedLog log;
        // The shader reads TEXCOORD1 and the one element here has index 0. Direct3D refuses a
        // layout that leaves a shader input without an element.
        EXPECT_EQ(m.get_input_layout({&stage, none, 1}), nullptr);
        EXPECT_TRUE(log.contains("D3DResourceManager"));
        EXPECT_EQ(m.input_layouts.size(), 2u);
    }

    // Declarations drawn with the stage lose their pair when the stage goes.
    VertexDescription d = {};
    d.resource = {RenderResource::VERTEX_DESCRIPTION, handle(RenderResource::VERTEX_DESCRIPTION, 40)};
    VertexDescription e = d;
    e.resource.handle = handle(RenderResource::VERTEX_DESCRIPTION, 41);
    m.alloc(d.resource, nullptr);
    m.alloc(e.resource, nullptr);
    D3DVertexDeclaration &x = *m.vertex_declaration(d.resource.handle),
                         &y = *m.vertex_declaration(e.resource.handle);
    // Layout a was asked for twice, so two references are out. The first passes to x with the pair
    // it accepts; the second pair is refused, so its reference is given back by hand below. Layout
    // b has one reference, which y takes.
    EXPECT_TRUE(x.add_layout(&stage, a));
    EXPECT_FALSE(x.add_layout(&stage, a)); // listed once
    m.release_input_layout(a);             // the refused pair's reference goes back
    EXPECT_TRUE(y.add_layout(&stage, b));
    // Both declarations must drop their pairs here, and with the last references gone the cache
    // empties as well. A layout is requested with the stage's address, so a stale entry could be
    // mistaken for one of a later stage at the same address.
    m.release_input_layouts_of(&stage);
    EXPECT_EQ(x.layouts.size(), 0u);
    EXPECT_EQ(y.layouts.size(), 0u);
    EXPECT_EQ(m.input_layouts.size(), 0u);
    m.dealloc(d.resource);
    m.dealloc(e.resource);
}

} // namespace
} // namespace tarrowen::test
