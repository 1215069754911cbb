/*
 * Runs a RenderInterface with its render thread and checks how registered worlds reach it: buffer
 * hand-over, world teardown, configuration reloads, frame numbers and debug GUI lists. The fixture
 * builds a render world and a proxy, registers them under one key, and the tests then drive the
 * interface from the main thread. Render-side state is mostly read after flush(), which waits
 * until the render thread has caught up. Ownership of the world and proxy passes to the interface,
 * so each fixture test finishes by unregistering them. A separate table test resolves render
 * target sizes without any threads.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_target_size.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/job_manager.h"
#include "support/test_render_interface.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <imgui.h>
#include <memory>

namespace tarrowen::test {
namespace {

// Serves purely as the key under which the world is registered. No World lives at this address, so
// nothing these tests reach may dereference it.
World *const REGISTERED_WORLD = reinterpret_cast<World *>(0x1000);

// Atomic because twins can be destroyed on the render thread while the test thread reads the
// count. make() sets it back to zero, so a count never carries over from an earlier test.
std::atomic<u32> destroyed{0};

// A twin that counts its destructions: the render world destroys only the twins it created.
class CountingTwin : public RenderObject {
public:
    CountingTwin() : RenderObject(render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM]) {}
    ~CountingTwin() override { destroyed.fetch_add(1); }
};

// The returned pointer travels in the creation record as the object's twin. Memory comes from the
// allocator of the world that owns the buffer, so the owner has to be set and really be a
// RenderWorldServices, as the cast checks nothing.
void *make_counting(void *, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<CountingTwin>(world.render_allocator());
}

class RenderInterfaceWorldsTest : public WithGlobalAllocators {
protected:
    // The proxy gets a current buffer before it is registered, because objects added later write
    // their records there. The proxy is always built with rendering requested; the flag given here
    // goes to the interface instead.
    void make(bool rendering, bool excluded = false) {
        renderer = std::make_unique<TestRenderInterface>(allocator(), rendering);
        ri = renderer->render_interface;
        thread_globals::thread_manager = &renderer->threads;
        pool = std::make_unique<ThreadPool>(1, renderer->threads);
        jobs = std::make_unique<JobManager>(*pool);
        // Held as plain pointers because unregister_world() frees both the render world and the
        // proxy. The fixture's destructor does not touch them, so a test that calls make() must
        // unregister before it ends.
        rw = make_new<RenderWorld>(*ri, *ri, ri->shader_manager, jobs.get(), nullptr);
        proxy = make_new<RenderWorldProxy>(*ri, *ri, ri, true);
        proxy->current = rw->acquire_buffer(ri->frame_number);
        ri->register_world(REGISTERED_WORLD, rw, proxy, excluded, "level");
        destroyed = 0;
    }
    // Teardown runs against the order of construction: the job manager refers to the pool, and the
    // pool to the thread manager inside the renderer. The global pointer also leads into the
    // renderer, so it is cleared and does not outlive it.
    ~RenderInterfaceWorldsTest() override {
        jobs.reset();
        pool.reset();
        renderer.reset();
        thread_globals::thread_manager = nullptr;
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }
    // The fence is queued behind all commands sent so far, so once the wait returns their effects
    // on the render world can be read from the test thread.
    void flush() { ri->wait_for_fence(ri->create_fence(), false, false); }
    // A creation record and the render thread's twin, the way a registered object gets one.
    void add_object() {
        // The reference is dropped on return and no test destroys the object through it, so a twin
        // lives until its render world is shut down.
        RenderObjectReference ref;
        proxy->register_object(ref, render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM], make_counting,
                               nullptr);
    }

    std::unique_ptr<TestRenderInterface> renderer;
    RenderInterface *ri = nullptr;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    RenderWorld *rw = nullptr;
    RenderWorldProxy *proxy = nullptr;
};

TEST_F(RenderInterfaceWorldsTest, BuffersAreHandedOverOnlyWhenTheyHoldSomething) {
    make(true);
    StateReflectionBuffer *first = proxy->current;
    ri->update_world_state(REGISTERED_WORLD, 1.0, 0.1f);
    EXPECT_EQ(proxy->current, first) << "nothing changed: no hand-over";

    add_object();
    ri->update_world_state(REGISTERED_WORLD, 2.0, 0.1f);
    EXPECT_NE(proxy->current, first);
    flush();
    EXPECT_EQ(rw->objects.size(), 1u) << "the render thread applied the creation";
    EXPECT_EQ(rw->frame_time, 2.0);

    // Changes made just before the world goes are handed over before it is shut down: the second
    // twin is created, and so destroyed with the first.
    add_object();
    ri->unregister_world(REGISTERED_WORLD);
    flush();
    EXPECT_EQ(destroyed.load(), 2u);
    EXPECT_TRUE(ri->worlds.empty());
}

TEST_F(RenderInterfaceWorldsTest, AnExcludedWorldRotatesItsBuffersAndSendsNothing) {
    make(true, true);
    add_object();
    // Kept to show that the proxy moves to another buffer even though the world is excluded from
    // rendering.
    StateReflectionBuffer *first = proxy->current;
    ri->update_world_states();
    EXPECT_NE(proxy->current, first);
    flush();
    EXPECT_TRUE(rw->objects.empty());
    EXPECT_EQ(rw->free_buffers.size(), 1u) << "the old buffer went straight back";
    ri->unregister_world(REGISTERED_WORLD);
    flush();
    EXPECT_EQ(destroyed.load(), 0u) << "its twin was never created";
}

TEST_F(RenderInterfaceWorldsTest, WithRenderingOffTheWorldIsFreedAtOnce) {
    make(false);
    // make() asked the proxy for rendering, yet the flag is off: an interface without rendering
    // overrides the request.
    EXPECT_EQ(proxy->rendering_enabled, 0);
    // Taken after make(), so it already includes the world and proxy. There is no flush before the
    // second measurement, so the memory must be back by the time unregister_world() returns.
    const u64 before = ri->total_size();
    add_object(); // rendering off writes no record
    ri->update_world_state(REGISTERED_WORLD, 1.0, 0.1f);
    ri->unregister_world(REGISTERED_WORLD);
    EXPECT_LT(ri->total_size(), before) << "render world and proxy freed";
    EXPECT_TRUE(ri->worlds.empty());
}

TEST_F(RenderInterfaceWorldsTest, AConfigurationReloadReachesEveryWorldOnTheRenderThread) {
    make(true);
    flush(); // the render thread has registered the world and read its shaders
    // Cleared as a marker, so that a later non-null value proves the reload set it again. Writing
    // it from this thread relies on the flush just before.
    rw->shaders = nullptr;
    const ConfigText config("{}");
    ri->load_render_config(config.root(), IdString64("boot"), RenderInterface::CONFIG_FIRST_LOAD);
    EXPECT_EQ(rw->shaders, nullptr) << "a first load has no world shaders to renew";
    ri->load_render_config(config.root(), IdString64("boot"), RenderInterface::CONFIG_RELOAD);
    flush();
    EXPECT_EQ(rw->shaders, ri->shader_manager);
    ri->unregister_world(REGISTERED_WORLD);
    flush();
}

// The main thread moves its frame counter on right after sending the begin-frame command, as the
// application's frame loop does; the render thread must take the number the command carries.
TEST_F(RenderInterfaceWorldsTest, EachRenderFrameTakesTheNumberItsBeginFrameCarries) {
    make(true);
    // The post-increment sends 0 to 15 and leaves the counter at 16. A render thread that read the
    // live counter could therefore end on 16 instead of 15.
    for (u32 i = 0; i < 16; ++i)
        ri->begin_frame(ri->frame_number++);
    flush();
    EXPECT_EQ(rw->render_frame, 15u);
    // A number lower than the previous one shows that the carried value is taken as it is, without
    // being compared with earlier frames.
    ri->begin_frame(7);
    flush();
    EXPECT_EQ(rw->render_frame, 7u);
    ri->unregister_world(REGISTERED_WORLD);
    flush();
}

TEST(RenderTargetSizeTest, ResolvesBackBuffersRelativeAndFixedTargets) {
    // This test has no fixture, so it starts and stops the global allocators itself. The inner
    // scope makes the resource set release its memory before the shutdown.
    memory_globals::init();
    {
        RenderResourceSet set(memory_globals::default_allocator());
        RenderTargetDescription back = {}, fixed = {}, other = {};
        back.resource.type = RenderResource::BACK_BUFFER;
        fixed.resource.type = RenderResource::RENDER_TARGET;
        fixed.width = 300;
        fixed.height = 200;
        other.resource.type = RenderResource::TEXTURE;
        DependentRenderTargetDescription half = {}, tiny = {};
        half.target.resource.type = tiny.target.resource.type = RenderResource::DEPENDENT_RENDER_TARGET;
        half.source = tiny.source = &back;
        // Both scales apply to the back buffer size. For a 1001 by 600 window, half gives 500.5 by
        // 300 and must yield 501 by 300; tiny gives about 0.1 by 0.06 and must yield 1 by 1, never
        // zero.
        half.scale_x = half.scale_y = 0.5f;
        tiny.scale_x = tiny.scale_y = 0.0001f;
        set.set(IdString32("back_buffer"), &back.resource);
        set.set(IdString32("fixed"), &fixed.resource);
        set.set(IdString32("other"), &other.resource);
        set.set(IdString32("half"), &half.target.resource);
        set.set(IdString32("tiny"), &tiny.target.resource);
        // Each row holds the window size, the rendering flag and the expected result. A 4 by 4
        // window is raised to 8 by 8, while with rendering off the same window gives 1280 by 720.
        // A fixed target ignores the window.
        const struct {
            const char *name;
            u32 ww, wh;
            bool rendering;
            u32 w, h;
        } cases[] = {
            {"back_buffer", 4, 4, true, 8, 8},       {"back_buffer", 1001, 600, true, 1001, 600},
            {"back_buffer", 4, 4, false, 1280, 720}, {"half", 1001, 600, true, 501, 300},
            {"tiny", 1001, 600, true, 1, 1},         {"fixed", 1001, 600, true, 300, 200},
            {"other", 1001, 600, true, 7, 9},        {"missing", 1001, 600, true, 7, 9},
        };
        for (const auto &c : cases) {
            // Start values that no resolved row expects. The texture and the missing name must
            // leave them untouched, which is why those rows expect 7 by 9.
            u32 w = 7, h = 9;
            render_target_size::resolve(&set, IdString32(c.name).id(), c.ww, c.wh, c.rendering, w, h);
            EXPECT_EQ(w, c.w) << c.name << " " << c.ww;
            EXPECT_EQ(h, c.h) << c.name << " " << c.ww;
        }
    }
    memory_globals::shutdown();
}

TEST_F(RenderInterfaceWorldsTest, TheDebugGuiFrameEndsAlwaysAndIsSentOnlyWhileOpen) {
    make(true);
    // Earlier tests may have left the library allocating through an allocator that is gone.
    ImGui::SetAllocatorFunctions([](size_t n, void *) { return malloc(n); },
                                 [](void *p, void *) { free(p); });
    ImGuiContext *context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no window-layout file in the working folder
    ImGuiIO &io = ImGui::GetIO();
    unsigned char *pixels;
    int w, h;
    // Called for its side effect: it builds the font atlas, which ImGui needs before NewFrame().
    // The returned pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DisplaySize = ImVec2(640, 480);
    DebugGuiDrawData &kept = renderer->device->debug_gui_draw_data();

    ImGui::NewFrame();
    ImGui::Text("closed");
    // Even a closed GUI has to finish its frame, since ImGui expects each NewFrame() to be matched
    // before the next. Draw data is null until a frame has been rendered, so the non-null check
    // proves it.
    ri->submit_debug_gui(false);
    flush();
    EXPECT_EQ(kept.valid, 0);
    EXPECT_NE(ImGui::GetDrawData(), nullptr) << "the frame was ended";

    ImGui::NewFrame();
    ImGui::Text("open");
    ri->submit_debug_gui(true);
    flush();
    const ImDrawData *data = ImGui::GetDrawData();
    // Assertions that stop the test, because the checks after them index into the lists.
    ASSERT_EQ(kept.valid, 1);
    ASSERT_EQ(kept.list_count, data->CmdListsCount);
    ASSERT_GT(kept.list_count, 0);
    EXPECT_NE(kept.lists[0], data->CmdLists[0]) << "copies, not the live lists";
    EXPECT_EQ(static_cast<ImDrawList *>(kept.lists[0])->VtxBuffer.Size, data->CmdLists[0]->VtxBuffer.Size);
    EXPECT_EQ(kept.size[0], 640.0f);
    // The copies are separate allocations and have to be freed explicitly. Clearing the record
    // afterwards leaves no pointers to freed lists in the device.
    ri->free_debug_gui_lists(*ri, kept.lists, kept.list_count);
    kept = {};
    ImGui::DestroyContext(context);
    ri->unregister_world(REGISTERED_WORLD);
    flush();
}

} // namespace
} // namespace tarrowen::test
