/*
 * Runs Lua snippets against the script world's application and compares the returned text, the
 * error text, the log lines and the C++ state behind them. In these tests `run` gives an empty
 * string when a chunk succeeds and the error message when it fails, while `eval` gives the chunk's
 * result as text. The fixture adds a global `Application` in Lua and a way to swap the settings
 * block. Several tests also touch process-wide state, such as environment variables, render
 * globals, plug-ins, the file log and the message box hook, and put it back at their end so that
 * later tests start from the same ground.
 */
#include "application/application/mod_sandbox.h"
#include "application/application/path_macros.h"
#include "application/flow/flow_lua.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/os/process.h"
#include "foundation/resource/package_resource.h"
#include "foundation/resource/resource_package.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/file_log.h"
#include "support/script_world.h"
#include "support/test_file_system.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The `Application` functions beyond worlds: process, settings, resources, render settings and the
// utilities, each table of cases run on the script world's application.
class ApplicationFunctionsTest : public ScriptWorldTest {
protected:
    // Shortens the table's name for the snippets below. A constructor returns nothing, so gtest's
    // ASSERT macros cannot be used here and EXPECT has to do.
    ApplicationFunctionsTest() { EXPECT_EQ(run("Application = tarrowen.Application"), ""); }
    ~ApplicationFunctionsTest() override {
        // Packages a script took and did not release are still in this list. They are destroyed
        // with the application's allocator, and the list is then emptied so that it holds no freed
        // pointers.
        for (ResourcePackage *p : application.script_packages)
            make_delete(application.allocator, p);
        application.script_packages.clear();
        // The policy belongs to the process, not to the application, and the exit code test turns
        // it on; without this it would stay on for the tests that follow.
        error_handler::set_silent_exit_policy(false);
    }

    // Replaces the whole settings block: the text is parsed into a temporary tree, the old block
    // is freed and a new constant block is built in the application's allocator. Nothing of the
    // earlier settings survives a call. On a parse error the ASSERT leaves this helper before the
    // old block is freed, but the calling test goes on with the old settings.
    void set_settings(const std::string &text) {
        ConfigValue root(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), root), nullptr);
        application.allocator.deallocate(application.settings);
        application.settings = make_const_config(application.allocator, root).pointer;
    }
};

// The results are compared as hexadecimal text. The rows for 1 and 1.9 expect the same hash, so
// the fraction of a number does not count.
TEST_F(ApplicationFunctionsTest, MakeHashFollowsTheKindOfEachValue) {
    const struct {
        const char *arguments, *hash;
    } cases[] = {
        {"", "0"},
        {"''", "0"},
        {"'xyz'", "61a3715c8996aa7a"},
        {"'abc'", "7b2157357d5f1502"}, // the number 0xabc, not the letters
        {"true, 'xyz'", "a4ad4b8795d52984"},
        {"1", "4fb1a8c3fb9eda53"},
        {"1.9", "4fb1a8c3fb9eda53"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("return Application.make_hash(") + c.arguments + ")"), c.hash)
            << c.arguments;
    // nil and false are both untrue in Lua but must hash apart, and the case of a string matters
    // too.
    EXPECT_NE(eval("return Application.make_hash(nil)"), eval("return Application.make_hash(false)"));
    EXPECT_NE(eval("return Application.make_hash('ABC')"), eval("return Application.make_hash('abc')"));
    EXPECT_THAT(run("Application.make_hash({})"), HasSubstr("Unsupported type to hash."));
}

