/*
 * Drives the render interface from the main thread and checks what reaches the device: start and
 * shutdown, commands in order, fences, swap chains and presents, frame stacking, plug-ins and
 * resource contexts. A test takes a `setup`, changes what it needs, calls `start`, sends commands
 * and then reads a log. The commands run on a separate render thread, so results are read after a
 * fence, through `sync` or `calls`. The recording device writes its calls as text, and tests
 * compare these lists exactly, order included. The last tests cover rendering switched off, where
 * a null device stands in and there is no render thread.
 */
#include "application/rendering/render_interface.h"

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/null_render_device.h"
#include "application/rendering/render_target_capture.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/config/config_value.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_manager.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/recording_render_device.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <memory>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Shows up as 81, its decimal value, in the device's recorded calls.
const u64 WINDOW = 0x51;

class RenderInterfaceTest : public WithGlobalAllocators {
protected:
    RenderInterfaceTest() : threads(memory_globals::default_allocator(), "main") {
        thread_globals::thread_manager = &threads;
        render_globals::init(memory_globals::default_allocator());
    }
    // The interface goes first: its render thread is joined there and may use the thread manager
    // and the render globals until then.
    ~RenderInterfaceTest() override {
        ri.reset();
        render_globals::shutdown();
        thread_globals::thread_manager = nullptr;
    }

    // Gives a fresh description that a test may alter before `start`. Fields not set here are
    // zero, so there are no user settings, resource manager or frame fences unless the test adds
    // them.
    RenderInterfaceSetup setup(bool rendering = true) {
        RenderInterfaceSetup s = {};
        s.backing = &memory_globals::default_allocator();
        s.thread_manager = &threads;
        s.rendering = rendering;
        if (rendering) {
            s.make_device = [](RenderInterface &a, void *self,
                               SwapChainBackend **swap_chains) -> RenderDevice * {
                auto *t = static_cast<RenderInterfaceTest *>(self);
                t->device = new RecordingRenderDevice(a);
                *swap_chains = t->device;
                return t->device;
            };
            s.destroy_device = [](Allocator &, void *, RenderDevice *d) { delete d; };
            s.device_user = this;
        }
        // The jobs are the main thread's to help with: the render thread, which also asks while it
        // idles, finds none, so the counts have one writer.
        s.run_one_job = [](void *self, bool render_thread) {
            auto *t = static_cast<RenderInterfaceTest *>(self);
            if (render_thread || !t->pending_jobs) return false;
            --t->pending_jobs;
            ++t->jobs_run;
            return true;
        };
        s.job_user = this;
        // Points into `settings_text`, so a test must replace that text before it calls `setup`,
        // not between `setup` and `start`.
        s.settings_win32 = settings_text.root();
        return s;
    }
    // The assignment builds the new interface before it destroys an old one. A test that starts
    // twice therefore resets `ri` first, or two would be alive at once.
    void start(const RenderInterfaceSetup &s) { ri = std::make_unique<RenderInterface>(s); }
    // Everything written so far has run on the render thread.
    void sync() { ri->wait_for_fence(ri->create_fence(), false, false); }
    // Waits for the render thread and returns a copy, so the list cannot change while a test
    // compares it.
    std::vector<std::string> calls() {
        sync();
        return device->calls;
    }
    void render_into(u64 window) {
        RenderWorldPayload p = {};
        p.window = window;
        ri->send(RENDER_COMMAND_RENDER_WORLD, p);
    }

    ThreadManager threads;
    ConfigText settings_text{"{}"};
    // Belongs to the interface, which deletes it through `destroy_device`.
    RecordingRenderDevice *device = nullptr;
    std::unique_ptr<RenderInterface> ri;
    u32 pending_jobs = 0, jobs_run = 0;
};

