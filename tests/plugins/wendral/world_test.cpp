/*
 * Tests the nav world API at two levels. NavWorldTest calls the development glue linked into this
 * program and looks inside the world, at its transforms, query queues, frame index and update
 * thread. WendralWorldScriptTest runs against both built libraries, using the C table they export
 * and Lua chunks that go through the script layer, and compares results and log lines where the
 * builds differ. The update thread is shared by all worlds, so the tests that use it must join
 * what they kicked before they use the world again.
 */
#include "wendral_test_support.h"

#include "application/script/lua_environment.h"
#include "navigation/support/testmesh.h"
#include "support/lua_run.h"
#include "support/test_allocator.h"
#include "wendral_plugin/nav_c_api_guard.h"
#include "wendral_plugin/nav_element_api.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/nav_world.h"
#include "wendral_plugin/navworld_api.h"
#include "wendral_plugin/plugin_hooks.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/querysystem/queryqueuearray.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavWorld;
using wendral_plugin::NavWorldApi;
namespace navworld_api = wendral_plugin::navworld_api;

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The glue linked into this program, development build, with the game set up.
class NavWorldTest : public WithGlobalAllocators {
protected:
    void SetUp() override { wendral_plugin::setup_game(FakeHost::query); }
    void TearDown() override { wendral_plugin::shutdown_game(); }

    FakeHost host;
    LogCapture log;
};

TEST_F(NavWorldTest, TransformsTakePositionsBothWays) {
    // Each row holds one point in both spaces. A matrix keeps its translation in elements 12 to
    // 14, so RAISED takes (4, -2, 1) in the kit to (4, -2, 6) in the engine, and to_nav has to
    // undo that.
    const struct {
        const float *matrix;
        Ostra::Vec3f kit, engine;
    } rows[] = {
        {IDENTITY, {1, 2, 3}, {1, 2, 3}},
        {RAISED, {0, 0, 0}, {0, 0, 5}},
        {RAISED, {4, -2, 1}, {4, -2, 6}},
    };
    for (const auto &row : rows) {
        NavWorld *world = navworld_api::create(row.matrix);
        const Ostra::Vec3f engine = world->to_engine.transform_point(row.kit);
        const Ostra::Vec3f kit = world->to_nav.transform_point(row.engine);
        EXPECT_EQ(engine.z, row.engine.z);
        EXPECT_EQ(engine.x, row.engine.x);
        EXPECT_EQ(kit.z, row.kit.z);
        EXPECT_EQ(kit.y, row.kit.y);
        // A world that was created properly has a profile id of 0 or more.
        EXPECT_GE(world->profile_id, 0);
        navworld_api::destroy(world);
    }
}

TEST_F(NavWorldTest, BudgetsGoToTheirQueuesAndDrawsToTheDisplayLists) {
    NavWorld *world = navworld_api::create(IDENTITY);
    // Budgets are given in seconds and kept in milliseconds, so 0.002 becomes 2 and 0.005 becomes
    // 5. Pathfinding uses queue 1 and the dynamic nav mesh queue 2, so two different values also
    // show a mix-up of the queues.
    navworld_api::set_pathfinder_budget(world, 0.002f);
    navworld_api::set_dynamicnavmesh_budget(world, 0.005f);
    const Ostra::QueryQueueArray &queues = *world->world->GetQueryQueueArrays()[0];
    EXPECT_FLOAT_EQ(queues.GetQueue(1)->GetBudgetMs(), 2.0f);
    EXPECT_FLOAT_EQ(queues.GetQueue(2)->GetBudgetMs(), 5.0f);

    // Debug draws go through the world's display lists, even with nobody to send them to.
    const float from[3] = {0, 0, 0}, to[3] = {1, 0, 0}, colour[4] = {255, 300, -4, 0};
    // The colour has components of 300 and -4, outside 0 to 255, so both draw calls must also
    // accept values that do not fit a byte.
    navworld_api::debug_draw_callback_a(world, "paths", "bots", from, to, colour);
    navworld_api::debug_draw_callback_b(world, "paths", "bots", "here", to, colour);
    // The manager must exist before its pool can be asked. A pool of at least one list shows that
    // the draws arrived there.
    ASSERT_NE(world->world->GetDisplayListManager(), nullptr);
    EXPECT_GE(world->world->GetDisplayListManager()->GetPoolSize(), 1u);
    navworld_api::destroy(world);
}

