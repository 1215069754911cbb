// The built engine on a copy of the sample whose boot script drives a unit's light, debug lines, a
// scatter brush of crates and the viewport's rectangle from Lua.
#include "engine_run_support.h"

#include <algorithm>
#include <fstream>

namespace tarrowen::test {
namespace {

const char LAMP_UNIT[] = R"(
nodes = [{ name = "root" } { name = "bulb" parent = "root" position = [0, 0, 1] }]
lights = [{ name = "lamp" node = "bulb" type = "omni" color = [1, 1, 1] intensity = 2
            falloff_start = 0 falloff_end = 3 material = "materials/light" }]
)";

// The sample's renderer with a layer of unit lights after the objects: the deferred-shading
// modifier draws each visible light's proxy box with the light's material, added.
const char RENDER_CONFIG[] = R"(
compatible_with = "sample"
shader_libraries = ["shaders/lines"]
global_resources = [
    { name = "output" type = "render_target" width = 320 height = 240 format = "R8G8B8A8"
      clear_color = [1, 0.55, 0.75, 0.95] }
]
layer_configs = {
    scene = [
        { name = "clear" render_targets = "output" clear_flags = "SURFACE" }
        { name = "ground" render_targets = "output" }
        { name = "objects" render_targets = "output" }
        { name = "lights" render_targets = "output" resource_generator = "lighting" }
        { name = "lines" render_targets = "output" }
    ]
}
resource_generators = {
    lighting = { modifiers = [
        { type = "deferred_shading" output = "output" proxy_geometry = "units/light_proxy"
          light_types = [{ type = "omni" proxy_mesh = "box" }] }
    ] }
}
viewports = { default = { layer_config = "scene" output_rt = "output" } }
)";

// HALF is set by the test: true halves the viewport from the first frame.
const char RENDER_OBJECTS_BOOT[] = R"lua(
local Scene = require("scripts/scene")
local World, Unit, Light, LineObject, Scatter, Viewport = trw.World, trw.Unit, trw.Light, trw.LineObject,
    trw.ScatterSystem, trw.Viewport
local Vector3, Matrix4x4, Color = trw.Vector3, trw.Matrix4x4, trw.Quaternion.from_elements
local STEP = 1 / 30
local scene, lamp, light, lines, scatter, observer, baseline
local frames = 0

local function log(format, ...) print("Render objects: " .. string.format(format, ...)) end
local function crates() return World.num_units(scene.world) - baseline end
local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

function init()
    scene = Scene.new()
    if HALF then
        Viewport.set_rect(scene.viewport, 0, 0, 0.5, 1)
        Viewport.set_data(scene.viewport, "hud", "corner", 2, "left")
        log("viewport data %s %s", Viewport.get_data(scene.viewport, "hud", "corner", 2),
            tostring(Viewport.has_data(scene.viewport, "hud", "zoom")))
    end
    lamp = World.spawn_unit(scene.world, "units/lamp", Vector3(23.04, 23, 0))
    light = Unit.light(lamp, "lamp")
    log("light %s, intensity %g, falloff end %g", Light.type(light), Light.intensity(light), Light.falloff_end(light))
    lines = World.create_line_object(scene.world)
    scatter = World.scatter_system(scene.world)
    baseline = World.num_units(scene.world)
    local brush = Scatter.make_brush(scatter, { unit = "units/crate", spawn_distance = 6, unspawn_distance = 9 })
    for x = 0, 2 do Scatter.spawn(scatter, brush, Vector3(10 + 2 * x, 10, 0.5)) end
    observer = Scatter.make_observer(scatter, Vector3(100, 100, 0))
end

function update(dt)
    frames = frames + 1
    LineObject.reset(lines)
    LineObject.add_box(lines, Color(255, 255, 255, 0), Matrix4x4.from_translation(Vector3(23.04, 22, 2)),
        Vector3(1.5, 1.5, 1.5))
    LineObject.add_line(lines, Color(255, 255, 0, 0), Vector3(18, 20, 1), Vector3(28, 20, 1))
    LineObject.add_line(lines, Color(255, 0, 255, 0), Vector3(18, 24, 1), Vector3(28, 24, 1))
    LineObject.add_line(lines, Color(255, 0, 0, 255), Vector3(18, 28, 1), Vector3(28, 28, 1))
    LineObject.dispatch(scene.world, lines)
    if frames == 3 then
        Light.set_color(light, Vector3(1, 0.5, 0.25))
        Light.set_falloff_end(light, 4)
        local c = Light.color(light)
        log("light colour %g %g %g, falloff end %g", Vector3.x(c), Vector3.y(c), Vector3.z(c), Light.falloff_end(light))
    elseif frames == 6 then
        save("light_on.dds")
        Light.set_local_position(light, lamp, Vector3(4, 0, 1))
    elseif frames == 9 then
        local p = Light.world_position(light)
        log("light at %.2f %.2f %.2f", Vector3.x(p), Vector3.y(p), Vector3.z(p))
        save("light_moved.dds")
        Light.set_enabled(light, false)
    elseif frames == 12 then
        save("light_off.dds")
        log("crates before the observer came: %d", crates())
        Scatter.move_observer(scatter, observer, Vector3(12, 11, 0))
    elseif frames == 16 then
        log("crates with the observer near: %d", crates())
        Scatter.move_observer(scatter, observer, Vector3(12, 40, 0))
    elseif frames == 22 then
        log("crates after the observer left: %d", crates())
        save("final.dds")
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end
function shutdown() World.destroy_line_object(scene.world, lines) scene:destroy() end
)lua";

EngineRun run_render_objects_game(TempDirectory &folder, bool half) {
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc)
        << "HALF = " << (half ? "true" : "false") << "\n"
        << RENDER_OBJECTS_BOOT;
    std::ofstream(source / "units" / "lamp.unit") << LAMP_UNIT;
    std::ofstream(source / "units" / "light_proxy.unit")
        << R"(meshes = [{ name = "box" box = [1, 1, 1] material = "materials/light" }])";
    std::ofstream(source / "materials" / "light.material")
        << "color = [0.25, 0.25, 0.25] layer = \"lights\" light = true\n";
    std::ofstream(source / "render.render_config", std::ios::trunc) << RENDER_CONFIG;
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
