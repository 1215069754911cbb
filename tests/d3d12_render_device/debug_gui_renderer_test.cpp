/*
 * Checks how the debug GUI renderer turns ImGui draw lists into D3D12 draws: how its buffers grow,
 * which descriptor slots it binds, how it places scissors and what reaches the target. Most tests
 * hand it made-up lists and a fake command list, then read back the tables, draws and scissors
 * recorded there; the last one runs a real list and reads the pixels. The renderer's ring of frame
 * buffers outlives each call, so the order and number of render calls within a test matter.
 */
#include "application/application/debug_gui.h"
#include "application/rendering/render_commands.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/imgui_d3d12.h"
#include "d3d12_render_device/fake_command_list.h"
#include "d3d12_render_device/range_recording_fixture.h"
#include "support/debug_gui_copy.h"

#include <imgui.h>
#include <memory>
#include <vector>

namespace tarrowen {
namespace {

// Draw lists made by hand against a debug GUI context; the device opened by the fixture has
// started the renderer.
class DebugGuiRendererTest : public test::RangeRecordingFixture {
protected:
    void SetUp() override {
        RangeRecordingFixture::SetUp();
        // A fatal failure in the base setup only returns from that function, so it has to be asked
        // for here before the device is used.
        if (HasFatalFailure()) return;
        context = create_debug_gui_context(memory_globals::default_allocator());
        // Building the atlas also sets the white pixel coordinates that the last test samples.
        ImGui::GetIO().Fonts->Build();
        // Every frame's buffers dropped: the first frame drawn makes its own.
        ASSERT_TRUE(imgui_d3d12::create_device_objects());
        // The font sits in the first descriptor of the heap. Its GPU address serves both as the
        // font's texture id and as the base for slot numbers.
        font = device->gui_heap->GetGPUDescriptorHandleForHeapStart().ptr;
        increment = device->device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
    void TearDown() override {
        // Draw lists point at shared data owned by the context, so they must be destroyed before
        // it.
        lists.clear();
        destroy_debug_gui_context(context);
        RangeRecordingFixture::TearDown();
    }

    // The texture is either an engine resource handle or the font's descriptor address. A draw of
    // 0 elements still binds its texture, which is enough for the slot checks.
    struct Draw {
        u64 texture;
        u32 elements;
        ImVec4 clip;
    };
    // One list of `vertices` and `indices`, drawn by the commands.
    ImDrawList &list(u32 vertices, u32 indices, std::vector<Draw> draws) {
        // Held by pointer, so references returned earlier stay good when the vector grows.
        lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
        ImDrawList &l = *lists.back();
        l.VtxBuffer.resize(int(vertices));
        // ImVector's resize leaves new elements unset, so they are zeroed.
        memset(l.VtxBuffer.Data, 0, sizeof(ImDrawVert) * vertices);
        l.IdxBuffer.resize(int(indices));
        memset(l.IdxBuffer.Data, 0, sizeof(ImDrawIdx) * indices);
        for (const Draw &d : draws) {
            ImDrawCmd c;
            c.TextureId = reinterpret_cast<ImTextureID>(d.texture);
            c.ElemCount = d.elements;
            c.ClipRect = d.clip;
            l.CmdBuffer.push_back(c);
        }
        return l;
    }
    DebugGuiDrawData data(std::vector<ImDrawList *> of, ImVec2 position, ImVec2 size) {
        return test::debug_gui_copy(of, position, size, pointers);
    }
    // Turns each recorded table address into a slot number. With an increment of 32, an address 64
    // bytes past the font is slot 2, and the font itself is slot 0.
    std::vector<u64> tables(const test::FakeCommandList &l) const {
        std::vector<u64> out;
        for (const auto &a : l.root_arguments)
            if (a.kind == "table") out.push_back((a.value - font) / increment);
        return out;
    }

    ImGuiContext *context = nullptr;
    u64 font = 0;
    u32 increment = 0;
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<void *> pointers;
};

TEST_F(DebugGuiRendererTest,
       buffers_grow_with_slack_textures_take_slots_from_one_and_scissors_follow_the_display) {
    const u32 frames = imgui_d3d12::frame_count();
    ASSERT_EQ(frames, 3u);
    const ImVec4 all = {0, 0, 64, 64};
    // Frame 1: 100 vertices, 300 indices, two engine textures and the font.
    RenderTargetDescription second = target_description(3970, 0, SIZE, SIZE, 1);
    create_target(second);
    test::FakeCommandList one;
    ImDrawList &a = list(
        100, 300, {{target.resource.handle, 150, all}, {font, 0, all}, {second.resource.handle, 150, all}});
    imgui_d3d12::render_draw_data(data({&a}, {0, 0}, {64, 64}), &one, device->resources);
    u32 used = 0;
    // The setup dropped the buffers of every frame, so the one record with vertices is the one
    // just drawn with. Its index is kept for the trip round the ring.
    for (u32 f = 0; f < frames; ++f)
        if (imgui_d3d12::frame(f)->vertices) used = f;
    const imgui_d3d12::FrameBuffers &made = *imgui_d3d12::frame(used);
    // Growth adds slack to what is needed: 100 vertices + 5000 and 300 indices + 10000. At 20
    // bytes a vertex and 2 an index, that gives the widths 102000 and 20600.
    EXPECT_EQ(made.vertex_capacity, 5100u);
    EXPECT_EQ(made.index_capacity, 10300u);
    EXPECT_EQ(made.vertices->GetDesc().Width, 102000u);
    EXPECT_EQ(made.indices->GetDesc().Width, 20600u);
    // The font draw in the middle binds slot 0 and uses up no slot, so the second engine texture
    // gets 2.
    EXPECT_EQ(tables(one), (std::vector<u64>{1, 0, 2}));
    EXPECT_EQ(one.draws, (std::vector<u32>{150, 0, 150}));

    // The next frame starts again at slot 1; a display at (100, 50) moves the scissors by (-100, -50).
    test::FakeCommandList two;
    ImDrawList &b = list(10, 30, {{second.resource.handle, 30, {110, 60, 200, 150}}});
    imgui_d3d12::render_draw_data(data({&b}, {100, 50}, {64, 64}), &two, device->resources);
    EXPECT_EQ(tables(two), (std::vector<u64>{1}));
    ASSERT_EQ(two.scissors.size(), 1u);
    EXPECT_EQ(two.scissors[0].left, 10);
    EXPECT_EQ(two.scissors[0].top, 10);
    // 200 - 100 = 100, which lies beyond the 64-pixel display: the scissor is moved but not
    // clamped.
    EXPECT_EQ(two.scissors[0].right, 100);
    EXPECT_EQ(two.scissors[0].bottom, 100);

    // Around the ring to the first record again: 6000 vertices outgrow its 5100.
    for (u32 f = 2; f < frames; ++f) {
        test::FakeCommandList filler;
        imgui_d3d12::render_draw_data(data({&b}, {0, 0}, {64, 64}), &filler, device->resources);
    }
    test::FakeCommandList big;
    ImDrawList &c = list(6000, 300, {{font, 300, all}});
    imgui_d3d12::render_draw_data(data({&c}, {0, 0}, {64, 64}), &big, device->resources);
    // 6000 + 5000 of slack; the new size comes from the need and not from the old capacity.
    EXPECT_EQ(imgui_d3d12::frame(used)->vertex_capacity, 11000u);
    EXPECT_EQ(imgui_d3d12::frame(used)->vertices->GetDesc().Width, 220000u);
    EXPECT_EQ(imgui_d3d12::frame(used)->index_capacity, 10300u) << "the indices still fit";
    device->resources->dealloc(second.resource);
}

TEST_F(DebugGuiRendererTest, a_handle_without_a_record_skips_its_draw_with_one_error) {
    test::CapturedLog log;
    test::FakeCommandList l;
    // The resource type sits above bit 26 and the index below it. Index 4000 is the 0xfa0 that the
    // error names.
    const u32 gone = (RenderResource::TEXTURE << 26) | 4000;
    ImDrawList &a =
        list(4, 12, {{gone, 6, {0, 0, 64, 64}}, {gone, 6, {0, 0, 64, 64}}, {font, 0, {0, 0, 64, 64}}});
    imgui_d3d12::render_draw_data(data({&a}, {0, 0}, {64, 64}), &l, device->resources);
    // Only the font draw binds a table; both draws with the missing handle are left out.
    EXPECT_EQ(tables(l), (std::vector<u64>{0}));
    const std::string text = "texture 0xfa0 has no record";
    const size_t at = log.text.find(text);
    ASSERT_NE(at, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(text, at + 1), std::string::npos) << "named once";
}

TEST_F(DebugGuiRendererTest, past_127_engine_textures_a_frame_the_rest_draw_with_the_font_and_one_warning) {
    // The second frame gets slots from 1 again, but the warning is not repeated.
    for (u32 frame = 0; frame < 2; ++frame) {
        test::CapturedLog log;
        test::FakeCommandList l;
        lists.clear();
        // All 130 draws use the same texture and each still takes a slot of its own, so slots 1 to
        // 127 run out and the last three fall back to slot 0.
        ImDrawList &a = list(4, 6, std::vector<Draw>(130, {target.resource.handle, 0, {0, 0, 64, 64}}));
        imgui_d3d12::render_draw_data(data({&a}, {0, 0}, {64, 64}), &l, device->resources);
        std::vector<u64> expected;
        for (u64 slot = 1; slot <= 127; ++slot)
            expected.push_back(slot);
        expected.insert(expected.end(), {0, 0, 0});
        EXPECT_EQ(tables(l), expected) << frame;
        EXPECT_EQ(l.draws.size(), 130u) << frame;
        EXPECT_EQ(log.contains("More than 127 engine textures in one debug GUI frame"), frame == 0) << frame;
    }
}

TEST_F(DebugGuiRendererTest, a_window_lands_where_the_draw_data_puts_it_over_the_cleared_target) {
    // Sampling a white texel leaves the vertex colour unchanged in the target.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // Vertices and clip rectangle move along with the display position, so both rounds must give
    // the same pixels.
    for (const ImVec2 display : {ImVec2(0, 0), ImVec2(100, 50)}) {
        // A red quad from (16, 8) to (48, 40) in target pixels, in display coordinates.
        lists.clear();
        ImDrawList &l = list(4, 6, {{font, 6, {display.x, display.y, display.x + 64, display.y + 64}}});
        const ImVec2 corners[4] = {{16, 8}, {48, 8}, {16, 40}, {48, 40}};
        for (u32 i = 0; i < 4; ++i)
            l.VtxBuffer[int(i)] = {
                {corners[i].x + display.x, corners[i].y + display.y}, white, IM_COL32(255, 0, 0, 255)};
        const ImDrawIdx quad[6] = {0, 1, 2, 2, 1, 3};
        for (u32 i = 0; i < 6; ++i)
            l.IdxBuffer[int(i)] = quad[i];

        d3d12_gpu_record &r = *device->resources->gpu_record(target.resource.handle);
        d3d12_command_list *record = device->command_list_factory->acquire_graphics();
        ID3D12GraphicsCommandList *list = record->list;
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Transition = {r.resource->resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              D3D12_RESOURCE_STATES(r.resource->state), D3D12_RESOURCE_STATE_RENDER_TARGET};
        // D3D12 rejects a transition whose two states are equal, so the barrier is left out when
        // the target is already a render target.
        if (r.resource->state != D3D12_RESOURCE_STATE_RENDER_TARGET) list->ResourceBarrier(1, &barrier);
        const float black[4] = {0, 0, 0, 1};
        list->ClearRenderTargetView(r.target_handle, black, 0, nullptr);
        list->OMSetRenderTargets(1, &r.target_handle, FALSE, nullptr);
        // Descriptor tables can only point into the heap set on the list, so the GUI heap must be
        // set before the renderer binds its slots.
        list->SetDescriptorHeaps(1, &device->gui_heap);
        imgui_d3d12::render_draw_data(data({&l}, display, {64, 64}), list, device->resources);
        // The reversed barrier returns the target to its tracked state, so the record needs no
        // update.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        if (r.resource->state != D3D12_RESOURCE_STATE_RENDER_TARGET) list->ResourceBarrier(1, &barrier);
        run(record);

        const std::vector<std::vector<int>> pixels = read_target();
        ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
        // The alpha blend (inverse source alpha, zero) leaves 0 where the GUI is opaque.
        EXPECT_EQ(pixels[20 * SIZE + 30], (std::vector<int>{255, 0, 0, 0})) << display.x;
        // Row 8, column 16 is the quad's top left pixel, so an offset of one pixel right or down
        // would show here. The three checks after it lie above, to the right of and below the
        // quad.
        EXPECT_EQ(pixels[8 * SIZE + 16], (std::vector<int>{255, 0, 0, 0})) << display.x;
        EXPECT_EQ(pixels[4 * SIZE + 30], (std::vector<int>{0, 0, 0, 255})) << display.x;
        EXPECT_EQ(pixels[20 * SIZE + 50], (std::vector<int>{0, 0, 0, 255})) << display.x;
        EXPECT_EQ(pixels[44 * SIZE + 30], (std::vector<int>{0, 0, 0, 255})) << display.x;
    }
}

} // namespace
} // namespace tarrowen