// The thread built but not started: what the kicks leave is what it finds.
TEST_F(NavWorldTest, TwoKicksBeforeTheThreadWakesRunOneUpdateWithTheSecondStep) {
    NavWorld *world = navworld_api::create(IDENTITY);
    {
        NavWorld::UpdateThread thread(world);
        // Nobody is waiting yet, so the second kick overwrites the step of the first instead of
        // queueing behind it: 0.25 remains, and one update is pending.
        thread.kick(0.1f);
        thread.kick(0.25f);
        ASSERT_TRUE(thread.start());
        // Waits for the pending update, so the counters below are read after the thread has
        // finished its work.
        thread.join();
        EXPECT_EQ(thread.updates_run(), 1u);
        EXPECT_EQ(thread.time_step(), 0.25f);
        EXPECT_EQ(world->world->GetFrameIndex(), 1u);
    }
    {
        NavWorld::UpdateThread thread(world);
        // A kick is pending again when the stop arrives, and the stop wins: the thread starts,
        // finds the stop and leaves without updating.
        thread.kick(0.1f);
        thread.stop(); // a stopping thread runs no last update
        ASSERT_TRUE(thread.start());
        thread.stop();
        EXPECT_EQ(thread.updates_run(), 0u);
        // Still 1 from the first block, as both blocks use the same world.
        EXPECT_EQ(world->world->GetFrameIndex(), 1u);
    }
    navworld_api::destroy(world);
}

TEST_F(NavWorldTest, KicksAndJoinsAlternateOnTheOneThread) {
    NavWorld *world = navworld_api::create(IDENTITY);
    NavWorld *other = navworld_api::create(IDENTITY);

    // Without a thread: reported, nothing done.
    navworld_api::kick_async_update(world, 0.1f);
    navworld_api::join_async_update(world);
    // The kick and the join each log one line that names the missing thread, which makes two.
    // Neither may close the guard, or later calls would be refused with no update running.
    EXPECT_EQ(lines_with(wendral_lines(log), "_update_thread").size(), 2u);
    EXPECT_FALSE(wendral_plugin::async_nav_update_running());

    ASSERT_EQ(navworld_api::init_async_update(world), 1);
    navworld_api::join_async_update(world); // nothing kicked: returns at once
    // The running flag goes up with the kick and comes down only with the join, even if the update
    // itself has finished before. Each pair advances the world by exactly one frame.
    for (int frame = 1; frame <= 3; ++frame) {
        navworld_api::kick_async_update(world, 0.1f);
        EXPECT_TRUE(wendral_plugin::async_nav_update_running());
        navworld_api::join_async_update(world);
        EXPECT_FALSE(wendral_plugin::async_nav_update_running());
        EXPECT_EQ(world->world->GetFrameIndex(), Ostra::u32(frame));
    }

    // A second start, with a kick not joined: reported, the old thread replaced, the guard open
    // again, and the late join returns at once.
    log.writes.clear();
    navworld_api::kick_async_update(world, 0.1f);
    ASSERT_EQ(navworld_api::init_async_update(other), 1);
    // The logged text contains the condition that failed, and the exclamation mark tells this
    // report, of a thread that already exists, from the earlier ones about a missing thread.
    EXPECT_EQ(lines_with(wendral_lines(log), "!_update_thread").size(), 1u);
    EXPECT_FALSE(wendral_plugin::async_nav_update_running());
    // The kick for this world went to the thread that was replaced. The join must not wait on the
    // new thread for it, or the test would hang.
    navworld_api::join_async_update(world);
    ASSERT_NE(wendral_plugin::nav_update_thread(), nullptr);
    EXPECT_EQ(wendral_plugin::nav_update_thread()->world(), other);

    // Destroying a world the thread does not update leaves it running.
    navworld_api::destroy(world);
    ASSERT_NE(wendral_plugin::nav_update_thread(), nullptr);
    // Runs a full round to show that the remaining thread still works and is not merely still
    // present.
    navworld_api::kick_async_update(other, 0.1f);
    navworld_api::join_async_update(other);
    EXPECT_EQ(other->world->GetFrameIndex(), 1u);
    // This is the world the thread updates, so destroying it must also end the thread; otherwise
    // the thread would be left with a dead world.
    navworld_api::destroy(other);
    EXPECT_EQ(wendral_plugin::nav_update_thread(), nullptr);
}