TEST_F(RenderInterfaceTest, ConstructionHandsOutClassIdsAndBackendKindsAndStartsTheRenderer) {
    // This counter is global and keeps growing from one interface to the next in the same process,
    // so the test compares the growth of 12, not a total.
    const u32 kinds_before = render_object_classes::backend_kind_counter;
    start(setup());
    for (u32 i = 0; i < RENDER_CLASS_COUNT; ++i)
        EXPECT_EQ(render_object_classes::ids[i], i);
    EXPECT_EQ(ri->object_manager->next_class_id, 15u);
    EXPECT_EQ(render_object_classes::backend_kind_counter, kinds_before + 12);
    EXPECT_NE(ri->render_thread_id.load(), 0u);
    EXPECT_STREQ(threads.thread_name(ri->render_thread_id.load()), "renderer");
    // The thread manager's own record of the render thread is read only after the fence, when the
    // renderer is known to run.
    sync();
    EXPECT_EQ(threads.render_thread_id.load(), ri->render_thread_id.load());

    // Kept in a local because the interface that holds it is gone by the time of the check.
    const u32 id = ri->render_thread_id.load();
    ri.reset();
    EXPECT_FALSE(threads.is_registered(id)) << "the renderer was joined";
}

// Each case gives the sizes in MiB and compares bytes: 8 becomes 8 << 20, or 8388608. User values
// win over settings.ini, as in the third case, where 8 and 4 for the buffer give 4.
TEST_F(RenderInterfaceTest, StreamingLimitsComeFromSettingsAndUserSettings) {
    struct Case {
        const char *what, *settings, *user;
        u64 buffer_mib, pool_mib;
        u32 textures;
        bool disabled;
    } cases[] = {
        {"defaults", "{}", "{}", 16, 512, 50, false},
        {"settings.ini",
         "{streaming_buffer_size = 8 streaming_texture_pool_size = 256 streaming_max_textures = 9}", "{}", 8,
         256, 9, false},
        {"user overrides", "{streaming_buffer_size = 8}",
         "{texture_streamer_settings = {pool_size = 64 buffer_size = 4 streaming_max_textures = 3}}", 4, 64,
         3, false},
        {"other types are ignored", "{streaming_buffer_size = \"big\"}",
         "{texture_streamer_settings = {pool_size = 1.5 disable = 1}}", 16, 512, 50, false},
        {"disable", "{}", "{texture_streamer_settings = {disable = true}}", 16, 512, 50, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is global and the `disable` case clears it, so it is set again before each case
        // and once more after the loop.
        texture_streaming_active = 1;
        settings_text = ConfigText(c.settings);
        ConfigValue user(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(c.user, u32(strlen(c.user)), user), nullptr);
        RenderInterfaceSetup s = setup();
        s.user_settings = &user;
        start(s);
        sync();
        EXPECT_EQ(ri->streaming->buffer_size, c.buffer_mib << 20);
        EXPECT_EQ(ri->streaming->pool_size, c.pool_mib << 20);
        EXPECT_EQ(ri->streaming->max_textures, c.textures);
        EXPECT_EQ(texture_streaming_active, c.disabled ? 0 : 1);
        EXPECT_EQ(ri->streaming->pool_override, c.disabled ? 1 : 0);
        EXPECT_EQ(ri->streaming->automatic, c.disabled ? 0 : 1);
        // Ends the interface before `user`, whose address it was given, goes out of scope with
        // this round.
        ri.reset();
    }
    texture_streaming_active = 1;
}

// Takes the data only, the form used when the payload has no object. It reads the first word and
// writes the second.
void run_plain(void *data) {
    static_cast<u32 *>(data)[1] = static_cast<u32 *>(data)[0] + 1;
}
// Copies the first data word into the object, which is how the test sees that both arguments
// arrived.
void run_with_object(void *object, void *data) {
    *static_cast<u32 *>(object) = static_cast<u32 *>(data)[0];
}

// First come commands that must leave the device untouched, then function calls, whose effects are
// read from locals after a fence.
TEST_F(RenderInterfaceTest, TheRenderThreadExecutesCommandsInOrder) {
    start(setup());
    // These ids are sent with an empty word and must pass through the renderer without a device
    // call.
    const u64 unused = 0;
    for (u32 id : {14u, 19u, 26u})
        ri->send_command(id, &unused, 8);
    RenderContextsPayload none = {};
    ri->send(RENDER_COMMAND_RELEASE_CONTEXTS, none);
    render_into(WINDOW); // no swap chain for the window
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(ri->presented.empty());

    // Function calls: without a user object the function gets the data only.
    RunFunctionPayload p = {};
    p.function = reinterpret_cast<void *>(run_plain);
    u32 seed = 41;
    // The 41 stays in the payload for both posts; the second function copies it into `object`.
    memcpy(p.data, &seed, 4);
    ri->post_command_28(p);
    u32 object = 0;
    p.object = reinterpret_cast<u64>(&object);
    p.function = reinterpret_cast<void *>(run_with_object);
    ri->post_command_28(p);
    // `object` is a local that the render thread writes through its address, so the fence must
    // pass before it is read or goes out of scope.
    sync();
    EXPECT_EQ(object, 41u);

    u8 flag = 0;
    // Carries the value and where to put it as one argument, since the function on the render
    // thread takes a single pointer.
    struct {
        u8 value;
        u8 *target;
    } byte = {1, &flag};
    ri->run_on_render_thread(RenderInterface::set_byte_on_render_thread, &byte);
    sync();
    EXPECT_EQ(flag, 1);
}

TEST_F(RenderInterfaceTest, CallbacksGetOneIdPerFunctionAndUnknownIdsAreSkipped) {
    start(setup());
    // Static because the callback must convert to a plain function pointer and so cannot capture.
    // It is cleared below in case the test runs again in the same process.
    static u32 seen;
    seen = 0;
    auto callback = [](void *user, u32 id, const void *payload) {
        seen = id * 1000 + *static_cast<const u32 *>(payload) + *static_cast<u32 *>(user);
    };
    u32 user = 5;
    const u32 id = ri->register_render_callback(callback, &user);
    EXPECT_EQ(id, 29u);
    // The function alone decides the id, so a second registration with another user gives 29
    // again.
    EXPECT_EQ(ri->register_render_callback(callback, nullptr), 29u);
    const u32 value[2] = {7, 0};
    ri->send_command(id, value, 8);
    sync();
    // 29 * 1000 + 7 from the payload + 5 from `user`. The 5 also shows that the second
    // registration did not replace the user pointer with null.
    EXPECT_EQ(seen, 29012u);

    CapturedLog log;
    // 30 is the next id after the registered one, so nothing answers to it; the renderer logs this
    // and carries on.
    ri->send_command(30, value, 8);
    sync();
    EXPECT_TRUE(log.contains("Render command 30 names no registered callback"));
}

// The device keeps the latest draw data until it is drawn. When a second copy arrives first, the
// earlier one must go through the free hook, or its list array would leak.
TEST_F(RenderInterfaceTest, AnUndrawnDebugGuiCopyIsFreedWhenTheNextArrives) {
    start(setup());
    static std::vector<i32> freed;
    freed.clear();
    // The hook is installed before the first copy is sent and records the list count, which tells
    // the two copies apart: 2 for the first, 3 for the second.
    ri->free_debug_gui_lists = [](Allocator &, void **lists, i32 count) {
        freed.push_back(count);
        delete[] lists;
    };
    DebugGuiDrawData first = {1, new void *[2], 2, 0, 0, {0, 0 }, {0, 0}};
    DebugGuiDrawData second = {1, new void *[3], 3, 0, 0, {0, 0 }, {0, 0}};
    ri->send(RENDER_COMMAND_DEBUG_GUI, first);
    ri->send(RENDER_COMMAND_DEBUG_GUI, second);
    sync();
    EXPECT_THAT(freed, ElementsAre(2));
    EXPECT_EQ(device->debug_gui_draw_data().list_count, 3);
    // The second copy was never replaced, so the test frees its array itself and clears `valid` to
    // mark the data as gone.
    delete[] device->debug_gui_draw_data().lists;
    device->debug_gui_draw_data().valid = 0;
}

// Follows one resource from a context filled on the main thread to the device's record of it, then
// does the same through the shader manager.
TEST_F(RenderInterfaceTest, ResourceContextsReachTheDeviceThroughTheRenderThread) {
    RenderInterfaceSetup s = setup();
    static u32 pumps;
    pumps = 0;
    s.pump_windows = [](void *) {
        ++pumps;
        return false; // the application has no windows
    };
    start(s);
    RenderResourceContext *context = RenderInterface::allocate_resource_context(ri.get());
    ASSERT_NE(context, nullptr);
    RenderResource fence = {RenderResource::DEVICE_FENCE, render_resource_handle::NONE};
    context->alloc(&fence);
    RenderInterface::submit_resource_context(ri.get(), context);
    // True tells that the context was handed back. The wait inside may ask for window messages,
    // and the hook's false answer must keep it from asking again.
    EXPECT_TRUE(RenderInterface::release_resource_context(ri.get(), context));
    EXPECT_LE(pumps, 1u) << "the main thread without windows waits without pumping";
    EXPECT_THAT(calls(), ElementsAre("resource_record 8"));

    // The shader manager's shaders travel the same way.
    ShaderDescription shader(memory_globals::default_allocator());
    shader.name = 7;
    ri->shader_manager->add_shader(shader, 7, {nullptr, 0}, ri->shader_manager->context_callbacks);
    ri->shader_manager->remove_shaders(&shader, 1, nullptr);
    // Adding and then removing the shader leaves one further record in the list.
    EXPECT_THAT(calls(), ElementsAre("resource_record 8", "resource_record 6"));
}

// A fence index is free again once its fence has been waited for, and a wait may run jobs in the
// meantime.
TEST_F(RenderInterfaceTest, FencesReuseTheirIndexAndHelpWithJobsWhileAFrameRuns) {
    start(setup());
    const u32 first = ri->create_fence();
    EXPECT_EQ(first, 0u);
    ri->wait_for_fence(first, false, false);
    EXPECT_EQ(ri->create_fence(), 0u) << "the index came back";
    // Index 0 has not been waited for yet, so the next fence has to take 1.
    EXPECT_EQ(ri->create_fence(), 1u);
    ri->wait_for_fence(1, false, false);

    ri->begin_frame(1);
    // Gets the frame's start behind the renderer before the jobs are put up, so the wait below
    // finds the frame running.
    sync();
    pending_jobs = 3;
    // Fence 0 was written before the sync above and has long been passed, yet all three jobs are
    // run: the second argument asks for help with jobs.
    ri->wait_for_fence(0, true, false);
    EXPECT_EQ(jobs_run, 3u);
}

// A present counts only if something was rendered into the window since the last one. The first
// here comes too early and the third has nothing new, so the device sees a single "present 0".
TEST_F(RenderInterfaceTest, PresentingOnlyWhatWasRenderedInto) {
    start(setup());
    ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW, 0, 0, 0});
    ri->present(WINDOW);
    EXPECT_THAT(calls(), ElementsAre("create_swap_chain 81 0 0"));
    EXPECT_EQ(ri->streaming->back_buffer_width, 0u) << "no size reported";

    render_into(WINDOW);
    ri->present(WINDOW);
    ri->present(WINDOW); // nothing new
    EXPECT_THAT(calls(), ElementsAre("create_swap_chain 81 0 0", "activate_swap_chain 0", "present 0"));
    // The swap chain was created with 0 by 0, so this size was reported by the device and not
    // taken from the request.
    EXPECT_EQ(ri->streaming->back_buffer_width, 1280u);
    EXPECT_EQ(ri->streaming->back_buffer_height, 720u);
}

