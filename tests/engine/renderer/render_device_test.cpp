/*
 * Checks how a render device keeps its render target templates, gives swap chains their own
 * instances of them, pools contexts and orders dispatched commands. The tests drive a
 * RecordingRenderDevice, read its tables directly and compare the text it logs in calls and
 * executed. Adding a swap chain, or registering a dependent template afterwards, creates the
 * instances that find_render_target then returns. Clearing calls before a step leaves just that
 * step's log to compare.
 */
#include "engine/renderer/device/render_device.h"

#include "foundation/config/global_allocators.h"
#include "support/recording_render_device.h"
#include "support/test_allocator.h"

#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

class RenderDeviceTest : public WithGlobalAllocators {
protected:
    // A dependent target template following the back buffer, registered as a resource context would.
    DependentRenderTargetDescription dependent(float scale) {
        // Nothing is registered here: a test must still pass target to register_render_target
        // before an instance can be found. The handle comes from the device's own allocator, so it
        // cannot collide with the back buffer's.
        DependentRenderTargetDescription d;
        init_render_target_description(d.target, RenderResource::DEPENDENT_RENDER_TARGET);
        d.target.resource.handle = device.handle_allocator->allocate(RenderResource::DEPENDENT_RENDER_TARGET);
        d.source = device.back_buffer;
        d.scale_x = d.scale_y = d.scale_z = scale;
        d.requested_mip_levels = 1;
        return d;
    }

    // Declared before the device, which is built on it and destroyed first, so the allocator
    // outlives what the device still holds.
    TestAllocator allocator;
    RecordingRenderDevice device{allocator};
};

TEST_F(RenderDeviceTest, RegistryKeepsOneCopyPerHandle) {
    EXPECT_EQ(device.back_buffer->resource.type, u32(RenderResource::BACK_BUFFER));
    // Type 3 shifted left by 26 gives 0x0C000000, which leaves index 0 and generation 0: the first
    // handle given out.
    EXPECT_EQ(device.back_buffer->resource.handle, 0x0C000000u);
    EXPECT_EQ(device.find_render_target(*device.back_buffer, 0), nullptr); // no swap chain yet

    RenderTargetDescription rt;
    init_render_target_description(rt, RenderResource::RENDER_TARGET);
    rt.resource.handle = device.handle_allocator->allocate(RenderResource::RENDER_TARGET);
    rt.width = 64;
    RenderTargetDescription *copy = device.register_render_target(rt);
    ASSERT_NE(copy, nullptr);
    // The registry keeps its own copy, so the caller's description may change or go out of scope
    // after registration.
    EXPECT_NE(copy, &rt);
    EXPECT_EQ(copy->width, 64u);
    // A handle that is already present is refused with null, and the count stays at two: the back
    // buffer and this target.
    EXPECT_EQ(device.register_render_target(rt), nullptr);
    EXPECT_EQ(device.find_render_target(rt, NO_SWAP_CHAIN), copy);
    EXPECT_EQ(device.registry.count, 2u);

    // Equal contents under a fresh handle are not found, because the handle alone identifies a
    // target.
    RenderTargetDescription unknown = rt;
    unknown.resource.handle = device.handle_allocator->allocate(RenderResource::RENDER_TARGET);
    EXPECT_FALSE(device.unregister_render_target(unknown));
    EXPECT_TRUE(device.unregister_render_target(rt));
    EXPECT_EQ(device.find_render_target(rt, NO_SWAP_CHAIN), nullptr);
}

TEST_F(RenderDeviceTest, UnregisteringTheBackBufferIsFatal) {
    // The death test runs the call in a child process, so the fixture's device survives for its
    // normal teardown.
    EXPECT_DEATH(device.unregister_render_target(*device.back_buffer), "This path is not allowed");
}

