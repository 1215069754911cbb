// The Direct3D 11 device's debug GUI renderer on the suite's device: hand-made draw lists drawn into
// a render target, read back, with the context's state and samplers looked at through the layer.
#include "application/application/debug_gui.h"
#include "application/rendering/render_commands.h"
#include "d3d11_device_fixture.h"
#include "d3d11_render_device/d3d_debug_gui_renderer.h"
#include "d3d11_render_device/d3d_texture.h"
#include "support/crash_capture.h"
#include "support/debug_gui_copy.h"

#include <imgui.h>
#include <memory>
#include <vector>

namespace tarrowen::test {
namespace {

// Side length of the default render target and of the default display, so one display unit is one
// pixel, and the row length in the pixel checks.
const u32 GUI_SIZE = 64;
// Red, green and blue of a texel read back (its alpha is what the GUI's blend leaves).
const u32 GUI_BLACK = 0x000000, GUI_RED = 0x0000FF, GUI_BLUE = 0xFF0000;

// What a draw's user callback saw bound: the sampler's filter and address mode.
struct SeenSampler {
    u32 filter, address;
};
// Global because ImGui's user callback is a plain function that cannot carry a capture. SetUp
// empties it for each test.
std::vector<SeenSampler> seen_samplers;

void look_at_sampler(const ImDrawList *, const ImDrawCmd *) {
    ID3D11SamplerState *s = nullptr;
    D3D11DeviceFixture::device->immediate->PSGetSamplers(0, 1, &s);
    // With no sampler bound these zeros are recorded. A filter of 0 is the same as point
    // filtering, but no address mode has the value 0, so the address still gives a missing sampler
    // away.
    D3D11_SAMPLER_DESC d = {};
    if (s) {
        s->GetDesc(&d);
        // PSGetSamplers added a reference to the sampler it returned.
        s->Release();
    }
    seen_samplers.push_back({u32(d.Filter), u32(d.AddressU)});
}

class D3D11DebugGuiRenderer : public D3D11DeviceFixture {
protected:
    // Order matters: the ImGui context has to exist before its font atlas is built, and the atlas
    // before the renderer makes its font texture and view from it.
    void SetUp() override {
        D3D11DeviceFixture::SetUp();
        // A failed ASSERT in the base class only returns from the base class's SetUp, so it has to
        // be asked for here before the device is used.
        if (HasFatalFailure()) return;
        context = create_debug_gui_context(memory_globals::default_allocator());
        ImGui::GetIO().Fonts->Build();
        // The device's open made the renderer; with a context now its font atlas comes too.
        ASSERT_TRUE(DebugGuiRenderer::init(device->device, device->immediate));
        ASSERT_TRUE(DebugGuiRenderer::create_device_objects());
        ASSERT_NE(DebugGuiRenderer::font_view(), nullptr);
        // Draw commands refer to the font by this value, so it has to be the very view the
        // renderer made.
        EXPECT_EQ(ImGui::GetIO().Fonts->TexID, static_cast<void *>(DebugGuiRenderer::font_view()));
        made.reserve(8); // references to its descriptions stay valid
        output = target(900, 0);
        seen_samplers.clear();
    }
    // The draw lists point into data shared through the ImGui context, so they go before it does,
    // as do the renderer's objects. The context is null when SetUp stopped early.
    void TearDown() override {
        for (RenderTargetDescription &t : made)
            device->dealloc(&t.resource);
        made.clear();
        lists.clear();
        DebugGuiRenderer::invalidate_device_objects();
        if (context) destroy_debug_gui_context(context);
        D3D11DeviceFixture::TearDown();
    }

