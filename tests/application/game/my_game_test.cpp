/*
 * Runs small Lua boot scripts inside a MyGame and checks what comes out: log lines, fields of the
 * fixture's application, the state of the Lua environment, or a crash report. Each test gives the
 * script text to make_game, but the script first runs in init, so a broken one fails only there.
 * Calls expected to end the process go through CrashCapture, which gives the exit code and the
 * reports. Tests that loop over cases put any settings in place before make_game and call
 * destroy_game before the next case starts.
 */
#include "game_test_support.h"

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/interface/if_application.h"
#include "foundation/utility/log.h"
#include "game/script_error_details.h"
#include "support/crash_capture.h"

#include <functional>

namespace tarrowen::test {
namespace {

// A plug-in whose game hooks log what they see on the channel "Plugin".
PluginApi logging_plugin() {
    // The hooks below capture nothing, so what they log has to come from their arguments or from
    // the static PluginManager::state. The empty initialiser leaves entries not set here at their
    // defaults.
    PluginApi api = {};
    api.type_flags = PLUGIN_TYPE_CLIENT;
    api.setup_game = [](GetEngineApiFunction) {
        logging::log(LOG_INFO, "Plugin",
                     PluginManager::state.lua_environment ? "setup_game with Lua" : "setup_game without Lua");
    };
    // 0.5 has an exact binary form, so comparing the float with == is reliable.
    api.update_game = [](float dt) {
        logging::log(LOG_INFO, "Plugin", dt == 0.5f ? "update 0.5" : "update");
    };
    api.shutdown_game = [] { logging::log(LOG_INFO, "Plugin", "shutdown_game"); };
    return api;
}

// Both channels in the order the lines came.
std::vector<std::string> script_and_plugin_lines(const LogCapture &log) {
    std::vector<std::string> out;
    for (const std::string &w : log.writes) {
        const std::string line = without_time_stamp(w);
        // With start position 0, rfind can match only at the front, so a prefix further inside a
        // line does not count. The last character is cut off so that the expected texts need no
        // line end.
        for (const char *prefix : {"[Lua] ", "[Plugin] "})
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(0, line.size() - 1));
    }
    return out;
}

// The expected list pins the interleaving: the plug-in is set up once a Lua environment exists but
// before the boot script runs, and in both update and shutdown the script comes before the
// plug-in.
TEST_F(GameTest, DrivesTheScriptCallbacksAndThePluginHooksInOrder) {
    const PluginApi plugin = logging_plugin();
    PluginManager::register_plugin(&plugin, nullptr, nullptr);

    // init turns these flags into Lua globals before it runs the boot script, so the script's
    // top-level print already sees them as true and 2.5.
    ConfigValue flags(memory_globals::default_allocator());
    flags["fast"].set_bool(true);
    flags["speed"].set_float(2.5f);
    MyGame &g = make_game(R"(
        print("boot", fast, speed)
        function init() print("init") end
        function update(dt) print("update", dt) end
        function render() print("render") end
        function shout(n) print("shout", n) end
        function shutdown() print("shutdown") end)");
    g.init(flags);
    g.update(0.5f);
    g.render();
    g.call_global("shout", 3.0f);
    // Checked while the game lives, because destroy_game sets the interface's application pointer
    // back to null.
    EXPECT_EQ(script_application_pointers[0], &application);
    EXPECT_EQ(script_application_pointers[1], &application);
    EXPECT_EQ(script_interface_application::application(), &application);
    // The shutdown lines are written while the game is destroyed, so this has to come before the
    // log is compared.
    destroy_game();

    EXPECT_EQ(script_and_plugin_lines(log), (std::vector<std::string>{
                                                "[Plugin] setup_game with Lua",
                                                "[Lua] boot\ttrue\t2.5",
                                                "[Lua] init",
                                                "[Lua] update\t0.5",
                                                "[Plugin] update 0.5",
                                                "[Lua] render",
                                                "[Lua] shout\t3",
                                                "[Lua] shutdown",
                                                "[Plugin] shutdown_game",
                                            }));
    // What the game handed out is taken back; the process-wide application pointers stay.
    EXPECT_EQ(PluginManager::state.lua_environment, nullptr);
    EXPECT_EQ(PluginManager::state.application, nullptr);
    EXPECT_EQ(script_interface_application::application(), nullptr);
    EXPECT_EQ(script_application_pointers[0], &application);
    // Registration goes through static functions and could outlast this test, so it is dropped
    // while the local `plugin` still exists.
    PluginManager::unload_plugins();
}

// Two updates make four quit calls in all, yet application.quit reaches 1 in the first and a
// single line is logged. The check after init shows that nothing earlier asked to quit.
TEST_F(GameTest, TheScriptQuitsThroughTheApplicationModule) {
    MyGame &g = make_game(R"(
        function init() end
        function update(dt) trw.Application.quit() trw.Application.quit() end
        function shutdown() end)");
    g.init(ConfigValue());
    EXPECT_EQ(application.quit, 0);
    g.update(0.0f);
    EXPECT_EQ(application.quit, 1);
    // Asking again, in the same frame or a later one, says nothing more.
    g.update(0.0f);
    EXPECT_EQ(lines("Application"), std::vector<std::string>{"Lua signals application exit."});
}

TEST_F(GameTest, AFailingScriptCallEndsTheProcessAsAScriptError) {
    // Defines every callback the cases need, so that a case using it can fail only through its
    // settings or the missing function it calls.
    const char *const complete = R"(
        function init() end
        function update() end
        function render() end
        function shutdown() end)";
    // Null `settings` stands for the usual boot_script line. `message` need only occur somewhere
    // in the report, so it can stop before a part that varies, such as a table's address. The
    // scripts pass level 0 to error where the text should carry no script position in front.
    struct Case {
        const char *name, *settings, *boot_script;
        std::function<void(MyGame &)> after_init; // null: the crash comes from init
        const char *message;
    } cases[] = {
        {"no update", nullptr, "function init() end", [](MyGame &g) { g.update(0.1f); },
         "attempt to call a nil value: global function `update` is not defined"},
        {"init fails", nullptr, "function init() error('broken init', 0) end", nullptr, "broken init"},
        {"no init", nullptr, "", nullptr,
         "attempt to call a nil value: global function `init` is not defined"},
        {"boot script fails", nullptr, "error('broken boot', 0)", nullptr, "broken boot"},
        {"boot script missing", "boot_script = \"game/missing\"", complete, nullptr,
         "no lua resource 'game/missing"},
        {"boot script not named", "boot_package = \"boot\"", complete, nullptr,
         "Missing boot_script in settings.ini"},
        {"render fails", nullptr, "function init() end function render() error('broken render', 0) end",
         [](MyGame &g) { g.render(); }, "broken render"},
        {"named call missing", nullptr, complete, [](MyGame &g) { g.call_global("absent", 1.0f); },
         "global function `absent` is not defined"},
        {"error without text", nullptr, "function init() error() end", nullptr, "Unknown Lua error"},
        // Values raised in place of a text are described.
        {"error with a table", nullptr, "function init() error({code = 5}) end", nullptr,
         "(error object is a table value) {code = 5}"},
        {"error with a list", nullptr, "function init() error({'a', true, {}}) end", nullptr,
         "(error object is a table value) {[1] = \"a\", [2] = true, [3] = table: 0x"},
        {"error with a number", nullptr, "function init() error(5) end", nullptr, "5"},
        {"error with a boolean", nullptr, "function init() error(false) end", nullptr,
         "(error object is a boolean value) false"},
        {"error with __tostring", nullptr,
         "function init() error(setmetatable({}, {__tostring = function() return 'slot 3 locked' end})) end",
         nullptr, "slot 3 locked"},
        {"error with a failing __tostring", nullptr,
         "function init() error(setmetatable({x = 1}, {__tostring = function() error('no') end})) end",
         nullptr, "(error object is a table value) {x = 1}"},
        {"error with a long table", nullptr,
         "function init() local t = {} for i = 1, 300 do t[i] = i end error(t) end", nullptr, "[30] = 30, "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // make_game runs outside the capture, so it has to succeed even with settings that name a
        // missing boot script or none; the crash must come from init or the call after it.
        set_settings(c.settings ? c.settings : "boot_script = \"game/boot\"");
        MyGame &g = make_game(c.boot_script);
        // A new capture for each case keeps earlier reports out, so exactly one is expected. The
        // size is asserted, not just expected, because the lines after it read reports[0].
        CrashCapture crash;
        const u32 code = crash.exit_code_of([&] {
            g.init(ConfigValue());
            if (c.after_init) c.after_init(g);
        });
        EXPECT_EQ(code, EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].kind, CRASH_KIND_SCRIPT_ERROR);
        EXPECT_NE(crash.reports[0].message.find(c.message), std::string::npos) << crash.reports[0].message;
        // A description too long for the error text is cut and says so.
        EXPECT_LT(crash.reports[0].message.size(), size_t(ScriptErrorDetails::ERROR_SIZE));
        // `name` is a plain char pointer, so it is wrapped in a string to compare text and not
        // addresses. The 300 entries do not fit: the list gets at least as far as [30] and then
        // ends in dots.
        if (std::string(c.name) == "error with a long table") {
            EXPECT_TRUE(crash.reports[0].message.ends_with("...")) << crash.reports[0].message;
        }
        destroy_game();
    }
}

