// The built engine on a copy of the sample whose boot script recolours one crate through its
// materials' "color", hides another and narrows the camera through its properties.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const UNIT_MATERIALS_OVERLAY = ULM_RELEASE_RUNS "/unit_materials";

// Pixels whose colour changed between the frames, split by which half of the image they lie in.
struct Changed {
    u32 red_dominant = 0, other = 0;
};

TEST(UnitMaterialsRunTest, AScriptRecoloursOneCrateAndHidesAnother) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, UNIT_MATERIALS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log,
                    {"[Lua] Unit materials: vertical fov 0.50", "[Lua] Unit materials: saved before.dds",
                     "[Lua] Unit materials: box half extents 0.50 0.50 0.50",
                     "[Lua] Unit materials: query_material gave 1 values",
                     "[Lua] Unit materials: saved after.dds"});

    const SavedImage before = read_dds(fs::path(folder.path) / "before.dds"),
                     after = read_dds(fs::path(folder.path) / "after.dds");
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    // The red crate stands left of the image's centre, the hidden one right of it.
    Changed left, right;
    for (u32 y = 0; y < after.height; ++y)
        for (u32 x = 0; x < after.width; ++x) {
            const std::vector<int> a = after.rgb(x, y), b = before.rgb(x, y);
            if (a == b) continue;
            Changed &side = x < after.width / 2 ? left : right;
            const bool red = a[0] > 40 && a[1] * 4 < a[0] && a[2] * 4 < a[0];
            ++(red ? side.red_dominant : side.other);
        }
    EXPECT_GT(left.red_dominant, 20u) << "the recoloured crate's pixels turn red";
    EXPECT_EQ(left.other, 0u);
    EXPECT_EQ(right.red_dominant, 0u);
    EXPECT_GT(right.other, 20u) << "the hidden crate's pixels show the ground";
    // Where the hidden crate stood, the ground's colour (green above red) shows.
    for (u32 y = 0; y < after.height; ++y)
        for (u32 x = after.width / 2; x < after.width; ++x) {
            const std::vector<int> a = after.rgb(x, y), b = before.rgb(x, y);
            if (a != b) EXPECT_GT(a[1], a[0]) << x << " " << y;
        }
}

} // namespace
} // namespace tarrowen::test