// The low half of the exit code carries the script's number and the high half changes with the
// policy: 0xFA71 without one, 0xFA72 for 'silent', 0xFA73 for 'silent_limited'. So 32767, which is
// 0x7FFF, with 'silent_limited' gives 0xFA737FFF. A nil policy counts as none.
TEST_F(ApplicationFunctionsTest, ExitCodesCarryTheMarkThePolicyAndTheCode) {
    const struct {
        const char *call;
        u32 code;
    } cases[] = {
        {"Application.set_exit_code(3)", 0xFA710003},
        {"Application.set_exit_code(3, 'silent')", 0xFA720003},
        {"Application.set_exit_code(32767, 'silent_limited')", 0xFA737FFF},
        {"Application.set_exit_code(0, nil)", 0xFA710000},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run(c.call), "") << c.call;
        EXPECT_EQ(application.exit_code, c.code) << c.call;
    }
    // 32768 is 0x8000, the first number over the limit, and a negative number falls to the same
    // check. The remaining rows are a policy of the wrong type, an unknown policy name and a code
    // that is not a number.
    const struct {
        const char *call, *error;
    } refused[] = {
        {"Application.set_exit_code(32768)",
         "Exit code 0x008000 is larger than 0x7fff, which is the maximum"},
        {"Application.set_exit_code(-1)", "is larger than 0x7fff"},
        {"Application.set_exit_code(1, 5)", "Argument must be nil or string."},
        {"Application.set_exit_code(1, 'loud')", "Unknown upload policy loud"},
        {"Application.set_exit_code('x')", "bad argument #1"},
    };
    for (const auto &c : refused)
        EXPECT_THAT(run(c.call), HasSubstr(c.error)) << c.call;
    // The last accepted call above was `set_exit_code(0, nil)`, so its value must still stand
    // after the five refusals.
    EXPECT_EQ(application.exit_code, 0xFA710000u) << "a refused call changes nothing";
    ASSERT_EQ(run("Application.force_silent_exit_policy()"), "");
    EXPECT_TRUE(error_handler::silent_exit_policy());
}

TEST_F(ApplicationFunctionsTest, SettingsMergeThePlatformScriptData) {
    // The platform's `script_data` is laid over the general one key by key: `b` becomes 3 and `a`
    // keeps its 1.
    set_settings("script_data = { a = 1 b = 2 } win32 = { script_data = { b = 3 } }");
    EXPECT_EQ(eval("local s = Application.settings() return s.a .. ',' .. s.b"), "1,3");
    // A platform value that is not a table cannot be merged and replaces the general table as a
    // whole. With neither present, as in the next case, the result is nil.
    set_settings("script_data = { a = 1 } win32 = { script_data = 7 }");
    EXPECT_EQ(eval("return Application.settings()"), "7");
    set_settings("win32 = { }");
    EXPECT_EQ(eval("return Application.settings()"), "nil");
    EXPECT_EQ(eval("return Application.platform() .. Application.build() .. Application.build_identifier()"),
              "win32release1754e113916d");
    // `argv` returns one value per argument, which `select('#', ...)` counts. The extra
    // parentheses around the second call cut the list to its first value before `type` sees it.
    EXPECT_EQ(eval("local n = select('#', Application.argv()) return n >= 1 and type((Application.argv())) "
                   "== 'string'"),
              "true");
    EXPECT_EQ(eval("return Application.process_id()"), std::to_string(getpid()));
    EXPECT_THAT(run("Application.set_process_priority('idle')"),
                HasSubstr("Priority name must be 'below_normal', 'normal', 'above_normal' or 'high'"));
}

