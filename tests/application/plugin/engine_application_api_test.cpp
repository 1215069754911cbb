/*
 * Checks the tables that work on an application, and the one that gives plug-ins threads, events
 * and critical sections. The application fixture constructs an Application without starting it,
 * and a test calls store() when it wants the plug-in host to know it, so lookups can be tried
 * before and after. The thread fixture needs no application and passes the default allocator to
 * the calls that take one. Calls that must end in a crash run inside a CrashCapture, whose reports
 * are then searched for the message.
 */
#include "application/application/application.h"
#include "application/application/application_test_support.h"
#include "application/plugin/application_api.h"
#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/thread_api.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/config/global_allocators.h"
#include "support/crash_capture.h"
#include "support/test_render_interface.h"

#include "foundation/thread/thread_manager.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace tarrowen::test {
namespace {

// The plug-in host holding a constructed (not started) application.
class PluginApplicationApiTest : public WithGlobalAllocators {
protected:
    void TearDown() override {
        // A test may have pointed this at a render interface local to its body, which is gone by
        // now. It is cleared before the application is destroyed along with the fixture.
        application->render_interface = nullptr;
        PluginManager::state = {};
    }
    // Hands over the application and its options without a Lua environment. It is not part of the
    // setup, so that tests can first look at the host without an application.
    void store() { PluginManager::setup_game(nullptr, application.get(), o.options); }

    // Declaration order matters: the options are built from the data folder's executable, and the
    // application from the options.
    DataFolder data{""};
    Options o{{data.executable()}};
    std::unique_ptr<Application> application = std::make_unique<Application>(*o.options);
};

TEST_F(PluginApplicationApiTest, TheApplicationTableExistsWhileTheGameRuns) {
    EXPECT_EQ(get_engine_api(APPLICATION_API_ID), nullptr);
    store();
    auto *api = static_cast<ApplicationApi *>(get_engine_api(APPLICATION_API_ID));
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->options(), o.options);
    EXPECT_EQ(api->settings(), application->settings);
    // An application that was not started has no worlds, so even index 0 is out of range and must
    // give null.
    EXPECT_EQ(api->num_worlds(), 0u);
    EXPECT_EQ(api->world(0), nullptr) << "past the last world";
    PluginManager::shutdown_game();
    EXPECT_EQ(get_engine_api(APPLICATION_API_ID), nullptr);
}

TEST_F(PluginApplicationApiTest, TheContentDirectoryIsTheBundleInBundleMode) {
    auto *api = static_cast<ApplicationOptionsApi *>(get_engine_api(APPLICATION_OPTIONS_API_ID));
    ApplicationOptions &options = *o.options;
    options.data_directory = "/game/data";
    options.bundle_directory = "";
    EXPECT_STREQ(api->content_directory(&options), "/game/data");
    EXPECT_STREQ(api->bundle_directory(&options), "");
    options.bundle_directory = "/game/bundle";
    // Once a bundle directory is set it becomes the content directory, while data_directory goes
    // on reporting /game/data.
    EXPECT_STREQ(api->content_directory(&options), "/game/bundle");
    EXPECT_STREQ(api->data_directory(&options), "/game/data");
    EXPECT_FALSE(api->second_flag(&options));
    EXPECT_EQ(api->graphics_enabled(&options), api->graphics_enabled_2(&options));
}

TEST_F(PluginApplicationApiTest, GameAndPluginLookupsWithoutTheirObjects) {
    auto *game = static_cast<GameApi *>(get_engine_api(GAME_API_ID));
    char out[16];
    // Asked once without an application and again after store(). Both times the answer is zero
    // samples and a null lock, so a plug-in needs no check of its own first.
    EXPECT_EQ(game->read_voice_samples(1, out, sizeof out), 0u);
    EXPECT_EQ(game->voice_lock(), nullptr);
    store(); // an application whose game has no online services
    EXPECT_EQ(game->read_voice_samples(1, out, sizeof out), 0u);
    EXPECT_EQ(game->voice_lock(), nullptr);

    auto *plugins = static_cast<PluginManagerApi *>(get_engine_api(PLUGIN_MANAGER_API_ID));
    // An unknown name and a null name both give null.
    EXPECT_EQ(plugins->get_plugin_api("no_such_plugin"), nullptr);
    EXPECT_EQ(plugins->get_plugin_api(nullptr), nullptr);
}

