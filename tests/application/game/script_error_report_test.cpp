/*
 * Checks how the details of a failed script call get from the Lua stack into a crash report. One
 * test pushes hand-made error values on a bare Lua state and compares what
 * read_script_error_details copies from them. The other makes a script fail inside a game, then
 * has the report written from the state that failure left, first on another thread and then on the
 * main one.
 */
#include "game_test_support.h"

#include "foundation/thread/thread_manager.h"
#include "foundation/utility/crash_report.h"
#include "game/script_error_details.h"

#include <thread>

namespace tarrowen::test {
namespace {

// Steps from lead byte to lead byte and fails when the last character runs past the end: a lone C3
// needs two bytes but has one. Continuation bytes are not examined, and an empty text passes.
bool is_whole_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (i + n > s.size()) return false;
        i += n;
    }
    return true;
}

TEST(GameScriptErrorDetailsTest, CopiesWhatTheFailedCallLeftAndCutsLongTextsAtWholeCharacters) {
    lua_State *L = luaL_newstate();
    const std::string long_error(300, 'x'), accents = [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "\xC3\xA9"; // two bytes each
        return s;
    }();
    struct Case {
        const char *name;
        std::function<void()> push;
        std::string error, traceback;
        // The locals are compared by length only: 4094 bytes hold 2047 whole two-byte characters
        // of the 6000-byte text.
        size_t locals_length;
    } cases[] = {
        {"a string", [&] { lua_pushstring(L, "plain"); }, "plain", "", 0},
        {"a number", [&] { lua_pushnumber(L, 5); }, "", "", 0},
        {"a table",
         [&] {
             lua_newtable(L);
             lua_pushstring(L, (long_error + long_error).c_str());
             lua_setfield(L, -2, "error");
             lua_pushstring(L, "stack");
             lua_setfield(L, -2, "traceback");
             lua_pushstring(L, accents.c_str());
             lua_setfield(L, -2, "locals");
             lua_pushboolean(L, 1);
             lua_setfield(L, -2, "self");
         },
         (long_error + long_error).substr(0, 511), "stack", 4094},
        {"an error cut inside a character",
         [&] {
             lua_newtable(L);
             // After the two letters 254 whole characters fit, 510 bytes in all; byte 511 would be
             // the first half of the next one, so it is dropped.
             lua_pushstring(L, ("xy" + accents).c_str());
             lua_setfield(L, -2, "error");
         },
         "xy" + accents.substr(0, 508), "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A value under the error shows that the reader leaves the stack as deep as it found it.
        lua_pushstring(L, "below");
        c.push();
        ScriptErrorDetails details;
        read_script_error_details(L, details);
        EXPECT_EQ(lua_gettop(L), 2);
        EXPECT_EQ(details.error, c.error);
        EXPECT_EQ(details.traceback, c.traceback);
        EXPECT_EQ(strlen(details.locals), c.locals_length);
        EXPECT_TRUE(is_whole_utf8(details.locals));
        EXPECT_EQ(details.self, std::string());
        lua_settop(L, 0);
    }
    lua_close(L);
}

class GameScriptErrorReportTest : public GameTest {
protected:
    // The report section the game writes for a crash, as the log receives it.
    std::string report_text() {
        LogLine line(LOG_ERROR);
        CrashReport report = {
            &memory_globals::default_allocator(), &line, CRASH_KIND_SCRIPT_ERROR, "m", "d", nullptr, 0};
        MyGame::report_script_error(&report, game);
        line.flush();
        return log.text();
    }
};

TEST_F(GameScriptErrorReportTest, TheMainThreadsCrashReportCarriesTheScriptsErrorDetails) {
    // The global is set after the manager is built and cleared before it is destroyed, also when
    // an assertion returns early from the test.
    struct MainThread {
        MainThread() { thread_globals::thread_manager = &manager; }
        ~MainThread() { thread_globals::thread_manager = nullptr; }
        ThreadManager manager{memory_globals::default_allocator(), "main"};
    } main_thread;
    // Level 0 makes error() add no position to the message, so its section can be matched exactly.
    MyGame &g = make_game(R"(
        function init() end
        function shutdown() end
        local Player = { name = "hero" }
        function Player:hit(amount) local left = 3 - amount; error("out of health", 0) end
        function fail() Player:hit(5) end)");
    g.init(ConfigValue());
    lua_State *L = g.lua_environment.L;
    lua_getglobal(L, "fail");
    ASSERT_TRUE(g.lua_environment.call(L, LuaEnvironment::IGNORE_ERROR, 0, 0).failed);

    // Another thread's crash leaves the Lua state alone.
    std::string text;
    // The thread writes text by reference, so it is joined before text is read.
    std::thread([&] { text = report_text(); }).join();
    EXPECT_EQ(text, "");

    text = report_text();
    EXPECT_NE(text.find("<<Script Error>>out of health<</Script Error>>\n"), std::string::npos) << text;
    for (const char *section : {"<<Lua Stack>>", "<<Lua Locals>>", "<<Lua Self>>"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    EXPECT_NE(text.find("left"), std::string::npos);
    EXPECT_NE(text.find("hero"), std::string::npos);
}

} // namespace
} // namespace tarrowen::test
