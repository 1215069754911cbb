// What a person reads when the game's data does not fit together: the resources named as the game
// names them (from the names the data writer lists beside the data), not by their hashes alone,
// and the silent cases made to speak.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const RENDER_CONFIG =
    "compatible_with = \"sample\"\n"
    "global_resources = [{ name = \"output\" type = \"render_target\" width = 32 height = 32 "
    "format = \"R8G8B8A8\" }]\n"
    "layer_configs = { scene = [{ name = \"objects\" render_targets = \"output\" }] }\n"
    "viewports = { default = { layer_config = \"scene\" output_rt = \"output\" } }\n";

// A game with the render configuration above, a crate in layer "objects", a barrel whose material
// draws in a layer the configuration lacks, and the boot script; the engine's run.
EngineRun run_game(TempDirectory &folder, const std::string &settings, const std::string &boot) {
    for (const char *dir : {"scripts", "units", "materials"})
        fs::create_directories(fs::path(folder.path) / "source" / dir);
    folder.write("source/settings.ini", settings);
    folder.write("source/scripts/boot.lua", boot);
    folder.write("source/units/crate.box", "0.5 0.5 0.5 dynamic materials/crate\n");
    folder.write("source/units/barrel.box", "0.4 0.4 0.6 dynamic materials/ghost\n");
    folder.write("source/materials/crate.material", "color = [0.8, 0.5, 0.2] layer = \"objects\"\n");
    folder.write("source/materials/ghost.material", "color = [0.5, 0.5, 0.5] layer = \"overlay\"\n");
    folder.write("source/render.render_config", RENDER_CONFIG);
    EXPECT_EQ(write_game_data(fs::path(folder.path) / "source", folder.path), 0);
    return run_in(folder.path, {copy_engine(folder.path)}, true);
}

const char *const SETTINGS =
    "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"render\"\n"
    "win32 = { local_console_log = \"sample_game.log\" }\n";

std::string spawning(const char *unit) {
    return std::string("local W = trw.World\nlocal world\n"
                       "function init() world = trw.Application.new_world() end\n"
                       "function update() W.spawn_unit(world, '") +
           unit +
           "', trw.Vector3(0, 0, 1)) trw.Application.quit() end\n"
           "function render() end\nfunction shutdown() trw.Application.release_world(world) end\n";
}

TEST(EngineNamesTest, AMaterialInALayerTheRenderConfigurationLacksIsNamedWithTheLayer) {
    TempDirectory folder;
    const EngineRun run = run_game(folder, SETTINGS, spawning("units/barrel"));
    const std::string all = run.errors + run.log;
    EXPECT_EQ(run.status, 0) << all;
    expect_in_order(run.log,
                    {"warning: [Shaders] Shader `lit:materials/ghost` draws in layer `overlay`, which "
                     "no layer configuration of the render configuration holds"});
    EXPECT_EQ(all.find("layer `objects`"), std::string::npos) << all;
}

TEST(EngineNamesTest, ErrorsNameTheResourcesAndTheScriptLine) {
    TempDirectory folder;
    const EngineRun run = run_game(folder, SETTINGS, spawning("units/lid"));
    EXPECT_EQ(run.status, 0x03) << run.errors << run.log;
    expect_in_order(run.errors, {"Crash: Unit not found units/lid\n", "Script line: scripts/boot.lua:4:"});
    EXPECT_EQ(run.errors.find("Unit not found #ID["), std::string::npos) << run.errors;
}

TEST(EngineNamesTest, ARenderConfigurationNotFoundIsToldOnTheStandardError) {
    TempDirectory folder;
    std::string settings = SETTINGS;
    settings.replace(settings.find("\"render\""), 8, "\"nothere\"");
    const EngineRun run = run_game(folder, settings, spawning("units/crate"));
    expect_in_order(run.errors, {"[Application] Boot package `nothere` skipped"});
    expect_in_order(run.errors, {"warning: [RenderInterface] No render_config `nothere` is loaded"});
}

} // namespace
} // namespace tarrowen::test