// The render thread switches the current swap chain as it renders into windows: saving the back
// buffer looks that chain's instance up between its commands, never beside them. Under
// ThreadSanitizer (tools/tsan.sh) a lookup from the main thread shows as a race with each render.
TEST_F(RenderInterfaceTest, SavingTheBackBufferWhileWindowsRenderReadsTheSwapChainOnTheRenderThread) {
    start(setup());
    CapturedLog log;
    RenderTargetDescription back_buffer = {};
    back_buffer.resource.type = RenderResource::BACK_BUFFER;
    ri->global_resources->set(IdString32("back_buffer"), &back_buffer.resource); // not the set's to free
    ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW, 0, 0, 0});
    ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW + 1, 0, 0, 0});
    // Alternates between the two windows, 81 and 82, so each render makes the renderer switch
    // chains just before the save is asked for. No fence stands between the two.
    for (int i = 0; i < 20; ++i) {
        render_into(WINDOW + i % 2);
        // The recording device keeps no back-buffer instances: the lookup finds none.
        EXPECT_THAT(save_render_target(*ri, IdString32("back_buffer"), "unused.dds"),
                    HasSubstr("has no swap chain"));
    }
    sync();
}

// What the plug-ins heard on the render thread.
std::vector<std::string> plugin_events;
bool plugin_presents = false;

