// The built engine on tests/release_runs/cached_shadows: a static crate's shadow from a spot light
// through a cached atlased shadow mapping. The shadow stays while the light stands still and
// follows the light when it moves, its tile cleared by the clear pass and drawn again.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const CACHED_SHADOWS_OVERLAY = ULM_RELEASE_RUNS "/cached_shadows";

TEST(CachedShadowsRunTest, AStillLightKeepsItsCachedShadowAndAMovedOneRedrawsIt) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, CACHED_SHADOWS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    expect_in_order(run.log,
                    {"[Lua] Cached shadows: saved still_4.dds", "[Lua] Cached shadows: saved still_16.dds",
                     "[Lua] Cached shadows: saved moved_24.dds"});
    const fs::path dir(folder.path);
    const SavedImage still_4 = read_dds(dir / "still_4.dds"), still_16 = read_dds(dir / "still_16.dds"),
                     moved = read_dds(dir / "moved_24.dds");
    ASSERT_EQ(still_4.width, 320u);
    const int dark = 13 + 4; // the ground's own 0.05, unlit
    using Pixel = std::pair<u32, u32>;
    // The light west of the crate: the shadow falls east of it, lit ground north and south of it.
    const std::vector<Pixel> east_shadow = {{175, 160}, {180, 162}}, east_lit = {{170, 156}, {178, 170}};
    // Moved east of the crate: the shadow falls west.
    const std::vector<Pixel> west_shadow = {{145, 160}, {140, 165}}, west_lit = {{148, 153}, {148, 172}};
    for (const SavedImage *still : {&still_4, &still_16}) {
        for (auto [x, y] : east_shadow)
            EXPECT_LE(still->mean_rgb(x, y)[1], dark) << x << " " << y;
        for (auto [x, y] : east_lit)
            EXPECT_GT(still->mean_rgb(x, y)[1], 80) << x << " " << y;
    }
    // The cached map kept from update 4 to 16 gives the same frame.
    for (const std::vector<Pixel> *set : {&east_shadow, &east_lit, &west_shadow, &west_lit})
        for (auto [x, y] : *set)
            EXPECT_NEAR(still_4.mean_rgb(x, y)[1], still_16.mean_rgb(x, y)[1], 2) << x << " " << y;
    // A stale cached map would keep the old shadow.
    for (auto [x, y] : east_shadow)
        EXPECT_GT(moved.mean_rgb(x, y)[1], 80) << x << " " << y;
    for (auto [x, y] : west_shadow)
        EXPECT_LE(moved.mean_rgb(x, y)[1], dark) << x << " " << y;
    for (auto [x, y] : west_lit)
        EXPECT_GT(moved.mean_rgb(x, y)[1], 80) << x << " " << y;
}

} // namespace
} // namespace tarrowen::test