    // A 2D render target of R8G8B8A8 texels, cleared to its first texel or filled with them.
    RenderTargetDescription &target(u32 index, u32 fill, u32 width = GUI_SIZE, u32 height = GUI_SIZE,
                                    std::vector<u32> texels = {}) {
        made.push_back(target_description(index, 0, width, height));
        RenderTargetDescription &t = made.back();
        // Takes one byte of `fill` for each channel, the lowest first: 0x0000FF gives 1, 0, 0, 0,
        // which is red without alpha. It has to be set before the alloc below, which reads the
        // description.
        for (u32 k = 0; k < 4; ++k)
            t.clear_color[k] = float((fill >> (8 * k)) & 0xFF) / 255.0f;
        device->alloc(&t.resource);
        // `texels` must hold width * height values. It is a copy, so it can be changed in place:
        // red, 0xFF0000FF, turns into 0xFFFF0000.
        if (!texels.empty()) {
            // The device takes blue, green, red, alpha.
            for (u32 &x : texels)
                x = (x & 0xFF00FF00) | (x & 0xFF) << 16 | (x >> 16 & 0xFF);
            device->write_texture(t, texels.data());
        }
        return t;
    }
    // Drops alpha from the texels read back, so that they compare directly with GUI_RED, GUI_BLUE
    // and GUI_BLACK.
    std::vector<u32> pixels(const RenderTargetDescription &t) {
        std::vector<u32> texels =
            read_texels(device->resources->render_target(t.resource.handle)->resource->resource);
        for (u32 &x : texels)
            x &= 0xFFFFFF;
        return texels;
    }
    // Has to be called again after a ClearState, which takes the render target off the context.
    void bind(const RenderTargetDescription &t) {
        ID3D11RenderTargetView *view =
            device->resources->render_target(t.resource.handle)->target_views[0].object;
        device->immediate->OMSetRenderTargets(1, &view, nullptr);
    }

    struct Quad {
        ImVec4 rect; // x0, y0, x1, y1 in display coordinates
        ImVec4 uv;   // u0, v0, u1, v1
        // Goes into the command's TextureId either way, as a pointer or as a handle widened to 64
        // bits.
        u64 texture; // the font view or a render-resource handle
        ImVec4 clip;
        bool look = false; // a callback after the draw reads the bound sampler
    };
    // One list of quads, each its own draw command.
    ImDrawList &list(const std::vector<Quad> &quads, u32 extra_vertices = 0) {
        // Needs the current ImGui context for the shared data. The lists are held by pointer, so a
        // reference returned here stays good when the vector grows.
        lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
        ImDrawList &l = *lists.back();
        for (const Quad &q : quads) {
            // Indices count from the start of the list, so the second quad begins at vertex 4 and
            // uses 4, 5, 6, 4, 6, 7. That is why VtxOffset can stay 0.
            const ImDrawIdx base = ImDrawIdx(l.VtxBuffer.Size);
            const ImVec2 corners[4] = {
                {q.rect.x, q.rect.y}, {q.rect.z, q.rect.y}, {q.rect.z, q.rect.w}, {q.rect.x, q.rect.w}};
            const ImVec2 uvs[4] = {{q.uv.x, q.uv.y}, {q.uv.z, q.uv.y}, {q.uv.z, q.uv.w}, {q.uv.x, q.uv.w}};
            for (u32 i = 0; i < 4; ++i)
                l.VtxBuffer.push_back({corners[i], uvs[i], IM_COL32_WHITE});
            for (ImDrawIdx i : {0, 1, 2, 0, 2, 3})
                l.IdxBuffer.push_back(ImDrawIdx(base + i));
            ImDrawCmd c;
            c.TextureId = reinterpret_cast<ImTextureID>(q.texture);
            c.ElemCount = 6;
            c.ClipRect = q.clip;
            c.VtxOffset = 0;
            // The six indices were just added, so the quad's first one is six back from the end: 0
            // for the first quad, 6 for the second.
            c.IdxOffset = u32(l.IdxBuffer.Size - 6);
            l.CmdBuffer.push_back(c);
            // The callback is a command of its own right after the quad's, so it runs while the
            // sampler of that draw is still bound.
            if (q.look) {
                ImDrawCmd look;
                look.UserCallback = look_at_sampler;
                l.CmdBuffer.push_back(look);
            }
        }
        // No index refers to these vertices. They draw nothing and only raise the vertex count
        // that the buffers must hold.
        for (u32 i = 0; i < extra_vertices; ++i)
            l.VtxBuffer.push_back({{0, 0}, {0, 0}, 0});
        return l;
    }
    // `pointers` is a member because the draw data must still be able to use it after this
    // function has returned.
    DebugGuiDrawData data(std::vector<ImDrawList *> of, ImVec2 position, ImVec2 size = {GUI_SIZE, GUI_SIZE}) {
        return debug_gui_copy(of, position, size, pointers);
    }
    u64 font() const { return reinterpret_cast<u64>(DebugGuiRenderer::font_view()); }
    // A rectangle of no size on the atlas's white pixel: all four corners sample white, so a quad
    // comes out in its vertex colour.
    ImVec4 white_uv() const {
        const ImVec2 w = ImGui::GetIO().Fonts->TexUvWhitePixel;
        return {w.x, w.y, w.x, w.y};
    }

