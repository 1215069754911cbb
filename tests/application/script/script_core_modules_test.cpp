/*
 * Tests the small script modules RefTracker, Deadlock and Profiler, and the call that registers
 * the whole core group. The fixture loads the three modules into a Lua environment and makes them
 * globals, then eval runs one expression and gives its result or error as text. Log output and the
 * deadlock detector are observed from C++ while scripts drive them. The registrar test builds its
 * own environment, because it has to tear everything down halfway and look at what is left.
 */
#include "application/script/core_script_globals.h"
#include "application/script/if_deadlock.h"
#include "application/script/if_profiler.h"
#include "application/script/if_ref_tracker.h"
#include "application/script/load_core_api.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log_capture.h"
#include "lua_test_support.h"

#include <chrono>
#include <thread>

namespace tarrowen::test {
namespace {

class CoreModulesTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        script_interface_ref_tracker::load(*env);
        script_interface_deadlock::load(*env);
        script_interface_profiler::load(*env);
        // The parentheses in hex drop gsub's second result, the number of replacements, which
        // would otherwise be returned too.
        ASSERT_EQ(
            run("RefTracker, Deadlock, Profiler = tarrowen.RefTracker, tarrowen.Deadlock, "
                "tarrowen.Profiler\n"
                "function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) "
                "end)) end"),
            "");
    }

    // Asks run for one result, reads it and pops it, so the Lua stack is level again. The
    // expression must give nil, a string or a number: for other types lua_tostring returns null,
    // which cannot become a std::string. Text ends at the first zero byte.
    std::string eval(const std::string &expression) {
        const std::string error = run(("return " + expression).c_str(), 1);
        if (!error.empty()) return "error: " + error;
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // Log lines without their time stamps.
    static std::vector<std::string> lines(const LogCapture &log) {
        std::vector<std::string> out;
        for (const std::string &w : log.writes)
            out.push_back(without_time_stamp(w));
        return out;
    }
};

// The cut falls on a character boundary. 62 letters and a two-byte character make 64 bytes, so the
// character goes and 62 bytes stay; 60 letters and a three-byte character make exactly 63, so it
// stays and only the b after it goes. Bytes that merely continue a character, with no start before
// them, leave an empty name. The sub calls show just the last letters and what follows them.
TEST_F(CoreModulesTest, RefTrackerNamesKeepAtMost63BytesAndWholeCharacters) {
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"RefTracker():name()", ""},
        {"RefTracker(5):name()", ""},
        {"RefTracker('door'):name()", "door"},
        {"#RefTracker(string.rep('a', 63)):name()", "63"},
        {"#RefTracker(string.rep('a', 70)):name()", "63"},
        // A sequence that would reach the 64th byte goes whole.
        {"hex(RefTracker(string.rep('a', 62) .. '\\195\\169'):name():sub(61))", "6161"},
        {"hex(RefTracker(string.rep('a', 61) .. '\\226\\130\\172'):name():sub(60))", "6161"},
        {"hex(RefTracker(string.rep('a', 60) .. '\\226\\130\\172b'):name():sub(59))", "6161e282ac"},
        {"hex(RefTracker(string.rep('a', 62) .. '\\195\\169\\195\\169'):name():sub(61))", "6161"},
        {"#RefTracker(string.rep('\\128', 70)):name()", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.name), c.expected) << c.name;
}

TEST_F(CoreModulesTest, RefTrackerLogsEveryInstanceMadeAndCollected) {
    LogCapture log;
    ASSERT_EQ(run("first = RefTracker(string.rep('a', 70)) second = RefTracker()"), "");
    ASSERT_EQ(run("first = nil"), "");
    // Clearing the global only makes the instance unreachable. A full collection runs its
    // finalizer now, so the destroy line is in the log before the comparison.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const std::string a63(63, 'a');
    EXPECT_EQ(lines(log), (std::vector<std::string>{
                              "[RefTracker] Created instance `" + a63 + "`. Total: 1.\n",
                              "[RefTracker] Created instance ``. Total: 2.\n",
                              "[RefTracker] Destroyed instance `" + a63 + "`. Total: 1.\n",
                          }));
    EXPECT_EQ(eval("RefTracker.name(second)"), "");
    // Only the start is compared, as the rest of the message is Lua's own wording.
    EXPECT_EQ(eval("RefTracker.name(5)").rfind("error: ", 0), 0u);
}