// One loaded nav data, "levels/town", a square floor at altitude 0.
class WendralWorldScriptTest : public WendralScriptTest {
protected:
    static void SetUpTestSuite() {
        WendralPluginTest::SetUpTestSuite();
        // The image is built with the kit linked into the test program, which is started and
        // stopped around it. The library under test is loaded later, for each test, with a kit of
        // its own.
        Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        image = new std::vector<uint8_t>(mesh.BuildAggregateImage());
        Ostra::BaseSystem::Destroy();
    }
    static void TearDownTestSuite() {
        delete image;
        image = nullptr;
        WendralPluginTest::TearDownTestSuite();
    }

    void SetUp() override {
        // Starts the build given by the test parameter, so every test of this fixture runs once
        // against each library.
        start({{"levels/town", image}});
        api = static_cast<NavWorldApi *>(c_api(wendral_plugin::NAV_WORLD_API));
        // W stays a Lua global and is used by the chunks of all tests below. Clearing the log
        // afterwards keeps start-up messages out of the line counts.
        ASSERT_EQ(run("W = tarrowen.WendralWorld return W ~= nil"), "true");
        log.writes.clear();
    }
    // The world as the Lua global `w`.
    void share(NavWorld *world) { WendralScriptTest::share("w", world); }

    static std::vector<uint8_t> *image;
    NavWorldApi *api = nullptr;
};

std::vector<uint8_t> *WendralWorldScriptTest::image;

TEST_P(WendralWorldScriptTest, AnUnloadedNameGivesNoNavDataAndNamesIt) {
    NavWorld *world = api->create(IDENTITY);
    EXPECT_EQ(api->add_navdata(world, "levels/nowhere"), nullptr);
    // A null name gives the same result as an unknown one. There is no name to print, so the
    // development build logs two lines for the first call and one for this, three in all, while
    // the release build logs none.
    EXPECT_EQ(api->add_navdata(world, nullptr), nullptr);
    const std::vector<std::string> expected =
        dev() ? std::vector<std::string>{"warning: NavData resource not loaded", "warning: levels/nowhere",
                                         "warning: NavData resource not loaded"}
              : std::vector<std::string>{};
    EXPECT_EQ(wendral_lines(log), expected);
    share(world);
    // select('#') counts the returned values, so 0 means that the function returned nothing at
    // all, which is different from returning nil.
    EXPECT_EQ(run("return select('#', W.add_navdata(w, 'levels/nowhere'))"), "0");
    EXPECT_EQ(run("return W.add_navdata(w, 'levels/town') ~= nil"), "true");
    api->destroy(world);
}

