/*
 * Runs a whole Application over temporary data folders and checks the traces it leaves: log lines,
 * the counters of FakeGame, registered callbacks and the calls a recording render device received.
 * FakeGame quits in its first update, so run() returns with everything still up, and a test can
 * inspect the application before it calls shutdown(). The game factory, the render device factory
 * and the layers are process-wide, so they are set before the Application is built and reset
 * afterwards. The worker count is computed by a free function and is tested without an
 * application.
 */
#include "application_test_support.h"

#include "application/application/application_layers.h"
#include "application/application/application_resource_types.h"
#include "application/gui/glyph_font.h"
#include "application/network/game_session_config.h"
#include "application/particle/particle_effect_resource.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/unit/unit_reference.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/physics/physics_properties.h"
#include "engine/renderer/blend_set.h"
#include "engine/renderer/mouse_cursor.h"
#include "engine/scene_resource/scene_resource.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/settings_text.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "game_data/scene_writer.h"
#include "pxl/pxl.h"
#include "support/archive_over.h"
#include "support/pxl_mesh_writer.h"
#include "support/recording_render_device.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <regex>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The resource types the plug-ins' resource hook found registered.
std::vector<std::string> types_seen_by_plugins;

// The hook gets no pointer to the test, so it reports through a global. The three names sit at the
// first, third and last places of the type table; finding all of them shows that the table was
// registered to its end before the hook ran. Without a manager the list stays empty and the test's
// comparison fails.
void plugin_setup_resources(GetEngineApiFunction) {
    ResourceManager *manager = PluginManager::state.resource_manager;
    for (const char *name : {"config", "unit", "slug"})
        if (manager && manager->find_type(IdString64(name).id())) types_seen_by_plugins.push_back(name);
}

class ApplicationTest : public WithGlobalAllocators {
protected:
    void SetUp() override {
        // Installing also zeroes the static record, so the counts a test reads are its own.
        FakeGame::install();
        types_seen_by_plugins.clear();
    }
    // The factory outlives the fixture; null keeps later tests from getting a FakeGame they did
    // not ask for.
    void TearDown() override { set_default_game_factory(nullptr); }

    // Runs start-up, the frame loop and shutdown over the settings; `inspect` sees the running
    // application before it shuts down.
    template <typename Inspect> void run_application(const std::string &settings, Inspect inspect) {
        // The order of these locals matters: they are destroyed in reverse, so the application
        // goes before the options it was built from, and the folder goes last.
        DataFolder data(settings);
        Options o({data.executable()});
        Application application(*o.options);
        application.run();
        // An ASSERT that fails inside `inspect` returns from the lambda only, so shutdown() still
        // runs.
        inspect(application);
        application.shutdown();
    }

    // The text of every line on the channel, without time stamps.
    std::vector<std::string> lines(const char *channel) const { return log.channel_lines(channel); }
    // Searches the whole captured text, not one channel, so `text` may include the level and
    // channel prefix, as in "warning: [Application] ...".
    bool logged(const std::string &text) const { return log.text().find(text) != std::string::npos; }

    // As a member of the derived class it is built after the global allocators are set up and
    // destroyed before they go.
    LogCapture log;
};

