// The built engine on a copy of the sample with two spined crates, a level of two overlapping
// volumes and blood balls: the camera beside the left crate's spine fades it to the clear colour
// until it leaves the fade system, a ball flies 2 m in 0.5 s, and the layout walks and the
// environment choice answer the boot script.
#include "engine_run_support.h"

#include <cstdlib>

namespace tarrowen::test {
namespace {

const char *const ENGINE_OPTIMIZED_EFFECTS_OVERLAY = ULM_RELEASE_RUNS "/engine_optimized_effects";

bool near_clear_colour(const std::vector<int> &rgb) {
    const int clear[3] = {140, 191, 242}; // 0.55, 0.75, 0.95
    for (int i = 0; i < 3; ++i)
        if (std::abs(rgb[i] - clear[i]) > 2) return false;
    return true;
}

TEST(EngineOptimizedEffectsRunTest, FadingBloodBallsLayoutAndEnvironments) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ENGINE_OPTIMIZED_EFFECTS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log, {
                                 "[Lua] Effects: layout direct -40 -80 0, 211 -78 3, 210 -70 3",
                                 "[Lua] Effects: layout cached -40 -80 0, 211 -78 3, 210 -70 3",
                                 "[Lua] Effects: environment a b nil",
                                 "[Lua] Effects: saved before.dds",
                                 "[Lua] Effects: saved faded.dds",
                                 "[Lua] Effects: fourth blood ball nil",
                                 "[Lua] Effects: blood ball moved 2.0 m along x",
                                 "[Lua] Effects: blood ball alive false",
                                 "[Lua] Effects: saved after.dds",
                             });

    const fs::path dir(folder.path);
    const SavedImage before = read_dds(dir / "before.dds"), faded = read_dds(dir / "faded.dds"),
                     after = read_dds(dir / "after.dds");
    ASSERT_EQ(before.width, faded.width);
    ASSERT_EQ(before.height, faded.height);
    // The faded crate stands left of the centre and turns to the clear colour; the right one stays.
    u32 faded_left = 0, other = 0, restored = 0;
    for (u32 y = 0; y < faded.height; ++y)
        for (u32 x = 0; x < faded.width; ++x) {
            const std::vector<int> b = before.rgb(x, y), f = faded.rgb(x, y);
            if (b == f) continue;
            if (x < faded.width / 2 && near_clear_colour(f))
                ++faded_left;
            else
                ++other;
            if (after.rgb(x, y) == b) ++restored;
        }
    EXPECT_GT(faded_left, 20u) << "the faded crate's pixels show the clear colour";
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(restored, faded_left) << "the crate shows again once it leaves the fade system";
}

} // namespace
} // namespace tarrowen::test