TEST_F(RenderInterfaceTest, PluginsHearOfFramesAndSwapChainsAndMayPresentThemselves) {
    // The tables are static, so they outlive the registration, which is given their addresses.
    static const PluginApi api = {};
    static const RenderEventPluginApi events = {
        [](u32 s, u32 w, u32 h) {
            plugin_events.push_back("created " + std::to_string(s) + " " + std::to_string(w));
        },
        nullptr,
        nullptr,
        [](u32 s) { plugin_events.push_back("destroyed " + std::to_string(s)); },
        [] { plugin_events.push_back("begin"); },
        [] { plugin_events.push_back("end"); },
    };
    static const RenderOverridePluginApi override_present = {[](u32) { return plugin_presents; }};
    plugin_events.clear();
    // Registered before the interface starts, so that the first swap chain is already announced to
    // the plug-in.
    ASSERT_TRUE(PluginManager::register_plugin(&api, &events, &override_present));
    start(setup());
    ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW, 640, 480, 0});
    ri->begin_frame(0);
    render_into(WINDOW);
    // From here the override answers true, and the device must not present on its own.
    plugin_presents = true;
    ri->present(WINDOW);
    ri->end_frame(0.1f, 0);
    ri->send(RENDER_COMMAND_DESTROY_SWAP_CHAIN, WindowPayload{WINDOW});
    const std::vector<std::string> c = calls();
    EXPECT_EQ(std::count(c.begin(), c.end(), "present 0"), 0) << "the plug-in presented";
    EXPECT_THAT(plugin_events, ElementsAre("created 0 640", "begin", "end", "destroyed 0"));
    // The renderer has to be gone before the plug-ins are unloaded, since it is the one that calls
    // into them.
    ri.reset();
    PluginManager::unload_plugins();
    plugin_presents = false;
}

