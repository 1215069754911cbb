// The built engine on tests/release_runs/terrain_heights: a terrain raised by a PNG height map, its
// left half laid with a second colour by a blend mask, drawn lit as four patches seen from above,
// and a crate that falls onto its mound and rests on the height map's field; and on
// tests/release_runs/terrain_textures: a flat terrain of two textured layers.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const TERRAIN_OVERLAY = ULM_RELEASE_RUNS "/terrain_heights";

// The terrain's square in the frame (x runs right, y down; +y of the world is up).
enum : u32 { LEFT = 72, RIGHT = 247, TOP = 32, BOTTOM = 207 };

void expect_colour(const SavedImage &image, u32 x, u32 y, std::vector<int> expected) {
    const std::vector<int> got = image.rgb(x, y);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], expected[k], 3) << x << " " << y << " channel " << k;
}

TEST(TerrainRunTest, AHeightMapRaisesALitTerrainWithItsBlendMasksLayerAndHoldsACrate) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, TERRAIN_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    // Without the terrain's field the crate would fall to the floor of the mound's plain (0.50).
    // A ray down onto the plain reads the terrain's value of that name, 0 for a name it has not.
    expect_in_order(run.log, {"[Lua] Terrain: saved terrain.dds",
                              "[Lua] Terrain: the crate rests on the mound at 2.50",
                              "[Lua] Terrain: footstep 3, grip 0, off the terrain 0"});
    const SavedImage image = read_dds(fs::path(folder.path) / "terrain.dds");
    ASSERT_EQ(image.width, 320u);

    // The patches cover the square where they meet: no pixel of the sky shows through.
    const std::vector<int> sky = image.rgb(5, 5);
    for (u32 y = TOP + 2; y <= BOTTOM - 2; y += 3)
        for (u32 x = LEFT + 2; x <= RIGHT - 2; x += 3)
            ASSERT_NE(image.rgb(x, y), sky) << x << " " << y;
    EXPECT_EQ(image.rgb(LEFT - 3, 120), sky);
    EXPECT_EQ(image.rgb(160, TOP - 3), sky);
    // The plain, lit from above by the sun (0.25 + 0.75 x 0.8): the layer's green left, the
    // material's brown right.
    expect_colour(image, 100, 180, {44, 153, 44});
    expect_colour(image, 220, 180, {131, 98, 65});
    // The mound's slope towards the sun (down and left of its top) is brighter than the plain,
    // the one away from it darker.
    EXPECT_GT(image.rgb(175, 105)[0], 131 + 15);
    EXPECT_LT(image.rgb(213, 59)[0], 131 - 50);
}

// The material's own texture, red and blue stripes across x, where the blend mask is black (the
// right half), and its layer's, green and yellow stripes along y, where it is red (the left half):
// each repeats every metre from the terrain's left and top edges, lit by 0.85 from above.
TEST(TerrainRunTest, LayerTexturesRepeatEveryMetreWhereTheBlendMaskLaysThem) {
    TempDirectory folder;
    const fs::path source =
        sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ULM_RELEASE_RUNS "/terrain_textures");
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    const SavedImage image = read_dds(fs::path(folder.path) / "terrain.dds");
    ASSERT_EQ(image.width, 320u);
    // Pixels per metre, and the pixel a distance in metres from the terrain's left or top edge.
    const float metre = float(RIGHT - LEFT) / 16;
    const auto at = [&](u32 edge, float metres) { return u32(float(edge) + metre * metres + 0.5f); };
    for (u32 n = 9; n < 15; ++n) {
        expect_colour(image, at(LEFT, n + 0.25f), 120, {217, 0, 0});
        expect_colour(image, at(LEFT, n + 0.75f), 120, {0, 0, 217});
    }
    for (u32 n = 2; n < 14; ++n) {
        expect_colour(image, 110, at(TOP, n + 0.25f), {0, 217, 0});
        expect_colour(image, 110, at(TOP, n + 0.75f), {217, 217, 0});
    }
}

} // namespace
} // namespace tarrowen::test
