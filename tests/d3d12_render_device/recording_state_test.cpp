/*
 * Tests how a recording state turns bound targets, viewports, scissors, clears and blend factors
 * into command list calls. A test makes targets through the device's resource context, binds them
 * by handle, and then reads the calls a fake list has noted, the state's own changed flags and the
 * states asked of the tracker. Setting a target only marks a change; applying the targets sends
 * them together with the viewport and scissor and lowers the flags. Several tests therefore raise
 * or lower a flag by hand to see what a single call does.
 */
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/fake_command_list.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "foundation/utility/murmur_hash.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarrowen {
namespace {

// Builds one state and one tracker per test on top of the device fixture, and keeps a description
// of the targets made so that they can be handed back at the end.
class RecordingStateTest : public test::D3D12DeviceFixture {
protected:
    void SetUp() override {
        D3D12DeviceFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this check keeps
        // the next lines from dereferencing a device that was never made.
        if (HasFatalFailure()) return;
        state = new RecordingState(memory_globals::default_allocator(), *device);
        tracker = new d3d12_state_tracker(memory_globals::default_allocator());
        // The state only points at the tracker; this class deletes both, and a test can inspect
        // the tracker directly.
        state->tracker = tracker;
    }
    void TearDown() override {
        // Without an opened device there is no context to return targets to, and SetUp may have
        // stopped before making the state and tracker.
        if (!device || !opened) return;
        for (RenderTargetDescription &t : targets)
            context().dealloc(t.resource);
        delete tracker;
        delete state;
    }
    d3d12_resource_context &context() { return *device->resources; }
    // A target of format 0 (two view sets with `srgb`) or the depth format 13.
    u32 target(u32 width, u32 height, u32 mips, u8 srgb = 0, u32 format = 0) {
        // The index grows with each call, so targets of one test never share a handle.
        RenderTargetDescription t = target_description(next_index++, format, width, height, mips);
        t.srgb = srgb;
        context().alloc(t.resource);
        // Kept for TearDown, which deallocates what is listed here. A test that releases a target
        // itself must take it off the list first.
        targets.push_back(t);
        return t.resource.handle;
    }
    // Dereferences the lookup without a check, so the handle must have a record. A reference is
    // returned because tests compare the record's address with the one held in a slot.
    d3d12_gpu_record &record(u32 handle) { return *context().gpu_record(handle); }