TEST_F(ApplicationTest, StartUpRunsEveryStepInOrderAndShutdownStopsEverything) {
    PluginApi plugin = {};
    plugin.type_flags = PLUGIN_TYPE_CLIENT;
    plugin.setup_resources = plugin_setup_resources;
    PluginManager::register_plugin(&plugin, nullptr, nullptr);
    // The baseline must not include threads of earlier tests that are still leaving: they would
    // make it too high, and the count after shutdown could never get back to it.
    const u32 threads_before = steady_thread_count();

    run_application("boot_package = \"boot\"", [&](Application &app) {
        EXPECT_EQ(thread_globals::thread_manager, app.thread_manager);
        EXPECT_GT(thread_count(), threads_before);
        // The application's address merely serves as a distinct pointer value; it is not used as a
        // Unit. The reference is released again so that no entry is left behind at shutdown.
        const UnitReference unit =
            unit_reference::allocate(reinterpret_cast<Unit *>(&app)); // the table exists
        EXPECT_EQ(unit_reference::dereference(unit), reinterpret_cast<Unit *>(&app));
        unit_reference::release(unit);
        EXPECT_EQ(app.boot_package_id, IdString64("boot").id());
        EXPECT_EQ(FakeGame::record.inits, 1u);
        EXPECT_EQ(FakeGame::record.updates, 1u);
        // Leaving the frame loop does not destroy the game; that happens in shutdown(), which is
        // checked further down.
        EXPECT_EQ(FakeGame::record.destroyed, 0u);
    });

    // These are the names passed to the start-up checkpoints, in the order they must be logged. A
    // step that is added, renamed or moved in start-up has to be changed here as well.
    const char *const steps[] = {
        "init",
        "load_plugins",
        "setup_file_queue",
        "setup_settings",
        "setup_exception_handling",
        "setup_console_logging",
        "setup_crash_report",
        "DLCList::setup",
        "setup_timer",
        "make system_info",
        "setup_jobs",
        "setup_resources",
        "setup_window",
        "make game",
        "init steam",
        "setup renderer",
        "setup input",
        "config renderer",
        "setup physics",
        "setup boot packages",
        "setup physics properties",
        "setup network",
        "setup entities",
        "game init",
        "pre update loop",
    };
    std::vector<std::string> checkpoints;
    // The first group captures the step name. The file may be application.cpp or
    // application_frame.cpp, and any line number matches, so edits that shift those files do not
    // break the test.
    const std::regex checkpoint(
        "STARTUP: (.*), File: runtime/application/application/application(_frame)?\\.cpp, Line: [0-9]+");
    for (const std::string &line : lines("Application")) {
        std::smatch m;
        // regex_match needs the whole line to fit, so other messages on the channel are passed
        // over.
        if (std::regex_match(line, m, checkpoint)) checkpoints.push_back(m[1]);
    }
    EXPECT_EQ(checkpoints, std::vector<std::string>(std::begin(steps), std::end(steps)));

    // The plug-ins' resource hook comes after the engine's own types.
    EXPECT_EQ(types_seen_by_plugins, (std::vector<std::string>{"config", "unit", "slug"}));
    EXPECT_EQ(FakeGame::record.destroyed, 1u);
    EXPECT_EQ(thread_globals::thread_manager, nullptr);
    // A joined thread can stay visible in the system for a moment, so this polls for up to a
    // second before comparing. A thread that was never stopped keeps the count above the baseline.
    EXPECT_EQ(settled_thread_count(threads_before), threads_before);
    EXPECT_EQ(PluginManager::active_count(), 0u);
}

TEST_F(ApplicationTest, WithoutGraphicsTexturesLoadAsPlaceholdersAndFontsEmpty) {
    DataFolder data("");
    Options o({data.executable()});
    // Has to be set before the Application is built from these options, which is why this test
    // does not use run_application.
    o.options->graphics = 0;
    Application application(*o.options);
    application.run();
    const ResourceTypeCallbacks &texture =
        application.resource_manager->find_type(IdString64("texture").id())->callbacks;
    // Load and destroy are checked as a pair, since what the placeholder load returns must go to
    // the matching unload.
    EXPECT_EQ(texture.load, &texture_resource::load_placeholder);
    EXPECT_EQ(texture.destroy, &texture_resource::unload_placeholder);
    const ResourceTypeCallbacks &font =
        application.resource_manager->find_type(IdString64("slug").id())->callbacks;
    EXPECT_EQ(font.load, &GlyphFont::load_empty);
    EXPECT_EQ(font.destroy, &GlyphFont::unload_empty);
    application.shutdown();
}

// A recording device whose calls outlive it, with the resource contexts that come back to it.
struct ContextRecordingDevice : RecordingRenderDevice {
    using RecordingRenderDevice::RecordingRenderDevice;
    // Records first and then forwards to the base class, so the context is still handled as the
    // recording device normally does.
    void release_resource_context(RenderResourceContext *context, bool pooled) override {
        record(released(context));
        RecordingRenderDevice::release_resource_context(context, pooled);
    }
    // Used both for recording and for searching, so the two texts cannot drift apart. The name and
    // space take 25 characters and a 64-bit pointer up to 18, so 43 fit well into 64.
    static std::string released(const void *context) {
        char text[64];
        snprintf(text, sizeof text, "release_resource_context %p", context);
        return text;
    }
    // Static because the device is deleted during shutdown, while the test reads the calls
    // afterwards.
    static inline std::vector<std::string> last_calls;
};

