/*
 * Draws one full-screen triangle through a hand-built shader pass and checks that a sampled texel
 * and an inline constant colour both reach the render target. The assembled shaders, bindings and
 * states are gathered in the pass records, from which the device makes the shader. The texture and
 * target are then filled by an upload batch, and the GPU must be idle before the draw reads them.
 * A variable block carries the texture handle and the colour to the draw, and the read-back pixels
 * are compared with products worked out by hand.
 */
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_binder.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "d3d12_render_device/single_draw.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/resources/shader_data.h"

#include <cstring>
#include <vector>

namespace tarrowen {
namespace {

using Stage = ShaderPassProgram::Stage;

// Positions pass through; the texture coordinate spans the screen, (0, 0) at the top left.
const char *const VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
dcl_output o1.xy : TEXCOORD0
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
mad o1.xy, v0.xyxx, l(0.5, -0.5, 0.0, 0.0), l(0.5, 0.5, 0.0, 0.0)
ret
)";
// The texel times the constant buffer's colour.
const char *const PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul o0.xyzw, r0.xyzw, cb0[0].xyzw
ret
)";

// These values join the two halves of a binding: the pass records list them for the pixel stage,
// and the variable table gives the block offset for the same value. A mismatch would leave the
// shader's slot without its data.
enum : u32 { TEXTURE_NAME = 0x7e, COLOUR_NAME = 0xc0 };

using PixelBindingTest = test::D3D12DeviceFixture;

TEST_F(PixelBindingTest, a_sampled_texture_times_a_constant_colour_reaches_the_target) {
    Allocator &a = memory_globals::default_allocator();
    d3d12_resource_context &c = *device->resources;

    // The pass: a point-sampled texture and an inline colour in the pixel stage.
    test::PassRecords records;
    Array<u8> vs(a), ps(a);
    char error[160];
    ASSERT_TRUE(dxbc::assemble(VS, vs, error, sizeof error)) << error;
    ASSERT_TRUE(dxbc::assemble(PS, ps, error, sizeof error)) << error;
    ShaderPassProgram &p = records.pass();
    records.stage(p, Stage::STAGE_VERTEX, vs);
    ShaderStageProgram &pixel = records.stage(p, Stage::STAGE_PIXEL, ps);
    records.sampler(p, TEXTURE_NAME, {{0, 0, D3D12_FILTER_MIN_MAG_MIP_POINT, 0}});
    pixel.samplers.push_back({{TEXTURE_NAME, 0, 0}});
    test::PassRecords::resource(pixel.resources, TEXTURE_NAME, 0, 0);
    test::PassRecords::constant_buffer(pixel, COLOUR_NAME, 0, 16, 1);
    p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
    p.states.push_back({10, 0, 0, 0}); // no depth
    // A handle keeps a per-kind number in its top six bits (10 for this shader, 9 for the vertex
    // description, 0 for the texture) and an index in the low 26. The test gives each resource an
    // index of its own.
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 3800};
    c.alloc_shader(shader, records.list(), 0x51de);
    // The reference points into the shader object held by the device, so the shader has to stay
    // allocated until the draw is done.
    const D3D12ShaderPass &pass =
        *static_cast<D3D12ShaderPass *>(c.shaders.records[c.entry(shader.handle)]->passes[0]);
    ASSERT_TRUE(pass.usable);
    VertexDescription declaration = {};
    declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 3801};
    declaration.element_count = 1;
    declaration.elements[0] = {0, 2, 0, 0, 0, {}}; // POSITION float3
    c.alloc(declaration.resource);

    // A 2 x 2 texture of four colours, and the 64 x 64 target.
    TextureDescription texture(a);
    texture.resource.handle = (0u << 26) | 3802;
    texture.format = 0;
    texture.width = texture.height = 2;
    texture.mip_levels = 1;
    c.alloc(texture.resource);
    // Four bytes a texel, row by row: white and red on top, green and blue below. Each colour
    // isolates different channels, so a swapped row, column or channel changes at least one
    // expected quadrant.
    const u8 texels[16] = {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    const void *surfaces[1] = {texels};
    const TextureInitialData data = {1, surfaces};
    RenderTargetDescription target = target_description(3803, 0, 64, 64, 1);
    c.alloc(target.resource);
    {
        D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
        ASSERT_TRUE(c.write_initial_data(texture.resource, &data, batch));
        ASSERT_TRUE(c.write_initial_data(target.resource, nullptr, batch));
        c.submit(batch, "pixel test");
        // The draw samples the texture, so its upload has to be finished first.
        device->wait_for_gpu_idle();
    }

    // The variable block: the texture's handle, then the colour as inline constant data.
    std::vector<u8> block(64);
    // The third number is the entry's byte offset in the block: the texture handle starts at 0,
    // the constant buffer entry at 16.
    const ShaderResourceContext variables[2] = {{TEXTURE_NAME, ShaderResourceContext::RESOURCE, 0, 0},
                                                {COLOUR_NAME, ShaderResourceContext::CONSTANT_BUFFER, 16, 0}};
    // All ones goes where a buffer handle would stand, so that the colour is taken from the block
    // itself.
    const u32 no_buffer = 0xFFFFFFFF;
    // An offset from the start of the block, kept in 64 bits because eight bytes are copied. The
    // block ends up with the handle at 0, the all-ones word at 20, this offset at 24 and the
    // colour at 32 to 47.
    const u64 colour_at = 32;
    const float colour[4] = {0.2f, 1.0f, 0.6f, 1.0f};
    memcpy(block.data(), &texture.resource.handle, 4);
    memcpy(block.data() + 20, &no_buffer, 4);
    memcpy(block.data() + 24, &colour_at, 8);
    memcpy(block.data() + colour_at, colour, 16);

    ID3D12Resource *vertices = test::screen_triangle(buffer);

    // One draw recorded as a range records it.
    test::draw_once(*device,
                    {&pass, variables, block.data(), target.resource.handle, declaration.resource.handle,
                     0x51de0001, vertices, test::SCREEN_TRIANGLE_BYTES, test::SCREEN_TRIANGLE_STRIDE});

    void *pixels = nullptr;
    device->read_back_render_target(target.resource.handle, a, &pixels);
    ASSERT_NE(pixels, nullptr);
    const u8 *bgra = static_cast<const u8 *>(pixels);
    // The read-back has blue first and 64 pixels a row, so the lambda reorders to red, green,
    // blue, alpha. Pixel (48, 16) starts at byte 4 * (16 * 64 + 48) = 4288.
    auto rgba = [&](u32 x, u32 y) {
        const u8 *q = bgra + 4 * (y * 64 + x);
        return std::vector<int>{q[2], q[1], q[0], q[3]};
    };
    // Each quadrant reads its texel, times (0.2, 1, 0.6, 1).
    EXPECT_EQ(rgba(16, 16), (std::vector<int>{51, 255, 153, 255}));
    // The top right quadrant reads the red texel: 255 * 0.2 = 51, while green and blue stay 0
    // whatever the constant is. The sample points sit mid-quadrant, and point filtering keeps
    // neighbouring texels out.
    EXPECT_EQ(rgba(48, 16), (std::vector<int>{51, 0, 0, 255}));
    EXPECT_EQ(rgba(16, 48), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(rgba(48, 48), (std::vector<int>{0, 0, 153, 255}));
    // The read-back allocated the pixels from the allocator passed in, so they go back to the same
    // one.
    a.deallocate(pixels);

    vertices->Release();
    c.dealloc(target.resource);
    c.dealloc(texture.resource);
    c.dealloc(declaration.resource);
    c.dealloc(shader);
}

} // namespace
} // namespace tarrowen
