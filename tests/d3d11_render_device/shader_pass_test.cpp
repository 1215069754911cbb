/*
 * Builds shader passes, vertex declarations and an input layout from small assembled programs and
 * hand-filled records, then checks what the resource manager made of them. A typical test fills a
 * TestPasses, lets ShaderRecord allocate it and looks at the stages, bindings and state objects of
 * the passes. Shaders are shared through the manager's caches, so some tests count cache entries
 * or give back references. Declarations are allocated on their own and meet a pass's vertex stage
 * in the input layout, which the drawing test uses to render and read back a small target.
 */
#include "application/rendering/render_state_ids.h"
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d11_shader_programs.h"
#include "foundation/utility/id_names.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

using D3D11ShaderPasses = D3D11DeviceFixture;

// Passes a two-component position straight through as clip space, with z 0 and w 1, so vertices
// can be given in -1..1 without a transform.
const char *const POSITION2_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
ret
)";

// Outputs the first 16 bytes of constant buffer 0 as the colour, so whatever is written to that
// buffer is what a draw produces.
const char *const COLOUR_PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

// Holds one shader record for the length of a scope: allocated in the constructor, released in the
// destructor, so cache counts can be compared after the closing brace. Two records alive at the
// same time need different `index` values, as the handle is built from it.
struct ShaderRecord {
    ShaderRecord(D3DResourceManager &m, u32 index, const TestPasses &passes)
        : manager(m), object(D3D11DeviceFixture::handle(RenderResource::SHADER, 200 + index), passes) {
        m.alloc(object.object.resource, nullptr);
    }
    // The body runs before `object` is destroyed, so the resource handed to dealloc still exists.
    ~ShaderRecord() { manager.dealloc(object.object.resource); }
    // Looks the record up by handle on each call instead of keeping a pointer to it.
    D3DShader &shader() { return *manager.shader(object.object.resource.handle); }
    D3DShaderPass &pass(u32 i = 0) { return *shader().passes[i]; }
    D3DResourceManager &manager;
    TestShaderObject object;
};

TEST_F(D3D11ShaderPasses, stages_take_this_backends_programs_only) {
    D3DResourceManager &m = *device->resources;
    const std::vector<u8> vs = assembled(POSITION2_VS), ps = assembled(COLOUR_PS);
    TestPasses passes;
    ShaderPassProgram &other = passes.add_pass();
    // The number after the stage says which backend a program is for: those marked 0 are taken
    // here, those marked 1 are passed over.
    TestPasses::add_program(other, ShaderPassProgram::STAGE_VERTEX, 1, vs);
    TestPasses::add_program(other, ShaderPassProgram::STAGE_PIXEL, 0, ps);
    ShaderPassProgram &both = passes.add_pass();
    // Stands before the matching vertex program, so pass 1 also shows that the search goes on past
    // a foreign entry instead of giving up at the first one for the stage.
    TestPasses::add_program(both, ShaderPassProgram::STAGE_VERTEX, 1, ps); // not even a vertex program
    ShaderStageProgram &mine = TestPasses::add_program(both, ShaderPassProgram::STAGE_VERTEX, 0, vs);
    const u32 vertex_before = m.shader_caches[D3DShaderPass::VERTEX]->size();
    {
        ShaderRecord s(m, 1, passes);
        ASSERT_EQ(s.shader().passes.size(), 2u);
        EXPECT_EQ(s.pass(0).stages[D3DShaderPass::VERTEX], nullptr);
        ASSERT_NE(s.pass(0).stages[D3DShaderPass::PIXEL], nullptr);
        ASSERT_NE(s.pass(1).stages[D3DShaderPass::VERTEX], nullptr);
        EXPECT_EQ(s.pass(1).stages[D3DShaderPass::VERTEX]->program, &mine);
        EXPECT_EQ(s.pass(1).stages[D3DShaderPass::PIXEL], nullptr);
        // No states were added to these passes, yet they still get state objects, made from the
        // defaults.
        EXPECT_NE(s.pass(0).rasterizer->state, nullptr);
        EXPECT_NE(s.pass(0).blend->state, nullptr);
        // Two of the three vertex entries are foreign, so the cache grows by one.
        EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), vertex_before + 1);
    }
    // Released with the record.
    EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), vertex_before);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::PIXEL]->size(), 0u);
}