// With a limit of n the ring holds n + 1 fences and a present waits for the one made n presents
// earlier. For n = 1, present 2 creates fence 2 and waits for 1, present 3 creates 3 and waits for
// 2, and the release is left to wait for 3.
TEST_F(RenderInterfaceTest, FrameStackingMakesAPresentWaitForAnEarlierOne) {
    // Three presents under each limit, then the release of the swap chains, which waits for the
    // fences still in the ring (each would hold the device).
    const struct {
        i32 stacking;
        std::vector<std::string> presents, release;
    } cases[] = {
        {0,
         {"create_gpu_fence 1", "wait_gpu_fence 1", "create_gpu_fence 2", "wait_gpu_fence 2",
          "create_gpu_fence 3", "wait_gpu_fence 3"},
         {}},
        {1,
         {"create_gpu_fence 1", "create_gpu_fence 2", "wait_gpu_fence 1", "create_gpu_fence 3",
          "wait_gpu_fence 2"},
         {"wait_gpu_fence 3"}},
        {2,
         {"create_gpu_fence 1", "create_gpu_fence 2", "create_gpu_fence 3", "wait_gpu_fence 1"},
         {"wait_gpu_fence 2", "wait_gpu_fence 3"}},
    };
    for (const auto &c : cases) {
        RenderInterfaceSetup s = setup();
        // Switches the GPU fences on; a plain `setup` leaves them off, so the other tests see none
        // in their call lists.
        s.frame_fences = 1;
        start(s);
        ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW, 640, 480, 0});
        ri->set_max_frame_stacking(c.stacking);
        ASSERT_EQ(ri->frame_fences.size(), u32(c.stacking) + 1);
        for (u32 i = 0; i < 3; ++i) {
            render_into(WINDOW);
            ri->present(WINDOW);
        }
        // Keeps only the fence calls, in order, so that renders and presents do not clutter the
        // comparison.
        auto fences = [&] {
            std::vector<std::string> out;
            for (const std::string &call : calls())
                if (call.find("gpu_fence") != std::string::npos) out.push_back(call);
            return out;
        };
        const std::vector<std::string> presented = fences();
        EXPECT_EQ(presented, c.presents) << c.stacking;
        ri->send(RENDER_COMMAND_RELEASE_SWAP_CHAINS, u64(0));
        const std::vector<std::string> all = fences();
        // The log keeps growing, so the calls made by the release are those after the ones already
        // compared.
        EXPECT_EQ(std::vector<std::string>(all.begin() + i64(presented.size()), all.end()), c.release)
            << c.stacking;
        ri.reset();
    }

    start([&] {
        RenderInterfaceSetup s = setup();
        s.frame_fences = 1;
        return s;
    }());
    ri->send(RENDER_COMMAND_CREATE_SWAP_CHAIN, CreateSwapChainPayload{WINDOW, 640, 480, 0});
    ri->set_max_frame_stacking(2);
    // A negative limit means none: the ring made for 2 is emptied again.
    ri->set_max_frame_stacking(-1);
    EXPECT_TRUE(ri->frame_fences.empty());
    render_into(WINDOW);
    ri->present(WINDOW);
    // A fence would have been recorded after the present, so the present being the last call shows
    // that none was made.
    EXPECT_EQ(calls().back(), "present 0") << "no fence without a limit";
}

