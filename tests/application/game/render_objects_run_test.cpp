// The built engine on a copy of the sample whose boot script drives a unit's light, debug lines, a
// scatter brush of crates and the viewport's rectangle from Lua.
#include "engine_run_support.h"

#include <algorithm>
#include <fstream>

namespace tarrowen::test {
namespace {

// The game's files beside the sample's: tests/release_runs/script_render_objects, whose boot script
// halves the viewport when the global HALF is set.
const char *const RENDER_OBJECTS_OVERLAY = ULM_RELEASE_RUNS "/script_render_objects";

EngineRun run_render_objects_game(TempDirectory &folder, bool half) {
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, RENDER_OBJECTS_OVERLAY);
    const std::string boot = read_whole_file(source / "scripts" / "boot.lua");
    std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc) << (half ? "HALF = true\n" : "") << boot;
    EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    return run_in(folder.path, {copy_engine(folder.path)});
}

void expect_clean_run(const EngineRun &run) {
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
}

// Pixels of exactly that colour.
u32 pixels_of(const SavedImage &image, const std::vector<int> &rgb, u32 from_x = 0, u32 to_x = ~0u) {
    u32 n = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = from_x; x < std::min(to_x, image.width); ++x)
            n += image.rgb(x, y) == rgb;
    return n;
}

// Where `image` is brighter than `reference` (by more than 8 in a channel summed): how many pixels
// and their mean column.
struct BrightPatch {
    u32 pixels = 0;
    double centre_x = 0;
};
BrightPatch brighter_than(const SavedImage &image, const SavedImage &reference) {
    BrightPatch patch;
    double sum_x = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const std::vector<int> a = image.rgb(x, y), b = reference.rgb(x, y);
            if (a[0] + a[1] + a[2] <= b[0] + b[1] + b[2] + 8) continue;
            ++patch.pixels;
            sum_x += x;
        }
    if (patch.pixels) patch.centre_x = sum_x / patch.pixels;
    return patch;
}

TEST(RenderObjectsRunTest, ScriptsDriveALightLinesAScatterBrushAndTheViewport) {
    TempDirectory folder;
    const EngineRun run = run_render_objects_game(folder, false);
    expect_clean_run(run);
    expect_in_order(
        run.log,
        {"[Lua] Render objects: light omni, intensity 2, falloff end 3",
         "[Lua] Render objects: light colour 1 0.5 0.25, falloff end 4",
         "[Lua] Render objects: saved light_on.dds", "[Lua] Render objects: light at 27.04 23.00 1.00",
         "[Lua] Render objects: saved light_moved.dds", "[Lua] Render objects: saved light_off.dds",
         "[Lua] Render objects: crates before the observer came: 0",
         "[Lua] Render objects: crates with the observer near: 3",
         "[Lua] Render objects: crates after the observer left: 0", "[Lua] Render objects: saved final.dds"});
    // The light adds its colour where its proxy covers: the same pixels in the disabled frame are
    // darker, and the patch follows the light 4 m along x, to the right on screen.
    const SavedImage on = read_dds(fs::path(folder.path) / "light_on.dds"),
                     moved = read_dds(fs::path(folder.path) / "light_moved.dds"),
                     off = read_dds(fs::path(folder.path) / "light_off.dds");
    ASSERT_EQ(on.width, 320u);
    ASSERT_EQ(moved.width, 320u);
    ASSERT_EQ(off.width, 320u);
    const BrightPatch lit = brighter_than(on, off), moved_lit = brighter_than(moved, off);
    EXPECT_GT(lit.pixels, 200u);
    EXPECT_GT(moved_lit.pixels, 200u);
    EXPECT_GT(moved_lit.centre_x, lit.centre_x + 10) << lit.centre_x << " " << moved_lit.centre_x;
    EXPECT_EQ(brighter_than(off, on).pixels, 0u);

    const SavedImage image = read_dds(fs::path(folder.path) / "final.dds");
    ASSERT_EQ(image.width, 320u);
    for (const std::vector<int> &colour :
         {std::vector<int>{255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}})
        EXPECT_GT(pixels_of(image, colour), 20u) << colour[0] << " " << colour[1] << " " << colour[2];
}

TEST(RenderObjectsRunTest, AHalvedViewportDrawsTheWorldInTheLeftHalfOnly) {
    TempDirectory folder;
    const EngineRun run = run_render_objects_game(folder, true);
    expect_clean_run(run);
    expect_in_order(
        run.log, {"[Lua] Render objects: viewport data left false", "[Lua] Render objects: saved final.dds"});
    const SavedImage image = read_dds(fs::path(folder.path) / "final.dds");
    ASSERT_EQ(image.width, 320u);
    const std::vector<int> sky = {140, 191, 242};
    u32 left = 0, right = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            (x < 160 ? left : right) += image.rgb(x, y) != sky;
    EXPECT_GT(left, 160u * 120u) << "ground, crates and lines on the left";
    EXPECT_EQ(right, 0u);
}

} // namespace
} // namespace tarrowen::test