// Load contexts wait two frames for the GPU to finish copying from them; one still waiting when
// the game ends goes once the GPU is idle.
TEST_F(ApplicationTest, ShutdownWaitsForTheGpuBeforeALoadContextStillWaitingGoes) {
    // The lambdas capture nothing, so they can serve as plain function pointers; anything they
    // hand back to the test has to go through static state.
    render_device_factory = {
        [](RenderInterface &ri, void *, SwapChainBackend **swap_chains) -> RenderDevice * {
            auto *d = new ContextRecordingDevice(ri);
            *swap_chains = d;
            return d;
        },
        [](Allocator &, void *, RenderDevice *d) {
            auto *device = static_cast<ContextRecordingDevice *>(d);
            // The copy is taken before the delete, and so includes the calls made up to the
            // device's destruction.
            ContextRecordingDevice::last_calls = device->calls;
            delete device;
        },
        nullptr};
    // Declared outside the lambda because the address is needed again after shutdown, to find its
    // release in the call list.
    void *context = nullptr;
    run_application("render_config = \"boot\"", [&](Application &app) {
        ASSERT_TRUE(app.render_interface->rendering());
        // As a finished load defers its context: committed, released two frames on.
        ResourceManager &manager = *app.resource_manager;
        context = manager.context_provider.acquire(manager.context_provider.context);
        manager.context_provider.commit(manager.context_provider.context, context);
        // The deferred list and the newest batch change together: the batch's count has to take in
        // the entry just pushed.
        manager.deferred.push_back(context);
        ++manager.batches.back();
        // Contexts are pooled: the same address may have come back before.
        manager.context_provider.sync(manager.context_provider.context);
        // Puts a marker in the call list. The search after shutdown starts from it, so an earlier
        // release of the same pooled address is not mistaken for this one.
        static_cast<RecordingRenderDevice *>(app.render_interface->device)->record("load context committed");
    });
    // Reset before the assertions below: a failed ASSERT returns from the test and would leave the
    // factory set for the tests that follow.
    render_device_factory = {nullptr, nullptr, nullptr};
    const std::vector<std::string> &calls = ContextRecordingDevice::last_calls;
    const auto committed = std::find(calls.begin(), calls.end(), "load context committed");
    // If the marker is missing, `committed` is already the end, this search returns the end too,
    // and the ASSERT below stops the test.
    const auto released = std::find(committed, calls.end(), ContextRecordingDevice::released(context));
    ASSERT_NE(released, calls.end());
    // The search covers the calls from the marker up to the release and returns `released` when it
    // finds nothing. Being different therefore means the wait came after the commit and before the
    // release.
    EXPECT_NE(std::find(committed, released, "wait_for_gpu_idle"), released);
}