    RecordingState *state = nullptr;
    d3d12_state_tracker *tracker = nullptr;
    test::FakeCommandList list;
    std::vector<RenderTargetDescription> targets;
    u32 next_index = 3400;
};

TEST_F(RecordingStateTest, a_target_set_again_at_the_same_layer_and_mip_changes_nothing) {
    const u32 h = target(1920, 1080, 2);
    state->set_render_target(0, h, 0, 0);
    EXPECT_EQ(state->render_targets_changed, 1);
    EXPECT_EQ(state->slots[0].record, &record(h));
    EXPECT_EQ(state->target_width, 1920u);
    // Lowered by hand so that the next call alone decides the flag: the same handle, layer and mip
    // must leave it at 0.
    state->render_targets_changed = 0;
    state->set_render_target(0, h, 0, 0);
    EXPECT_EQ(state->render_targets_changed, 0);
    // Only the mip differs, and that is enough to count as a change. The size follows the mip:
    // 1920 x 1080 halves to 960 x 540.
    state->set_render_target(0, h, 0, 1);
    EXPECT_EQ(state->render_targets_changed, 1);
    EXPECT_EQ(state->target_width, 960u);
    EXPECT_EQ(state->target_height, 540u);
    // A new list resolves the handles again and sends the targets anew.
    state->render_targets_changed = 0;
    state->resolve_targets();
    EXPECT_EQ(state->slots[0].record, &record(h));
    // The bitwise AND is 1 only if both flags are raised, so the depth stencil is marked for
    // sending too, although this test never bound one.
    EXPECT_EQ(state->render_targets_changed & state->depth_stencil_changed, 1);
    EXPECT_EQ(state->target_width, 960u);
    // Slots past the eighth are no slots.
    state->set_render_target(8, h, 0, 0);
    // Unbinding must also drop the record pointer, or later calls would still use the old target.
    state->set_render_target(0, RecordingState::UNBOUND, 0, 0);
    EXPECT_EQ(state->slots[0].record, nullptr);
}

TEST_F(RecordingStateTest, viewports_and_scissor_are_fractions_of_slot_0_or_else_the_depth_stencil) {
    const u32 colour = target(1920, 1080, 2), depth = target(800, 600, 1, 0, 13);
    struct Case {
        const char *what;
        u32 slot0, mip;
        D3D12_VIEWPORT viewport;
        D3D12_RECT scissor;
    } cases[] = {
        {"1920 x 1080", colour, 0, {0, 0, 960, 540, 0, 1}, {480, 270, 1440, 810}},
        {"mip 1: 960 x 540", colour, 1, {0, 0, 480, 270, 0, 1}, {240, 135, 720, 405}},
        {"no slot 0: the depth stencil's 800 x 600",
         RecordingState::UNBOUND,
         0,
         {0, 0, 400, 300, 0, 1},
         {200, 150, 600, 450}},
    };
    const RecordingViewport viewport = {0, 0, 0.5f, 0.5f, 0, 1};
    // The last two values are a width and a height, whereas D3D12_RECT holds edges. At 1920 wide,
    // left is 0.25 x 1920 = 480 and right is (0.25 + 0.5) x 1920 = 1440.
    const RecordingRect scissor = {0.25f, 0.25f, 0.5f, 0.5f};
    // Bound for all three cases: the first two show that slot 0 decides the size even with a depth
    // stencil present, the third that the depth stencil steps in once slot 0 is empty.
    state->set_depth_stencil(depth, 0, 0);
    for (const Case &c : cases) {
        state->set_render_target(0, c.slot0, 0, c.mip);
        // The fractions are the same in each case, so the flags are raised by hand to have them
        // sent again against the new target size.
        state->viewports_changed = state->scissor_changed = 1;
        state->set_viewports(&list, 1, &viewport);
        state->set_scissor_rects(&list, 1, &scissor);
        ASSERT_EQ(list.viewports.size(), 1u) << c.what;
        const D3D12_VIEWPORT &v = list.viewports[0];
        // Compared as whole vectors so that a failure prints the six values side by side.
        EXPECT_EQ(std::vector<float>({v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth}),
                  std::vector<float>({c.viewport.TopLeftX, c.viewport.TopLeftY, c.viewport.Width,
                                      c.viewport.Height, c.viewport.MinDepth, c.viewport.MaxDepth}))
            << c.what;
        ASSERT_EQ(list.scissors.size(), 1u) << c.what;
        const D3D12_RECT &r = list.scissors[0];
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.scissor.left, c.scissor.top, c.scissor.right, c.scissor.bottom}))
            << c.what;
    }
    // Unchanged values are not sent again.
    list.calls.clear();
    state->set_viewports(&list, 1, &viewport);
    state->set_scissor_rects(&list, 1, &scissor);
    EXPECT_TRUE(list.calls.empty());
}

