// The built engine on a copy of the sample whose boot script, once the crates rest, asks for them
// through an immediate overlap, a deferred overlap and a sphere swept down through the stack.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/physics_queries";

TEST(PhysicsQueriesRunTest, OverlapsAndASweepFindTheRestingCrates) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    fs::copy(OVERLAY, source, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(source / "expect.txt");
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The stack is crates 1 (bottom) to 3 (top): the sweep meets them from the top down, then the ground.
    expect_in_order(run.log, {"[Lua] Physics queries: immediate overlap found 1: crate 1",
                              "[Lua] Physics queries: sweep hit 1: crate 3 at",
                              "[Lua] Physics queries: sweep hit 2: crate 2 at",
                              "[Lua] Physics queries: sweep hit 3: crate 1 at",
                              "[Lua] Physics queries: sweep hit 4: ground at",
                              "[Lua] Physics queries: overlap callback before the next update: nil",
                              "[Lua] Physics queries: overlap callback received 3 actors"});
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
}

} // namespace
} // namespace tarrowen::test
