// The built engine with its main window on a real X server (a private Xvfb display without a
// window manager): Alt+F4 closes the window, and the run ends as a close request ends it.
#include "engine_run_support.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

namespace tarrowen::test {
namespace {

TEST(EngineWindowTest, AltF4OnTheMainWindowEndsTheRun) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();

    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                 "win32 = { local_console_log = \"sample_game.log\","
                 " window_name = \"Engine window test\","
                 " renderer = { screen_resolution = [400, 300] } }\n");
    // The game runs until its window closes.
    folder.write("source/scripts/boot.lua", "function init() print('window game started') end\n"
                                            "function update(dt) end\nfunction render() end\n"
                                            "function shutdown() print('window game shut down') end\n");
    ASSERT_EQ(write_game_data(source, folder.path), 0);

    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    std::string id, geometry;
    const bool found = xdotool(x.display(), "search --sync --name '^Engine window test$'", &id);
    if (found) {
        EXPECT_TRUE(xdotool(x.display(), "getwindowgeometry --shell " + id, &geometry));
        EXPECT_NE(geometry.find("WIDTH=400"), std::string::npos) << geometry;
        EXPECT_TRUE(xdotool(x.display(), "windowfocus --sync " + id));
        EXPECT_TRUE(xdotool(x.display(), "key alt+F4"));
    }
    const EngineRun run = finish_in(folder.path, engine, 60);
    ASSERT_TRUE(found) << id << "\n" << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The window may become active while the device opens, before the game starts.
    expect_in_order(run.log, {"[Window] Window => active", "[Application] Window signals application exit."});
    expect_in_order(run.log, {"[Lua] window game started", "[Application] Window signals application exit.",
                              "[Lua] window game shut down"});
    // The run renders: the Direct3D 12 device opens on the Vulkan adapter.
    expect_in_order(run.log, {"[Application] Render device: Direct3D 12",
                              "[D3D12_RENDER_DEVICE] choosing adapter: 0 (llvmpipe",
                              "[RenderInterface] Swap chain 0: 400 x 300"});
    expect_in_order(run.errors, {"Exit code 0x00000000"});
}

} // namespace
} // namespace tarrowen::test