// A pass may set its viewport before its targets (the sun's cascade does): nothing is sent against
// no target, and the viewport and scissor go with the targets when they are applied.
TEST_F(RecordingStateTest, viewports_set_before_any_target_wait_for_the_targets) {
    const RecordingViewport viewport = {0, 0, 1, 1, 0, 1};
    const RecordingRect scissor = {0, 0, 1, 1};
    // With the flags raised, an empty call list can only come from the missing target and not from
    // values that count as unchanged.
    state->viewports_changed = state->scissor_changed = 1;
    state->set_viewports(&list, 1, &viewport);
    state->set_scissor_rects(&list, 1, &scissor);
    EXPECT_TRUE(list.calls.empty());
    state->set_depth_stencil(target(512, 256, 1, 0, 13), 0, 0);
    // One byte per colour slot tells whether the pass wants sRGB views; zeros ask for plain ones.
    const u8 pass_srgb[8] = {};
    // The stored fractions get their size here: 1 x 1 of the 512 x 256 depth stencil becomes a 512
    // x 256 viewport, and the scissor's right edge becomes 512.
    state->apply_render_targets(&list, *tracker, pass_srgb);
    ASSERT_EQ(list.viewports.size(), 1u);
    EXPECT_EQ(list.viewports[0].Width, 512.0f);
    EXPECT_EQ(list.viewports[0].Height, 256.0f);
    ASSERT_EQ(list.scissors.size(), 1u);
    EXPECT_EQ(list.scissors[0].right, 512);
}

TEST_F(RecordingStateTest, more_than_six_viewports_or_rectangles_are_cut_to_six_with_an_error) {
    // Some target has to be bound, or the viewports would be held back and the list would stay
    // empty, as in the test above.
    state->set_render_target(0, target(100, 100, 1), 0, 0);
    RecordingViewport viewports[8] = {};
    RecordingRect rects[8] = {};
    for (u32 i = 0; i < 8; ++i) {
        // The widths run from 0.1 to 0.8 of the target, so the eight entries differ from one
        // another.
        viewports[i] = {0, 0, 0.1f * float(i + 1), 1, 0, 1};
        rects[i] = {0, 0, 0.1f * float(i + 1), 1};
    }
    state->set_viewports(&list, 8, viewports);
    state->set_scissor_rects(&list, 8, rects);
    EXPECT_EQ(list.viewports.size(), 6u);
    EXPECT_EQ(list.scissors.size(), 6u);
    // The stored count is cut as well as the call, so a later send from the state cannot read past
    // the sixth entry.
    EXPECT_EQ(state->viewport_count, 6u);
    EXPECT_TRUE(log->contains("8 viewports set at once: only the first 6 are used"));
    EXPECT_TRUE(log->contains("8 scissor rectangles set at once: only the first 6 are used"));
}

