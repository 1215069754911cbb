// The built engine on a copy of the sample with six animated arms round a camera: bone levels of
// detail stop the arm behind the camera, one arm turns to its wanted velocity, and the main path
// and utility considerations answer the boot script.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const ENGINE_OPTIMIZED_OVERLAY = ULM_RELEASE_RUNS "/engine_optimized";

TEST(EngineOptimizedRunTest, BoneLodStopsTheArmBehindTheCameraAndTheQueriesAnswer) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ENGINE_OPTIMIZED_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(
        run.log, {
                     "[Lua] EngineOptimized: main path length 30 breaks 1 1 2 4 point 15 2 closest 12 12 1 2",
                     "[Lua] EngineOptimized: utility indices 0 1 2 spline 1 0.5 0.5 condition 1 0",
                     "[Lua] EngineOptimized: facing yaw 90.0",
                     "[Lua] EngineOptimized: near arm moved true, arm behind moved false",
                     "[Lua] EngineOptimized: shut down",
                 });
}

} // namespace
} // namespace tarrowen::test
