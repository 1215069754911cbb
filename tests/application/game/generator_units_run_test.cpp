// The built engine on games whose render configuration names a unit of the game: the render
// configuration loads before the game's packages, so its generators take their units once those are
// loaded.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The three cases differ only in the generator's modifiers. A mesh found and a mesh missing from a
// loaded unit both let the game start and exit with 0; a unit that no package holds ends the run
// before the script's init.
TEST(GeneratorUnitsRunTest, GeneratorsTakeTheGamesUnitsOnceItsPackagesAreLoaded) {
    // Left open on purpose: each case that uses it adds the mesh and the closing brace, so the
    // second one reads { type = "mesh_renderer" ... output = "output" mesh = "lid" }.
    const std::string crate_renderer = R"(type = "mesh_renderer" unit_resource = "units/crate" )"
                                       R"(material = "materials/crate" output = "output")";
    const struct Case {
        const char *what;
        // Spliced as it stands between the brackets of the modifiers list, so it may hold several
        // blocks, as the first case does.
        std::string modifiers;
        int status;
        std::vector<std::string> log; // in order
        // Looked for in the error output as well as the log, while the ordered texts must stand in
        // the log itself.
        std::vector<std::string> absent;
    } cases[] = {
        {"a mesh and proxy meshes of the game's unit",
         "{ " + crate_renderer + R"( mesh = "box" }
          { type = "deferred_shading" proxy_geometry = "units/crate" output = "output"
            light_types = [{ type = "omni" proxy_mesh = "box" } { type = "spot" proxy_mesh = "box" }] })",
         0,
         {"STARTUP: setup boot packages", "[Lua] started"},
         {"Resource not loaded", "holds no mesh", "warning: [", "error:   ["}},
        // The report comes after the boot packages loaded: the unit was looked at then.
        {"a mesh the game's unit lacks",
         "{ " + crate_renderer + R"( mesh = "lid" })",
         0,
         {"STARTUP: setup boot packages", "unit resource units/crate holds no mesh lid", "[Lua] started"},
         {"Resource not loaded"}},
        {"a unit no package holds",
         R"({ type = "mesh_renderer" unit_resource = "units/barrel" mesh = "box" shader = "none" })",
         0x03,
         {"STARTUP: setup boot packages", "Resource not loaded", "mesh_renderer unit_resource\tunits/barrel"},
         {"[Lua] started"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory folder;
        for (const char *dir : {"scripts", "units", "materials"})
            fs::create_directories(fs::path(folder.path) / "source" / dir);
        folder.write("source/settings.ini", "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\n"
                                            "render_config = \"render\"\n"
                                            "win32 = { local_console_log = \"sample_game.log\" }\n");
        // The first update quits, so a run that gets past loading ends by itself; the line printed
        // by init shows that it got there.
        folder.write("source/scripts/boot.lua", "function init() print('started') end\n"
                                                "function update() trw.Application.quit() end\n"
                                                "function render() end\nfunction shutdown() end\n");
        folder.write("source/units/crate.box", "0.5 0.5 0.5 dynamic materials/crate\n");
        // The layer has to be one the render configuration below declares, here "objects" in its
        // "scene" layers.
        folder.write("source/materials/crate.material", "color = [0.8, 0.5, 0.2] layer = \"objects\"\n");
        folder.write(
            "source/render.render_config",
            "compatible_with = \"sample\"\n"
            "global_resources = [{ name = \"output\" type = \"render_target\" width = 32 height = 32 "
            "format = \"R8G8B8A8\" }]\n"
            "layer_configs = { scene = [{ name = \"objects\" render_targets = \"output\" "
            "resource_generator = \"game_units\" }] }\n"
            "resource_generators = { game_units = { modifiers = [" +
                c.modifiers +
                "] } }\n"
                "viewports = { default = { layer_config = \"scene\" output_rt = \"output\" } }\n");
        // Writing the data succeeds in every case, even with units/barrel absent from the source:
        // the missing unit comes to light only when the engine runs.
        ASSERT_EQ(write_game_data(fs::path(folder.path) / "source", folder.path), 0);

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)}, c.status != 0);
        const std::string all = run.errors + run.log;
        // Both outputs are printed on a mismatch, since the reason for an early end may be in
        // either.
        EXPECT_EQ(run.status, c.status) << all;
        expect_in_order(run.log, c.log);
        for (const std::string &text : c.absent)
            EXPECT_EQ(all.find(text), std::string::npos) << text << "\n" << all;
    }
}

} // namespace
} // namespace tarrowen::test
