// Runs the built engine on the sample game, as tools/run.sh does, in a temporary folder.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

TEST(GameSampleRunTest, TheBuiltSampleLogsUpdatesTenFramesAndQuitsWithExitCodeZero) {
    TempDirectory folder;
    copy_sample(folder.path);
    // The release navigation plug-in, as the engine finds it beside itself: the sample's bot walks.
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});

    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
    expect_in_order(run.log, {
                                 "[Log version] 1",
                                 // Logged before the file opened: the log still starts at the start.
                                 "[MAIN] STARTUP: logging_initialized",
                                 "[Application] STARTUP: load_plugins",
                                 "[Application] STARTUP: setup_console_logging",
                                 "[Application] STARTUP: game init",
                                 "[Lua] Sample game: started",
                                 "[Lua] Sample game: bot path of 7 nodes",
                                 "[Lua] Sample game: 10 frames updated, walker at (0.333333, 0.666667, 0)",
                                 "[Lua] Sample game: bot at (3.49, 11.62)",
                                 "[Application] Lua signals application exit.",
                                 "[Lua] Sample game: shut down after 10 frames",
                                 "[Log end]",
                             });
}

TEST(GameSampleRunTest, ABootScriptWithoutUpdateEndsTheFirstFrameWithAScriptErrorReport) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                 "win32 = { local_console_log = \"sample_game.log\" }\n");
    folder.write("source/scripts/boot.lua", "function init() print('started') end\n");
    ASSERT_EQ(write_game_data(source, folder.path), 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0x03) << run.errors << run.log; // the low byte of 0xFA718003
    expect_in_order(run.log, {"[Lua] started", "<<Lua Error>>",
                              "attempt to call a nil value: global function `update` is not defined",
                              "<<Script Error>>",
                              "attempt to call a nil value: global function `update` is not defined",
                              "<</Script Error>>", "Exit code 0xFA718003"});
    EXPECT_NE(
        run.errors.find("Lua Error: attempt to call a nil value: global function `update` is not defined"),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(run.log.find("[Lua] shut"), std::string::npos);
}

// Hostile scripts, data and plug-in files against the built engine: each run ends with a defined
// exit status and its message, never with a crash report.
TEST(GameSampleRunTest, HostileScriptsDataAndPluginsEndWithTheirStatusAndMessage) {
    const struct Case {
        const char *what;
        const char *settings; // added to settings.ini
        const char *boot;
        int status;
        const char *message;
    } cases[] = {
        {"nested coroutines", "",
         "function init()\n"
         "  local co\n"
         "  co = function(n) return coroutine.wrap(function() return co(n + 1)() end) end\n"
         "  co(1)()\n"
         "end\n",
         0x03, "C stack overflow"},
        {"endless allocation", "lua_memory_limit_mb = 32\n",
         "function init()\n"
         "  local t = {}\n"
         "  while true do t[#t + 1] = string.rep('x', 1000) .. #t end\n"
         "end\n",
         0x03, "not enough memory"},
        {"damaged lua resource", "", "function init() require('scripts/helper') end\n", 0x03, "is damaged"},
        {"cut-short plug-in", "",
         "function init() end\nfunction update() trw.Application.quit() end\nfunction render() end\n"
         "function shutdown() end\n",
         // The broken file is named with its reason and skipped; the game still runs.
         0x00, "Failed loading plugin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::create_directories(source / "scripts");
        folder.write(
            "source/settings.ini",
            std::string("boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                        "win32 = { local_console_log = \"sample_game.log\" }\n") +
                c.settings);
        folder.write("source/scripts/boot.lua", c.boot);
        folder.write("source/scripts/helper.lua", "return 'HELPER_MARKER'\n");
        ASSERT_EQ(write_game_data(source, folder.path), 0);
        // The helper's length word claims far more than the resource holds.
        for (const auto &e : fs::recursive_directory_iterator(fs::path(folder.path) / "data")) {
            if (!e.is_regular_file() || read_whole_file(e.path()).find("HELPER_MARKER") == std::string::npos)
                continue;
            std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
            const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
            f.write(huge, 4);
        }
        // A copy of a real plug-in cut short, as an interrupted copy would leave it: its headers
        // stay, its segments do not (a fraction of the file could still hold every segment when
        // debug information makes up the rest).
        fs::create_directories(fs::path(folder.path) / "plugins");
        const fs::path cut = fs::path(folder.path) / "plugins" / "cut_short.so";
        fs::copy_file(bin_folder().parent_path() / "test_plugins" / "test_plugin_client.so", cut);
        fs::resize_file(cut, 1024);

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        const std::string all = run.errors + run.log;
        EXPECT_EQ(run.status, c.status) << all;
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << all;
        }
        for (const char *crash : {"<<Crash>>", "Crash in exception handler", "Stack overflow"})
            EXPECT_EQ(all.find(crash), std::string::npos) << crash << "\n" << all;
    }
}

} // namespace
} // namespace tarrowen::test