// Records every shutdown step with the state at that moment, which fixes the order: swap chains
// are released and the hooks cleared while the renderer still runs, then comes the quit and last
// the join.
TEST_F(RenderInterfaceTest, DestructionReleasesSwapChainsBeforeTheRendererQuits) {
    ResourceManager resources(nullptr, nullptr, memory_globals::default_allocator());
    RenderInterfaceSetup s = setup();
    s.resource_manager = &resources;
    // Each step, with what the device had executed and whether the renderer still ran by then.
    struct Trace {
        ResourceManager *resources;
        ThreadManager *threads;
        RecordingRenderDevice *device;
        u32 renderer;
        bool quit_sent;
        std::vector<std::string> steps;
    } trace = {&resources, &threads, nullptr, 0, false, {}};
    s.shutdown_step = [](void *user, const char *step) {
        Trace &t = *static_cast<Trace *>(user);
        std::string line = step;
        // Set before the line is built, so the "quit" step itself already counts as sent and is
        // not tested for a live renderer.
        t.quit_sent = t.quit_sent || std::string(step) == "quit";
        // Once posted, the release runs on the renderer; the fence is what makes it visible here.
        if (std::string(step) != "release swap chains" && !t.device->calls.empty())
            line += " after " + t.device->calls.back();
        // Between the quit and the join the renderer ends when it will.
        if ((!t.quit_sent || std::string(step) == "joined") && !t.threads->is_registered(t.renderer))
            line += ", renderer gone";
        // An empty `acquire` is the sign that the interface has withdrawn its hooks from the
        // resource manager.
        if (!t.resources->context_provider.acquire) line += ", no hooks";
        t.steps.push_back(line);
    };
    s.shutdown_user = &trace;
    start(s);
    // Device and thread id exist only after `start`. They are filled in here, in time because the
    // steps are reported during destruction.
    trace.device = device;
    trace.renderer = ri->render_thread_id.load();
    std::vector<std::string> seen;
    const u32 id = ri->render_thread_id.load();
    // Watch the device's log just before it goes.
    static std::vector<std::string> *last_calls;
    last_calls = &seen;
    ri->setup.destroy_device = [](Allocator &, void *, RenderDevice *dev) {
        *last_calls = static_cast<RecordingRenderDevice *>(dev)->calls;
        delete dev;
    };
    // Called in the test body because `resources` and `trace` are locals that the shutdown still
    // uses.
    ri.reset();
    EXPECT_THAT(trace.steps, ElementsAre("release swap chains", "fence after release_swap_chains",
                                         "drained after release_swap_chains",
                                         "shader manager destroyed after release_swap_chains",
                                         "render hooks cleared after release_swap_chains, no hooks",
                                         "quit after release_swap_chains, no hooks",
                                         "drained after release_swap_chains, no hooks",
                                         "joined after release_swap_chains, renderer gone, no hooks"));
    EXPECT_THAT(seen, ElementsAre("release_swap_chains"));
    EXPECT_FALSE(threads.is_registered(id));
}

