// A copy of the sample whose boot script creates a screen GUI and a world GUI: their default
// shaders come from the sample's library and the compiled font loads with the boot package.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char GUI_BOOT[] = R"lua(
local Scene = require("scripts/scene")
local World, Application = trw.World, trw.Application
local scene, screen, placed
local frames = 0

function init()
    scene = Scene.new()
    screen = World.create_screen_gui(scene.world)
    placed = World.create_world_gui(scene.world, trw.Matrix4x4.identity(), 2, 1)
    print("Gui run: " .. tostring(screen ~= nil) .. " " .. tostring(placed ~= nil))
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    if frames > 3 then
        print("Gui run: done")
        Application.quit()
    end
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, placed)
    World.destroy_gui(scene.world, screen)
    scene:destroy()
end
)lua";

TEST(GuiRunTest, ScreenAndWorldGuisFindTheirShaders) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    folder.write("source/scripts/boot.lua", GUI_BOOT);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Gui run: true true", "[Lua] Gui run: done"});
    EXPECT_EQ(run.log.find("Can't find shader"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("arning"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test