TEST_F(D3D11ShaderPasses, stream_output_without_a_geometry_program_streams_the_vertex_program) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    ShaderStageProgram &vs =
        TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(PASS_THROUGH_VS));
    p.stream_output.push_back({{0, 0, 0, 4, 0}}); // POSITION0.xyzw into slot 0
    ShaderRecord s(m, 2, passes);
    D3DShaderStage *geometry = s.pass().stages[D3DShaderPass::GEOMETRY];
    ASSERT_NE(geometry, nullptr);
    // D3D11 attaches stream output to a geometry shader object, and such an object can be created
    // from vertex shader bytecode. The stage therefore points at the vertex program but has a
    // shader object of its own, kept in the geometry cache.
    EXPECT_EQ(geometry->program, &vs);
    ASSERT_NE(geometry->shader, nullptr);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::GEOMETRY]->size(), 1u);
    EXPECT_NE(geometry->shader, s.pass().stages[D3DShaderPass::VERTEX]->shader);
}

TEST_F(D3D11ShaderPasses, an_unknown_stream_output_semantic_is_fatal) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    const std::vector<u8> code = assembled(PASS_THROUGH_VS);
    TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, code);
    // Apart from the semantic code 3, the record equals the valid one in the test above, so
    // nothing but the semantic can cause the crash.
    p.stream_output.push_back({{3, 0, 0, 4, 0}});
    // A plain TestShaderObject and not a ShaderRecord: the allocation has to happen inside the
    // crash capture, and ShaderRecord's destructor would try to release the half-made record.
    TestShaderObject object(handle(RenderResource::SHADER, 203), passes);
    CrashCapture crash;
    crash.exit_code_of([&] { m.alloc(object.object.resource, nullptr); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Unknown semantic name");
    EXPECT_NE(crash.reports[0].details.find("tarrowen::D3DShaderPass::init"), std::string::npos);
    // The crash left a half-made record behind; forget it and give its vertex shader back.
    m.slots[render_resource_handle::index(object.object.resource.handle)] = D3DResourceManager::NO_RECORD;
    // The cache finds the shader by its bytecode and hands out one more reference. Two releases
    // follow: one for this call and one for the reference that the interrupted init still holds.
    ID3D11VertexShader *left = m.get_vertex_shader(u32(code.size()), code.data());
    m.release_vertex_shader(left);
    m.release_vertex_shader(left);
}

TEST_F(D3D11ShaderPasses, slots_get_their_samplers_srgb_flags_and_constant_buffers_by_name) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    // Record 13 with value 1 is what shows up below as the sRGB flag. Sampler 0xB has only an
    // address mode and leaves the flag at 0.
    TestPasses::add_sampler(p, 0xA, {{13, 0, 1, 0}});
    TestPasses::add_sampler(p, 0xB, {{1, 0, D3D11_TEXTURE_ADDRESS_CLAMP, 0}});
    ShaderStageProgram &ps =
        TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(COLOUR_PS));
    // Each resource looks up its flag by name: 0xA gives 1, 0xC matches no sampler and 0xB lacks
    // the record, hence {1, 0, 0} below.
    ps.resources.push_back({{0xA, 0, 0, 0, 0}});
    ps.resources.push_back({{0xC, 0, 1, 0, 0}}); // no sampler of its name
    ps.resources.push_back({{0xB, 0, 2, 0, 0}});
    // Matching goes by name and not by position: the stage's slot 0 gets the pass's second
    // sampler. 0xD matches none and leaves a null entry, so the list keeps its length and later
    // slots would not shift.
    ps.samplers.push_back({{0xB, 0, 0}});
    ps.samplers.push_back({{0xD, 0, 1}});
    ps.constant_buffers.push_back({{0, 0, 20, 0, 0}}); // 20 bytes, no multiple of 16
    ShaderRecord s(m, 4, passes);
    D3DShaderPass &pass = s.pass();
    ASSERT_EQ(pass.samplers.size(), 2u);
    EXPECT_EQ(pass.samplers[1].block->desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    const D3DStageBindings &b = pass.stages[D3DShaderPass::PIXEL]->bindings;
    EXPECT_EQ(std::vector<u8>(b.srgb.begin(), b.srgb.end()), (std::vector<u8>{1, 0, 0}));
    ASSERT_EQ(b.samplers.size(), 2u);
    EXPECT_EQ(b.samplers[0], pass.samplers[1].block);
    EXPECT_EQ(b.samplers[1], nullptr);
    ASSERT_EQ(b.constant_buffers.size(), 1u);
    // Read from the created buffer itself, so this shows that the size was passed on as given;
    // rounding up to 16 would show 32.
    D3D11_BUFFER_DESC desc;
    static_cast<ID3D11Buffer *>(b.constant_buffers[0].resource->resource)->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, 20u);
}