TEST_F(ApplicationFunctionsTest, UserSettingsWalkTheirPathAndSaveByCode) {
    // The last argument is the value and those before it are the path. 0.5 has an exact binary
    // form, so both the text here and the float comparison further down can be exact.
    ASSERT_EQ(run("Application.set_user_setting('audio', 'volume', 0.5)"), "");
    EXPECT_EQ(eval("return Application.user_setting('audio', 'volume')"), "0.5");
    EXPECT_EQ(eval("return Application.user_setting('audio', 'missing')"), "nil");
    EXPECT_EQ(application.user_settings["audio"].find("missing") != application.user_settings["audio"].end(),
              true)
        << "a read makes the missing member";
    // Script indices start at 1, so index 3 is slot 2 of the C++ array. The array grows to three
    // entries and the two skipped ones are nil.
    ASSERT_EQ(run("Application.set_user_setting('list', 3, true)"), "");
    EXPECT_EQ(application.user_settings["list"].size(), 3u);
    EXPECT_TRUE(application.user_settings["list"].at(0).is_nil());
    EXPECT_EQ(eval("return Application.user_setting('list', 3)"), "true");
    EXPECT_THAT(run("Application.user_setting('list', 0)"),
                HasSubstr(" => index 0 is less than minimal index value 1"));
    // A path makes its arrays as long as their index: a bound, and no wrap past the u32 range.
    for (const char *call :
         {"Application.set_user_setting('a', 2^53 + 1, 1)", "Application.user_setting('a', 2^53 + 1)",
          "Application.set_user_setting('a', 65537, 1)", "Application.user_setting('a', 2^32 + 1)"})
        EXPECT_THAT(run(call), HasSubstr("is greater than maximal index value 65536")) << call;
    // 65536 is the largest index accepted and yields an array of exactly that size, while 65537
    // was refused above. An index of 2^32 + 1 cut to 32 bits would turn into 1, which is why the
    // bound has to be tested before the number is narrowed.
    ASSERT_EQ(run("Application.set_user_setting('long', 65536, 1)"), "");
    EXPECT_EQ(application.user_settings["long"].size(), 65536u);
    // A path through a value of another kind reads nil and leaves the value.
    EXPECT_EQ(eval("return Application.user_setting('audio', 'volume', 'deeper')"), "nil");
    EXPECT_EQ(application.user_settings["audio"]["volume"].to_float(), 0.5f);
    EXPECT_EQ(eval("return type(Application.user_setting())"), "table");
    EXPECT_THAT(run("Application.set_user_setting()"), HasSubstr("needs a value"));
    // With a single argument there is no path left, so the value becomes the new root and the
    // earlier 'audio' member is gone.
    ASSERT_EQ(run("Application.set_user_setting({ fresh = 1 })"), "");
    EXPECT_EQ(application.user_settings["fresh"].to_integer(), 1);
    EXPECT_TRUE(application.user_settings.get("audio").is_nil()) << "one argument replaces the whole";

    // From here on the codes of a failed save are checked: 1 when the settings name no file, 2
    // when %APPDATA% cannot be resolved, 3 when the file cannot be written. Code 3 also returns
    // the resolved path.
    set_settings("win32 = { }");
    EXPECT_EQ(eval("return Application.save_user_settings()"), "1");
    EXPECT_THAT(lines("Application"),
                testing::Contains("Cannot save_user_settings() because no user_settings "
                                  "file has been specified for the platform in settings.ini"));

    // Without a home, then with a file where the settings' folder should be.
    TempDirectory folder;
    // An ordinary file takes the name the save needs for its folder, so no folder can be made
    // there and the write must fail.
    folder.write("blocked", "a file");
    const char *home = getenv("HOME"), *config = getenv("XDG_CONFIG_HOME");
    // The pointers from `getenv` may become invalid once the environment changes, so the texts are
    // copied first. Later the pointers serve only to tell a variable that was unset from one that
    // was set.
    const std::string kept_home = home ? home : "", kept_config = config ? config : "";
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    set_settings("win32 = { user_settings = \"%APPDATA%/blocked/user.config\" }");
    EXPECT_EQ(eval("return Application.save_user_settings()"), "2");
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    const std::string file = folder.path + "/blocked/user.config";
    EXPECT_EQ(eval("local code, name = Application.save_user_settings() return code .. ' ' .. name"),
              "3 " + file);
    // HOME was only removed, so it needs setting back just when it existed. XDG_CONFIG_HOME was
    // given a new value by this test and therefore has to be removed again if it was unset before.
    if (home) setenv("HOME", kept_home.c_str(), 1);
    if (config)
        setenv("XDG_CONFIG_HOME", kept_config.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    const std::vector<std::string> logged = lines("Application");
    // The first literal is wrapped in `std::string` because the braced list needs one type for all
    // its elements, and the second is already a string.
    for (const std::string &line :
         {std::string("Cannot save_user_settings() because the %APPDATA% directory was not found."),
          "Cannot save_user_settings(): " + file})
        EXPECT_THAT(logged, testing::Contains(line));
}

TEST_F(ApplicationFunctionsTest, PackagesNeedTheirPackageResourceAndGoOnce) {
    // The request fails while no package resource of that name exists, and a failed request must
    // leave nothing in `script_packages`.
    EXPECT_THAT(run("Application.resource_package('p')"), HasSubstr("Package not loaded: p"));
    EXPECT_TRUE(application.script_packages.empty());
    resources.register_type("package");
    // The resource is registered by address, so this local has to stay alive while the scripts
    // below use the package.
    PackageResource listed(allocator);
    listed.resources.push_back({IdString64("unit"), IdString64("crate")});
    add_resource("package", "p", &listed);
    ASSERT_EQ(run("p = Application.resource_package('p')"), "");
    ASSERT_EQ(application.script_packages.size(), 1u);
    // Release takes the package out of the application's list, but the Lua variable `p` remains.
    // Using it afterwards has to raise an error and not reach the destroyed package.
    ASSERT_EQ(run("Application.release_resource_package(p)"), "");
    EXPECT_TRUE(application.script_packages.empty());
    EXPECT_EQ(run("Application.release_resource_package(p)"), "") << "a second release does nothing";
    EXPECT_THAT(run("p:load()"), HasSubstr("released"));
    EXPECT_THAT(run("Application.release_resource_package(1)"), HasSubstr("ResourcePackage"));

    // The package above lists this crate, yet `can_get` stays false until the unit resource itself
    // is added.
    EXPECT_EQ(eval("return Application.can_get('unit', 'crate')"), "false");
    add_unit("crate");
    EXPECT_EQ(eval("return Application.can_get('unit', 'crate')"), "true");
    EXPECT_EQ(eval("return Application.bundled()"), "false");
    EXPECT_EQ(eval("return #Application.all_plugin_names()"), "0");
    EXPECT_THAT(run("Application.get_animation('walk')"), HasSubstr("Animation not loaded: walk"));
}

TEST_F(ApplicationFunctionsTest, PreferenceOrdersHoldTenNamesAtMost) {
    ASSERT_EQ(
        run("Application.set_resource_property_preference_order('a','b','c','d','e','f','g','h','i','j')"),
        "");
    EXPECT_EQ(application.property_preference_count, 10u);
    EXPECT_EQ(application.property_preferences[9], IdString64("j"));
    // Ten names fit and the eleventh makes the call fail. The count is still ten afterwards, and a
    // call without names sets it back to zero.
    EXPECT_THAT(run("Application.set_resource_property_preference_order('a','b','c','d','e','f','g','h','i','"
                    "j','k')"),
                HasSubstr("More than 10 properties specified"));
    EXPECT_EQ(application.property_preference_count, 10u);
    ASSERT_EQ(run("Application.set_resource_property_preference_order()"), "");
    EXPECT_EQ(application.property_preference_count, 0u);
}

TEST_F(ApplicationFunctionsTest, ScriptDataAndTheFlowContext) {
    // The query must not create the path it looks along, which the nil from `get_data('a')` shows.
    // In `set_data` the last argument is the value, as with the user settings.
    EXPECT_EQ(eval("return Application.has_data('a', 'b')"), "false");
    EXPECT_EQ(eval("return Application.get_data('a')"), "nil") << "has_data made nothing";
    ASSERT_EQ(run("Application.set_data('a', 'b', 5)"), "");
    EXPECT_EQ(eval("return Application.has_data('a', 'b')"), "true");
    EXPECT_EQ(eval("return Application.get_data('a', 'b')"), "5");
    for (const char *what : {"world", "level", "unit"})
        EXPECT_EQ(eval(std::string("return Application.flow_callback_context_") + what + "()"), "nil")
            << what;
}

TEST_F(ApplicationFunctionsTest, PlugInNamesComeInLoadOrder) {
    // Static, because the plug-in manager is given their addresses. The empty initialisers leave
    // `get_name` null in `nameless`, which registers like the others but is left out of the list
    // of names.
    static PluginApi second = {}, first = {}, nameless = {};
    second.get_name = [] { return "second"; };
    first.get_name = [] { return "first"; };
    // The order of registration differs from the order of the variables and from the alphabet, so
    // "second,first" can only come from the order of loading.
    for (PluginApi *api : {&second, &nameless, &first})
        ASSERT_TRUE(PluginManager::register_plugin(api, nullptr, nullptr));
    EXPECT_EQ(eval("return table.concat(Application.all_plugin_names(), ',')"), "second,first");
    // Registration is shared by the whole process, and the package test expects to find no plug-in
    // names.
    PluginManager::unload_plugins();
}

// Inside a Flow call the context's world, level and unit; the unit as the handle `Unit` takes.
TEST_F(ApplicationFunctionsTest, TheFlowContextNamesTheRunningGraphsWorldAndUnit) {
    add_unit("crate");
    const UnitReference crate = spawn("crate");
    FlowEnvironment environment(allocator, &application, world, nullptr);
    // The context is given the dereferenced unit, whereas the script variable is pushed from the
    // reference. The equality test below therefore checks that the function turns the unit back
    // into a handle equal to the script's.
    const flow::FlowContext context = {nullptr, nullptr, &environment, unit_reference::dereference(crate)};
    {
        // Makes the context the current one until the closing brace. After the brace the same
        // question must give nil again.
        flow::CallbackContextScope scope(&context);
        push_unit(env->L, crate);
        lua_setglobal(env->L, "crate");
        EXPECT_EQ(eval("return Application.flow_callback_context_unit() == crate"), "true");
        EXPECT_EQ(eval("return Application.flow_callback_context_world() == world"), "true");
        EXPECT_EQ(eval("return Application.flow_callback_context_level()"), "nil");
    }
    EXPECT_EQ(eval("return Application.flow_callback_context_unit()"), "nil");
}

TEST_F(ApplicationFunctionsTest, RenderConfigReadsEveryKindOfSetting) {
    ConfigValue root(memory_globals::default_allocator());
    const char *text = "lod_scale = 1.5 fxaa = true tint = [1, 2] mode = \"soft\"";
    ASSERT_EQ(config::parse(text, u32(strlen(text)), root), nullptr);
    void *block = make_const_config(application.allocator, root).pointer;
    // One block feeds both stores, so settings and caps hold the same four names. It is freed
    // before the first query, so the queries rely on `load` having taken its own copy of the
    // values.
    render_settings::load(render_globals::settings(), ConstConfigItem::root(block));
    render_settings::load(render_globals::caps(), ConstConfigItem::root(block));
    application.allocator.deallocate(block);

    // The new value is passed as text and replaces the 1.5 that was loaded.
    ASSERT_EQ(run("Application.set_render_setting('lod_scale', '2.5')"), "");
    EXPECT_EQ(eval("return Application.render_config('settings', 'lod_scale')"), "2.5");
    EXPECT_EQ(eval("return Application.render_config('settings', 'mode')"), "soft");
    // The array arrives as a Lua table counted from 1, so the sum is 1 + 2 = 3.
    EXPECT_EQ(eval("local t = Application.render_config('settings', 'tint') return t[1] + t[2]"), "3");
    EXPECT_EQ(eval("return Application.render_config('render_caps', 'fxaa')"), "true");
    EXPECT_THAT(run("Application.render_config('caps', 'x')"),
                HasSubstr("Wrong type, use \"settings\" or \"render_caps\""));
    EXPECT_THAT(run("Application.render_config('settings', 'no_such')"),
                HasSubstr("Failed looking up render settings variable: no_such"));
    // One boolean comes back per name asked for, so no names give no results. `lod_scale` holds
    // the number 1.5, not a boolean, and reads as false.
    EXPECT_EQ(eval("return select('#', Application.render_caps())"), "0");
    EXPECT_EQ(
        eval("local a, b = Application.render_caps('fxaa', 'lod_scale') return tostring(a) .. tostring(b)"),
        "truefalse");
    EXPECT_THAT(run("Application.render_caps('nope')"), HasSubstr("The render-cap 'nope', does not exist!"));
    EXPECT_EQ(eval("return #Application.enum_display_modes()"), "0");
    // A second call, so that the count of two below proves the notice is logged on each call and
    // not just the first time.
    ASSERT_EQ(run("Application.enum_display_modes()"), "");
    const std::vector<std::string> lua = lines("Lua");
    EXPECT_EQ(
        std::count(lua.begin(), lua.end(),
                   "Application.enum_display_modes() is deprecated - use DisplayAdapter interface instead."),
        2);
    // Both stores are global and would carry these values into other tests.
    render_globals::settings().clear();
    render_globals::caps().clear();
}

TEST_F(ApplicationFunctionsTest, UtilitiesConvertRefuseAndReport) {
    // The conversions span 64 bits: 18446744073709551615 is 2^64 - 1 and gives sixteen f digits,
    // while the way back reads the same bits as signed and gives -1. A character that is no digit
    // of the base makes the whole result nil. The GUID's 36 characters are 32 digits and 4
    // hyphens.
    const struct {
        const char *call, *result;
    } cases[] = {
        {"Application.dec64_to_hex('255')", "ff"},
        {"Application.dec64_to_hex('12a')", "nil"},
        {"Application.dec64_to_hex('')", "0"},
        {"Application.dec64_to_hex('18446744073709551615')", "ffffffffffffffff"},
        {"Application.hex64_to_dec('ff')", "255"},
        {"Application.hex64_to_dec('0xff')", "255"},
        {"Application.hex64_to_dec('ffffffffffffffff')", "-1"},
        {"Application.hex64_to_dec('fg')", "nil"},
        {"#Application.guid()", "36"},
        {"Application.guid() ~= Application.guid()", "true"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.result) << c.call;

    for (const char *url : {"ftp://x", "HTTP://x", "javascript:alert(1)"})
        EXPECT_THAT(run(std::string("Application.open_url_in_browser('") + url + "')"),
                    HasSubstr("URL must use http or https protocol"));
    EXPECT_THAT(lines("Lua"), testing::Contains("Open url: `ftp://x`"));
    EXPECT_THAT(run("Application.restart_file_log('a', 'b', 'c')"),
                HasSubstr("Too many arguments to Application.restart_file_log"));
    EXPECT_THAT(run("Application.restart_file_log()"), HasSubstr("File logging was not initialized"));
    EXPECT_THAT(run("Application.get_filelog_local()"), HasSubstr("File logging was not initialized"));
    // Adding the same key twice must be accepted. The properties live outside the application,
    // hence the reset that follows.
    ASSERT_EQ(run("Application.add_crash_property('level', 'docks') Application.add_crash_property('level', "
                  "'yard')"),
              "");
    crash_report::reset_for_tests();

    // Static, because the hook is a lambda without captures that can reach no local variable.
    static std::string box;
    // Takes the place of the real dialog, which would otherwise wait for someone to close it. The
    // hook is removed again before the results are checked.
    os::set_message_box_hook(
        [](const char *caption, const char *text, u32) { box = std::string(caption) + "|" + text; });
    ASSERT_EQ(run("Application.quit_with_message('bye')"), "");
    os::set_message_box_hook(nullptr);
    EXPECT_EQ(box, "Fatal Error!|The game will close!\n\nbye");
    // The call returns to the script and only marks the application as quitting; the process
    // itself goes on.
    EXPECT_EQ(application.quit, 1);
    EXPECT_THAT(lines("Application"),
                testing::Contains("Lua signals application exit. using quit_with_message"));
}

TEST_F(ApplicationFunctionsTest, RestartingTheFileLogEndsOneFileAndStartsTheNext) {
    TempDirectory folder;
    const std::string first = folder.file("first.log"), second = folder.file("second.log");
    create_file_log(first.c_str(), nullptr, true);
    EXPECT_EQ(eval("return Application.get_filelog_local()"), first);
    // Restarting writes the end mark into the first file and the version header into the second,
    // as the reads at the end confirm.
    ASSERT_EQ(run("Application.restart_file_log('" + second + "')"), "");
    EXPECT_EQ(eval("return Application.get_filelog_local()"), second);
    ASSERT_EQ(run("Application.restart_file_log('')"), "") << "an empty path keeps the current one";
    EXPECT_EQ(eval("return Application.get_filelog_local()"), second);
    // The file log is closed before its files are read, and the sink is then pointed at `log`
    // again so that messages do not go to the destroyed file log.
    destroy_file_log();
    logging::set_sink(&log);
    EXPECT_THAT(folder.read("first.log"), HasSubstr("[Log end]"));
    EXPECT_THAT(folder.read("second.log"), HasSubstr("[Log version] 1"));
}

// While a mod's package is out, scripts write only below the user-data folder; the setting turns
// that off.
TEST_F(ApplicationFunctionsTest, ModsWriteOnlyInsideTheUserDataFolder) {
    TempDirectory folder;
    const char *old_config = getenv("XDG_CONFIG_HOME");
    const std::string kept = old_config ? old_config : "";
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    add_unit("crate");
    push_unit(env->L, spawn("crate"));
    lua_setglobal(env->L, "crate");
    // `outside` is a sibling of the folder whose path begins with the folder's own path. A plain
    // comparison of prefixes would let it through, so the check has to respect the folder's
    // boundary.
    const std::string inside = folder.file("inside.obj"), outside = folder.path + "_outside.obj";
    // A null entry is enough to make the list non-empty. The write check must therefore work
    // without following the pointer.
    application.mod_packages.push_back(nullptr);
    for (const std::string &path : {outside, folder.path + "/../x.obj", std::string("relative.obj")})
        EXPECT_THAT(run("Application.export_mesh_geometry('" + path + "', crate)"),
                    HasSubstr("Mods may only write inside the user-data folder"))
            << path;
    EXPECT_THAT(run("Application.save_render_target('output', '" + outside + "')"),
                HasSubstr("Mods may only write inside the user-data folder"));
    // The refusal has to come before the file is opened, so not even an empty file may be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A table of units is accepted as well, and the entries that are not units, here 5 and 'x', do
    // not make the call fail.
    ASSERT_EQ(run("Application.export_mesh_geometry('" + inside + "', { crate, 5, 'x' })"), "");
    EXPECT_TRUE(std::filesystem::exists(inside));
    // The mod entry is still in the list, so the same path that was refused above is now allowed
    // by the setting alone.
    set_settings("mod_sandbox = false");
    ASSERT_EQ(run("Application.export_mesh_geometry('" + outside + "', crate)"), "");
    EXPECT_TRUE(std::filesystem::exists(outside));
    // This file lies beside the temporary folder, not in it, so it is removed by hand.
    std::filesystem::remove(outside);
    application.mod_packages.clear();
    if (old_config)
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Lua from a mod's package that is out runs without io, os and ffi and the ways back to them; the
// game's own scripts keep everything, and the setting turns the sandbox off.
TEST_F(ApplicationFunctionsTest, ModScriptsRunWithoutIoOsAndFfi) {
    // Holds the bytes the resources point to. When the outer vector grows it moves the inner ones,
    // and a moved vector keeps its buffer, so addresses handed out earlier stay valid.
    std::vector<std::vector<char>> blocks;
    auto add_lua = [&](const char *name, const std::string &chunk) {
        // A Lua resource here is a header of 12 bytes followed by the source text. The first 4
        // bytes hold the length of the text and the other 8 stay zero.
        std::vector<char> block(12 + chunk.size());
        const u32 size = u32(chunk.size());
        memcpy(block.data(), &size, 4);
        memcpy(block.data() + 12, chunk.data(), chunk.size());
        blocks.push_back(std::move(block));
        add_resource("lua", name, blocks.back().data());
    };
    // Returns the names of everything it can still reach, joined by spaces. It tries plain lookup,
    // `rawget`, which skips metatables, the metatable of `_G`, and `require`. A `getmetatable`
    // result of false means the real metatable is hidden behind a `__metatable` field. The global
    // it sets lets the test see where a mod's writes end up.
    const std::string probe =
        "local found = {} "
        "for _, name in ipairs({'io', 'os', 'ffi', 'debug', 'package', 'getfenv', 'setfenv', 'loadstring', "
        "'lua_require'}) do if _G[name] ~= nil then found[#found + 1] = name end end "
        "if rawget(_G, 'io') ~= nil then found[#found + 1] = 'rawget' end "
        "if getmetatable(_G) ~= false then found[#found + 1] = 'metatable' end "
        "local ok = pcall(require, 'ffi') if ok then found[#found + 1] = 'require ffi' end "
        "defined_by_mod = true "
        "return table.concat(found, ' '), type(print), type(string.format)";
    // Both resources hold the same text, and only 'mods/probe' is listed in the package below. Any
    // difference in their results comes from that listing.
    add_lua("mods/probe", probe);
    add_lua("game/probe", probe);
    mod_sandbox::install(*env, application);
    ResourcePackage package(memory_globals::default_allocator(), &resources, 1);
    package.add_loose_part()->resources.push_back({IdString64("lua"), IdString64("mods/probe")});
    application.mod_packages.push_back(&package);

    // The dot in the module name becomes the slash of the resource name.
    EXPECT_EQ(eval("return require('mods.probe')"), "") << "nothing of the list is in reach";
    EXPECT_EQ(eval("return tostring(defined_by_mod)"), "true") << "a mod's globals reach the game";
    // The probe returns three values, and the inner parentheses keep only the first, the list of
    // names.
    EXPECT_EQ(eval("return (dofile('mods/probe'))"), "") << "dofile too";
    const std::string game = eval("return (dofile('game/probe'))");
    EXPECT_THAT(game, HasSubstr("io os ")) << "the game's own scripts keep everything";
    EXPECT_THAT(game, HasSubstr("require ffi"));
    // The package is still out, so only the setting can account for the names the probe finds now.
    set_settings("mod_sandbox = false");
    EXPECT_NE(eval("return (dofile('mods/probe'))"), "");
    // The list points to the local `package` and is emptied before that object goes out of scope.
    application.mod_packages.clear();
    env->chunk_sandboxed = nullptr;
}

} // namespace
} // namespace tarrowen::test
