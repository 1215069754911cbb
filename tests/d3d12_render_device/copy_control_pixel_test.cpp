/*
 * Covers copies between render targets on the graphics, dma and compute queues, and the helper
 * that collects resource barriers. Each copy case draws a source, hands both targets over to the
 * copying queue where that is not the graphics one, and records the copy last. Reading both
 * targets back shows whether the copy ran. The barrier tests need only allocators, because the
 * helper compares resource pointers and fills arrays.
 */
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device/d3d12_upload_batch.h"
#include "d3d12_render_device/range_recording_fixture.h"
#include "foundation/config/global_allocators.h"

#include <cstring>
#include <string>

namespace tarrowen {
namespace {

using namespace d3d12_modifier_types;

class CopyControlPixelTest : public test::RangeRecordingFixture {
protected:
    // The copy payload stores pointers to descriptions, so the caller must keep the returned one
    // alive until the contexts are dispatched.
    RenderTargetDescription make_target(u32 index) {
        const RenderTargetDescription t = target_description(index, 0, SIZE, SIZE, 1);
        create_target(t);
        return t;
    }
    // Lays the words at the front of a zero-filled payload. The size is in bytes and must be at
    // least four times the word count: 12 words go with 48, 10 with 40.
    std::vector<u8> words(std::vector<u32> w, u32 size) {
        std::vector<u8> p(size, 0);
        memcpy(p.data(), w.data(), 4 * w.size());
        return p;
    }
};

TEST_F(CopyControlPixelTest, each_queue_copies_a_drawn_target_and_the_graphics_queue_skips_resummarize) {
    RenderResource fence = {RenderResource::DEVICE_FENCE, (11u << 26) | 3950};
    device->resources->alloc(fence);
    // Device commands are numbered from this base, so each command id below is the base plus its
    // own constant.
    const u32 base = device->device_command_base;
    struct Case {
        const char *what;
        u32 queue, flags, fence_queue; // the fence queue the copy's queue waits on; 0: none
        bool copies;
    } cases[] = {
        {"graphics", COPY_ON_GRAPHICS, 0, 0, true},
        {"dma", COPY_ON_DMA, 0, 2, true},
        {"compute", COPY_ON_COMPUTE, 0, 1, true},
        {"graphics resummarize", COPY_ON_GRAPHICS, COPY_RESUMMARIZE, 0, false},
        {"dma resummarize", COPY_ON_DMA, COPY_RESUMMARIZE, 2, true},
        {"compute resummarize", COPY_ON_COMPUTE, COPY_RESUMMARIZE, 1, true},
    };
    u32 index = 3951;
    for (const Case &k : cases) {
        // Two fresh indices a case, starting just after the fence's, so no handle is shared.
        RenderTargetDescription source = make_target(index++), dest = make_target(index++);
        // The source: two quads over its clear colour.
        Commands c;
        c.target(1, source.resource.handle, true);
        c.draw(2, quad(1, {1, 0, 0, 1}));
        c.draw(3, quad(7, {0, 0, 1, 1}));
        if (k.fence_queue) {
            // Both in the common state before the other queue takes them, then that queue waits for
            // the graphics work.
            c.single(4, base + RecordingState::BARRIER,
                     words({source.resource.handle, dest.resource.handle, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 48),
                     COMMAND_ENTRY_SINGLE);
            // The last word names the queue: 0 here, where the drawing is done, and the case's own
            // fence queue in the wait that follows. Without the pair, the copy could start before
            // the quads are drawn.
            c.single(5, base + RecordingState::FENCE_SIGNAL,
                     words({fence.handle, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 40), COMMAND_ENTRY_SINGLE);
            c.single(6, base + RecordingState::FENCE_WAIT,
                     words({fence.handle, 0, 0, 0, 0, 0, 0, 0, 1, k.fence_queue}, 40), COMMAND_ENTRY_SINGLE);
        }
        CopyPayload copy = {};
        // Only the addresses travel in the payload, so both descriptions stay in scope past the
        // dispatch.
        copy.source = &source;
        copy.dest = &dest;
        copy.queue = k.queue;
        copy.flags = k.flags;
        std::vector<u8> payload(sizeof copy);
        memcpy(payload.data(), &copy, sizeof copy);
        c.single(7, base + RecordingState::COPY, payload, COMMAND_ENTRY_SINGLE);
        RenderContext *contexts[1] = {&c.context};
        device->dispatch_render_contexts(1, contexts);

        const std::vector<std::vector<int>> from = read_target(source.resource.handle);
        const std::vector<std::vector<int>> to = read_target(dest.resource.handle);
        ASSERT_EQ(from.size(), size_t(SIZE * SIZE)) << k.what;
        ASSERT_EQ(to.size(), size_t(SIZE * SIZE)) << k.what;
        // The source is checked too, at one texel in each quad; otherwise two blank targets would
        // pass for a successful copy.
        EXPECT_EQ(from[8 * SIZE + 8], (std::vector<int>{255, 0, 0, 255})) << k.what;
        EXPECT_EQ(from[60 * SIZE + 60], (std::vector<int>{0, 0, 255, 255})) << k.what;
        if (k.copies)
            EXPECT_EQ(to, from) << k.what;
        else
            EXPECT_EQ(to[8 * SIZE + 8], (std::vector<int>{0, 0, 0, 0})) << k.what;
        // Freed only after both read-backs.
        device->resources->dealloc(source.resource);
        device->resources->dealloc(dest.resource);
    }
    device->resources->dealloc(fence);
}

using AddTransition = test::WithGlobalAllocators;

TEST_F(AddTransition, a_second_barrier_for_one_resource_is_dropped_and_the_reverse_list_gets_the_way_back) {
    Allocator &a = memory_globals::default_allocator();
    Array<D3D12_RESOURCE_BARRIER> list(a), reverse(a);
    // Made-up addresses are enough, as the resources are only compared and stored, not called.
    ID3D12Resource *r = reinterpret_cast<ID3D12Resource *>(uintptr_t(0x1000));
    ID3D12Resource *other = reinterpret_cast<ID3D12Resource *>(uintptr_t(0x2000));
    add_transition(list, r, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST, &reverse);
    // Same resource, different target state: the first request wins, and the reverse list must not
    // grow either.
    add_transition(list, r, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE, &reverse);
    // The reverse list is optional; null asks for the forward barrier alone.
    add_transition(list, other, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Transition.pResource, r);
    EXPECT_EQ(list[0].Transition.StateAfter, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(list[0].Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    EXPECT_EQ(list[1].Transition.pResource, other);
    ASSERT_EQ(reverse.size(), 1u);
    // The way back swaps the two states of the barrier that was kept, so running both lists in
    // turn returns the resource to the common state.
    EXPECT_EQ(reverse[0].Transition.StateBefore, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(reverse[0].Transition.StateAfter, D3D12_RESOURCE_STATE_COMMON);
}

} // namespace
} // namespace tarrowen
