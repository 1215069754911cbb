// The built engine on tests/release_runs/entity_meshes: an entity resource's mesh components
// draw meshes of a scene resource, their slots filled from a material set, seen from above, one on
// a node of its scene-graph component; its actor components hold what falls on them.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const ENTITY_MESHES_OVERLAY = ULM_RELEASE_RUNS "/entity_meshes";

TEST(EntityMeshesRunTest, AnEntitysMeshesDrawTheScenesMeshesWithTheMaterialSetsMaterials) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ENTITY_MESHES_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    // A crate dropped onto the first block rests on its actor, the scene's triangle mesh of its
    // top (0.5 up); an entity of a dynamic box actor, a quarter metre in half extent, rests on the
    // second block's box actor, its transform moved by the simulation.
    expect_in_order(run.log, {"[Lua] Entities: saved entities.dds",
                              "[Lua] Entities: the crate rests at 1.00, the falling entity at 0.75"});
    const SavedImage image = read_dds(fs::path(folder.path) / "entities.dds");
    ASSERT_EQ(image.width, 320u);
    const std::vector<int> sky = image.rgb(5, 5);
    // Lit from above by the sun (0.25 + 0.75 x 0.8 of each colour): the first entity's block
    // where it was spawned, red; the second's blue spire over its own red block, 3 m to the right.
    const std::vector<int> red = {196, 44, 22};
    for (const auto &[x, y] : {std::pair{160u, 120u}, {200u, 104u}, {232u, 136u}}) {
        const std::vector<int> got = image.rgb(x, y);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], red[k], 3) << x << " " << y;
    }
    const std::vector<int> spire = image.rgb(216, 120);
    EXPECT_GT(spire[2], 150);
    EXPECT_LT(spire[0], 60);
    EXPECT_EQ(image.rgb(100, 120), sky);
    EXPECT_EQ(image.rgb(188, 120), sky) << "between the two";
    // The third entity's blue block stands on its scene graph's node 1.5 m right of the entity,
    // 3 m up the frame (some 19 pixels a metre): blue there, the sky where the entity itself is.
    const std::vector<int> sided = image.rgb(188, 64);
    EXPECT_GT(sided[2], 150);
    EXPECT_LT(sided[0], 60);
    EXPECT_EQ(image.rgb(160, 64), sky) << "where the entity stands";
}

} // namespace
} // namespace tarrowen::test
