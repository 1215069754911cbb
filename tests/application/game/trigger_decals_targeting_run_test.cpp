// The built engine on a copy of the sample with a level holding the trigger volume "pit": a crate
// dropped into it is reported entering and, teleported out, leaving; decals keep to their setting's
// limit and reuse hidden units; smart targeting picks the crate aimed at.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/trigger_decals_targeting";

TEST(TriggerDecalsTargetingRunTest, VolumesReportTheCrateDecalsKeepTheirLimitAndTheAimedCrateIsPicked) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    const char *const P = "[Lua] Trigger decals targeting: ";
    std::vector<std::string> lines;
    for (const char *line :
         {"inside at start false", "decal units after four adds 3", "decal units after expiry and one add 3",
          "enter true 2 1 the pit", "inside after the drop true",
          "targets 2 first is the aimed crate true at", "faller fell true, its decal followed true",
          "exit true the pit", "inside after the teleport false", "screen score off target 0", "shut down"})
        lines.push_back(P + std::string(line));
    expect_in_order(run.log, lines);
    // Each callback ran once.
    for (const char *once : {"enter true", "exit true"}) {
        const std::string text = P + std::string(once);
        const size_t first = run.log.find(text);
        EXPECT_EQ(run.log.find(text, first + 1), std::string::npos) << once;
    }
}

} // namespace
} // namespace tarrowen::test