TEST_F(ApplicationTest, TheResourceTypesRegisterInTheirFixedOrderWithTheApplicationsData) {
    const char *const expected[] = {
        "config",
        "render_config",
        "unit",
        "shader_library_group",
        "shader_library",
        "shader",
        "texture",
        "material",
        "animation",
        "animation_curves",
        "bones",
        "blend_set",
        "state_machine",
        "lua",
        "physics_properties",
        "package",
        "common_package",
        "particles",
        "wav",
        "font",
        "level",
        "data",
        "shading_environment",
        "shading_environment_mapping",
        "strings",
        "network_config",
        "mouse_cursor",
        "flow",
        "ivf",
        "bik",
        "vector_field",
        "apb",
        "entity",
        "scene",
        "keys",
        "tome",
        "slug",
    };
    // Must stop the test on a mismatch, because the loop below indexes both arrays with the same
    // counter.
    ASSERT_EQ(std::size(expected), size_t(APPLICATION_RESOURCE_TYPE_COUNT));
    for (u32 i = 0; i < APPLICATION_RESOURCE_TYPE_COUNT; ++i)
        EXPECT_STREQ(APPLICATION_RESOURCE_TYPES[i].name, expected[i]) << i;

    run_application("", [&](Application &app) {
        auto callbacks = [&](const char *name) -> ResourceTypeCallbacks & {
            return app.resource_manager->find_type(IdString64(name).id())->callbacks;
        };
        for (const char *name : expected)
            EXPECT_NE(app.resource_manager->find_type(IdString64(name).id()), nullptr) << name;
        for (const char *name : {"unit", "level", "scene"})
            EXPECT_EQ(callbacks(name).user_data, &app) << name;
        // The user data is the address of the application's pointer, not the interface itself.
        // Types are registered in setup_resources, ahead of the "setup renderer" step, and this
        // address stays valid whatever the pointer holds later.
        for (const char *name : {"shader", "material"})
            EXPECT_EQ(callbacks(name).user_data, &app.render_interface) << name;
        EXPECT_EQ(callbacks("texture").user_data, &app.texture_streamer);
        EXPECT_EQ(callbacks("texture").load, &texture_resource::load) << "the test application renders";
        EXPECT_EQ(callbacks("slug").load, &GlyphFont::load);
        EXPECT_EQ(callbacks("slug").destroy, &GlyphFont::unload);
        EXPECT_EQ(callbacks("mouse_cursor").destroy, &mouse_cursor_resource::unload);
        EXPECT_EQ(callbacks("blend_set").load, &blend_set_resource::load);
        EXPECT_EQ(callbacks("unit").allocator, &app.unit_resource_allocator);
        EXPECT_EQ(callbacks("config").user_data, nullptr);
        EXPECT_EQ(callbacks("network_config").load, &network_config::load);
        EXPECT_EQ(callbacks("particles").load, &particle_effect_resource::load);
        EXPECT_EQ(callbacks("network_config").destroy, &network_config::destroy);
        EXPECT_NE(callbacks("tome").load, nullptr);
        EXPECT_NE(callbacks("tome").destroy, nullptr);

        EXPECT_EQ(callbacks("physics_properties").load, &physics_properties::load);
        EXPECT_EQ(callbacks("physics_properties").destroy, &physics_properties::destroy);

        // A scene's physics meshes come from the application's physics system, in the physics
        // layer's cooked format.
        SceneWriter w;
        // One triangle over three vertices, the smallest mesh that can be cooked. The second entry
        // below, with key 9, has just three arbitrary bytes, to show that one bad mesh does not
        // fail the whole scene.
        const std::vector<u8> triangles =
            pxl_mesh_writer::triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        w.triangle_meshes = {{7, triangles}, {9, {1, 2, 3}}};
        w.convex_meshes = {{8, pxl_mesh_writer::tetrahedron()}};
        ResourceTypeCallbacks &scene_type = callbacks("scene");
        ArchiveOver in(*scene_type.allocator, w.write());
        const IdString64 name("levels/scene");
        // The callbacks are called by hand in the order of a resource's life: load, bring_online,
        // bring_offline, destroy. The meshes are looked at between the middle two, while the
        // application and its physics system are still up.
        auto *scene = static_cast<SceneResource *>(
            scene_type.load(scene_type.user_data, &name, in.archive, *scene_type.allocator, nullptr));
        scene_type.bring_online(scene_type.user_data, scene);
        // The refused mesh keeps its slot as null, so the size stays 2 and the indices still match
        // the order in which the meshes were written.
        ASSERT_EQ(scene->triangle_meshes.size(), 2u);
        ASSERT_NE(scene->triangle_meshes[0], nullptr);
        EXPECT_NE(scene->triangle_meshes[0]->px_mesh()->is<physx::PxTriangleMesh>(), nullptr);
        EXPECT_EQ(scene->triangle_meshes[1], nullptr) << "bytes of another format are refused";
        ASSERT_NE(scene->convex_meshes[0], nullptr);
        EXPECT_NE(scene->convex_meshes[0]->px_mesh()->is<physx::PxConvexMesh>(), nullptr);
        scene_type.bring_offline(scene_type.user_data, scene);
        // Gets the same allocator that load was given, since the scene was allocated from it.
        scene_type.destroy(scene_type.user_data, scene, *scene_type.allocator, nullptr);
    });
}