TEST_F(RecordingStateTest, applying_targets_binds_them_once_with_the_views_the_pass_asks_for) {
    const u32 srgb_target = target(64, 64, 2, 1), plain = target(64, 64, 1), depth = target(64, 64, 1, 0, 13);
    // The distance between two neighbouring target views in the heap; a view's address is the
    // first one's plus its index times this.
    const u32 increment = memory_services()->cpu_rtv_heap->increment;
    // Views are laid out set by set, one view per mip. With 2 mips the sRGB set starts at index 2,
    // so mip 1 for an sRGB pass is view 2 + 1 = 3, while a plain pass at mip 0 takes view 0. The
    // expected format belongs to the target and not to the chosen view, so the second case still
    // expects the sRGB format. A target without sRGB views ignores the pass's wish.
    struct Case {
        const char *what;
        u32 handle, mip;
        u8 pass_srgb;
        u32 view; // from the record's first target view
        DXGI_FORMAT format;
    } cases[] = {
        {"sRGB views, sRGB pass", srgb_target, 1, 1, 2 + 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {"sRGB views, plain pass", srgb_target, 0, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {"no sRGB views, sRGB pass", plain, 0, 1, 0, DXGI_FORMAT_R8G8B8A8_UNORM},
    };
    const RecordingViewport viewport = {0, 0, 1, 1, 0, 1};
    for (const Case &c : cases) {
        list.calls.clear();
        // Forgets the states asked in the previous case, since the depth stencil and the first
        // target are used again.
        tracker->clear();
        state->set_render_target(0, c.handle, 0, c.mip);
        state->set_depth_stencil(depth, 0, 0);
        // With no list the viewport is only stored; it reaches the fake list when the targets are
        // applied.
        state->set_viewports(nullptr, 1, &viewport);
        const u8 pass_srgb[8] = {c.pass_srgb};
        state->apply_render_targets(&list, *tracker, pass_srgb);
        // The exact order matters: the targets are bound before the viewport and scissor computed
        // from them. A scissor is sent although none was set here.
        EXPECT_EQ(list.calls,
                  (std::vector<std::string>{"OMSetRenderTargets", "RSSetViewports", "RSSetScissorRects"}))
            << c.what;
        ASSERT_EQ(list.render_targets.size(), 1u) << c.what;
        EXPECT_EQ(list.render_targets[0].ptr, record(c.handle).target_handle.ptr + c.view * increment)
            << c.what;
        EXPECT_EQ(list.depth_stencil, record(depth).target_handle.ptr) << c.what;
        EXPECT_EQ(state->formats[0], u32(c.format)) << c.what;
        EXPECT_EQ(state->formats[8], u32(DXGI_FORMAT_D32_FLOAT)) << c.what;
        // The hash covers 36 bytes, which is nine 4-byte formats: eight colour slots and the depth
        // format at index 8. An unused slot is part of it too, so stale formats there would change
        // the hash.
        EXPECT_EQ(state->format_hash, murmur_hash_64(state->formats, 36, 0)) << c.what;
        EXPECT_EQ(state->render_target_count, 1u);
        // The OR is 0 only when both flags were lowered, which keeps the next draw from binding
        // the same targets again.
        EXPECT_EQ(state->render_targets_changed | state->depth_stencil_changed, 0);
        // The target is asked in the render-target state (at its mip when tracked by subresource),
        // the depth stencil in depth-write.
        d3d12_gpu_record &r = record(c.handle);
        // A resource with a subresource count is tracked mip by mip, others as a whole, and the
        // entry is found in a different map accordingly.
        if (r.resource->subresource_count) {
            const auto &e = tracker->per_subresource.entries[tracker->per_subresource.find(r.resource)].value;
            EXPECT_EQ(e.first[c.mip], u32(D3D12_RESOURCE_STATE_RENDER_TARGET)) << c.what;
            // The target has two mips, so 1 - mip is the one not bound; it must not be dragged
            // into the render-target state.
            EXPECT_EQ(e.first[1 - c.mip], u32(d3d12_state_tracker::UNTOUCHED)) << c.what;
        } else {
            EXPECT_EQ(tracker->whole.entries[tracker->whole.find(r.resource)].value.first,
                      u32(D3D12_RESOURCE_STATE_RENDER_TARGET));
        }
        EXPECT_EQ(tracker->whole.entries[tracker->whole.find(record(depth).resource)].value.first,
                  u32(D3D12_RESOURCE_STATE_DEPTH_WRITE));
    }
}

TEST_F(RecordingStateTest, clear_moves_targets_into_their_states_before_clearing_each) {
    const u32 a = target(16, 16, 1), b = target(16, 16, 1), depth = target(16, 16, 1, 0, 13);
    state->set_render_target(0, a, 0, 0);
    // Slot 1 is left empty on purpose, so the clear has to step over a gap.
    state->set_render_target(2, b, 0, 0);
    state->set_depth_stencil(depth, 0, 0);
    // Gives `a` a known earlier state on this list. For `b` and the depth stencil the clear is the
    // first use, which the tracker can note without recording a barrier.
    tracker->transition(record(a).resource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // The two bits together clear colour and depth. Two colour clears are expected, for slots 0
    // and 2, and the barrier has to come ahead of them.
    state->clear(&list, 1 | 2);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"ResourceBarrier", "ClearRenderTargetView",
                                                    "ClearRenderTargetView", "ClearDepthStencilView"}));
    ASSERT_EQ(list.barriers_recorded.size(), 1u); // only `a` was in use in another state
    EXPECT_EQ(list.barriers_recorded[0].Transition.StateAfter, D3D12_RESOURCE_STATE_RENDER_TARGET);
}

