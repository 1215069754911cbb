// Runs the built engine on the sample game, as tools/run.sh does, in a temporary folder.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

TEST(GameSampleRunTest, TheBuiltSampleLogsUpdatesTenFramesAndQuitsWithExitCodeZero) {
    TempDirectory folder;
    copy_sample(folder.path);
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
                                 "[Lua] Sample game: 10 frames updated, walker at (0.333333, 0.666667, 0)",
                                 "[Application] Lua signals application exit.",
                                 "[Lua] Sample game: shut down after 10 frames",
                                 "[Log end]",
                             });
}

TEST(GameSampleRunTest, ABootScriptWithoutUpdateEndsTheFirstFrameWithAScriptErrorReport) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini", "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\n"
                                        "win32 = { local_console_log = \"sample_game.log\" }\n");
    folder.write("source/scripts/boot.lua", "function init() print('started') end\n");
    ASSERT_EQ(write_game_data(source, folder.path), 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)}, true);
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

} // namespace
} // namespace tarrowen::test
