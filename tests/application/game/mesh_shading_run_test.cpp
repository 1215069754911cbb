// The built engine on tests/release_runs/mesh_shading: four pyramids and two tiles of OBJ files seen
// from above, lit by the sample's sun, and a crate that falls onto a plate whose actor is its own
// OBJ mesh.
#include "engine_run_support.h"

#include <algorithm>
#include <tuple>

namespace tarrowen::test {
namespace {

const char *const MESH_SHADING_OVERLAY = ULM_RELEASE_RUNS "/mesh_shading";

// Where each pyramid's base is centred in the frame; x runs right, y down.
enum : u32 { FLAT_X = 78, SMOOTH_X = 132, NORMALS_X = 187, Y_UP_X = 241, PYRAMID_Y = 119 };
// And each tile's, below the smooth pyramid and the one lit by its file's normals.
enum : u32 { PAINTED_X = SMOOTH_X, PLAIN_X = NORMALS_X, BENT_X = Y_UP_X, TILE_Y = 189 };

// The largest step in red from one pixel to the next along the row through the pyramid, and the
// spread of red over that row.
std::pair<int, int> row_steps(const SavedImage &image, u32 centre) {
    int step = 0, low = 255, high = 0;
    for (u32 x = centre - 16; x <= centre + 16; ++x) {
        const int red = image.rgb(x, PYRAMID_Y)[0];
        step = std::max(step, std::abs(red - image.rgb(x + 1, PYRAMID_Y)[0]));
        low = std::min(low, red), high = std::max(high, red);
    }
    return {step, high - low};
}

TEST(MeshShadingRunTest, ObjMeshesAreLitByTheirNormalsAndColoursAndAMeshActorHoldsACrate) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, MESH_SHADING_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    // The smooth pyramid's file holds a face along one edge of its base: left out, not refused.
    EXPECT_NE(
        folder.read("stderr.txt")
            .find("warning: meshes/pyramid.obj: line 10: a triangle without area is left out of the mesh"),
        std::string::npos)
        << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    // Without the plate's mesh actor the crate would fall on through.
    expect_in_order(run.log,
                    {"[Lua] Meshes: saved meshes.dds", "[Lua] Meshes: the crate rests on the plate at 0.50"});
    const SavedImage image = read_dds(fs::path(folder.path) / "meshes.dds");
    ASSERT_EQ(image.width, 320u);

    // Flat ("s off"): one shade a face, a step where faces meet; the face towards the sun
    // (-y, at the bottom) bright, the one away from it dark.
    const auto [flat_step, flat_spread] = row_steps(image, FLAT_X);
    EXPECT_GT(flat_step, 40);
    for (u32 y : {PYRAMID_Y + 16, PYRAMID_Y - 16})
        EXPECT_NEAR(image.rgb(FLAT_X - 6, y)[0], image.rgb(FLAT_X + 6, y)[0], 2) << y;
    EXPECT_GT(image.rgb(FLAT_X, PYRAMID_Y + 16)[0] - image.rgb(FLAT_X, PYRAMID_Y - 16)[0], 100);
    // Smooth (no normals in the file): the shade runs on across the faces without a step.
    const auto [smooth_step, smooth_spread] = row_steps(image, SMOOTH_X);
    EXPECT_LE(smooth_step, 12);
    EXPECT_GT(smooth_spread, 30);
    // The file's own normals, all straight up: one shade over the whole pyramid, an upward face's.
    const std::vector<int> up = image.rgb(NORMALS_X, PYRAMID_Y);
    EXPECT_NEAR(up[0], 218, 6);
    for (int dx : {-14, 0, 14})
        for (int dy : {-14, 0, 14})
            EXPECT_NEAR(image.rgb(u32(int(NORMALS_X) + dx), u32(int(PYRAMID_Y) + dy))[0], up[0], 2)
                << dx << " " << dy;
    // Written y-up and turned: the smooth pyramid again, standing (grey where the sky would show
    // past an edge-on one), shaded alike but for the perspective of its place.
    for (int dx : {-12, -6, 0, 6, 12})
        for (int dy : {-12, -6, 0, 6, 12}) {
            const std::vector<int> got = image.rgb(u32(int(Y_UP_X) + dx), u32(int(PYRAMID_Y) + dy)),
                                   smooth = image.rgb(u32(int(SMOOTH_X) + dx), u32(int(PYRAMID_Y) + dy));
            EXPECT_NEAR(got[0], got[2], 2) << dx << " " << dy;
            if (std::abs(dx) <= 6 && std::abs(dy) <= 6) EXPECT_NEAR(got[0], smooth[0], 20) << dx << " " << dy;
        }
    // The tile's vertex colours, red on its left and blue on its right, through a material with
    // vertex colours: lit times each; through the plain material the tile is its own grey.
    for (const auto &[dx, strong, weak] : {std::tuple{-16, 0, 2}, {16, 2, 0}}) {
        const std::vector<int> got = image.rgb(u32(int(PAINTED_X) + dx), TILE_Y);
        EXPECT_GT(got[strong], 150) << dx;
        EXPECT_LT(got[weak], 60) << dx;
        EXPECT_EQ(got[1], 0) << dx;
        const std::vector<int> plain = image.rgb(u32(int(PLAIN_X) + dx), TILE_Y);
        EXPECT_NEAR(plain[0], up[0], 2) << dx;
        EXPECT_EQ(plain[0], plain[2]) << dx;
    }
    // Halfway across the tile whose normals lean 60 degrees either way, their blend is half as long
    // and points up: lit as a face that points up, not half as brightly.
    EXPECT_NEAR(image.rgb(BENT_X, TILE_Y)[0], up[0], 4);
}

} // namespace
} // namespace tarrowen::test
