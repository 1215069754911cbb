// The built engine on a game that streams every level of a texture immediately and quits on the
// next update: nothing the GPU may still read is freed at shutdown. The fault showed in a few
// runs of many, so the game plays twenty times.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The executable is the parameter: both free what the GPU reads only after it is done.
class ImmediateStreamingRunTest : public testing::TestWithParam<const char *> {};

TEST_P(ImmediateStreamingRunTest, QuittingWhileLevelsStreamInShutsDownCleanlyEveryTime) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ULM_RELEASE_RUNS "/immediate_streaming_quit");
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const std::string engine = copy_engine(folder.path, GetParam());
    for (int run_index = 0; run_index < 20; ++run_index) {
        const EngineRun run = run_in(folder.path, {engine});
        ASSERT_EQ(run.status, 0) << "run " << run_index << "\n" << run.errors << run.log;
        for (const char *bad : {"warning:", "error:", "Crash"})
            ASSERT_EQ((run.errors + run.log).find(bad), std::string::npos)
                << "run " << run_index << ": " << bad << "\n"
                << run.errors << run.log;
        expect_in_order(run.log, {"Immediate streaming: quit", "Immediate streaming: shut down"});
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ImmediateStreamingRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