TEST_F(ApplicationTest, SettingsChooseTheOptionalSteps) {
    const std::string autoload_refused =
        "warning: [Application] Autoload is disabled when running in bundled mode";
    // Without a boot package the id is that of a default IdString64, and the log names the package
    // by that id's text.
    const std::string boot_package_skipped = std::string("package ") + IdString64().to_string() + " skipped";
    // Autoload is refused only together with a bundle; then the boot package is skipped as if
    // autoload were off. The detector is on by default and only a real `false` turns it off: the
    // number 0 is not a boolean and leaves it running.
    struct Case {
        std::string settings;
        bool bundle;
        std::vector<std::string> present, absent;
        bool deadlock_detector;
    } cases[] = {
        {"", false, {boot_package_skipped}, {autoload_refused}, true},
        {"autoload = true", false, {}, {"not available: package", autoload_refused}, true},
        {"autoload = true", true, {autoload_refused, boot_package_skipped}, {}, true},
        {"win32 = { deadlock_detector_enabled = false }", false, {}, {}, false},
        {"win32 = { deadlock_detector_enabled = 0 }", false, {}, {}, true},
    };
    for (const Case &c : cases) {
        // The capture lasts for the whole test. Without clearing it, a message from an earlier
        // case would satisfy `present` or break `absent` in a later one.
        log.writes.clear();
        DataFolder data(c.settings);
        if (c.bundle) {
            mkdir(data.folder.file("bundle").c_str(), 0755);
            // Both folders get the same settings, so the case holds whichever of the two files is
            // read.
            data.folder.write("bundle/settings.ini", c.settings);
        }
        Options o({data.executable()});
        Application application(*o.options);
        application.run();
        // Looked up before shutdown, while the thread manager still lists its threads.
        bool detector = false;
        for (ThreadContext *t : application.thread_manager->threads)
            detector |= t->name == "Deadlock detector";
        // Shutting down before the text checks means that messages logged during shutdown are
        // searched as well.
        application.shutdown();

        EXPECT_EQ(detector, c.deadlock_detector) << c.settings;
        for (const std::string &text : c.present)
            EXPECT_TRUE(logged(text)) << c.settings << " lacks " << text;
        for (const std::string &text : c.absent)
            EXPECT_FALSE(logged(text)) << c.settings << " has " << text;
    }
}

// What the registered layers' hooks saw, in order.
std::vector<std::string> layer_calls;

// Layer hooks are plain function pointers without user data, so the layer's name is a template
// parameter: each letter yields a function of its own.
template <char Name> void record_start(Application &a) {
    layer_calls.push_back(std::string(1, Name) + " start, game made " + (a.game ? "yes" : "no"));
}
// The number of destroyed games shows the order: 1 means the game was already gone when the layer
// shut down.
template <char Name> void record_shutdown() {
    layer_calls.push_back(std::string(1, Name) + " shutdown, games destroyed " +
                          std::to_string(FakeGame::record.destroyed));
}
bool second_user_folder(char *out, u32 size) {
    snprintf(out, size, "%s", "/users/b");
    return true;
}