TEST_P(WendralWorldScriptTest, TheDatabaseIsDrawnAboveTheKitPositions) {
    NavWorld *world = api->create(RAISED);
    // Before the representation is built there are no tiles, even in the development build.
    EXPECT_EQ(api->database_tile_count(world), 0u);
    ASSERT_NE(api->add_navdata(world, "levels/town"), nullptr);
    api->build_database_visual_representation(world);
    float a[3], b[3], c[3], colour[4];
    // The release build has the same entries in its table, but they report an empty database. A
    // caller can therefore loop over tiles in both builds without asking which one is running.
    if (!dev()) {
        EXPECT_EQ(api->database_tile_count(world), 0u);
        EXPECT_EQ(api->database_tile_triangle_count(world, 0), 0u);
        EXPECT_FALSE(api->database_triangle(world, 0, 0, a, b, c, colour));
        api->destroy(world);
        return;
    }
    const uint32_t tiles = api->database_tile_count(world);
    ASSERT_GE(tiles, 1u);
    uint32_t triangles = 0;
    for (uint32_t t = 0; t < tiles; ++t) {
        // The triangle total goes up together with the inner index, so it adds up over all tiles.
        for (uint32_t i = 0; i < api->database_tile_triangle_count(world, t); ++i, ++triangles) {
            ASSERT_TRUE(api->database_triangle(world, t, i, a, b, c, colour));
            for (const float *corner : {a, b, c})
                EXPECT_FLOAT_EQ(corner[2], 5.4f); // the floor at kit altitude 0, moved up 5, raised 0.4
            EXPECT_EQ(colour[0], 255.0f);
        }
    }
    // The floor is a single square, which makes two triangles however many tiles there are.
    EXPECT_EQ(triangles, 2u);
    // Indexes start at 0, so the tile count itself is the first index out of range. Out-of-range
    // tiles and triangles give 0 or false rather than reading past the end.
    EXPECT_EQ(api->database_tile_triangle_count(world, tiles), 0u);
    EXPECT_FALSE(api->database_triangle(world, tiles, 0, a, b, c, colour));
    EXPECT_FALSE(api->database_triangle(world, 0, 99, a, b, c, colour));
    api->destroy(world);
}

TEST_P(WendralWorldScriptTest, GuardedCallsAreRefusedBetweenKickAndJoin) {
    NavWorld *world = api->create(IDENTITY);
    ASSERT_EQ(api->init_async_update(world), 1);
    // From this call until the join the guard is closed, even if the thread finishes early, so the
    // refusal does not depend on timing.
    api->kick_async_update(world, 0.016f);
    // Both builds refuse the call with null. Only the development build also logs the reason, with
    // the function's name and the failed condition.
    EXPECT_EQ(api->add_navdata(world, "levels/town"), nullptr);
    api->join_async_update(world);
    const std::vector<std::string> refused = lines_with(
        wendral_lines(log),
        "Can't call wendral_plugin::navworld_api::add_navdata while Navigation thread performs update");
    if (dev()) {
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find("!async_nav_update_running()"), std::string::npos);
    } else {
        EXPECT_TRUE(refused.empty());
    }
    // The same call succeeds after the join, so the refusal came from the guard and not from the
    // name.
    EXPECT_NE(api->add_navdata(world, "levels/town"), nullptr);
    api->destroy(world);
}

