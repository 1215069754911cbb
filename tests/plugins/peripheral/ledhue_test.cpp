#include "peripheral_test_support.h"

#include "application/script/lua_stack.h"
#include "cue_sdk/cue_sdk_control.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"

#include <gmock/gmock.h>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

const char *const CUE_LIBRARY = "CUESDK.x64_2015.so";

// Color(alpha, red, green, blue), as the engine's Lua `Color` makes it: a Vector4.
int color(lua_State *L) {
    // Alpha goes first, into x. The journal below shows red, green and blue alone, so Color(255,
    // 1, 2, 3) for LED 12 is expected as "12 1 2 3". lua_tonumber gives 0 for an argument that is
    // missing or not a number.
    LuaStack{L, 0, 0}.push_vector4({float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)),
                                    float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4))});
    return 1;
}

// The plug-in's worker runs on an engine thread, so the tests have a thread manager.
class LedhueTest : public PeripheralPluginTest {
protected:
    void SetUp() override {
        PeripheralPluginTest::SetUp();
        threads = make_new<ThreadManager>(memory_globals::default_allocator(),
                                          memory_globals::default_allocator(), "main");
        // The global has to be set before start, as the worker is started during set-up. One test
        // clears it again to get a plug-in without a worker.
        thread_globals::thread_manager = threads;
    }
    void TearDown() override {
        // Release comes before the base class shuts the game down, so that the shutdown does not
        // meet a worker still held inside the SDK. Without an open library there is nothing to
        // release.
        if (sdk_library) hold_colors(false); // a failed test may leave the worker held
        PeripheralPluginTest::TearDown();
        // The plug-in is unloaded by now, so its worker no longer needs the manager. Deletion goes
        // through the member, which still points to the manager when a test has cleared the
        // global.
        thread_globals::thread_manager = nullptr;
        make_delete(memory_globals::default_allocator(), threads);
    }

    // The plug-in build `plugin` with the stand-in SDK beside it, through the game's set-up.
    void start(const char *plugin) {
        put_sdk(CUE_STAND_IN, CUE_LIBRARY);
        ASSERT_NE(load(put(plugin)), nullptr);
        setup_game();
        // The Lua state exists from setup_game on and is closed at shutdown, so the function must
        // be registered again for every game.
        lua_register(L, "Color", color);
    }

    // Returns the whole journal at each call, unlike the new_calls of the base class.
    std::string journal() { return sdk<CueStandInJournalFunction>("cue_stand_in_journal")(); }
    int color_calls() { return sdk<CueStandInColorCallsFunction>("cue_stand_in_color_calls")(); }
    void hold_colors(bool hold) { sdk<CueStandInHoldColorsFunction>("cue_stand_in_hold_colors")(hold); }
    void set_error(const char *function, int code) {
        sdk<CueStandInSetErrorFunction>("cue_stand_in_set_error")(function, code);
    }
    // The journal's colour calls.
    std::vector<std::string> color_lines() {
        std::vector<std::string> out;
        for (const std::string &line : split_lines(journal()))
            if (line.starts_with("CorsairSetLedsColors")) out.push_back(line);
        return out;
    }
    // The plug-in's lines, which may hold line feeds of their own.
    std::string plugin_log() {
        // Whole writes are searched, not lines: the later lines of a device report do not carry
        // the tag and would be lost.
        std::string out;
        for (const std::string &write : log.writes)
            if (write.find("[CorsairCUE]") != std::string::npos) out += without_time_stamp(write);
        return out;
    }

    ThreadManager *threads = nullptr;
};