    ImGuiContext *context = nullptr;
    std::vector<RenderTargetDescription> made;
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<void *> pointers;
    RenderTargetDescription output = {};
};

TEST_F(D3D11DebugGuiRenderer, a_window_lands_where_the_draw_data_puts_it_and_the_state_is_kept) {
    // The context's state before the draw, which the draw must leave as it found it.
    const D3D11_VIEWPORT viewport = {2, 3, 40, 30, 0.25f, 0.75f};
    // Two rectangles, so that a restore of only the first would show in the count as well.
    const D3D11_RECT scissors[2] = {{1, 2, 33, 44}, {5, 6, 7, 8}};
    device->immediate->RSSetViewports(1, &viewport);
    device->immediate->RSSetScissorRects(2, scissors);
    D3D11_BLEND_DESC blend = {};
    // Together with the factor and mask below this makes a state unlike the default one, so a draw
    // that reset the context to defaults instead of restoring it would be noticed.
    blend.RenderTarget[0].RenderTargetWriteMask = 0x3;
    ID3D11BlendState *blend_state = nullptr;
    ASSERT_EQ(device->device->CreateBlendState(&blend, &blend_state), S_OK);
    const float factor[4] = {0.5f, 0.25f, 0, 1};
    device->immediate->OMSetBlendState(blend_state, factor, 0xF0F0);
    // The GUI draws triangles, so it has to change this and set it back.
    device->immediate->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
    bind(output);

    // A red window of 20 x 10 at (110, 70) on a display at (100, 50): (10, 20) on the target.
    const ImVec4 all = {100, 50, 164, 114};
    // Less the display position, the right and bottom edges are 130 - 100 = 30 and 80 - 50 = 30.
    // They are exclusive, so the window covers x 10 to 29 and y 20 to 29.
    ImDrawList &window = list({{{110, 70, 130, 80}, white_uv(), font(), all}});
    for (ImDrawVert &v : window.VtxBuffer)
        v.col = IM_COL32(255, 0, 0, 255);
    DebugGuiRenderer::render_draw_data(data({&window}, {100, 50}), *device->resources);
    const std::vector<u32> p = pixels(output);
    ASSERT_EQ(p.size(), GUI_SIZE * GUI_SIZE);
    EXPECT_EQ(p[20 * GUI_SIZE + 10], GUI_RED) << "the window's top-left pixel";
    EXPECT_EQ(p[29 * GUI_SIZE + 29], GUI_RED) << "its bottom-right pixel";
    // One pixel beyond the left, right, top and bottom edge in turn, then the target's corner.
    for (const auto &[x, y] : std::vector<std::pair<u32, u32>>{{9, 20}, {30, 25}, {15, 19}, {15, 30}, {0, 0}})
        EXPECT_EQ(p[y * GUI_SIZE + x], GUI_BLACK) << x << ", " << y;

    D3D11_VIEWPORT viewports_after[16];
    UINT count = 0;
    // With a null array the call only reports how many viewports are set. The next call takes that
    // count as the room in its array.
    device->immediate->RSGetViewports(&count, nullptr);
    ASSERT_EQ(count, 1u);
    device->immediate->RSGetViewports(&count, viewports_after);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(memcmp(&viewports_after[0], &viewport, sizeof viewport), 0);
    // Sixteen is the most viewports or scissor rectangles Direct3D 11 can have set, so the array
    // is large enough for whatever count comes back.
    D3D11_RECT scissors_after[16];
    device->immediate->RSGetScissorRects(&count, nullptr);
    ASSERT_EQ(count, 2u);
    device->immediate->RSGetScissorRects(&count, scissors_after);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(memcmp(scissors_after, scissors, sizeof scissors), 0);
    ID3D11BlendState *blend_after = nullptr;
    float factor_after[4];
    UINT mask_after = 0;
    device->immediate->OMGetBlendState(&blend_after, factor_after, &mask_after);
    EXPECT_EQ(blend_after, blend_state);
    EXPECT_EQ(memcmp(factor_after, factor, sizeof factor), 0);
    EXPECT_EQ(mask_after, 0xF0F0u);
    D3D11_PRIMITIVE_TOPOLOGY topology;
    device->immediate->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
    ID3D11VertexShader *vertex_shader = nullptr;
    device->immediate->VSGetShader(&vertex_shader, nullptr, nullptr);
    // None was bound before the draw, so the renderer's own shader must be off again.
    EXPECT_EQ(vertex_shader, nullptr);
    // OMGetBlendState added a reference, which is released here apart from the one that came with
    // creation.
    if (blend_after) blend_after->Release();
    blend_state->Release();
}

TEST_F(D3D11DebugGuiRenderer, engine_textures_sample_point_and_clamp_and_the_font_linear_and_wrap) {
    // Two texels, red then blue, across the whole target with u from -1 to 2: clamping keeps red
    // left of u = 0 (wrapping would give blue at x = 13), point sampling keeps x = 31 (u 0.48) red.
    const RenderTargetDescription &image =
        target(901, 0, 2, 1, {0xFF000000 | GUI_RED, 0xFF000000 | GUI_BLUE});
    bind(output);
    const ImVec4 all = {0, 0, GUI_SIZE, GUI_SIZE};
    // The second quad has no area and colours no pixel. It is there so that the renderer switches
    // to the font texture and the second callback can see the sampler that goes with it.
    ImDrawList &l = list({{{0, 0, GUI_SIZE, GUI_SIZE}, {-1, 0, 2, 1}, image.resource.handle, all, true},
                          {{0, 0, 0, 0}, white_uv(), font(), all, true}});
    DebugGuiRenderer::render_draw_data(data({&l}, {0, 0}), *device->resources);
    const std::vector<u32> p = pixels(output);
    ASSERT_EQ(p.size(), GUI_SIZE * GUI_SIZE);
    // Row 8 stands for all rows, since the image is one texel high.
    for (u32 x : {2u, 13u, 31u})
        EXPECT_EQ(p[8 * GUI_SIZE + x], GUI_RED) << x;
    // At x = 33, u is -1 + 3 * 33.5 / 64 = 0.57, where linear filtering would still mix in red. At
    // x = 50 it is 1.37, which wrapping would turn into 0.37 and so into red.
    for (u32 x : {33u, 50u, 63u})
        EXPECT_EQ(p[8 * GUI_SIZE + x], GUI_BLUE) << x;
    ASSERT_EQ(seen_samplers.size(), 2u);
    EXPECT_EQ(seen_samplers[0].filter, u32(D3D11_FILTER_MIN_MAG_MIP_POINT));
    EXPECT_EQ(seen_samplers[0].address, u32(D3D11_TEXTURE_ADDRESS_CLAMP));
    EXPECT_EQ(seen_samplers[1].filter, u32(D3D11_FILTER_MIN_MAG_MIP_LINEAR));
    EXPECT_EQ(seen_samplers[1].address, u32(D3D11_TEXTURE_ADDRESS_WRAP));
}

TEST_F(D3D11DebugGuiRenderer, buffers_grow_by_their_margins_and_are_kept_while_the_frame_fits) {
    bind(output);
    const ImVec4 all = {0, 0, GUI_SIZE, GUI_SIZE};
    // 12000 vertices make a buffer of 17000; 16000 the next frame fit in it.
    ImDrawList &first = list({{{0, 0, 1, 1}, white_uv(), font(), all}}, 12000 - 4);
    DebugGuiRenderer::render_draw_data(data({&first}, {0, 0}), *device->resources);
    // The growth adds 5000 vertices and 10000 indices to what the frame needs: 12000 + 5000 =
    // 17000, and the quad's 6 + 10000 = 10006.
    EXPECT_EQ(DebugGuiRenderer::vertex_capacity(), 17000u);
    EXPECT_EQ(DebugGuiRenderer::index_capacity(), 10006u);
    ID3D11Buffer *buffer = DebugGuiRenderer::vertex_buffer();
    ASSERT_NE(buffer, nullptr);
    D3D11_BUFFER_DESC desc;
    buffer->GetDesc(&desc);
    // A vertex takes 20 bytes: two floats of position, two of texture coordinates and a 32-bit
    // colour.
    EXPECT_EQ(desc.ByteWidth, 17000u * 20);

    ImDrawList &second = list({{{0, 0, 1, 1}, white_uv(), font(), all}}, 16000 - 4);
    DebugGuiRenderer::render_draw_data(data({&second}, {0, 0}), *device->resources);
    // The same pointer shows that the buffer was kept, not replaced by another of equal size.
    EXPECT_EQ(DebugGuiRenderer::vertex_buffer(), buffer);
    EXPECT_EQ(DebugGuiRenderer::vertex_capacity(), 17000u);

    // One vertex more than the capacity is enough to make it grow, to 17001 + 5000 = 22001.
    ImDrawList &third = list({{{0, 0, 1, 1}, white_uv(), font(), all}}, 17001 - 4);
    DebugGuiRenderer::render_draw_data(data({&third}, {0, 0}), *device->resources);
    EXPECT_EQ(DebugGuiRenderer::vertex_capacity(), 22001u);
}

// A frame of exactly the buffers' capacity keeps them, and the quad whose vertices and indices
// fill their last slots draws.
TEST_F(D3D11DebugGuiRenderer, a_frame_of_exactly_the_buffers_capacity_keeps_them_and_draws_their_last_quad) {
    bind(output);
    const ImVec4 all = {0, 0, GUI_SIZE, GUI_SIZE};
    ImDrawList &first = list({{{0, 0, 1, 1}, white_uv(), font(), all}}, 12000 - 4);
    // This first frame only brings the buffers to their known capacities, which the second one
    // then fills to the last slot.
    DebugGuiRenderer::render_draw_data(data({&first}, {0, 0}), *device->resources);
    const u32 vertices = DebugGuiRenderer::vertex_capacity(), indices = DebugGuiRenderer::index_capacity();
    ID3D11Buffer *buffer = DebugGuiRenderer::vertex_buffer();
    ASSERT_EQ(vertices, 17000u);
    ASSERT_EQ(indices, 10006u);

    // Degenerate triangles up to the last quad's four vertices and six indices.
    lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    ImDrawList &filler = *lists.back();
    // Adds 17000 - 4 = 16996 vertices here and 10006 - 6 = 10000 indices below, which leaves room
    // for just one quad.
    for (u32 i = 0; i < vertices - 4; ++i)
        filler.VtxBuffer.push_back({{0, 0}, {0, 0}, 0});
    // All indices name vertex 0, so no triangle has an area. 10000 is not a multiple of 3, and the
    // one index left over forms no triangle.
    for (u32 i = 0; i < indices - 6; ++i)
        filler.IdxBuffer.push_back(0);
    ImDrawCmd degenerate;
    degenerate.TextureId = reinterpret_cast<ImTextureID>(font());
    degenerate.ElemCount = indices - 6;
    degenerate.ClipRect = all;
    filler.CmdBuffer.push_back(degenerate);
    // A second list, whose indices start at 0 again. It draws properly only if the renderer adds
    // the sizes of the list before it.
    ImDrawList &last = list({{{8, 8, 24, 24}, white_uv(), font(), all}});
    for (ImDrawVert &v : last.VtxBuffer)
        v.col = IM_COL32(0, 0, 255, 255);
    DebugGuiRenderer::render_draw_data(data({&filler, &last}, {0, 0}), *device->resources);
    EXPECT_EQ(DebugGuiRenderer::vertex_buffer(), buffer);
    EXPECT_EQ(DebugGuiRenderer::vertex_capacity(), vertices);
    EXPECT_EQ(DebugGuiRenderer::index_capacity(), indices);
    const std::vector<u32> p = pixels(output);
    ASSERT_EQ(p.size(), GUI_SIZE * GUI_SIZE);
    // Inside the quad, which covers pixels 8 to 23 both ways; the next check lies outside it.
    EXPECT_EQ(p[16 * GUI_SIZE + 16], GUI_BLUE);
    EXPECT_EQ(p[30 * GUI_SIZE + 30], GUI_BLACK);
}

TEST_F(D3D11DebugGuiRenderer, a_failed_buffer_or_map_ends_the_draw_before_the_state_is_touched) {
    const struct {
        const char *call;
        u32 after; // calls that still succeed
    } cases[] = {{"CreateBuffer", 0}, {"CreateBuffer", 1}, {"Map", 0}, {"Map", 1}, {"Map", 2}};
    const ImVec4 all = {0, 0, GUI_SIZE, GUI_SIZE};
    const D3D11_VIEWPORT viewport = {1, 2, 30, 20, 0, 1};
    // With `after` counting the calls that still succeed, the cases fail the first and second
    // CreateBuffer and the first, second and third Map, one failure to a frame.
    for (const auto &c : cases) {
        // A fresh renderer: its buffers are made at the next draw.
        ASSERT_TRUE(DebugGuiRenderer::init(device->device, device->immediate));
        ASSERT_TRUE(DebugGuiRenderer::create_device_objects());
        // Leaves the viewport below and the render target as the only state set, so the checks can
        // expect an input layout of null.
        device->immediate->ClearState();
        device->immediate->RSSetViewports(1, &viewport);
        bind(output);
        ImDrawList &l = list({{{0, 0, GUI_SIZE, GUI_SIZE}, white_uv(), font(), all}});
        d3d11::fail_calls(c.call, E_OUTOFMEMORY, 1, c.after);
        DebugGuiRenderer::render_draw_data(data({&l}, {0, 0}), *device->resources);
        // Must come before the pixels are read, because the read makes and maps a staging texture
        // of its own.
        d3d11::reset_test_hooks();
        // The target is not cleared between cases, so a quad drawn by mistake would also show in
        // the cases that follow.
        EXPECT_EQ(pixels(output)[GUI_SIZE * 32 + 32], GUI_BLACK) << c.call << " " << c.after;
        D3D11_VIEWPORT after = {};
        UINT count = 1;
        device->immediate->RSGetViewports(&count, &after);
        EXPECT_EQ(memcmp(&after, &viewport, sizeof after), 0) << c.call << " " << c.after;
        ID3D11InputLayout *layout = nullptr;
        device->immediate->IAGetInputLayout(&layout);
        EXPECT_EQ(layout, nullptr) << c.call << " " << c.after;
    }
    // The next frame makes what failed and draws.
    ImDrawList &l = list({{{0, 0, GUI_SIZE, GUI_SIZE}, white_uv(), font(), all}});
    // Red vertices tell this frame's quad from the white ones of the failed frames.
    for (ImDrawVert &v : l.VtxBuffer)
        v.col = IM_COL32(255, 0, 0, 255);
    DebugGuiRenderer::render_draw_data(data({&l}, {0, 0}), *device->resources);
    EXPECT_EQ(pixels(output)[GUI_SIZE * 32 + 32], GUI_RED);
}

TEST_F(D3D11DebugGuiRenderer, an_image_of_a_released_resource_is_fatal) {
    const ImVec4 all = {0, 0, GUI_SIZE, GUI_SIZE};
    // A copy and not a reference, since the element in `made` is removed below while its handle is
    // still needed.
    RenderTargetDescription gone = target(902, 0, 2, 2);
    device->dealloc(&gone.resource);
    // Taken out of the list so that TearDown does not release the resource a second time.
    made.pop_back();
    // Tries a handle that was valid until its release and one that no target of this test was ever
    // given.
    for (const u64 id : {u64(gone.resource.handle), u64(0xFFFFFFFF)}) {
        ImDrawList &l = list({{{0, 0, 8, 8}, {0, 0, 1, 1}, id, all}});
        // The crash before left the GUI's objects bound, unsaved: the draw would take them again.
        device->immediate->ClearState();
        bind(output);
        // A new capture for each round, so that exactly one report is expected each time.
        CrashCapture crash;
        crash.exit_code_of([&] {
            DebugGuiRenderer::render_draw_data(data({&l}, {0, 0}), *device->resources);
        });
        ASSERT_EQ(crash.reports.size(), 1u) << id;
        EXPECT_EQ(crash.reports[0].message, "Failed looking up resource view");
        EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3DResourceManager::resource_view`"),
                  std::string::npos)
            << crash.reports[0].details;
    }
}

} // namespace
} // namespace tarrowen::test
