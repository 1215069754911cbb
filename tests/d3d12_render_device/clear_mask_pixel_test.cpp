/*
 * Follows a shadow atlas clear mask from CPU bytes to what a pixel shader reads. An all-zero mask
 * is created and uploaded, two tiles are marked in its bytes, and a render context sends the
 * update. A full-screen draw then spreads each mask texel over a 16 x 16 block of the target, and
 * the test reads one pixel per tile. The GPU is drained after the first upload and again after the
 * update, so the draw sees the marked mask.
 */
#include "application/rendering/resource_generator/shadow_mapping/cached_atlased_shadow_mapping.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/range_recording_fixture.h"
#include "d3d12_render_device/single_draw.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"

#include <cstring>
#include <vector>

namespace tarrowen {
namespace {

using MaskStage = ShaderPassProgram::Stage;
using namespace resource_generator;

// Each 16 x 16 block of the 64 x 64 target shows the byte of its tile: 4 x 4 tiles.
const char *const MASK_PS = R"(ps_5_0
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_output o0.xyzw
dcl_temps 1
mul r0.xy, v0.xyxx, l(0.0625, 0.0625, 0.0, 0.0)
ftoi r0.xy, r0.xyxx
mov r0.zw, l(0, 0, 0, 0)
ld r0.xyzw, r0.xyzw, t0.xyzw
mov o0.xyzw, r0.xxxx
ret
)";

// Joins the mask's slot in the pixel stage to its entry in the variable table; both must use the
// same value.
enum : u32 { MASK_NAME = 0x6d };

using ClearMaskPixelTest = test::D3D12DeviceFixture;

// The mask reaches the GPU as the modifier describes and uploads it: a byte a tile, tile (x, y)
// at texel (x, y), replaced whole by the frame's update.
TEST_F(ClearMaskPixelTest, marked_tiles_read_255_at_their_texels_after_the_update) {
    Allocator &a = memory_globals::default_allocator();
    d3d12_resource_context &c = *device->resources;

    test::PassRecords records;
    Array<u8> vs(a), ps(a);
    char error[160];
    ASSERT_TRUE(dxbc::assemble(test::RangeRecordingFixture::VS, vs, error, sizeof error)) << error;
    ASSERT_TRUE(dxbc::assemble(MASK_PS, ps, error, sizeof error)) << error;
    ShaderPassProgram &p = records.pass();
    records.stage(p, MaskStage::STAGE_VERTEX, vs);
    ShaderStageProgram &pixel = records.stage(p, MaskStage::STAGE_PIXEL, ps);
    test::PassRecords::resource(pixel.resources, MASK_NAME, 0, 0);
    p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
    p.states.push_back({10, 0, 0, 0}); // no depth
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 3850};
    c.alloc_shader(shader, records.list(), 0xc1ea);
    const D3D12ShaderPass &pass =
        *static_cast<D3D12ShaderPass *>(c.shaders.records[c.entry(shader.handle)]->passes[0]);
    ASSERT_TRUE(pass.usable);
    VertexDescription declaration = {};
    declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 3851};
    declaration.element_count = 1;
    declaration.elements[0] = {0, 2, 0, 0, 0, {}};
    c.alloc(declaration.resource);

    // A 512-texel cached atlas of 128-texel tiles: 4 x 4 tiles, the mask all zero at creation.
    LightShadowCache cache(a);
    // 512 / 128 gives 4 tiles a side, 16 in all, which has to agree with the 4 x 4 passed to the
    // mask functions below.
    ASSERT_TRUE(cache.build_tile_grid(512, 128));
    TextureDescription mask(a);
    mask.resource.handle = (0u << 26) | 3852;
    Array<u8> bytes(a);
    // Fills in both the description and the bytes. The bytes serve as the initial data here and
    // are marked in place later.
    describe_clear_mask(mask, bytes, 4, 4);
    c.alloc(mask.resource);
    RenderTargetDescription target = target_description(3853, 0, 64, 64, 1);
    c.alloc(target.resource);
    {
        const void *surfaces[1] = {bytes.data()};
        const TextureInitialData data = {1, surfaces};
        D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
        // Writes the zeros that the unmarked tiles are expected to show at the end.
        ASSERT_TRUE(c.write_initial_data(mask.resource, &data, batch));
        ASSERT_TRUE(c.write_initial_data(target.resource, nullptr, batch));
        c.submit(batch, "clear mask test");
        device->wait_for_gpu_idle();
    }
    // Tiles 1 (0.25, 0) and 14 (0.5, 0.75) of the grid, uploaded as the render call does.
    mark_clear_tile(bytes, 4, 4, *cache.free_tiles[1]);
    // The free tiles of a fresh grid run row by row, so 14 = 3 * 4 + 2 is column 2 of row 3, at (2
    // / 4, 3 / 4) of the atlas.
    mark_clear_tile(bytes, 4, 4, *cache.free_tiles[14]);
    RenderContext *rc = device->allocate_render_context();
    // The call gets only the description, so the marks must already be in the bytes tied to it,
    // and those bytes have to live until the contexts are dispatched.
    rc->update(&mask);
    device->dispatch_render_contexts(1, &rc);
    device->release_render_contexts(&rc, 1);
    // The draw must not start before the new mask has arrived.
    device->wait_for_gpu_idle();

    std::vector<u8> block(64);
    const ShaderResourceContext variables[1] = {{MASK_NAME, ShaderResourceContext::RESOURCE, 0, 0}};
    // The block needs only the mask's handle, at the offset 0 that the variable table names.
    memcpy(block.data(), &mask.resource.handle, 4);
    ID3D12Resource *vertices = test::screen_triangle(buffer);
    test::draw_once(*device,
                    {&pass, variables, block.data(), target.resource.handle, declaration.resource.handle,
                     0xc1ea0001, vertices, test::SCREEN_TRIANGLE_BYTES, test::SCREEN_TRIANGLE_STRIDE});

    void *pixels = nullptr;
    device->read_back_render_target(target.resource.handle, a, &pixels);
    ASSERT_NE(pixels, nullptr);
    const u8 *bgra = static_cast<const u8 *>(pixels);
    for (u32 ty = 0; ty < 4; ++ty)
        for (u32 tx = 0; tx < 4; ++tx) {
            const bool marked = (tx == 1 && ty == 0) || (tx == 2 && ty == 3);
            // The middle of the tile's block, away from its edges. Tile (2, 3) is read at pixel
            // (40, 56), byte 4 * (56 * 64 + 40) = 14496; the shader divides by 16 and truncates,
            // which leads back to texel (2, 3).
            const u8 *q = bgra + 4 * ((ty * 16 + 8) * 64 + tx * 16 + 8);
            // The shader copies the mask value into all channels, so red alone, third in the
            // blue-first layout, tells the result. The 14 unmarked tiles must still read 0, which
            // catches a mark that spills over or lands elsewhere.
            EXPECT_EQ(int(q[2]), marked ? 255 : 0) << "tile " << tx << ", " << ty;
        }
    a.deallocate(pixels);

    vertices->Release();
    c.dealloc(target.resource);
    c.dealloc(mask.resource);
    c.dealloc(declaration.resource);
    c.dealloc(shader);
}

} // namespace
} // namespace tarrowen
