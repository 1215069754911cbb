// Runs the built engine with the release navigation plug-in over the arena's nav data: a boot
// script drops a box obstacle across the bot's straight way, waits for the world to cut it out of
// the mesh, asks a new path and walks it round the box to the goal (the boot script of the release
// run obstacle_repath, which the optimised engine plays too).
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

TEST(NavigationObstacleRunTest, ABoxDroppedByTheBootScriptIsWalkedRound) {
    TempDirectory folder;
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    ASSERT_EQ(
        run_in(folder.path, {tool.string(), (fs::path(folder.path) / "source/nav/arena.navdata").string()})
            .status,
        0);
    const EngineRun run = run_navigation_game(
        folder, read_whole_file(fs::path(ULM_RELEASE_RUNS) / "obstacle_repath" / "scripts" / "boot.lua"));
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
    expect_in_order(run.log, {"[Lua] Obstacle: first path of 2 nodes", "[Lua] Obstacle: new path of ",
                              " nodes (longer), 0 inside the box",
                              "[Lua] Obstacle: bot reached its goal, 0 frames inside the box",
                              "Lua signals application exit.", "[Log end]"});
    EXPECT_EQ(run.log.find("Obstacle: bot lost"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test
