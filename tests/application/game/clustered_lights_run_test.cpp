// The built engine on tests/release_runs/clustered_lights: a red omni light and a green
// shadow-casting spot light, both taken by a clustered shading generator and lit forward by the
// ground's clustered material; the crate shadows the spot. And tests/release_runs/unit_light_names:
// a unit's two lights of one name, each lit where it stands.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const CLUSTERED_LIGHTS_OVERLAY = ULM_RELEASE_RUNS "/clustered_lights";
const char *const UNIT_LIGHT_NAMES_OVERLAY = ULM_RELEASE_RUNS "/unit_light_names";

TEST(ClusteredLightsRunTest, EachLightAddsItsColourOnceWhereItReachesAndTheCrateShadowsTheSpot) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, CLUSTERED_LIGHTS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    expect_in_order(run.log, {"[Lua] Clustered lights: saved clustered.dds"});
    const SavedImage image = read_dds(fs::path(folder.path) / "clustered.dds");
    ASSERT_EQ(image.width, 320u);
    const u32 ambient = 13; // the ground's own 0.05

    // Under the omni light, 1 m above the ground: 0.05 + 0.8 * (1 - 1 / 4) of red, once.
    const std::vector<int> omni = image.mean_rgb(190, 185);
    EXPECT_NEAR(omni[0], 166, 12) << "a light counted twice would double its share";
    EXPECT_LE(omni[1], int(ambient) + 4);
    // Inside the spot's cone, out of the omni light's reach: green alone.
    const std::vector<int> spot = image.mean_rgb(120, 170);
    EXPECT_GT(spot[1], 120);
    EXPECT_LE(spot[0], int(ambient) + 4);
    // Where both reach: their sum.
    const std::vector<int> both = image.mean_rgb(163, 178);
    EXPECT_GT(both[0], 60);
    EXPECT_GT(both[1], 60);
    // East of the crate its shadow keeps the spot's green off the ground, lit just north and south.
    for (auto [x, y] : {std::pair<u32, u32>{175, 160}, {180, 162}})
        EXPECT_LE(image.mean_rgb(x, y)[1], int(ambient) + 4) << x << " " << y;
    for (auto [x, y] : {std::pair<u32, u32>{170, 156}, {178, 170}})
        EXPECT_GT(image.mean_rgb(x, y)[1], 80) << x << " " << y;
    // Far ground, out of both lights' reach.
    for (int c : image.mean_rgb(160, 100))
        EXPECT_LE(c, int(ambient) + 4);
}

TEST(ClusteredLightsRunTest, TwoLightsOfOneNameInAUnitEachLightTheGroundWhereTheyStand) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, UNIT_LIGHT_NAMES_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Light names: saved light_names.dds"});
    const SavedImage image = read_dds(fs::path(folder.path) / "light_names.dds");
    ASSERT_EQ(image.width, 320u);
    // The red lamp west, the blue east, 1.5 m above the ground; the ground's own 0.05 elsewhere.
    const std::vector<int> west = image.mean_rgb(135, 132), east = image.mean_rgb(185, 132);
    EXPECT_GT(west[0], 200);
    EXPECT_LE(west[2], 20);
    EXPECT_GT(east[2], 200);
    EXPECT_LE(east[0], 20);
    for (int c : image.mean_rgb(60, 200))
        EXPECT_LE(c, 17);
}

} // namespace
} // namespace tarrowen::test
