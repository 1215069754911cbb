// The built engine on a copy of the sample with a level holding the trigger volume "pit": a crate
// dropped into it is reported entering and, teleported out, leaving; decals keep to their setting's
// limit and reuse hidden units; smart targeting picks the crate aimed at and draws its marker into a
// screen GUI, seen in the saved frame.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const TRIGGER_DECALS_TARGETING_OVERLAY = ULM_RELEASE_RUNS "/trigger_decals_targeting";

TEST(TriggerDecalsTargetingRunTest, VolumesReportTheCrateDecalsKeepTheirLimitAndTheAimedCrateIsPicked) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, TRIGGER_DECALS_TARGETING_OVERLAY);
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
          "exit true the pit", "inside after the teleport false", "saved targeting_before.dds",
          "screen score off target 0", "saved targeting_after.dds", "marker at", "shut down"})
        lines.push_back(P + std::string(line));
    expect_in_order(run.log, lines);
    // The marker, 10 pixels square from the target's screen point up and right, shows red over the
    // ground; the rectangles round it tint it; far left of them the frame is as before.
    const size_t at = run.log.find("marker at ");
    ASSERT_NE(at, std::string::npos);
    float sx = 0, sy = 0;
    ASSERT_EQ(sscanf(run.log.c_str() + at, "marker at %f %f", &sx, &sy), 2);
    const SavedImage before = read_dds(fs::path(folder.path) / "targeting_before.dds");
    const SavedImage after = read_dds(fs::path(folder.path) / "targeting_after.dds");
    ASSERT_EQ(after.width, 320u);
    ASSERT_EQ(before.width, 320u);
    const u32 x = u32(sx), y = u32(240 - sy); // the image's rows run down
    const std::vector<int> marker = after.rgb(x + 3, y - 3), ground = before.rgb(x + 3, y - 3);
    EXPECT_GT(marker[0], ground[0] + 60);
    EXPECT_GT(marker[0], marker[1] + 40);
    EXPECT_NE(after.rgb(x - 30, y), before.rgb(x - 30, y));
    EXPECT_EQ(after.rgb(x - 110, y), before.rgb(x - 110, y));
    // Each callback ran once.
    for (const char *once : {"enter true", "exit true"}) {
        const std::string text = P + std::string(once);
        const size_t first = run.log.find(text);
        EXPECT_EQ(run.log.find(text, first + 1), std::string::npos) << once;
    }
}

} // namespace
} // namespace tarrowen::test