TEST(DependentRenderTarget, SizeFollowsTheSource) {
    struct Case {
        const char *name;
        float scale;
        u32 width, height, requested_mips, format;
        u32 expected_width, expected_height, expected_mips, expected_format;
    };
    // Sizes are scaled, rounded up and kept at 1 or more: 1001 * 0.3 = 300.3 becomes 301, and 1 *
    // 0.3 becomes 1. A full chain for 1024 x 512 has 11 levels, from 1024 down to 1, so 16
    // requested levels become 11. Format 29 gives way to the source's 7, while 12 stays.
    const Case cases[] = {
        {"half", 0.5f, 1280, 720, 1, 29, 640, 360, 1, 7},
        {"rounded up, at least 1", 0.3f, 1001, 1, 1, 29, 301, 1, 1, 7},
        {"mips capped by the size", 1.0f, 1024, 512, 16, 29, 1024, 512, 11, 7},
        {"own format kept", 1.0f, 8, 8, 1, 12, 8, 8, 1, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RenderTargetDescription source;
        init_render_target_description(source, RenderResource::BACK_BUFFER);
        source.format = 7;
        source.width = c.width;
        source.height = c.height;
        source.layers = 1;
        source.sample_count = 4;
        DependentRenderTargetDescription d;
        init_render_target_description(d.target, RenderResource::DEPENDENT_RENDER_TARGET);
        d.target.format = c.format;
        d.target.srgb = 1;
        d.scale_x = d.scale_y = d.scale_z = c.scale;
        d.requested_mip_levels = c.requested_mips;
        size_dependent_render_target(d, source);
        EXPECT_EQ(d.target.width, c.expected_width);
        EXPECT_EQ(d.target.height, c.expected_height);
        // Layers and sample count come from the source, whereas srgb keeps the value set on the
        // dependent target.
        EXPECT_EQ(d.target.layers, 1u);
        EXPECT_EQ(d.target.mip_levels, c.expected_mips);
        EXPECT_EQ(d.target.format, c.expected_format);
        EXPECT_EQ(d.target.srgb, 1);
        EXPECT_EQ(d.target.sample_count, 4u);
    }
}

TEST_F(RenderDeviceTest, SwapChainsGetInstancesOfEveryTemplate) {
    device.add_swap_chain(0);
    device.add_swap_chain(3);
    // The table is indexed by swap chain number, so adding number 3 grows it to four entries and
    // leaves 1 and 2 empty.
    EXPECT_EQ(device.per_swap_chain.size(), 4u);
    EXPECT_EQ(device.per_swap_chain[1].count, 0u);
    EXPECT_EQ(device.per_swap_chain[2].count, 0u);
    RenderTargetDescription *bb0 = device.find_render_target(*device.back_buffer, 0);
    RenderTargetDescription *bb3 = device.find_render_target(*device.back_buffer, 3);
    ASSERT_TRUE(bb0 && bb3);
    // Instances of one template have handles of their own, yet are looked up through the
    // template's description.
    EXPECT_NE(bb0->resource.handle, bb3->resource.handle);
    EXPECT_EQ(bb3->swap_chain, 3u);
    EXPECT_EQ(bb3->resource.handle >> render_resource_handle::TYPE_SHIFT, u32(RenderResource::BACK_BUFFER));

    // A new dependent template gets an instance in each swap chain; the current one is found
    // when no swap chain is named.
    DependentRenderTargetDescription half = dependent(0.5f);
    device.calls.clear();
    // Null is no failure for a dependent template: it has no single copy to return, and the two
    // logged calls are one instance for each swap chain.
    EXPECT_EQ(device.register_render_target(half.target), nullptr);
    EXPECT_EQ(device.calls.size(), 2u);
    device.current_swap_chain = 3;
    RenderTargetDescription *instance = device.find_render_target(half.target, NO_SWAP_CHAIN);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->swap_chain, 3u);

    device.calls.clear();
    device.remove_swap_chain(3);
    ASSERT_EQ(device.swap_chains.size(), 1u);
    EXPECT_EQ(device.swap_chains[0], 0u);
    EXPECT_EQ(device.calls.size(), 2u); // back buffer and dependent instance
    EXPECT_EQ(device.find_render_target(half.target, 3), nullptr);
    // Unregistering the template also drops the instance that remains in swap chain 0.
    device.unregister_render_target(half.target);
    EXPECT_EQ(device.find_render_target(half.target, 0), nullptr);
}