TEST_F(ApplicationTest, RegisteredLayersStartAtInitSteamAndShutDownInReverseAfterTheGame) {
    // Hooks that are not set stay null. Layer a has no user_data_folder, so the query below has to
    // pass over it and take the answer from b.
    ApplicationLayer a = {}, b = {};
    a.start = record_start<'a'>, a.shutdown = record_shutdown<'a'>;
    b.start = record_start<'b'>, b.shutdown = record_shutdown<'b'>, b.user_data_folder = second_user_folder;
    layer_calls.clear();
    application_layers::add(a);
    application_layers::add(b);
    application_layers::add(a); // counts once
    char folder[64];
    EXPECT_TRUE(application_layers::user_data_folder(folder, sizeof folder));
    EXPECT_STREQ(folder, "/users/b");
    // Neither layer supplies voice hooks, so the lock is null and no samples are read.
    EXPECT_EQ(application_layers::voice_lock(), nullptr);
    EXPECT_EQ(application_layers::read_voice_samples(1, folder, sizeof folder), 0u);

    // The layers are expected to start even though the settings disable steam.
    run_application("steam = { enabled = false }", [](Application &) {});
    // Shutdown leaves the layers registered, so they are removed here before later tests build an
    // application.
    application_layers::clear();
    EXPECT_EQ(layer_calls,
              (std::vector<std::string>{"a start, game made yes", "b start, game made yes",
                                        "b shutdown, games destroyed 1", "a shutdown, games destroyed 1"}));
    EXPECT_FALSE(application_layers::user_data_folder(folder, sizeof folder));
    // The buffer still held "/users/b" from the first query, so this shows that a failed query
    // writes an empty string.
    EXPECT_STREQ(folder, "");
}

TEST_F(ApplicationTest, TheFallbackPackageLoadsBeforeTheBootPackage) {
    run_application("error_levels = { fallback_resource_package = \"fallback\" }\nboot_package = \"boot\"",
                    [](Application &) {});
    const std::string text = log.text();
    // Missing from the data: each is named.
    const size_t fallback = text.find("package `fallback` skipped");
    const size_t boot = text.find("package `boot` skipped");
    // Both must be found before the positions are compared: npos is the largest size_t, so a
    // missing boot message would otherwise pass as coming later.
    ASSERT_NE(fallback, std::string::npos);
    ASSERT_NE(boot, std::string::npos);
    EXPECT_LT(fallback, boot);
}

TEST_F(ApplicationTest, OnlyTheFourPriorityNamesChangeThePriority) {
    DataFolder data("");
    Options o({data.executable()});
    // The application is not started here; setting the priority works on one that is merely
    // constructed.
    Application application(*o.options);
    for (const char *ignored : {"idle", "unchanged", "Normal", ""})
        application.set_process_priority(ignored);
    // An ignored name logs nothing, and "Normal" shows that case matters. The empty log also means
    // that the constructor wrote nothing.
    EXPECT_TRUE(log.writes.empty());
    application.set_process_priority("normal");
    EXPECT_EQ(lines("Application"), std::vector<std::string>{"Setting process priority to normal"});
}

// A fixture of its own, because these cases need neither a game nor a log capture.
class ApplicationWorkerCountTest : public WithGlobalAllocators {};

TEST_F(ApplicationWorkerCountTest, WorkersAreTheProcessorsLessTwoAndTheUserSettingOnlyLowersThem) {
    // Eight processors give 8 - 2 = 6 workers, and the result never drops below 1, so one
    // processor must not wrap around in unsigned arithmetic. The user setting is limited to the
    // range from 1 to that count: 0 and -3 become 1, 16 becomes 6 and 3 stays 3. Values that are
    // not integers, such as 3.5, a quoted "3" or true, are ignored and leave 6.
    struct Case {
        u32 processors;
        const char *user_setting; // settings text of "max_worker_threads", null for none
        u32 workers;
    } cases[] = {
        {8, nullptr, 6}, {4, nullptr, 2}, {3, nullptr, 1}, {2, nullptr, 1}, {1, nullptr, 1}, {8, "0", 1},
        {8, "-3", 1},    {8, "16", 6},    {8, "3", 3},     {8, "3.5", 6},   {8, "\"3\"", 6}, {8, "true", 6},
    };
    TestAllocator a;
    for (const Case &c : cases) {
        // Made anew for each case, so a setting from one row cannot reach the next. With a null
        // setting it stays empty, as for a user who never chose a number.
        ConfigValue user_settings(a);
        if (c.user_setting) {
            const std::string text = std::string("max_worker_threads = ") + c.user_setting;
            // parse returns null on success, so anything else means the row's own text is
            // malformed.
            ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), user_settings), nullptr);
        }
        EXPECT_EQ(application_worker_count(c.processors, user_settings), c.workers)
            << c.processors << " " << (c.user_setting ? c.user_setting : "none");
    }
}

} // namespace
} // namespace tarrowen::test
