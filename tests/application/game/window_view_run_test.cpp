// The stock sample's window shows its scene: its render configuration draws the layers a second
// time, into the window's back buffer, which is read back from the window's swap chain on X.
#include "engine_run_support.h"
#include "support/xvfb_server.h"

#include <fstream>

namespace tarrowen::test {
namespace {

// The stock scene and crates, 60 frames, then the back buffer saved as it is presented.
const char WINDOW_BOOT[] = R"lua(
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")
local scene, frames = nil, 0

function init()
    scene = Scene.new()
    Crates.new(scene.world)
end

function update(dt)
    scene:update(1 / 30)
    frames = frames + 1
    if frames == 60 then
        trw.Application.save_render_target("back_buffer", "window.dds")
        print("Window: saved")
        trw.Application.quit()
    end
end

function render() scene:render() end
function shutdown() scene:destroy() end
)lua";

bool greenest(const std::vector<int> &p) {
    return p[1] > p[0] && p[1] > p[2];
}

TEST(WindowViewRunTest, TheWindowShowsTheGroundAndTheCrates) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc) << WINDOW_BOOT;
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    const EngineRun run = finish_in(folder.path, engine, 120);
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.log.find("[Lua] Window: saved"), std::string::npos) << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;

    // Where the 320 x 240 target shows them, at the window's size: the lit ground below, a crate's
    // front at the centre; above them the back buffer's own clear, black (its colour is not set).
    const SavedImage image = read_dds(fs::path(folder.path) / "window.dds");
    ASSERT_GT(image.width, 320u) << run.log;
    const u32 w = image.width, h = image.height;
    EXPECT_EQ(image.rgb(5, 5), (std::vector<int>{0, 0, 0}));
    const std::vector<int> ground = image.rgb(w / 2, h * 200 / 240), crate = image.rgb(w / 2, h * 124 / 240);
    EXPECT_TRUE(greenest(ground)) << ground[0] << " " << ground[1] << " " << ground[2];
    EXPECT_TRUE(crate[0] > crate[1] && crate[1] > crate[2]) << crate[0] << " " << crate[1] << " " << crate[2];
}

} // namespace
} // namespace tarrowen::test