// What the script layer checks, in both builds: the release build keeps the null-handle checks and
// refuses values that are not finite where a world would keep them (times and budgets); the
// engine's own reader errors stay in both.
TEST_P(WendralWorldScriptTest, ScriptArgumentsAreCheckedBeforeTheCall) {
    // 0/0 is not a number, and its printed form varies between platforms, so only the text before
    // it is compared. 1e39 is finite as a Lua number but above the largest float, about 3.4e38, so
    // it arrives as inf.
    const struct {
        const char *code;
        const char *dev, *release; // the error's start, or "" when the chunk runs
    } rows[] = {
        {"W.update(w, 0/0)", "Invalid float was passed, value: ", "Invalid float was passed, value: "},
        {"W.update(w, 1e39)", "Invalid float was passed, value: inf", "Invalid float was passed, value: inf"},
        {"W.set_dynamicnavmesh_budget(w, 0/0)",
         "Invalid float was passed, value: ", "Invalid float was passed, value: "},
        {"W.set_pathfinder_budget(w, -1/0)", "Invalid float was passed, value: -inf",
         "Invalid float was passed, value: -inf"},
        {"W.set_pathfinder_budget(w, 0.002)", "", ""},
        {"W.update(w, 'soon')", "", ""},
        {"W.update(nil, 0.1)", "Passed world is null", "Passed world is null"},
        {"W.remove_navdata(w)", "Passed nav data is null", "Passed nav data is null"},
        {"W.database_triangle(w, 0, 1)", "index 0 is less than minimal index value 1",
         "index 0 is less than minimal index value 1"},
        {"W.create(nil)", "Matrix4x4 expected, got nil", "Matrix4x4 expected, got nil"}, // the engine's own
    };
    NavWorld *world = api->create(IDENTITY);
    share(world);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        const std::string expected = dev() ? row.dev : row.release;
        const std::string result = run(row.code);
        // A chunk that runs through returns no value, which the runner reports as "nil". For a
        // failing chunk the expected text only has to appear somewhere in the result, as the error
        // carries more than that.
        if (expected.empty()) {
            EXPECT_EQ(result, "nil");
        } else {
            EXPECT_NE(result.find(expected), std::string::npos) << result;
        }
    }
    // The refused updates did not run; the string one ran with 0.
    EXPECT_EQ(world->world->GetFrameIndex(), 1u);
    // Leaving the transform out is allowed and creates a world, while an explicit nil is refused,
    // as the last row shows. The script layer tells a missing argument from a nil one.
    EXPECT_EQ(run("local made = W.create() W.destroy(made) return made ~= nil"), "true");
    // Script indexes start at 1, so this request is valid, but no representation was built for
    // this world and nothing is returned.
    EXPECT_EQ(run("return select('#', W.database_triangle(w, 1, 1))"), "0");
    api->destroy(world);
}

// The world reads the resource through its size and keeps a copy: the resource may be unloaded,
// and a damaged one is refused.
TEST_P(WendralWorldScriptTest, NavDataOutlivesItsResourceAndDamagedImagesAreRefused) {
    NavWorld *world = api->create(IDENTITY);
    ASSERT_NE(api->add_navdata(world, "levels/town"), nullptr);
    // The host frees the resource's block here, so a world that still pointed into it would read
    // freed memory in the update that follows.
    host.unload_navdata("levels/town");
    api->update(world, 0.1f);
    api->build_database_visual_representation(world);
    // The release build does not expose triangles, so there the test shows only that the calls get
    // through.
    if (dev()) {
        EXPECT_EQ(api->database_tile_triangle_count(world, 0), 2u);
    }

    // Each refusal is one error line naming the resource and what is wrong, in both builds.
    const struct {
        // Each row spoils the image in one way: by keeping only its first bytes or by overwriting
        // one byte. The header is 20 bytes long, so 12 bytes cannot hold it. Byte 0 breaks the
        // leading text, and 0xFF in byte 16 announces more blobs than the image has, so reading
        // runs off the end.
        const char *name;
        size_t size;   // of the image's first bytes; 0 for all of them
        int at, value; // a byte changed, or -1
        const char *why;
    } damaged[] = {
        {"levels/cut", image->size() / 2, -1, 0, "it is cut short: blob "},
        {"levels/stub", 12, -1, 0, "it is shorter than its 20-byte header"},
        {"levels/renamed", 0, 0, 'X', "its header is damaged: it does not start with \"BlobAggFile\""},
        {"levels/lying", 0, 16, 0xFF, "it is cut short: it ends in the header of blob "}, // the blob count
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bytes(image->begin(), image->begin() + (d.size ? d.size : image->size()));
        if (d.at >= 0) bytes[size_t(d.at)] = uint8_t(d.value);
        // The resource loader takes damaged bytes without complaint. The check happens when the
        // data is added to a world, so loading must succeed and only the next call fails.
        host.load_navdata(d.name, bytes);
        EXPECT_EQ(api->add_navdata(world, d.name), nullptr);
        const std::vector<std::string> lines = lines_with(
            wendral_lines(log), std::string("Could not add the nav data ") + d.name + " to the world: ");
        // The lines are filtered by the resource name, so refusals from earlier rows do not count
        // although the log is not cleared.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(d.why), std::string::npos) << lines[0];
    }
    api->destroy(world);
}

