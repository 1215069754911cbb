// Runs the built engine on a copy of the sample game with the arena's nav data, the release
// navigation plug-in and the files of the release run "ai_locomotion_update": in a hosted session,
// units moved by the AI locomotion update each frame (walking 5 m, off a platform, back onto the
// navigation mesh) and a husk following a game object the script moves.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

TEST(AiLocomotionUpdateRunTest, UnitsWalkByTheLocomotionUpdateAndAHuskFollowsItsObject) {
    TempDirectory folder;
    const fs::path overlay = fs::path(ULM_RELEASE_RUNS) / "ai_locomotion_update";
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, overlay);
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    fs::create_directories(source / "nav");
    ASSERT_EQ(run_in(folder.path, {tool.string(), (source / "nav" / "arena.navdata").string()}).status, 0);
    ASSERT_EQ(write_game_data(source, folder.path), 0);
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The release run's expectations hold for this engine too.
    std::istringstream expect(read_whole_file(overlay / "expect.txt"));
    std::vector<std::string> in_order;
    for (std::string line; std::getline(expect, line);) {
        if (line.rfind("log: ", 0) == 0) in_order.push_back(line.substr(5));
        if (line.rfind("not: ", 0) == 0)
            EXPECT_EQ(run.log.find(line.substr(5)), std::string::npos) << run.log;
    }
    ASSERT_FALSE(in_order.empty());
    expect_in_order(run.log, in_order);
}

} // namespace
} // namespace tarrowen::test