// Each stage's member sets the stage's own sampler slots and no other stage's.
TEST_F(D3D11ShaderPasses, each_stages_bind_samplers_member_sets_that_stages_samplers) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    TestPasses::add_sampler(p, 0xB, {{1, 0, D3D11_TEXTURE_ADDRESS_CLAMP, 0}});
    ShaderStageProgram &ps =
        TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(COLOUR_PS));
    ps.samplers.push_back({{0xB, 0, 0}});
    ShaderRecord s(m, 5, passes);
    // These bindings come from a pixel stage but serve all six rounds: the member that is called
    // decides which stage is set, not the program the bindings belong to.
    D3DStageBindings &b = s.pass().stages[D3DShaderPass::PIXEL]->bindings;
    ASSERT_EQ(b.samplers.size(), 1u);
    using Get = decltype(&ID3D11DeviceContext::VSGetSamplers);
    // Getters and members are paired by index, both in the order VS, HS, DS, GS, PS, CS.
    // Reordering one array without the other makes the test compare different stages.
    const Get getters[6] = {&ID3D11DeviceContext::VSGetSamplers, &ID3D11DeviceContext::HSGetSamplers,
                            &ID3D11DeviceContext::DSGetSamplers, &ID3D11DeviceContext::GSGetSamplers,
                            &ID3D11DeviceContext::PSGetSamplers, &ID3D11DeviceContext::CSGetSamplers};
    void (D3DStageBindings::*const members[6])(D3DRenderContext &) = {
        &D3DStageBindings::bind_vs_samplers, &D3DStageBindings::bind_hs_samplers,
        &D3DStageBindings::bind_ds_samplers, &D3DStageBindings::bind_gs_samplers,
        &D3DStageBindings::bind_ps_samplers, &D3DStageBindings::bind_cs_samplers};
    D3DRenderContext &context = *device->render_context;
    for (u32 stage = 0; stage < 6; ++stage) {
        // Without this, the sampler set in an earlier round would still be bound when the other
        // stages are read.
        context.context->ClearState();
        (b.*members[stage])(context);
        for (u32 other = 0; other < 6; ++other) {
            ID3D11SamplerState *state = nullptr;
            (context.context->*getters[other])(0, 1, &state);
            EXPECT_EQ(state, other == stage ? b.samplers[0]->state : nullptr) << stage << " " << other;
            // The Get calls add a reference to the sampler they return, which has to be given back
            // here.
            if (state) state->Release();
        }
    }
    // Unbinds the last round's sampler, so the context no longer refers to it when the shader
    // record is released.
    context.context->ClearState();
}