// A render configuration's target without a format (29, "UNKNOWN") gets no resource from the device:
// said once when it is made, and bound as no target rather than dereferenced at every clear.
TEST_F(RecordingStateTest, a_target_the_device_cannot_make_is_reported_and_binds_as_none) {
    // Emptied so that the message found below can only come from making this target.
    log->text.clear();
    const u32 unmade = target(16, 16, 1, 0, 29), made = target(16, 16, 1);
    EXPECT_TRUE(log->contains("has format 29, which the device cannot make: it is not created")) << log->text;
    state->set_render_target(0, unmade, 0, 0);
    state->set_render_target(1, made, 0, 0);
    // Slot 0 holds the unmade target and slot 1 the made one, so a single clear shows that the
    // first is skipped without ending the loop.
    state->clear(&list, 1);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"ClearRenderTargetView"}));
    // The temporary vector lives until the end of this full expression, so its data pointer stays
    // valid for the whole call.
    state->apply_render_targets(&list, *tracker, std::vector<u8>(8, 0).data());
    EXPECT_NE(std::find(list.calls.begin(), list.calls.end(), "OMSetRenderTargets"), list.calls.end());
}

TEST_F(RecordingStateTest, the_blend_factor_is_sent_when_it_changes) {
    D3D12ShaderPass pass(context(), memory_globals::default_allocator());
    pass.blend.factor[0] = 0.5f;
    // The state remembers the factor it sent last, so two calls with the same value leave one
    // entry in the list.
    state->set_blend_factor(&list, pass);
    state->set_blend_factor(&list, pass);
    EXPECT_EQ(list.calls, std::vector<std::string>{"OMSetBlendFactor"});
}

TEST_F(RecordingStateTest, released_targets_and_resized_swap_chains_are_forgotten_by_every_pooled_state) {
    RecordingState other(memory_globals::default_allocator(), *device);
    // Registered by hand so that a release through the context reaches both states.
    device->recording_states.push_back(state);
    device->recording_states.push_back(&other);
    const u32 a = target(16, 16, 1), depth = target(16, 16, 1, 0, 13);
    for (RecordingState *s : device->recording_states) {
        s->set_render_target(0, a, 0, 0);
        // The same target sits in two slots, so a search that stopped at its first match would
        // leave slot 3 with a dead record.
        s->set_render_target(3, a, 0, 0);
        s->set_depth_stencil(depth, 0, 0);
    }
    RenderTargetDescription released = targets[0];
    // The first target made is `a`. It leaves the list before it is released, or TearDown would
    // release it a second time.
    targets.erase(targets.begin());
    context().dealloc(released.resource);
    for (RecordingState *s : device->recording_states) {
        EXPECT_EQ(s->slots[0].record, nullptr);
        EXPECT_EQ(s->slots[3].handle, u32(RecordingState::UNBOUND)); // not only the first slot
        // Releasing one target must not unbind the others: the depth stencil is still alive and
        // stays.
        EXPECT_NE(s->depth_stencil.record, nullptr);
    }
    const RecordingViewport viewport = {0, 0, 1, 1, 0, 1};
    // Stores a viewport so that the count is above zero before everything is forgotten.
    state->set_viewports(nullptr, 1, &viewport);
    RecordingState::forget_render_targets(device->recording_states);
    EXPECT_EQ(state->depth_stencil.handle, u32(RecordingState::UNBOUND));
    EXPECT_EQ(state->viewport_count, 0u);
    // The pool holds plain pointers, and `other` dies at the end of this scope, so the device must
    // not keep them. The checks above are non-fatal, so this line is reached even when one fails.
    device->recording_states.clear();
}

} // namespace
} // namespace tarrowen