TEST_F(LedhueTest, WithoutAServerTheModuleIsMissingAndShutdownOnlySaysSo) {
    const struct {
        const char *plugin;
        bool sdk;
        int handshake_error;
        const char *refusal;
    } cases[] = {
        {LEDHUE_RELEASE, false, 0, "[CorsairCUE] No Corsair CUE server found\n"},
        {LEDHUE_DEV, true, 1, "[CorsairCUE] No Corsair CUE server found\n"},
        {LEDHUE_RELEASE, true, 4,
         "warning: [CorsairCUE] CorsairGetLastError failed with error code '4' "
         "('CE_IncompatibleProtocol')\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        // A folder per case keeps an earlier SDK away from a case that wants none. A copy at a new
        // path also loads as a library of its own, with its own error codes and counters.
        const std::string case_folder = "case" + std::to_string(n++) + "/";
        if (c.sdk) {
            put_sdk(CUE_STAND_IN, (case_folder + CUE_LIBRARY).c_str());
            // The handshake takes place during set-up, so its error has to be set before.
            set_error("CorsairPerformProtocolHandshake", c.handshake_error);
        }
        ASSERT_NE(load(put(c.plugin, (case_folder + "ledhue.so").c_str())), nullptr);
        // Drops what loading wrote, so that the comparison starts with set-up.
        log.writes.clear();

        setup_game();
        EXPECT_FALSE(has_module("CorsairCUE"));
        EXPECT_EQ(plugin_log(), std::string("[CorsairCUE] Setup CorsairCUE\n") + c.refusal);
        log.writes.clear();
        shutdown_game();
        EXPECT_EQ(plugin_log(), "[CorsairCUE] Shutdown CorsairCUE\n");
        PluginManager::unload_plugins();
    }
}

// The second device and the server version pin the wording for details that are reported as
// unknown or zero.
TEST_F(LedhueTest, TheHandshakeReportsTheProtocolAndEveryDevice) {
    start(LEDHUE_RELEASE);

    EXPECT_TRUE(has_module("CorsairCUE"));
    EXPECT_EQ(plugin_log(),
              "[CorsairCUE] Setup CorsairCUE\n"
              "[CorsairCUE] CorsairProtocolDetails:\nSDK Version: 1.2.3\nServer Version: unknown\n"
              "SDK Protocol Version: 2\nServer Protocol Version: 3\nBreaking Changes: false\n"
              "[CorsairCUE] 2 devices\n"
              "[CorsairCUE] Device 1:\nType: CDT_Keyboard\nModel: Test Keyboard\nPhysical Layout: 1\n"
              "Logical Layout: 2\nMask: 1\nLED Count: 3\n"
              "[CorsairCUE] Device 2:\nType: CDT_Unknown\nModel: unknown\nPhysical Layout: 0\n"
              "Logical Layout: 0\nMask: 0\nLED Count: 0\n");
}

TEST_F(LedhueTest, ScriptFunctionsAnswerFromTheSdk) {
    start(LEDHUE_DEV);
    // eval passes on one result, so cases that expect none count them with select('#'), which
    // tells no result from a nil. An index without LEDs gives an empty table, and 7, past the two
    // devices, gives nothing. 'Wx' gives the id of 'W'.
    const struct {
        const char *script;
        const char *result;
    } cases[] = {
        {"return M.num_devices()", "2"},
        {"local granted = M.request_control() return type(granted) .. ' ' .. granted", "number 1"},
        {"return M.release_control()", "1"},
        {"return M.led_id('W')", "87"},
        {"return M.led_id('Wx')", "87"},
        {"return select('#', M.led_id(nil))", "0"},
        // Positions truncated toward zero, in the SDK's order.
        {"local s = '' for i, l in ipairs(M.get_led_ids()) do s = s .. string.format('%d:%d,%d,%d,%d,%d ', "
         "i, "
         "l.led_id, l.left, l.top, l.width, l.height) end return s",
         "1:12,10,1,2,5 2:13,20,-2,2,5 3:14,30,0,2,5 "},
        {"return #M.get_led_ids(0) .. ' ' .. #M.get_led_ids(1)", "3 0"},
        {"return select('#', M.get_led_ids(7))", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("local M = tarrowen.CorsairCUE ") + c.script), c.result) << c.script;
    // The text must match as one unbroken run: two key lookups, both with W, and then the
    // positions. This also proves that led_id(nil) made no call in between.
    EXPECT_THAT(journal(),
                HasSubstr("CorsairRequestControl 0\nCorsairReleaseControl 0\nCorsairGetLedIdForKeyName "
                          "W\nCorsairGetLedIdForKeyName W\nCorsairGetLedPositions\n"));
}

TEST_F(LedhueTest, ColoursQueuedWhileTheWorkerSendsReachTheSdkAsOneCallInOrder) {
    start(LEDHUE_DEV);
    hold_colors(true);
    EXPECT_EQ(run("tarrowen.CorsairCUE.set_colors({[12] = Color(255, 1, 2, 3)})"), "");
    // The first colour must be inside the SDK before more are queued; otherwise they could leave
    // in the same call and the split expected below would not hold.
    ASSERT_TRUE(eventually([&] { return color_calls() == 1; }));

    // The worker is inside the SDK: these two wait for its next pass.
    EXPECT_EQ(run("tarrowen.CorsairCUE.set_colors({Color(255, 12.9, 0.5, 300), Color(0, -1.5, 0, 7)})"), "");
    // An empty table and a value that is not a table are accepted without an error and add nothing
    // to the next call.
    EXPECT_EQ(run("tarrowen.CorsairCUE.set_colors({}) tarrowen.CorsairCUE.set_colors(5)"), "");
    EXPECT_EQ(run("tarrowen.CorsairCUE.set_colors({[9] = Color(1, 4, 5, 6)})"), "");
    hold_colors(false);
    ASSERT_TRUE(eventually([&] { return color_calls() == 2; }));
    usleep(100000); // three more passes, with nothing left to send

    // Fractions are cut toward zero, 12.9 to 12 and -1.5 to -1, and 300 passes without a limit.
    // Keys become LED ids, so the unkeyed colours are 1 and 2.
    EXPECT_EQ(color_lines(),
              (std::vector<std::string>{"CorsairSetLedsColors 1: 12 1 2 3",
                                        "CorsairSetLedsColors 3: 1 12 0 300, 2 -1 0 7, 9 4 5 6"}));
}

const Allocator *find_allocator(const char *name) {
    struct Search {
        const char *name;
        const Allocator *found;
    } search = {name, nullptr};
    // The callback is a plain function pointer, so the lambda captures nothing and the search
    // travels through the user pointer. Allocators without a name are skipped before strcmp, and
    // the result is null when no name matches.
    for_each_allocator(
        [](Allocator &a, void *user) {
            auto *s = static_cast<Search *>(user);
            if (a.name && strcmp(a.name, s->name) == 0) s->found = &a;
        },
        &search);
    return search.found;
}

TEST_F(LedhueTest, AColourThatIsNotAVector4RaisesAndQueuesNothing) {
    start(LEDHUE_DEV);
    auto *allocator = const_cast<Allocator *>(find_allocator("CorsairCUE"));
    ASSERT_NE(allocator, nullptr);
    // Measured after start, so the plug-in's lasting allocations belong to the baseline.
    const u64 held = allocator->total_size();

    // The first colour is valid and the second is not, so the error strikes with the list already
    // begun. The count of 0 below shows that the valid one is not sent on its own either.
    EXPECT_THAT(run("tarrowen.CorsairCUE.set_colors({Color(1, 2, 3, 4), 5})"), HasSubstr("bad argument"));
    EXPECT_EQ(allocator->total_size(), held) << "the call's list is freed as the error unwinds";
    usleep(100000);
    EXPECT_EQ(color_calls(), 0);
}

TEST_F(LedhueTest, OnlyTheDevelopmentBuildReportsSdkErrors) {
    const struct {
        const char *plugin;
        const char *reports;
    } cases[] = {
        {LEDHUE_DEV,
         "[CorsairCUE] No Corsair CUE server found\n"
         "warning: [CorsairCUE] CorsairSetLedsColors failed with error code '5' ('CE_InvalidArguments')\n"},
        {LEDHUE_RELEASE, ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string case_folder = "case" + std::to_string(n++) + "/";
        put_sdk(CUE_STAND_IN, (case_folder + CUE_LIBRARY).c_str());
        ASSERT_NE(load(put(c.plugin, (case_folder + "ledhue.so").c_str())), nullptr);
        setup_game();
        lua_register(L, "Color", color);
        // Set after set-up, so the module exists and the errors hit these two calls alone.
        // request_control is still expected to answer 1, whatever the error code says.
        set_error("CorsairRequestControl", 1);
        set_error("CorsairSetLedsColors", 5);
        log.writes.clear();

        EXPECT_EQ(eval("return tarrowen.CorsairCUE.request_control()"), "1");
        EXPECT_EQ(run("tarrowen.CorsairCUE.set_colors({Color(0, 1, 1, 1)})"), "");
        ASSERT_TRUE(eventually([&] { return color_calls() == 1; }));
        // The worker reports a failed call after the call returns: wait for the report too, or
        // shutdown's own line may come first.
        EXPECT_TRUE(eventually([&] { return plugin_log() == c.reports; })) << plugin_log();
        shutdown_game();
        EXPECT_EQ(plugin_log(), std::string(c.reports) + "[CorsairCUE] Shutdown CorsairCUE\n");
        PluginManager::unload_plugins();
    }
}

TEST_F(LedhueTest, WithoutAWorkerThreadTheModuleAnswersNothing) {
    // Clearing the global must precede start. The module is still registered, but its functions
    // return no values at all, which select counts as 0.
    thread_globals::thread_manager = nullptr; // the engine starts no thread
    start(LEDHUE_DEV);

    EXPECT_TRUE(has_module("CorsairCUE"));
    for (const char *function : {"num_devices()", "request_control()", "get_led_ids()", "led_id('W')",
                                 "set_colors({Color(1, 2, 3, 4)})"})
        EXPECT_EQ(eval(std::string("return select('#', tarrowen.CorsairCUE.") + function + ")"), "0")
            << function;
    // led_id('W') ran above, so this shows that the call stops before it reaches the SDK.
    EXPECT_THAT(journal(), testing::Not(HasSubstr("CorsairGetLedIdForKeyName")));
}

} // namespace
} // namespace tarrowen::test