TEST_F(CoreModulesTest, ProfilerFunctionsDoNothing) {
    // select with '#' counts results, so 0 means the call returned nothing at all, not even a nil.
    for (const char *call : {"Profiler.start('frame')", "Profiler.stop()", "Profiler.event('hit', 3)",
                             "Profiler.record_statistics('fps', 60)"})
        EXPECT_EQ(eval(std::string("select('#', ") + call + ")"), "0") << call;
}

TEST_F(CoreModulesTest, DeadlockPausesNestAndWithoutADetectorDoNothing) {
    EXPECT_EQ(eval("select('#', Deadlock.pause()) + select('#', Deadlock.unpause())"), "0");

    LockedTestAllocator detector_allocator;
    {
        ThreadManager manager(detector_allocator, "main");
        // Kept to be put back once the detector is gone, so that later tests find the crash
        // services as they were.
        const error_handler::CrashServices saved = error_handler::crash_services();
        deadlock_detector::create_deadlock_detector(detector_allocator, manager, 1);
        // Two pauses and one unpause: still paused past the 1 s time-out.
        ASSERT_EQ(run("Deadlock.pause() Deadlock.pause() Deadlock.unpause()"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        EXPECT_FALSE(deadlock_detector::timed_out());
        // Evens out the two pauses before the detector is destroyed.
        ASSERT_EQ(run("Deadlock.unpause()"), "");
        deadlock_detector::destroy_deadlock_detector();
        error_handler::crash_services() = saved;
    }
    // Read outside the block, after the thread manager's destructor has run, so its memory is
    // counted too.
    EXPECT_EQ(detector_allocator.live_blocks(), 0u);
}

TEST(CoreModulesRegistrar, RegistersTheGroupAndFreesItsCacheWhenUnloaded) {
    TestAllocator lua_allocator, cache_allocator;
    LuaEnvironment *env = make_new<LuaEnvironment>(lua_allocator, &lua_resource_manager(), lua_allocator);
    // Only the address matters: the variable is no Application, so nothing called in this test may
    // read through the pointer.
    int application_stand_in;
    Application *application = reinterpret_cast<Application *>(&application_stand_in);

    load_core_api(*env, application, cache_allocator);
    EXPECT_EQ(core_script_globals::application, application);
    EXPECT_FALSE(cache_allocator.blocks.empty()) << "the localizer cache is made on the given allocator";
    // The script collects the names of modules that are absent or carry the wrong _name. An empty
    // result means all are there, and a failure prints the missing ones.
    LuaStack chunk = env->load_string(
        "local names = {}\n"
        "for _, m in ipairs({'ResourcePackage', 'Mod', 'Profiler', 'Script', 'Localizer', 'Utf8',\n"
        "                    'RefTracker', 'Deadlock'}) do\n"
        "  if type(tarrowen[m]) ~= 'table' or tarrowen[m]._name ~= m then names[#names + 1] = m end\n"
        "end\n"
        "if type(tarrowen.Http.get_uri) ~= 'function' then names[#names + 1] = 'Http.get_uri' end\n"
        "return table.concat(names, ' ')");
    ASSERT_FALSE(chunk.failed);
    LuaStack result = env->call(env->L, LuaEnvironment::IGNORE_ERROR, 0, 1);
    ASSERT_FALSE(result.failed);
    EXPECT_STREQ(lua_tostring(env->L, -1), "") << "missing";

    // The state is closed first because its pointer is read from env, which the next line
    // destroys. The application pointer and the cache are checked only after unload_core_api,
    // which has to clear both.
    lua_close(env->L);
    make_delete(lua_allocator, env);
    unload_core_api();
    EXPECT_EQ(core_script_globals::application, nullptr);
    EXPECT_TRUE(cache_allocator.blocks.empty());
}

} // namespace
} // namespace tarrowen::test
