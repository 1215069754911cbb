/*
 * Writes render commands into a recording, runs them on the device's main render context and reads
 * the effect back from texels, from the immediate context or from the tracked target state. Tests
 * call the set_ and record helpers first and then execute, which wraps the whole stream in one
 * entry, runs it and empties the recording for the next round. Bindings carry over from one
 * execute to the next, which the dirty flag checks depend on. The fixture holds the target
 * descriptions and releases their resources when it is destroyed.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/render_context.h"

#include <cstring>
#include <deque>

namespace tarrowen::test {
namespace {

// Records written as the engine writes them, executed on the device's main render context.
class D3D11RenderContexts : public D3D11DeviceFixture {
public:
    D3D11RenderContexts() : recording(memory_globals::default_allocator(), nullptr) {}

    RenderContext recording;
    // Copies the payload byte for byte, so T must be trivially copyable. An array binds by
    // reference with its full size: set_target's five words give a record of 20 bytes.
    template <typename T> void record(u32 kind, const T &payload) {
        memcpy(recording.stream.write(kind, sizeof(T), 4), &payload, sizeof(T));
    }
    void set_target(u32 slot, u32 handle, u32 slice = 0, u32 mip = 0) {
        const u32 p[5] = {slot, handle, 0, slice, mip};
        record(RENDER_COMMAND_SET_RENDER_TARGET, p);
    }
    void set_depth(u32 handle) {
        const u32 p[4] = {handle, 0, 0, 0};
        record(RENDER_COMMAND_SET_DEPTH_STENCIL, p);
    }
    // Everything recorded so far as one range entry.
    void execute() {
        recording.begin_commands(0);
        // The records were written before this entry was opened, so its offset is moved back to 0;
        // otherwise the range would start after them.
        recording.entries.back().offset = 0;
        recording.end_commands();
        device->render_context->execute(recording.entries.size(), recording.entries.data());
        recording.reset();
    }
    // The record keeps a pointer to its description: it lives as long as the test.
    RenderTargetDescription &target(u32 index, u32 format, u32 width, u32 height) {
        made.push_back(target_description(400 + index, format, width, height));
        device->alloc(&made.back().resource);
        return made.back();
    }
    ~D3D11RenderContexts() override {
        for (RenderTargetDescription &t : made)
            device->dealloc(&t.resource);
    }
    // A deque, because push_back leaves references to its elements valid. Both the references
    // target() returns and the addresses given to the device must survive later targets.
    std::deque<RenderTargetDescription> made;
};

TEST_F(D3D11RenderContexts, clears_fill_the_bound_targets_with_their_own_colours) {
    RenderTargetDescription &a = target(1, 0, 4, 4), &b = target(2, 0, 2, 2);
    D3DResourceManager &m = *device->resources;
    // The colours are set after the device got the description; the clear finds them through the
    // pointer the record keeps.
    a.clear_color[0] = 1.0f; // red
    a.clear_color[3] = 1.0f;
    b.clear_color[2] = 1.0f; // blue
    set_target(0, a.resource.handle);
    set_target(1, b.resource.handle);
    const u32 colour = 1;
    record(RENDER_COMMAND_CLEAR, colour);
    execute();
    // Red is the low byte and alpha the high one, so red 1 with alpha 1 reads 0xFF0000FF. Target b
    // keeps alpha 0 and blue 1, which gives 0x00FF0000.
    for (u32 t : read_texels(m.render_target(a.resource.handle)->resource->resource))
        EXPECT_EQ(t, 0xFF0000FFu) << std::hex << t;
    for (u32 t : read_texels(m.render_target(b.resource.handle)->resource->resource))
        EXPECT_EQ(t, 0x00FF0000u) << std::hex << t;
}

TEST_F(D3D11RenderContexts, the_same_target_again_leaves_the_state_clean) {
    const RenderTargetDescription &a = target(3, 0, 8, 8);
    D3DRenderTargetState &state = device->render_context->render_targets;
    set_target(0, a.resource.handle);
    execute();
    EXPECT_EQ(state.dirty, 1u);
    // Takes the flag back to 0, so that the next execute shows whether binding the same target
    // sets it again.
    state.apply(nullptr);
    EXPECT_EQ(state.dirty, 0u);
    set_target(0, a.resource.handle);
    execute();
    EXPECT_EQ(state.dirty, 0u);
    set_target(0, a.resource.handle, 0, 1); // another mip level
    execute();
    EXPECT_EQ(state.dirty, 1u);
    // Mip 1 of a target 8 wide is 8 >> 1 = 4 wide; the size kept is that of the bound level, not
    // of the whole target.
    EXPECT_EQ(state.colour_size[0], 4.0f);

    // A released target leaves the slot it is bound in.
    RenderTargetDescription &gone = target(4, 0, 2, 2);
    set_target(1, gone.resource.handle);
    execute();
    device->dealloc(&gone.resource);
    EXPECT_EQ(state.handles[1], u32(D3DRenderTargetState::NO_TARGET));
    EXPECT_EQ(state.targets[1], nullptr);
}

TEST_F(D3D11RenderContexts, viewports_and_scissors_scale_by_the_reference_target_and_floor) {
    struct Case {
        u32 colour_width, colour_height; // 0: no colour target, the depth target is 64 x 32
        ViewportRect viewport;
        D3D11_VIEWPORT pixels;
        D3D11_RECT scissor;
    };
    // Viewports are given as offset and size, scissors as edges. In the second case 0.25 of 1920
    // is 480 and 0.5 is 960, so the viewport is 960 wide while the scissor's right edge is 480 +
    // 960 = 1440. In the last, 0.333 of 100 is 33.3 and floors to 33.
    const Case cases[] = {
        {640, 480, {0, 0, 0.5f, 1, 0, 1}, {0, 0, 320, 480, 0, 1}, {0, 0, 320, 480}},
        {1920, 1080, {0.25f, 0.25f, 0.5f, 0.5f, 0, 1}, {480, 270, 960, 540, 0, 1}, {480, 270, 1440, 810}},
        {0, 0, {0.5f, 0, 0.5f, 1, 0.25f, 0.75f}, {32, 0, 32, 32, 0.25f, 0.75f}, {32, 0, 64, 32}},
        {100, 10, {0.333f, 0, 0.333f, 1, 0, 1}, {33, 0, 33, 10, 0, 1}, {33, 0, 66, 10}},
    };
    const RenderTargetDescription &depth = target(5, 3, 64, 32);
    // Number 5 is the depth target. Targets stay allocated until the fixture goes, so each colour
    // case takes a new number.
    u32 index = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour_width);
        if (c.colour_width) {
            const RenderTargetDescription &t = target(index++, 0, c.colour_width, c.colour_height);
            set_target(0, t.resource.handle);
        } else {
            // The slot would otherwise still hold the previous case's target, and that one would
            // be the reference instead of the depth target.
            set_target(0, D3DRenderTargetState::NO_TARGET);
        }
        set_depth(depth.resource.handle);
        recording.set_viewports(c.viewport);
        recording.set_scissor({c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height});
        execute();
        UINT n = 1;
        D3D11_VIEWPORT v = {};
        device->immediate->RSGetViewports(&n, &v);
        EXPECT_EQ(v.TopLeftX, c.pixels.TopLeftX);
        EXPECT_EQ(v.TopLeftY, c.pixels.TopLeftY);
        EXPECT_EQ(v.Width, c.pixels.Width);
        EXPECT_EQ(v.Height, c.pixels.Height);
        EXPECT_EQ(v.MinDepth, c.pixels.MinDepth);
        EXPECT_EQ(v.MaxDepth, c.pixels.MaxDepth);
        D3D11_RECT r = {};
        // The count is both input and output: it gives the room in the array and comes back as the
        // number in use, so it is set again before this call.
        n = 1;
        device->immediate->RSGetScissorRects(&n, &r);
        EXPECT_EQ(r.left, c.scissor.left);
        EXPECT_EQ(r.top, c.scissor.top);
        EXPECT_EQ(r.right, c.scissor.right);
        EXPECT_EQ(r.bottom, c.scissor.bottom);
    }
}

struct CallbackSeen {
    void *context;
    u32 word;
    u32 calls;
};

TEST_F(D3D11RenderContexts, callbacks_get_the_device_context_and_their_data_then_the_context_resets) {
    const RenderTargetDescription &a = target(20, 0, 4, 4);
    set_target(0, a.resource.handle);
    // The lambda captures nothing and so reaches only variables with static storage. The value is
    // cleared below because it outlives a single run of the test.
    static CallbackSeen seen;
    seen = {};
    u8 data[128] = {};
    const u32 word = 0xC0FFEE;
    memcpy(data, &word, 4);
    recording.callback(
        0,
        [](void *native, void *, void *, void *user) {
            seen.context = native;
            memcpy(&seen.word, user, 4);
            ++seen.calls;
        },
        data);
    recording.entries.clear(); // callback() made its own entry; one range covers both records
    execute();
    EXPECT_EQ(seen.calls, 1u);
    EXPECT_EQ(seen.context, device->immediate);
    EXPECT_EQ(seen.word, word);
    EXPECT_EQ(device->render_context->render_targets.handles[0], u32(D3DRenderTargetState::NO_TARGET));
}

TEST_F(D3D11RenderContexts, update_records_refill_their_resources) {
    ConstantBufferDescription cb = cbuffer(handle(RenderResource::CONSTANT_BUFFER, 430), 16);
    device->alloc(&cb.resource);
    float values[4] = {1, 2, 3, 4};
    cb.data = values;
    recording.update(&cb);
    // The update brought its own entry, so the entries run as they are; execute() would add one
    // more over the same records.
    device->render_context->execute(recording.entries.size(), recording.entries.data());
    recording.reset();
    const std::vector<u8> bytes =
        read_bytes(device->resources->constant_buffer(cb.resource.handle)->resource->resource);
    ASSERT_EQ(bytes.size(), 16u);
    float read[4];
    memcpy(read, bytes.data(), 16);
    // The fourth float lies in bytes 12 to 15, so a match shows that the upload reached the end of
    // the buffer.
    EXPECT_EQ(read[3], 4.0f);
    device->dealloc(&cb.resource);
}

} // namespace
} // namespace tarrowen::test
