/*
 * Checks what D3D12ShaderPass::init makes of a pass record: rasterizer, depth-stencil and blend
 * descriptions from the render states, merged bindings and bytecode from the stages, and a process
 * exit with a report for damaged values. The tests build the record by hand in PassRecords, call
 * init on a free-standing pass and read the pass's fields. The last test covers
 * build_input_elements, which turns a vertex description into D3D12 input elements with a running
 * offset for each slot.
 */
#include "application/rendering/render_state_ids.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_input_elements.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/resources/render_resource.h"
#include "support/crash_capture.h"

#include <cstring>
#include <string>

namespace tarrowen {
namespace {

using test::PassRecords;
using Stage = ShaderPassProgram::Stage;

class ShaderPassTest : public test::D3D12DeviceFixture {
protected:
    d3d12_resource_context &context() { return *device->resources; }
    Allocator &a() { return memory_globals::default_allocator(); }
    // A pass made from a record holding only these render states, handed to `check`.
    template <typename F> void with_states(const std::vector<ShaderStateRecord> &states, F &&check) {
        // Declared before the pass and so destroyed after it. The pass can hold pointers into the
        // record, as the stream-output test shows for its stages.
        PassRecords r;
        ShaderPassProgram &p = r.pass();
        for (const ShaderStateRecord &s : states)
            p.states.push_back(s);
        D3D12ShaderPass pass(context(), a());
        // The second argument identifies the shader in damage reports, where it is printed in hex;
        // here no report is expected.
        pass.init(p, 1);
        // The pass dies when this function returns, so check must not keep a reference to it.
        check(pass);
    }
};

TEST_F(ShaderPassTest, a_pass_without_render_states_gets_the_default_descriptions) {
    PassRecords r;
    ShaderPassProgram &p = r.pass();
    D3D12ShaderPass pass(context(), a());
    pass.init(p, 1);
    const D3D12_RASTERIZER_DESC &rs = pass.rasterizer.desc;
    EXPECT_EQ(rs.FillMode, D3D12_FILL_MODE_SOLID);
    EXPECT_EQ(rs.CullMode, D3D12_CULL_MODE_BACK);
    // Counter-clockwise triangles face front here, while D3D12's own default is clockwise.
    // Together with back-face culling this decides which side of a mesh is visible.
    EXPECT_TRUE(rs.FrontCounterClockwise);
    EXPECT_TRUE(rs.DepthClipEnable);
    const D3D12_DEPTH_STENCIL_DESC &ds = pass.depth_stencil.desc;
    EXPECT_TRUE(ds.DepthEnable);
    EXPECT_EQ(ds.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL);
    // D3D12's own default is LESS. With LESS_EQUAL a second draw at the same depth still passes,
    // as geometry drawn again over itself needs.
    EXPECT_EQ(ds.DepthFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_FALSE(ds.StencilEnable);
    EXPECT_EQ(ds.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    const D3D12_BLEND_DESC &b = pass.blend.desc;
    EXPECT_FALSE(b.AlphaToCoverageEnable);
    EXPECT_FALSE(b.IndependentBlendEnable);
    // Every target is expected to be filled in, although D3D12 reads just target 0 while
    // independent blend is off. A pass that later switches it on then starts from valid values.
    for (const D3D12_RENDER_TARGET_BLEND_DESC &t : b.RenderTarget) {
        EXPECT_FALSE(t.BlendEnable);
        EXPECT_EQ(t.SrcBlend, D3D12_BLEND_ONE);
        EXPECT_EQ(t.DestBlend, D3D12_BLEND_ZERO);
        EXPECT_EQ(t.SrcBlendAlpha, D3D12_BLEND_ONE);
        EXPECT_EQ(t.DestBlendAlpha, D3D12_BLEND_ZERO);
        EXPECT_EQ(t.RenderTargetWriteMask, 0xF);
    }
    // All 32 bits set, so no sample is masked off.
    EXPECT_EQ(pass.blend.sample_mask, 0xFFFFFFFFu);
    EXPECT_EQ(pass.blend.sample_mask_mode, 2u);
    EXPECT_FALSE(pass.depth_stencil.dynamic);
    EXPECT_FALSE(pass.blend.dynamic);
    // No stage: no bytecode, and the hashes are those of the descriptions alone.
    for (const D3D12ShaderPass::Bytecode &c : pass.bytecode)
        EXPECT_EQ(c.data, nullptr);
    EXPECT_EQ(pass.bytecode_hash, 0u);
    EXPECT_NE(pass.state_hash, 0u);
}

TEST_F(ShaderPassTest, render_states_apply_in_order_and_kind_1_marks_their_description_dynamic) {
    struct Case {
        const char *what;
        // A record reads {id, kind, first value, second value}; the other tables in this file use
        // the same order.
        std::vector<ShaderStateRecord> states;
        bool depth_dynamic, blend_dynamic;
    };
    // Ids 12 and 26 belong to the depth-stencil description and 103 to the blend description, so
    // kind 1 sets the dynamic flag of that one and leaves the other alone. Id 0 belongs to the
    // rasterizer, and its kind 1 must reach neither flag.
    const Case cases[] = {
        {"static depth function", {{12, 0, 2, 0}}, false, false},
        {"dynamic depth function", {{12, 1, 2, 0}}, true, false},
        {"id 26 marks only", {{26, 1, 7, 0}}, true, false},
        {"dynamic blend factor", {{103, 1, 0x3F800000, 0}}, false, true},
        {"rasterizer kind 1 marks neither", {{0, 1, 2, 0}}, false, false},
    };
    for (const Case &c : cases)
        with_states(c.states, [&](const D3D12ShaderPass &pass) {
            EXPECT_EQ(bool(pass.depth_stencil.dynamic), c.depth_dynamic) << c.what;
            EXPECT_EQ(bool(pass.blend.dynamic), c.blend_dynamic) << c.what;
        });

    // Later records win; one-byte states read the value's first byte; the stencil reference and
    // the sample mask take the record's kind and both values.
    with_states({{1, 0, 1, 0},
                 {1, 0, 2, 0},
                 {11, 0, 0x100, 0},
                 {14, 0, 0x1F0, 0},
                 {24, 3, 5, 6},
                 {102, 2, 0xF, 9},
                 {107 + 2, 0, 1, 0},
                 {3, 0, u32(-4), 0}},
                [](const D3D12ShaderPass &pass) {
                    // Id 1 comes twice, first with 1 (no culling) and then with 2 (front culling),
                    // and the second value is the one that stays.
                    EXPECT_EQ(pass.rasterizer.desc.CullMode, D3D12_CULL_MODE_FRONT);
                    // The record stores the bias as u32, and the same bits must come back as a
                    // signed number.
                    EXPECT_EQ(pass.rasterizer.desc.DepthBias, -4);
                    // 0x100 is not zero, but its first byte is, so depth writes are off. Testing
                    // the whole value would give MASK_ALL instead.
                    EXPECT_EQ(pass.depth_stencil.desc.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
                    // 0x1F0 loses everything above its low byte and leaves 0xF0.
                    EXPECT_EQ(pass.depth_stencil.desc.StencilReadMask, 0xF0);
                    // Record {24, 3, 5, 6}: the kind becomes the mode, and the two values become
                    // the two references.
                    EXPECT_EQ(pass.depth_stencil.stencil_ref_mode, 3u);
                    EXPECT_EQ(pass.depth_stencil.stencil_ref[0], 5u);
                    EXPECT_EQ(pass.depth_stencil.stencil_ref[1], 6u);
                    EXPECT_EQ(pass.blend.sample_mask_mode, 2u);
                    EXPECT_EQ(pass.blend.sample_mask, 0xFu);
                    EXPECT_EQ(pass.blend.sample_mask_second, 9u);
                    // The per-target sRGB flags start at id 107, so 107 + 2 sets the flag of
                    // target 2.
                    EXPECT_EQ(pass.blend.srgb[2], 1);
                });
}

// D3D12 does not accept factors ending in _COLOR in the alpha fields, so a colour factor cannot
// simply be copied across. SRC_ALPHA is valid in both places and carries over, while SRC_COLOR
// leaves the alpha factor at its default.
TEST_F(ShaderPassTest, alpha_factors_follow_the_colour_factors_that_carry_alpha) {
    struct Case {
        const char *what;
        std::vector<ShaderStateRecord> states;
        // Target 0 is the source of the derived factors; targets 5 and 3 show what the remaining
        // ones receive.
        D3D12_BLEND target0_src_alpha, target5_src_alpha, target3_dest_alpha;
    };
    // Source colour factors start at id 38, one for each target, so 43 is target 5. Id 46 is
    // target 0's destination factor, 62 together with 70 gives target 0 a source alpha of its own,
    // and 29 turns independent blend on.
    const Case cases[] = {
        // Independent blend off: every target takes target 0's derived alpha.
        {"SRC_COLOR keeps ONE",
         {{38, 0, D3D12_BLEND_SRC_COLOR, 0}},
         D3D12_BLEND_ONE,
         D3D12_BLEND_ONE,
         D3D12_BLEND_ZERO},
        {"SRC_ALPHA propagates",
         {{38, 0, D3D12_BLEND_SRC_ALPHA, 0}, {46, 0, D3D12_BLEND_INV_SRC_ALPHA, 0}},
         D3D12_BLEND_SRC_ALPHA,
         D3D12_BLEND_SRC_ALPHA,
         D3D12_BLEND_INV_SRC_ALPHA},
        {"target 0's own alpha wins",
         {{38, 0, D3D12_BLEND_SRC_ALPHA, 0}, {62, 0, 1, 0}, {70, 0, D3D12_BLEND_ZERO, 0}},
         D3D12_BLEND_ZERO,
         D3D12_BLEND_ONE,
         D3D12_BLEND_ZERO},
        // Independent blend on: each target from its own colour factors.
        {"independent",
         {{29, 0, 1, 0}, {38, 0, D3D12_BLEND_SRC_ALPHA, 0}, {43, 0, D3D12_BLEND_DEST_ALPHA, 0}},
         D3D12_BLEND_SRC_ALPHA,
         D3D12_BLEND_DEST_ALPHA,
         D3D12_BLEND_ZERO},
    };
    for (const Case &c : cases)
        with_states(c.states, [&](const D3D12ShaderPass &pass) {
            const D3D12_BLEND_DESC &b = pass.blend.desc;
            EXPECT_EQ(b.RenderTarget[0].SrcBlendAlpha, c.target0_src_alpha) << c.what;
            // In the third case target 0's own ZERO is not handed on: target 5 is expected at the
            // default ONE.
            EXPECT_EQ(b.RenderTarget[5].SrcBlendAlpha, c.target5_src_alpha) << c.what;
            EXPECT_EQ(b.RenderTarget[3].DestBlendAlpha, c.target3_dest_alpha) << c.what;
        });
}

TEST_F(ShaderPassTest, bindings_merge_over_stages_in_pass_order) {
    PassRecords r;
    ShaderPassProgram &p = r.pass();
    ShaderStageProgram &vs = r.stage(p, Stage::STAGE_VERTEX);
    // Four bytes of code 9 for backend 1. The program added next carries code 7, so the first byte
    // read at the end tells which of the two was taken.
    ShaderStageProgram &ps = r.stage(p, Stage::STAGE_PIXEL, 1, {9, 9, 9, 9});
    r.stage(p, Stage::STAGE_PIXEL, 0, {7}); // another backend's: ignored
    // Bound under the same name and register by both stages, so it must end up as one entry with
    // both stage bits.
    PassRecords::constant_buffer(vs, 100, 0, 64);
    PassRecords::constant_buffer(ps, 100, 0, 64);
    // Name 101 at register 2 with 32 bytes and variable 4, bound by the pixel stage alone.
    PassRecords::constant_buffer(ps, 101, 2, 32, 4);
    PassRecords::resource(ps.resources, 200, 3, 1, 7);
    PassRecords::resource(vs.resources, 200, 3, 1, 7);
    PassRecords::resource(vs.resources, 201, 0);
    ps.samplers.push_back({{200, 0, 0}});
    ps.samplers.push_back({{999, 0, 0}}); // no sampler state of that name: skipped
    // States for the sampler named 200: a point filter under id 0 and an anisotropy of 4 under id
    // 5. The resource of the same name gets them as its options, while resource 201 has no sampler
    // and keeps null.
    r.sampler(p, 200, {{0, 0, D3D12_FILTER_MIN_MAG_MIP_POINT, 0}, {5, 0, 4, 0}});

    D3D12ShaderPass pass(context(), a());
    pass.init(p, 1);
    ASSERT_EQ(pass.constant_buffers.size(), 2u);
    EXPECT_EQ(pass.constant_buffers[0].stage_mask, 3u); // vertex and pixel
    // Vertex is bit 0 and pixel bit 1, so the pixel stage alone gives 2 and both together 1 | 2 =
    // 3.
    EXPECT_EQ(pass.constant_buffers[1].stage_mask, 2u);
    EXPECT_EQ(pass.constant_buffers[1].reg, 2u);
    EXPECT_EQ(pass.constant_buffers[1].size, 32u);
    EXPECT_EQ(pass.constant_buffers[1].variable, 4u);
    // The vertex stage comes first: its records lead.
    ASSERT_EQ(pass.resources.size(), 2u);
    EXPECT_EQ(pass.resources[0].name, 200u);
    EXPECT_EQ(pass.resources[0].stage_mask, 3u);
    EXPECT_EQ(pass.resources[0].last, 7u);
    ASSERT_NE(pass.resources[0].options, nullptr);
    EXPECT_EQ(pass.resources[0].options->state.desc.Filter, D3D12_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(pass.resources[0].options->state.desc.MaxAnisotropy, 4u);
    EXPECT_EQ(pass.resources[1].options, nullptr);
    // Two sampler records went in, and the one without a state is not counted.
    EXPECT_EQ(pass.sampler_sets[D3D12ShaderPass::PIXEL].count, 1u);
    EXPECT_EQ(pass.sampler_sets[D3D12ShaderPass::VERTEX].count, 0u);
    // The pixel code is the backend-1 program's, interned.
    ASSERT_EQ(pass.bytecode[D3D12ShaderPass::PIXEL].size, 4u);
    EXPECT_EQ(static_cast<const u8 *>(pass.bytecode[D3D12ShaderPass::PIXEL].data)[0], 9);
    EXPECT_NE(pass.bytecode_hash, 0u);
}

TEST_F(ShaderPassTest, record_stage_arrays_map_to_pass_stages) {
    // Record order vertex, domain, hull, geometry, pixel, compute; pass order vertex, pixel, hull,
    // domain, geometry, compute.
    PassRecords r;
    ShaderPassProgram &p = r.pass();
    // The cast relies on the Stage enumerators running from 0 to 5 in record order. Each program's
    // single code byte is 10 plus its record index, which makes it recognisable after the
    // reordering.
    for (u32 s = 0; s < 6; ++s)
        r.stage(p, Stage(s), 1, {u8(10 + s)});
    D3D12ShaderPass pass(context(), a());
    pass.init(p, 1);
    // Indexed by pass stage. Pass stage 1 is pixel, which is record 4, hence 14; pass stage 3 is
    // domain, which is record 1, hence 11.
    const u8 expected[6] = {10, 14, 12, 11, 13, 15};
    for (u32 s = 0; s < 6; ++s) {
        ASSERT_NE(pass.bytecode[s].data, nullptr) << s;
        EXPECT_EQ(static_cast<const u8 *>(pass.bytecode[s].data)[0], expected[s]) << s;
    }
}

TEST_F(ShaderPassTest, stream_output_binds_the_geometry_stage_without_its_code) {
    PassRecords r;
    ShaderPassProgram &p = r.pass();
    ShaderStageProgram &vs = r.stage(p, Stage::STAGE_VERTEX);
    // Semantic 2 is one that init accepts; the damage test below uses 3 to get a report.
    p.stream_output.push_back({{2, 0, 0, 0, 0}});
    D3D12ShaderPass pass(context(), a());
    pass.init(p, 1);
    // The geometry stage points at the vertex stage's own record and not at a copy, so the record
    // must stay alive as long as the pass. The bytecode stays empty because vertex code cannot run
    // as a geometry shader.
    EXPECT_EQ(pass.stages[D3D12ShaderPass::GEOMETRY], &vs);
    EXPECT_EQ(pass.bytecode[D3D12ShaderPass::GEOMETRY].data, nullptr);
}

TEST_F(ShaderPassTest, damaged_pass_records_end_the_process) {
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas below cannot capture and get everything through
        // their two arguments.
        void (*damage)(PassRecords &, ShaderPassProgram &);
        // Compared as a whole, so a change to the wording of a report has to be made here too.
        const char *message;
    };
    const Case cases[] = {
        {"stream-output semantic",
         [](PassRecords &r, ShaderPassProgram &p) {
             r.stage(p, Stage::STAGE_VERTEX);
             // This report carries no shader number, unlike the ones that follow.
             p.stream_output.push_back({{3, 0, 0, 0, 0}});
         },
         "Unknown semantic name"},
        {"render state id",
         [](PassRecords &, ShaderPassProgram &p) {
             p.states.push_back({115, 0, 0, 0});
         },
         "Shader 0xabc has a damaged pass: render state id (115)"},
        {"constant-buffer register",
         [](PassRecords &r, ShaderPassProgram &p) {
             // D3D12 gives a stage 14 constant-buffer registers, 0 to 13, so 14 is the first one
             // out of range.
             PassRecords::constant_buffer(r.stage(p, Stage::STAGE_PIXEL), 1, 14);
         },
         "Shader 0xabc has a damaged pass: constant-buffer register (14)"},
        {"sampler count",
         [](PassRecords &r, ShaderPassProgram &p) {
             ShaderStageProgram &g = r.stage(p, Stage::STAGE_PIXEL);
             // One more than the 16 samplers D3D12 allows a stage.
             for (u32 i = 0; i < 17; ++i)
                 g.samplers.push_back({{i, 0, 0}});
         },
         "Shader 0xabc has a damaged pass: samplers (17)"},
        {"sampler state id",
         [](PassRecords &r, ShaderPassProgram &p) {
             r.sampler(p, 5, {{16, 0, 0, 0}});
         },
         "Shader 0xabc has a damaged pass: sampler state id (16)"},
        {"a cull mode that does not exist",
         [](PassRecords &, ShaderPassProgram &p) {
             // D3D12's cull modes run from 1 to 3. The report names the state by number, and
             // STATE_CULL is 1.
             p.states.push_back({STATE_CULL, 0, 99, 0});
         },
         "Shader 0xabc has a damaged pass: the value of render state 1 (99)"},
        {"a blend factor between the named ones",
         [](PassRecords &, ShaderPassProgram &p) {
             // The source factor of target 2, reported as id 40. D3D12_BLEND runs from 1 to 11 and
             // goes on at 14, so 12 lies inside the range but names nothing, and a check of the
             // two ends alone would accept it.
             p.states.push_back({SOURCE_BLEND + 2, 0, 12, 0});
         },
         "Shader 0xabc has a damaged pass: the value of render state 40 (12)"},
        {"a filter that does not exist",
         [](PassRecords &r, ShaderPassProgram &p) {
             // D3D12_FILTER is built from bit fields and has 1 and 4 but no 3, so this value also
             // lies between valid ones.
             r.sampler(p, 5, {{SAMPLER_FILTER, 0, 0x3, 0}});
         },
         "Shader 0xabc has a damaged pass: the value of sampler state 0 (3)"},
    };
    for (const Case &c : cases) {
        PassRecords r;
        ShaderPassProgram &p = r.pass();
        c.damage(r, p);
        // A fresh capture for each case keeps the reports apart, so exactly one is expected every
        // time.
        test::CrashCapture crash;
        // init ends the process on damage. The capture turns that exit into a return, which lets
        // the loop reach the next case.
        crash.exit_code_of([&] {
            D3D12ShaderPass pass(context(), a());
            pass.init(p, 0xabc);
        });
        ASSERT_EQ(crash.reports.size(), 1u) << c.what;
        EXPECT_EQ(crash.reports[0].message, c.message) << c.what;
    }
}

TEST_F(ShaderPassTest, input_elements_run_offsets_per_slot) {
    VertexDescription d = {};
    d.element_count = 6;
    // The fields read {semantic, format, semantic index, slot, per instance}, followed by an
    // unused tail.
    d.elements[0] = {0, 2, 0, 0, 0, {}};  // POSITION float3
    d.elements[1] = {4, 1, 0, 0, 0, {}};  // TEXCOORD float2
    d.elements[2] = {5, 4, 0, 1, 1, {}};  // COLOR ubyte4n, per instance
    d.elements[3] = {4, 7, 1, 2, 0, {}};  // short3: no format
    d.elements[4] = {4, 13, 2, 2, 0, {}}; // ubyte4: no format
    d.elements[5] = {4, 16, 3, 2, 0, {}}; // half3: no format
    Array<D3D12_INPUT_ELEMENT_DESC> e(a());
    build_input_elements(d, e);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_STREQ(e[0].SemanticName, "POSITION");
    EXPECT_EQ(e[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(e[0].AlignedByteOffset, 0u);
    EXPECT_STREQ(e[1].SemanticName, "TEXCOORD");
    // POSITION fills bytes 0 to 11 of slot 0, so TEXCOORD starts at 12.
    EXPECT_EQ(e[1].AlignedByteOffset, 12u);
    EXPECT_STREQ(e[2].SemanticName, "COLOR");
    EXPECT_EQ(e[2].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Slot 1 counts from zero again; a single running offset would give 12 + 8 = 20.
    EXPECT_EQ(e[2].AlignedByteOffset, 0u);
    EXPECT_EQ(e[2].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    EXPECT_EQ(e[2].InstanceDataStepRate, 1u);
    EXPECT_EQ(e[1].InstanceDataStepRate, 0u);
    for (u32 i = 3; i < 6; ++i) {
        EXPECT_EQ(e[i].Format, DXGI_FORMAT_UNKNOWN) << i;
        EXPECT_EQ(e[i].SemanticIndex, i - 2) << i;
    }
    // Elements without a format still take up their size: the short3 is 6 bytes and the ubyte4 is
    // 4, so slot 2 has offsets 0, 6 and 10.
    EXPECT_EQ(e[4].AlignedByteOffset, 6u);
    EXPECT_EQ(e[5].AlignedByteOffset, 10u);
}

} // namespace
} // namespace tarrowen