TEST_F(RenderInterfaceTest, TheResourceManagerRecordsIntoContextsThroughTheRenderHooks) {
    ResourceManager resources(nullptr, nullptr, memory_globals::default_allocator());
    RenderInterfaceSetup s = setup();
    s.resource_manager = &resources;
    start(s);
    // A reference, not a copy, so it shows the provider as it is now: cleared after the reset and
    // filled again by the second interface.
    const ResourceContextProvider &hooks = resources.context_provider;
    ASSERT_EQ(hooks.context, ri.get());
    auto *context = static_cast<RenderResourceContext *>(hooks.acquire(hooks.context));
    ASSERT_NE(context, nullptr);
    RenderResource fence = {RenderResource::DEVICE_FENCE, render_resource_handle::NONE};
    context->alloc(&fence);
    hooks.commit(hooks.context, context);
    hooks.release(hooks.context, context);
    hooks.sync(hooks.context);
    // Reads the list directly and not through `calls`, whose own fence would hide a hook `sync`
    // that did not wait.
    EXPECT_THAT(device->calls, ElementsAre("resource_record 8")) << "the sync waited for the render thread";
    ri.reset();
    EXPECT_EQ(resources.context_provider.acquire, nullptr);

    // With rendering off the hooks hand out no context and return at once.
    RenderInterfaceSetup off = setup(false);
    off.resource_manager = &resources;
    start(off);
    EXPECT_EQ(hooks.acquire(hooks.context), nullptr);
    hooks.commit(hooks.context, nullptr);
    hooks.release(hooks.context, nullptr);
    hooks.sync(hooks.context);
    ri.reset();
    EXPECT_EQ(resources.context_provider.acquire, nullptr);
}

TEST_F(RenderInterfaceTest, ARecordLargerThanTheReadBufferIsFatal) {
    start(setup());
    // The payload alone is as large as the read buffer, so there is no room left for anything the
    // record adds to it.
    std::vector<u8> payload(RenderInterface::READ_BUFFER_SIZE);
    CrashCapture crash;
    // Runs the call expecting it to end the process; the capture turns that into a report that can
    // be checked.
    crash.exit_code_of([&] { ri->send_command(40, payload.data(), u32(payload.size())); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, HasSubstr("does not fit"));
}

// Fences and contexts must still be callable with no render thread: a fence is index 0, a wait
// returns at once and a context request gives null.
TEST_F(RenderInterfaceTest, WithRenderingOffThereIsNoRendererAndTheNullDevice) {
    start(setup(false));
    EXPECT_EQ(ri->ring, nullptr);
    EXPECT_EQ(ri->render_thread_id.load(), 0u);
    EXPECT_EQ(threads.threads.size(), 1u) << "only the main thread";
    ASSERT_NE(ri->null_device, nullptr);
    EXPECT_EQ(ri->create_fence(), 0u);
    ri->wait_for_fence(0, true, true);
    EXPECT_EQ(RenderInterface::allocate_resource_context(ri.get()), nullptr);
    // The shader manager exists in this mode as well, so code that asks for it needs no special
    // case.
    EXPECT_NE(ri->shader_manager, nullptr);

    struct Case {
        const char *what, *text;
        void (*call)(NullRenderDevice &d);
    } cases[] = {
        {"alloc", "not implemented for this device",
         [](NullRenderDevice &d) {
             RenderResource r = {RenderResource::SHADER, 0};
             d.alloc(&r);
         }},
        {"dealloc", "not implemented for this device",
         [](NullRenderDevice &d) {
             RenderResource r = {RenderResource::SHADER, 0};
             d.dealloc(&r);
         }},
        {"make context", "not implemented",
         [](NullRenderDevice &d) { d.allocate_new_resource_context(false); }},
        {"destroy context", "not implemented",
         [](NullRenderDevice &d) { d.deallocate_resource_context(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so `reports[0]` belongs to the call just made.
        CrashCapture crash;
        crash.exit_code_of([&] { c.call(*ri->null_device); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_EQ(crash.reports[0].message, c.text);
    }
}

TEST_F(RenderInterfaceTest, RenderingWithoutADeviceRunsAsRenderingOff) {
    CapturedLog log;
    // `setup(false)` leaves out the device maker. Turning `rendering` on afterwards gives the
    // contradiction under test: rendering is wanted, but there is nothing to make a device with.
    RenderInterfaceSetup s = setup(false);
    s.rendering = 1;
    start(s);
    // The interface reports the mode it ended up in, not the one that was asked for, and falls
    // back to the null device with a log line.
    EXPECT_FALSE(ri->rendering());
    EXPECT_NE(ri->null_device, nullptr);
    EXPECT_TRUE(log.contains("Rendering is off"));
}

} // namespace
} // namespace tarrowen::test