// The handler finds the game through application.game and writes the answer through its pointer
// argument. Without an on_close function the window may close. In the last case on_close raises an
// error, so passing shows that it was never called.
TEST_F(GameTest, OnCloseDecidesWhetherTheWindowMayClose) {
    struct Case {
        const char *on_close;
        bool closing, expected;
    } cases[] = {
        {"function on_close() return true end", false, true},
        {"function on_close() return false end", false, false},
        {"", false, true},
        // A game asked to close does not ask the script again.
        {"function on_close() error('asked') end", true, true},
    };
    application.game = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on_close);
        MyGame &g = make_game(std::string("function init() end function shutdown() end ") + c.on_close);
        g.init(ConfigValue());
        if (c.closing) g.request_close();
        application.game = &g;
        // Starts as true, so the case expecting false proves that the handler wrote the answer.
        bool may_close = true;
        Application::close_request_handler(&application, &may_close);
        EXPECT_EQ(may_close, c.expected);
        // The value on_close returned must be popped again, or every close request would leave one
        // more on the Lua stack.
        EXPECT_EQ(lua_gettop(g.lua_environment.L), 0);
        // Cleared before the game is destroyed, so the application never points to a game that is
        // gone.
        application.game = nullptr;
        destroy_game();
    }
}

// This on_close exists but returns nothing, which differs from having no on_close: the missing
// function allows closing, the missing answer ends the process.
TEST_F(GameTest, OnCloseMustAnswerABoolean) {
    MyGame &g = make_game("function init() end function shutdown() end function on_close() end");
    g.init(ConfigValue());
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { g.may_close(); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Return value from on_close must be a boolean");
}

// An integer flag is refused with an assertion, not a script error, since the bad value comes from
// the caller and not from Lua.
TEST_F(GameTest, OnlyBooleanAndFloatFlagsBecomeGlobals) {
    MyGame &g = make_game("function init() end function shutdown() end");
    ConfigValue flags(memory_globals::default_allocator());
    flags["count"].set_integer(3);
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { g.init(flags); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].kind, CRASH_KIND_ASSERTION);
    EXPECT_EQ(crash.reports[0].message, "Unsupported flag type");
}

