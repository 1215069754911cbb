// The built engine on games that stream a texture's levels and quit: nothing the GPU may still
// read is freed at shutdown. The faults showed in a few runs of many, so each game plays twenty
// times.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// Plays the release run's game twenty times on the executable: each exits 0 with no warning, error
// or crash and logs the lines in order.
void play_twenty_times(const char *game, const char *executable, const std::vector<std::string> &lines) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, fs::path(ULM_RELEASE_RUNS) / game);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const std::string engine = copy_engine(folder.path, executable);
    for (int run_index = 0; run_index < 20; ++run_index) {
        const EngineRun run = run_in(folder.path, {engine});
        ASSERT_EQ(run.status, 0) << "run " << run_index << "\n" << run.errors << run.log;
        for (const char *bad : {"warning:", "error:", "Crash"})
            ASSERT_EQ((run.errors + run.log).find(bad), std::string::npos)
                << "run " << run_index << ": " << bad << "\n"
                << run.errors << run.log;
        expect_in_order(run.log, lines);
    }
}

// The executable is the parameter: both free what the GPU reads only after it is done.
class ImmediateStreamingRunTest : public testing::TestWithParam<const char *> {};

// Every level of a texture asked for immediately on the sample's level, and a quit on the next
// update: the levels may still be on their way to the GPU.
TEST_P(ImmediateStreamingRunTest, QuittingWhileLevelsStreamInShutsDownCleanlyEveryTime) {
    play_twenty_times("immediate_streaming_quit", GetParam(),
                      {"Immediate streaming: quit", "Immediate streaming: shut down"});
}

// A streamed texture drawn into a 1280 x 720 target until every level is in, then a quit: the
// GPU is still drawing the last frames with it when its package unloads.
TEST_P(ImmediateStreamingRunTest, AStreamedTextureDrawnLargeShutsDownCleanlyEveryTime) {
    play_twenty_times("streamed_texture_exit", GetParam(),
                      {"Streamed texture exit: every level in", "Streamed texture exit: quit",
                       "Streamed texture exit: shut down"});
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ImmediateStreamingRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
