// Both engines on the release run "hostile_calls": every function of every module table called with
// no arguments, nil, a unit, a destroyed unit, a destroyed unit's light, a released world, a navigation bot,
// huge and negative integers, NaN, the infinities, an empty string, a 1 MB string and an object of every
// kind a released world handed out, from init, update and a ray's callback. Each call returns or
// raises a Lua error: the run ends as the script ends it. A viewport made after a released world's
// is never taken for it.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

class HostileCallsRunTest : public testing::TestWithParam<const char *> {};

TEST_P(HostileCallsRunTest, EveryFunctionReturnsOrRaisesOnHostileArguments) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, fs::path(ULM_RELEASE_RUNS) / "hostile_calls");
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    fs::create_directories(source / "nav");
    ASSERT_EQ(run_in(folder.path, {tool.string(), (source / "nav" / "arena.navdata").string()}).status, 0);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    copy_navigation_plugin(folder.path);
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, GetParam())}, true);
    const std::string all = run.errors + run.log;
    EXPECT_EQ(run.status, 0) << all;
    // Application.restart_file_log moves the log: the script writes its own lines to the standard error.
    expect_in_order(all, {"Hostile calls: a released viewport is refused: ", "Accessing a released Viewport.",
                          "Hostile calls: ", " functions, ", " calls from init, ", " from update, ",
                          " from a ray's callback", "Hostile calls: shut down"});
    for (const char *crash : {"<<Crash>>", "runtime error:", "AddressSanitizer"})
        EXPECT_EQ(all.find(crash), std::string::npos) << crash << "\n" << all;
}

INSTANTIATE_TEST_SUITE_P(BothEngines, HostileCallsRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