TEST_F(RenderDeviceTest, ResizeReallocatesInstancesAtTheirNewSize) {
    device.add_swap_chain(0);
    DependentRenderTargetDescription half = dependent(0.5f);
    device.register_render_target(half.target);
    // The handles are taken before the resize, and the same text is expected in the dealloc and
    // alloc entries: an instance keeps its handle while its memory is replaced.
    const u32 bb = device.find_render_target(*device.back_buffer, 0)->resource.handle;
    RenderTargetDescription *instance = device.find_render_target(half.target, 0);
    const u32 dep = instance->resource.handle;
    char bb_text[16], dep_text[16];
    snprintf(bb_text, sizeof(bb_text), "%08x", bb);
    snprintf(dep_text, sizeof(dep_text), "%08x", dep);

    device.calls.clear();
    device.resize_render_targets(0, 1280, 720);
    // The order matters: the GPU must be idle before targets are released, old targets go before
    // the swap chain changes size, and new ones are made from the new size. The resizing entry
    // carries the old size, here 0 0 because none was set yet.
    EXPECT_THAT(device.calls, ElementsAre("wait_for_gpu_idle", std::string("dealloc 3 ") + bb_text,
                                          std::string("dealloc 2 ") + dep_text, "swap_chain_resizing 0 0 0",
                                          "resize_swap_chain 0 1280 720", std::string("alloc 3 ") + bb_text,
                                          std::string("alloc 2 ") + dep_text, "swap_chain_resized 0 1280 720",
                                          "present 0"));
    EXPECT_EQ(instance->width, 640u);
    EXPECT_EQ(instance->height, 360u);

    device.calls.clear();
    device.resize_render_targets(0, 100, 50);
    // Entry 3 follows the wait and the two deallocs, and now reports the size set by the previous
    // resize.
    EXPECT_EQ(device.calls[3], "swap_chain_resizing 0 1280 720");
    EXPECT_EQ(instance->width, 50u);
}

TEST_F(RenderDeviceTest, RenderContextPoolHandsOutTheLastFreedFirst) {
    RenderContext *a = device.allocate_render_context();
    RenderContext *b = device.allocate_render_context();
    a->recorder_value = 3;
    a->begin_commands(1);
    device.release_render_context(a);
    device.release_render_context(b);
    // Release wipes the context, so the next user does not inherit a recorder value or entries.
    EXPECT_EQ(a->recorder_value, RENDER_CONTEXT_NO_RECORDER_VALUE);
    EXPECT_TRUE(a->entries.empty());

    Array<RenderContext *> out(allocator);
    // Five are requested with two in the pool: b and a come back, b first as the last one
    // released, and three are created.
    device.allocate_render_contexts(5, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], a);
    EXPECT_EQ(device.all_render_contexts.size(), 5u);
    EXPECT_TRUE(device.free_render_contexts.empty());
    device.release_contexts(nullptr, out.data(), out.size(), true);
    EXPECT_EQ(device.free_render_contexts.size(), 5u);
}

TEST_F(RenderDeviceTest, PooledResourceContextWaitsForTheRenderThread) {
    RenderResourceContext *unpooled = device.allocate_resource_context(false);
    device.release_resource_context(unpooled, false); // destroyed: the allocator checks for leaks

    RenderResourceContext *c = device.allocate_resource_context(true);
    // An unset event marks the context as in use, and release_resource_context blocks until it is
    // set.
    c->event.reset(); // handed to the render thread
    std::atomic<bool> released{false};
    std::thread t([&] {
        device.release_resource_context(c, true);
        released = true;
    });
    // The pause gives the thread time to reach the wait. A slow start cannot fail the check, since
    // released is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(released.load());
    // Must come before the join, which would otherwise wait forever on the blocked thread.
    c->event.set();
    t.join();
    EXPECT_TRUE(released.load());
    ASSERT_EQ(device.free_resource_contexts.size(), 1u);
    EXPECT_EQ(device.allocate_resource_context(true), c);
    device.release_resource_context(c, false);
}

TEST_F(RenderDeviceTest, DispatchExecutesEntriesByKeyInGatheredOrder) {
    RenderContext *first = device.allocate_render_context();
    RenderContext *second = device.allocate_render_context();
    RenderTargetDescription target;
    init_render_target_description(target, RenderResource::RENDER_TARGET);
    target.resource.handle = 0x04000001;
    second->generate_mips(target, 5);
    // The same description is changed between calls, so each recorded command must have captured
    // the handle at the time of its call.
    target.resource.handle = 0x04000002;
    first->generate_mips(target, 5);
    first->begin_commands(2);
    first->set_scissor({0.25f, 0.25f, 0.5f, 0.5f});
    first->end_commands();
    target.resource.handle = 0x04000003;
    first->generate_mips(target, 5);
    // Gathering follows this array and not the recording order: second recorded its command
    // earliest, but its handle 04000001 runs last.
    RenderContext *contexts[] = {first, second};
    device.dispatch_render_contexts(2, contexts);
    // Key 2 runs before key 5, and equal keys keep their gathered order. The scissor is x, y,
    // width and height as fractions: at 1280 x 720, 0.25 gives 320 and 180, and 0.25 + 0.5 gives
    // 960 and 540.
    EXPECT_THAT(device.executed, ElementsAre("command 13 rect 320,180-960,540", "command 18 handle 04000002",
                                             "command 18 handle 04000003", "command 18 handle 04000001"));
    device.release_render_contexts(contexts, 2);
}

} // namespace