TEST_F(D3D11ShaderPasses, declarations_become_input_elements_with_per_stream_offsets) {
    D3DResourceManager &m = *device->resources;
    VertexDescription d = {};
    d.resource = {RenderResource::VERTEX_DESCRIPTION, handle(RenderResource::VERTEX_DESCRIPTION, 305)};
    d.elements[0] = {0, 2, 0, 0, 0, {}};  // POSITION float3
    d.elements[1] = {5, 4, 0, 0, 0, {}};  // COLOR rgba8
    d.elements[2] = {4, 1, 3, 1, 1, {}};  // TEXCOORD3 float2, stream 1, per instance
    d.elements[3] = {7, 17, 0, 1, 1, {}}; // BLENDWEIGHTS half4
    d.element_count = 4;
    m.alloc(d.resource, nullptr);
    D3DVertexDeclaration &v = *m.vertex_declaration(d.resource.handle);
    // Allocation alone builds the elements; no shader is needed until an input layout is made.
    EXPECT_EQ(v.built, 1u);
    ASSERT_EQ(v.elements.size(), 4u);
    struct Expected {
        const char *name;
        u32 index;
        DXGI_FORMAT format;
        u32 slot, offset, step;
    };
    // Offsets count up separately for each stream. In stream 0 the float3 takes bytes 0 to 11, so
    // the colour starts at 12; stream 1 begins again at 0, and its float2 puts the half4 at 8.
    const Expected expected[4] = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0},
                                  {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, 0},
                                  {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT, 1, 0, 1},
                                  {"BLENDWEIGHTS", 0, DXGI_FORMAT_R16G16B16A16_FLOAT, 1, 8, 1}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(v.elements[i].SemanticName, expected[i].name);
        EXPECT_EQ(v.elements[i].SemanticIndex, expected[i].index);
        EXPECT_EQ(v.elements[i].Format, expected[i].format);
        EXPECT_EQ(v.elements[i].InputSlot, expected[i].slot);
        EXPECT_EQ(v.elements[i].AlignedByteOffset, expected[i].offset);
        EXPECT_EQ(v.elements[i].InstanceDataStepRate, expected[i].step);
        // The step column also gives the class: 0 is per-vertex data, 1 advances once per
        // instance.
        EXPECT_EQ(v.elements[i].InputSlotClass,
                  expected[i].step ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA);
    }
    m.dealloc(d.resource);
    // `v` still refers to the record's storage in the manager's table. The release resets it, so
    // `built` drops to 0 and no old elements are left for the next user of the position.
    EXPECT_EQ(v.built, 0u);
    EXPECT_EQ(v.elements.size(), 0u);
}

