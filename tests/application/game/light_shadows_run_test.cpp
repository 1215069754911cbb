// The built engine on tests/release_runs/light_shadows: a crate under a shadow-casting spot light
// and an omni light, lit through the atlas of an atlased shadow mapping generator. The boot script's
// global LIGHT keeps one of the two.
#include "engine_run_support.h"

#include <fstream>

namespace tarrowen::test {
namespace {

const char *const LIGHT_SHADOWS_OVERLAY = ULM_RELEASE_RUNS "/light_shadows";

// The mean of the three channels over the 3 x 3 pixels about (x, y).
int brightness(const SavedImage &image, u32 x, u32 y) {
    int sum = 0;
    for (u32 j = y - 1; j <= y + 1; ++j)
        for (u32 i = x - 1; i <= x + 1; ++i) {
            const std::vector<int> c = image.rgb(i, j);
            sum += c[0] + c[1] + c[2];
        }
    return sum / 27;
}

struct Pixel {
    u32 x, y;
};

// Screen places in the 320 x 240 frame: where the crate blocks the light, where the light falls
// beside that shadow, and (for the spot) ground outside its cone.
struct Case {
    const char *light;
    Pixel shadow, beside[2];
    // An atlas smaller than the least face: no face is placed, so the light falls unshadowed.
    bool small_atlas = false;
    // The atlas drawn by the lights' own generator, before them, instead of in a layer of its own.
    bool one_generator = false;
};

// The render configuration with the atlas's modifier moved to the head of the lights' generator.
std::string atlas_in_the_lights_generator(std::string config) {
    const std::string layer = "        { name = \"shadows\" resource_generator = \"shadows\" }\n";
    const size_t at = config.find(layer);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return config;
    config.erase(at, layer.size());
    const size_t atlas = config.find("        { type = \"atlased_shadow_mapping\"");
    const size_t atlas_end = config.find("}\n", config.find("min_max_resolution", atlas)) + 2;
    const std::string modifier = config.substr(atlas, atlas_end - atlas);
    config.erase(atlas, atlas_end - atlas);
    const std::string lighting = "    lighting = { modifiers = [\n";
    config.insert(config.find(lighting) + lighting.size(), modifier);
    return config;
}

// The executable is the parameter: both draw the same shadows.
class LightShadowsRunTest : public testing::TestWithParam<const char *> {};

TEST_P(LightShadowsRunTest, TheCrateShadowsEachLightWhereItBlocksIt) {
    const Case cases[] = {
        // The spot stands west of the crate: the shadow falls east, to the right on screen.
        {"spot", {170, 162}, {{165, 170}, {182, 160}}},
        // The omni light stands south of it: the shadow falls north, up the screen.
        {"omni", {160, 145}, {{148, 148}, {172, 148}}},
        {"spot", {170, 162}, {{165, 170}, {182, 160}}, true},
        {"spot", {170, 162}, {{165, 170}, {182, 160}}, false, true},
        {"omni", {160, 145}, {{148, 148}, {172, 148}}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.light) + (c.small_atlas ? " with a small atlas" : "") +
                     (c.one_generator ? ", the atlas in the lights' generator" : ""));
        TempDirectory folder;
        const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, LIGHT_SHADOWS_OVERLAY);
        if (c.small_atlas) {
            std::string config = read_whole_file(source / "render.render_config");
            const std::string atlas = "width = 1024 height = 1024 format = \"SHADOW_MAP\"";
            ASSERT_NE(config.find(atlas), std::string::npos);
            config.replace(config.find(atlas), atlas.size(),
                           "width = 32 height = 32 format = \"SHADOW_MAP\"");
            std::ofstream(source / "render.render_config", std::ios::trunc) << config;
        }
        if (c.one_generator) {
            const std::string config =
                atlas_in_the_lights_generator(read_whole_file(source / "render.render_config"));
            std::ofstream(source / "render.render_config", std::ios::trunc) << config;
        }
        const std::string boot = read_whole_file(source / "scripts" / "boot.lua");
        std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc) << "LIGHT = \"" << c.light << "\"\n"
                                                                        << boot;
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path, GetParam())});
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        for (const char *level : {"warning:", "error:"})
            EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n" << run.log;
        expect_in_order(run.log, {"[Lua] Light shadows: saved shadows.dds"});
        const SavedImage image = read_dds(fs::path(folder.path) / "shadows.dds");
        ASSERT_EQ(image.width, 320u);
        // The unlit ground is the dim grey of its own colour.
        const int unlit = brightness(image, 300, 230);
        EXPECT_LT(unlit, 30);
        if (c.small_atlas)
            EXPECT_GT(brightness(image, c.shadow.x, c.shadow.y), unlit + 30);
        else
            EXPECT_LE(brightness(image, c.shadow.x, c.shadow.y), unlit + 4);
        for (const Pixel &p : c.beside)
            EXPECT_GT(brightness(image, p.x, p.y), unlit + 30) << p.x << " " << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, LightShadowsRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
