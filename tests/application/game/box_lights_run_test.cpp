// The built engine on tests/release_runs/box_lights: a box light without a material of its own,
// drawn by the deferred-shading modifier with the lighting shader a shader library holds for box
// lights.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const BOX_LIGHTS_OVERLAY = ULM_RELEASE_RUNS "/box_lights";

// The executable is the parameter: both draw the box light.
class BoxLightsRunTest : public testing::TestWithParam<const char *> {};

TEST_P(BoxLightsRunTest, ABoxLightWithoutAMaterialIsDrawnByTheLibrarysLightingShader) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, BOX_LIGHTS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, GetParam())});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // Without the shader the modifier says once that box lights without a material are not drawn.
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
    expect_in_order(run.log, {"[Lua] Box lights: saved box_light.dds"});
    const SavedImage image = read_dds(fs::path(folder.path) / "box_light.dds");
    ASSERT_EQ(image.width, 320u);
    // The light's green added over the ground where its proxy box covers, the ground as it is
    // around it.
    const std::vector<int> ground = image.rgb(160, 200);
    for (const auto &[x, y] : {std::pair{160u, 158u}, {145u, 155u}, {175u, 165u}}) {
        const std::vector<int> lit = image.rgb(x, y);
        EXPECT_EQ(lit[0], ground[0]) << x << " " << y;
        EXPECT_EQ(lit[2], ground[2]) << x << " " << y;
        EXPECT_GE(lit[1], std::min(255, ground[1] + 150)) << x << " " << y;
    }
    EXPECT_EQ(image.rgb(160, 140), ground);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, BoxLightsRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