TEST_F(D3D11ShaderPasses, a_channel_outside_the_tables_is_fatal_naming_the_declaration) {
    D3DResourceManager &m = *device->resources;
    struct Case {
        u32 semantic, type;
        const char *message;
    };
    // The end of the handle in the messages is its index: 306 is 0x132. Changing the index below
    // means changing both texts.
    const Case cases[] = {{8, 0, "Vertex declaration 0x24000132: channel 1 has semantic code 8"},
                          {0, 20, "Vertex declaration 0x24000132: channel 1 has channel type 20"}};
    for (const Case &c : cases) {
        VertexDescription d = {};
        d.resource = {RenderResource::VERTEX_DESCRIPTION, handle(RenderResource::VERTEX_DESCRIPTION, 306)};
        // Element 0 stays all zero, which is a valid channel, so the message must name channel 1.
        // Each case spoils one of the two codes and keeps the other valid.
        d.elements[1] = {c.semantic, c.type, 0, 0, 0, {}};
        d.element_count = 2;
        CrashCapture crash;
        crash.exit_code_of([&] { m.alloc(d.resource, nullptr); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, c.message);
        // The failed declaration still holds a record, which has to go before the next case uses
        // the same handle.
        m.dealloc(d.resource);
    }
}

// A render state whose value no device takes (odd data in a shader template) is left out, so the
// pass keeps the default for it; the error names the shader and pass being made.
TEST_F(D3D11ShaderPasses, a_render_state_value_no_device_takes_is_left_out_naming_the_shader_and_pass) {
    D3DResourceManager &m = *device->resources;
    const std::string shader_name = "shaders/odd_states";
    // The shader's description carries only the id of its name, so the text must be remembered
    // beforehand for the log to print it.
    id_names::remember(shader_name.c_str(), u32(shader_name.size()));
    struct Case {
        const char *what;
        std::vector<ShaderStateRecord> states;
        // The text holds the number of the state and, in brackets, the rejected value: STATE_CULL
        // is 1, so a value of 99 gives "render state 1 ... (99)".
        const char *message;
    } cases[] = {
        {"a cull mode", {{STATE_CULL, 0, 99, 0}}, "A render state 1 has a value no device takes (99)"},
        {"a fill mode", {{STATE_FILL, 0, 0, 0}}, "A render state 0 has a value no device takes (0)"},
        {"a depth function",
         {{STATE_DEPTH_FUNCTION, 0, 9, 0}},
         "A render state 12 has a value no device takes (9)"},
        {"a source blend",
         {{BLEND_ENABLE, 0, 1, 0}, {SOURCE_BLEND, 0, 13, 0}},
         "A render state 38 has a value no device takes (13)"},
    };
    for (const Case &c : cases) {
        TestPasses passes;
        // Two passes, with the odd states in the second alone, so a message that simply said pass
        // 0 would be noticed.
        for (u32 i = 0; i < 2; ++i) {
            ShaderPassProgram &p = passes.add_pass();
            TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION2_VS));
            if (i == 1)
                for (const ShaderStateRecord &r : c.states)
                    p.states.push_back(r);
        }
        PrintedErrorContext printed;
        CapturedLog log;
        TestShaderObject object(handle(RenderResource::SHADER, 230), passes);
        object.object.description.name = IdString32(shader_name.c_str()).id();
        m.alloc(object.object.resource, nullptr);
        const D3DShaderPass &odd = *m.shader(object.object.resource.handle)->passes[1];
        EXPECT_NE(odd.rasterizer->state, nullptr) << c.what;
        EXPECT_NE(odd.depth_stencil->state, nullptr) << c.what;
        EXPECT_NE(odd.blend->state, nullptr) << c.what;
        m.dealloc(object.object.resource);
        for (const std::string &entry :
             {std::string(c.message), "Init shader\t" + shader_name, std::string("Shader pass:\t1")})
            EXPECT_TRUE(log.contains(entry)) << c.what << ": " << entry << "\n" << log.text;
        // The bad value has to be dropped before the state object is created. Passed on to the
        // device, it would make the creation fail and leave this text in the log.
        EXPECT_EQ(log.text.find("Failed creating"), std::string::npos) << c.what << "\n" << log.text;
    }
}