struct Recorded {
    void *volume;
    float a;
    int32_t b;
    float c;
    Ostra::NavData *removed;
};
// A global, because the replacements put into the function table are captureless lambdas and have
// nowhere else to write.
Recorded recorded;

TEST_P(WendralWorldScriptTest, OptionalArgumentsTakeTheirDefaultsAndTheUnreadWorldMayBeNil) {
    NavWorld *world = api->create(IDENTITY);
    share(world);
    api->enable_crowd_dispersion(world);
    recorded = {};
    // The script layer calls through this table, so replacing an entry shows exactly which
    // arguments it passes. Each test loads its own copy of the library, so the change does not
    // reach other tests.
    api->register_tagvolume_for_crowd_dispersion = [](NavWorld *, Ostra::TagVolume *v, float a, int32_t b,
                                                      float c) -> void * {
        recorded.volume = v, recorded.a = a, recorded.b = b, recorded.c = c;
        return nullptr;
    };
    // Static so that the lambda below can use it without a capture. It is assigned separately on
    // every run because the test runs once per build, and an initialiser would keep the address
    // from the library loaded first.
    static bool (*remove)(Ostra::NavData *);
    remove = api->remove_navdata;
    api->remove_navdata = [](Ostra::NavData *navdata) {
        recorded.removed = navdata;
        return remove(navdata);
    };
    // Four corners of three coordinates each, a 4 by 4 square from (10, 10) to (14, 14). The 4
    // passed to create below is the number of corners.
    const float square[12] = {10, 10, 0, 14, 10, 0, 14, 14, 0, 10, 14, 0};
    wendral_plugin::NavTagData tag = {};
    auto *volumes = static_cast<wendral_plugin::NavTagVolumeApi *>(c_api(wendral_plugin::NAV_TAGVOLUME_API));
    Ostra::TagVolume *volume = volumes->create(world, square, 4, -1, 3, &tag);
    WendralScriptTest::share("v", volume);
    // Only the first number is given, so the script layer must fill in 1 and 0.5 for the other
    // two. The second call passes all three, which shows that given values are not replaced by the
    // defaults.
    ASSERT_EQ(run("W.register_tagvolume_for_crowd_dispersion(w, v, 2)"), "nil");
    EXPECT_EQ(recorded.volume, volume);
    EXPECT_EQ(recorded.a, 2.0f);
    EXPECT_EQ(recorded.b, 1);
    EXPECT_EQ(recorded.c, 0.5f);
    ASSERT_EQ(run("W.register_tagvolume_for_crowd_dispersion(w, v, 2, 4, 0.25)"), "nil");
    EXPECT_EQ(recorded.b, 4);
    EXPECT_EQ(recorded.c, 0.25f);

    // remove_navdata gets nil for the world and still works, because the C function behind it
    // takes only the nav data. The replacement records the handle and then forwards it, so the
    // data really is removed.
    ASSERT_EQ(run("nd = W.add_navdata(w, 'levels/town') W.remove_navdata(nil, nd) return nd ~= nil"), "true");
    EXPECT_NE(recorded.removed, nullptr);
    // The volume was created in this world, so it is destroyed while the world still exists.
    volumes->destroy(volume);
    api->destroy(world);
}

// Runs every test of the fixture for both builds and ends each test's name in "dev" or "release",
// so a failure shows which library it came from.
INSTANTIATE_TEST_SUITE_P(Builds, WendralWorldScriptTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
