// The built engine on tests/release_runs/skinned_meshes: a unit's mesh skinned to six of its nodes,
// the last of which its state machine's clip moves, and an entity's scene mesh skinned to two of its
// scene graph's nodes, which its animation components move the same way, seen from the front at rest
// and a second later.
#include "engine_run_support.h"

#include <tuple>

namespace tarrowen::test {
namespace {

const char *const SKINNED_MESHES_OVERLAY = ULM_RELEASE_RUNS "/skinned_meshes";

// The middle of a sheet's red along the row between x0 and x1, from its first and last red pixel;
// -1 without one.
float red_middle(const SavedImage &image, u32 y, u32 x0, u32 x1) {
    int first = -1, last = -1;
    for (u32 x = x0; x < x1; ++x) {
        const std::vector<int> p = image.rgb(x, y);
        if (p[0] > 100 && p[0] > 2 * p[1] + 20) {
            if (first < 0) first = int(x);
            last = int(x);
        }
    }
    return first < 0 ? -1.0f : float(first + last) / 2;
}

TEST(SkinnedMeshesRunTest, AClipMovesAUnitsAndAnEntitysVerticesSkinnedToItsNodeAndLeavesTheOthers) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, SKINNED_MESHES_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    expect_in_order(run.log, {"[Lua] Skins: saved rest.dds", "[Lua] Skins: saved swung.dds"});
    const SavedImage rest = read_dds(fs::path(folder.path) / "rest.dds"),
                     swung = read_dds(fs::path(folder.path) / "swung.dds");
    ASSERT_EQ(rest.width, 320u);
    ASSERT_EQ(swung.width, 320u);
    // Some 37 pixels a metre at the sheets, the unit's at 123 and the entity's at 197: the head's
    // vertices follow the tip, which swings half a metre along +x in the second between the frames,
    // the foot's stay with the root. Between them each sheet is sheared: a row 1.8 m up (row 91)
    // moves 0.9 of the way, some 17 pixels right, one 0.2 m up (row 149) a ninth of that.
    for (const auto &[name, x0, x1, middle] :
         {std::tuple{"unit", 0u, 160u, 123.0f}, std::tuple{"entity", 160u, 320u, 197.0f}}) {
        SCOPED_TRACE(name);
        const float foot_rest = red_middle(rest, 149, x0, x1), foot_swung = red_middle(swung, 149, x0, x1);
        const float head_rest = red_middle(rest, 91, x0, x1), head_swung = red_middle(swung, 91, x0, x1);
        ASSERT_GE(foot_rest, 0.0f);
        ASSERT_GE(head_rest, 0.0f);
        EXPECT_NEAR(foot_rest, middle, 2.0f);
        EXPECT_NEAR(head_rest, middle, 3.0f);
        EXPECT_NEAR(head_swung - head_rest, 17.0f, 4.0f);
        EXPECT_NEAR(foot_swung - foot_rest, (head_swung - head_rest) / 9, 1.0f);
    }
}

} // namespace
} // namespace tarrowen::test