TEST_F(D3D11ShaderPasses, a_pass_draws_with_its_stages_states_and_input_layout) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION2_VS));
    ShaderStageProgram &ps =
        TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(COLOUR_PS));
    ps.constant_buffers.push_back({{0, 0, 16, 0, 0}});
    // Green and alpha are not written; no culling, whatever the winding.
    p.states.push_back({94, 0, 0x5, 0}); // red and blue
    p.states.push_back({1, 0, D3D11_CULL_NONE, 0});
    ShaderRecord s(m, 7, passes);
    D3DShaderPass &pass = s.pass();

    VertexDescription d = {};
    d.resource = {RenderResource::VERTEX_DESCRIPTION, handle(RenderResource::VERTEX_DESCRIPTION, 308)};
    d.elements[0] = {0, 1, 0, 0, 0, {}};
    d.element_count = 1;
    m.alloc(d.resource, nullptr);
    // One oversized triangle with corners (-1, -1), (-1, 3) and (3, -1). Its long edge runs
    // through (1, 1), so it covers the whole viewport and all 16 texels are drawn.
    const float triangle[6] = {-1, -1, -1, 3, 3, -1};
    VertexBufferDescription vb = {};
    vb.resource = {RenderResource::VERTEX_BUFFER, handle(RenderResource::VERTEX_BUFFER, 309)};
    vb.vertex_count = 3;
    vb.stride = 8;
    m.alloc(vb.resource, triangle);
    RenderTargetDescription target = target_description(310, 0, 4, 4);
    m.alloc(target.resource, nullptr);

    D3DVertexDeclaration &declaration = *m.vertex_declaration(d.resource.handle);
    D3DShaderStage *vs = pass.stages[D3DShaderPass::VERTEX];
    // The key joins the vertex stage with the elements, because D3D11 checks an input layout
    // against the input signature of a vertex program.
    ID3D11InputLayout *layout =
        m.get_input_layout({vs, declaration.elements.data(), declaration.elements.size()});
    ASSERT_NE(layout, nullptr);
    // Hands the layout to the declaration, which gives it back when it is released at the end of
    // the test.
    EXPECT_TRUE(declaration.add_layout(vs, layout));

    const float colour[4] = {1.0f, 1.0f, 0.5f, 0.0f};
    D3DStageBindings &pixel = pass.stages[D3DShaderPass::PIXEL]->bindings;
    m.constant_buffer_manager->update_cbuffer(*device->render_context, pixel.constant_buffers[0], colour);

    ID3D11DeviceContext *c = device->immediate;
    D3DRenderTarget &rt = *m.render_target(target.resource.handle);
    ID3D11RenderTargetView *view = rt.target_views[0].object;
    // Differs from the shader's colour in each channel, for example green 0.25 against 1 and alpha
    // 0.25 against 0, so a wrongly masked channel changes the result.
    const FLOAT clear[4] = {0, 0.25f, 0, 0.25f};
    c->ClearRenderTargetView(view, clear);
    c->OMSetRenderTargets(1, &view, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, 4, 4, 0, 1};
    c->RSSetViewports(1, &viewport);
    // With the scissor test on, a missing rectangle would clip everything, so one is set whatever
    // the pass's rasterizer state says.
    const D3D11_RECT scissor = {0, 0, 4, 4};
    c->RSSetScissorRects(1, &scissor);
    c->IASetInputLayout(layout);
    ID3D11Buffer *buffer =
        static_cast<ID3D11Buffer *>(m.vertex_buffer(vb.resource.handle)->resource->resource);
    const UINT stride = 8, offset = 0;
    c->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(static_cast<ID3D11VertexShader *>(vs->shader), nullptr, 0);
    c->PSSetShader(static_cast<ID3D11PixelShader *>(pass.stages[D3DShaderPass::PIXEL]->shader), nullptr, 0);
    ID3D11Buffer *cb = static_cast<ID3D11Buffer *>(pixel.constant_buffers[0].resource->resource);
    c->PSSetConstantBuffers(0, 1, &cb);
    c->RSSetState(pass.rasterizer->state);
    c->OMSetBlendState(pass.blend->state, nullptr, 0xFFFFFFFF);
    c->OMSetDepthStencilState(pass.depth_stencil->state, 0);
    c->Draw(3, 0);
    // Drops the context's bindings before the target is read back and the resources are released.
    c->ClearState();

    // Red and blue from the shader, green and alpha as cleared.
    const std::vector<u32> texels = read_texels(rt.resource->resource);
    ASSERT_EQ(texels.size(), 16u);
    // Red is the lowest byte: 1.0 gives FF, the cleared green 0.25 gives 40 (63.75 rounded), blue
    // 0.5 gives 80 and the cleared alpha 0.25 gives 40.
    for (u32 t : texels)
        EXPECT_EQ(t, 0x408040FFu) << std::hex << t;

    m.dealloc(target.resource);
    m.dealloc(vb.resource);
    m.dealloc(d.resource);
    // The shader record `s` is still alive here, so the layout went with the declaration and did
    // not wait for the shader.
    EXPECT_EQ(m.input_layouts.size(), 0u);
}

} // namespace
} // namespace tarrowen::test