// A boolean user setting wins over settings.ini in both directions, as the last two cases show.
// The number 0 is not a boolean and is ignored, so the default of on remains.
TEST_F(GameTest, LightFxIsOnUnlessABooleanSettingTurnsItOff) {
    struct Case {
        const char *settings;
        int user_setting; // -1: none, else the boolean
        bool expected;
    } cases[] = {
        {"", -1, true},
        {"lightfx = { enabled = false }", -1, false},
        {"lightfx = { enabled = 0 }", -1, true},
        {"lightfx = { enabled = true }", 0, false},
        {"lightfx = { enabled = false }", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings << " / " << c.user_setting);
        // User settings belong to the application and not to the game, so the previous case's
        // value has to be cleared.
        application.user_settings.reset();
        if (c.user_setting >= 0)
            application.user_settings["lightfx"]["enabled"].set_bool(c.user_setting == 1);
        set_settings(c.settings);
        // An empty boot script is enough, because the choice is made in make_game and init is
        // never called.
        MyGame &g = make_game("");
        EXPECT_EQ(g.lightfx_enabled, c.expected);
        // Reading the user setting leaves an empty "lightfx" object behind.
        EXPECT_EQ(application.user_settings.get("lightfx").type(), ConfigValue::OBJECT);
        destroy_game();
    }
}

// Values that merely look true, the integer 1 and the string "true", must not install the hook.
TEST_F(GameTest, TheStallHookIsInstalledOnlyForTheBooleanTrue) {
    struct Case {
        const char *name;
        std::function<void(ConfigValue &)> set;
        bool installed;
    } cases[] = {
        {"true", [](ConfigValue &v) { v.set_bool(true); }, true},
        {"false", [](ConfigValue &v) { v.set_bool(false); }, false},
        {"1", [](ConfigValue &v) { v.set_integer(1); }, false},
        {"\"true\"", [](ConfigValue &v) { v.set_string("true"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        application.user_settings.reset();
        c.set(application.user_settings["lua_stall_crash"]);
        MyGame &g = make_game("");
        lua_State *L = g.lua_environment.L;
        EXPECT_EQ(lua_gethook(L) == LuaEnvironment::lua_stall_crash_hook, c.installed);
        if (c.installed) {
            // The hook has to fire on both calls and returns, so the mask is compared exactly.
            EXPECT_EQ(lua_gethookmask(L), LUA_MASKCALL | LUA_MASKRET);
        }
        destroy_game();
    }
}

} // namespace
} // namespace tarrowen::test