TEST_F(PluginApplicationApiTest, RenderServicesGoThroughTheApplicationsRenderInterface) {
    TestRenderInterface render(memory_globals::default_allocator());
    // Set before any call through the table, which reaches the renderer by way of the stored
    // application.
    application->render_interface = render.render_interface;
    store();
    auto *api = static_cast<RenderInterfaceApi *>(get_engine_api(RENDER_INTERFACE_API_ID));
    api->wait_for_fence(api->create_fence());
    EXPECT_EQ(api->null_a(), nullptr);
    EXPECT_EQ(api->null_b(0, 0), 0u);
    EXPECT_EQ(api->global_render_resource("shadow_map"), nullptr);
    RenderResource shadow_map = {RenderResource::RENDER_TARGET, 3};
    // The set is keyed by the hash of the name, while the plug-in passes plain text. Getting the
    // same address back shows that both sides hash alike.
    render.render_interface->global_resources->set(IdString32("shadow_map"), &shadow_map);
    EXPECT_EQ(api->global_render_resource("shadow_map"), &shadow_map);
    EXPECT_EQ(api->global_render_resource("hdr0"), nullptr);
    EXPECT_EQ(api->swap_chain_word(1000), 0u);
    EXPECT_EQ(api->window_handle(0), nullptr) << "the application has no window";

    unsigned char record[24];
    // Filled with a nonzero pattern so that the zeros expected below must have been written by the
    // call, over all 24 bytes.
    memset(record, 0xAB, sizeof record);
    EXPECT_EQ(api->api_texture_2d(record, &shadow_map), record);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record), 24), std::string(24, '\0'));

    // Only render targets have a record; a plain texture is as wrong as a buffer.
    for (const u32 type : {u32(RenderResource::TEXTURE), u32(RenderResource::VERTEX_BUFFER)}) {
        // A new capture for each type, so the first report belongs to this call. The assertion
        // below guards the access to that report.
        CrashCapture crash;
        RenderResource other = {type, 7};
        crash.exit_code_of([&] { api->api_texture_2d(record, &other); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_NE(crash.reports[0].message.find("api_texture_2d() does not support RenderResource type " +
                                                std::to_string(type)),
                  std::string::npos)
            << crash.reports[0].message;
    }
}

class PluginThreadApiTest : public WithGlobalAllocators {
protected:
    // The table is served without setup_game, so a member initializer can fetch it.
    ThreadApi *api = static_cast<ThreadApi *>(get_engine_api(THREAD_API_ID));
    EngineAllocator *allocator = reinterpret_cast<EngineAllocator *>(&memory_globals::default_allocator());
};

TEST_F(PluginThreadApiTest, PrioritiesAndMasks) {
    // Pairs of plug-in value and engine value. -1 becomes -2, and 3 and -3 fall back to 0; the
    // other values pass unchanged.
    const std::pair<int, int> priorities[] = {{-15, -15}, {-2, -2}, {-1, -2}, {0, 0}, {1, 1},
                                              {2, 2},     {3, 0},   {15, 15}, {-3, 0}};
    for (auto [plugin, engine] : priorities)
        EXPECT_EQ(api->thread_priority(plugin), engine) << plugin;
    // Ids 0 to 5 are valid and allow every processor; 6 is the first one refused, as checked
    // below.
    for (u32 id = 0; id <= 5; ++id)
        EXPECT_EQ(api->get_affinity_mask(id), ~uint64_t(0)) << id;
    EXPECT_STREQ(api->thread_name(0xBEEF), "");
    EXPECT_FALSE(api->thread_exists(0xBEEF));

    CrashCapture crash;
    crash.exit_code_of([&] { api->get_affinity_mask(6); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_NE(crash.reports[0].message.find("Mask 6 is not a valid affinity mask"), std::string::npos)
        << crash.reports[0].message;
}

TEST_F(PluginThreadApiTest, APluginThreadIsAnEngineThread) {
    ThreadManager threads(memory_globals::default_allocator(), "main");
    // The global points at an object on this test's stack, so it is set back to null before the
    // test returns.
    thread_globals::thread_manager = &threads;
    // The thread function captures nothing and gets this through its user pointer. It lives on the
    // test's stack, so the thread must be joined before the test ends.
    struct Shared {
        ThreadApi *api;
        void *release;
        std::atomic<int> ran{0};
    } shared{api, api->create_event(allocator, true, false, "release"), {}};
    const u32 id = api->create_thread(
        "plugin_worker",
        [](void *user) {
            auto *s = static_cast<Shared *>(user);
            // Waiting here keeps the thread alive while the test checks its id and name.
            s->api->wait_event(s->release);
            s->ran = 1;
        },
        &shared, -1);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(api->thread_exists(id));
    EXPECT_STREQ(api->thread_name(id), "plugin_worker");
    EXPECT_STREQ(api->thread_name(id + 1000), "");
    api->set_event(shared.release);
    // The join comes before reading ran and before destroying the event that the thread waits on.
    api->join_thread(id);
    EXPECT_EQ(shared.ran, 1);
    api->destroy_event(shared.release, allocator);
    thread_globals::thread_manager = nullptr;
}

TEST_F(PluginThreadApiTest, EventsKeepOrConsumeTheirSignal) {
    // The first flag makes the signal last until it is reset, the second sets the initial state.
    // This event therefore passes both waits and fails only after reset_event.
    void *manual = api->create_event(allocator, true, true, "manual");
    void *automatic = api->create_event(allocator, false, false, "automatic");
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(api->try_wait_event(manual));
    EXPECT_EQ(api->wait_event(manual), 0u);
    api->reset_event(manual);
    EXPECT_FALSE(api->try_wait_event(manual));

    api->set_event(automatic);
    EXPECT_EQ(api->wait_event(automatic), 0u);
    EXPECT_FALSE(api->try_wait_event(automatic)) << "the wait took the signal";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(api->wait_event_timeout(automatic, 10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    // Either order works: a signal set before the wait begins is kept until a wait takes it. The
    // 60000 is only an upper limit, as the wait ends with the signal.
    std::thread setter([&] { api->set_event(automatic); });
    EXPECT_TRUE(api->wait_event_timeout(automatic, 60000));
    setter.join();

    api->destroy_event(manual, allocator);
    api->destroy_event(automatic, allocator);
    api->destroy_event(nullptr, allocator);
}

TEST_F(PluginThreadApiTest, ACriticalSectionIsRecursive) {
    EngineCriticalSection *section = api->create_critical_section(allocator);
    ASSERT_NE(section, nullptr);
    api->enter_critical_section(section);
    EXPECT_TRUE(api->try_enter_critical_section(section));
    // Uses a second thread because the owner itself can always enter again. If it gets in, it
    // leaves at once, on the same thread, so the section is free afterwards.
    auto other_thread_enters = [&] {
        bool entered = false;
        std::thread([&] {
            entered = api->try_enter_critical_section(section);
            if (entered) api->leave_critical_section(section);
        }).join();
        return entered;
    };
    // Two entries need two leaves: after this one the section is still held once, and after the
    // next it is free for others.
    api->leave_critical_section(section);
    EXPECT_FALSE(other_thread_enters()) << "still held once";
    api->leave_critical_section(section);
    EXPECT_TRUE(other_thread_enters());
    api->destroy_critical_section(section, allocator);
    api->destroy_critical_section(nullptr, allocator);
}

} // namespace
} // namespace tarrowen::test
