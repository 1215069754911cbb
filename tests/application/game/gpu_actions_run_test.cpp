// The built engine on a copy of the sample whose render configuration copies its target on the
// graphics and the copy queue behind a barrier and fences, and whose boot script draws a debug GUI
// window over the back buffer.
#include "engine_run_support.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <thread>

namespace tarrowen::test {
namespace {

const char *const GPU_ACTIONS_OVERLAY = ULM_RELEASE_RUNS "/gpu_actions";

TEST(GpuActionsRunTest, BothCopiesEqualTheTargetAndTheGuiWindowShowsOverTheBackBuffer) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, GPU_ACTIONS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] GPU actions: saved output", "[Lua] GPU actions: saved back_buffer",
                              "[Lua] GPU actions: shut down after 30 frames"});

    const fs::path at = folder.path;
    const SavedImage output = read_dds(at / "output.dds"), graphics = read_dds(at / "graphics_copy.dds"),
                     dma = read_dds(at / "dma_copy.dds"), screen = read_dds(at / "back_buffer.dds");
    ASSERT_EQ(output.width, 320u) << run.log;
    // The scene drew something besides the sky, and each queue's copy holds it pixel for pixel.
    EXPECT_NE(output.rgb(160, 200), output.rgb(160, 5));
    EXPECT_EQ(graphics.width, output.width);
    EXPECT_TRUE(graphics.pixels == output.pixels) << "graphics copy";
    EXPECT_EQ(dma.width, output.width);
    EXPECT_TRUE(dma.pixels == output.pixels) << "dma copy";

    // A first window opens at (60, 60) and fits its text: its blue title bar and dark body cover the
    // back buffer there, the back buffer's black clear shows right of it and the ground below.
    ASSERT_EQ(screen.width, 1280u) << run.log;
    const std::vector<int> title = screen.rgb(100, 64), body = screen.rgb(180, 102),
                           beside = screen.rgb(250, 80), ground = screen.rgb(500, 700);
    EXPECT_TRUE(title[2] > 100 && title[2] > title[0] + 50) << title[0] << " " << title[1] << " " << title[2];
    for (int c : body)
        EXPECT_TRUE(c > 5 && c < 30) << body[0] << " " << body[1] << " " << body[2];
    EXPECT_EQ(beside, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(ground[1] > ground[0] && ground[1] > ground[2])
        << ground[0] << " " << ground[1] << " " << ground[2];
}

// Red, green and blue of a window's pixel on the display, or nothing when it cannot be read.
std::vector<int> grab_pixel(const std::string &display, unsigned long window, int x, int y) {
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return {};
    std::vector<int> out;
    if (XImage *image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long p = XGetPixel(image, 0, 0);
        out = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

TEST(GpuActionsRunTest, UnderXTheWindowShowsTheDebugGuiWindow) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, GPU_ACTIONS_OVERLAY);
    folder.write("windowed.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\n"
                 "render_config = \"render\"\nwin32 = { local_console_log = \"sample_game.log\","
                 " window_name = \"GPU actions\", renderer = { screen_resolution = [400, 300] } }\n");
    ASSERT_EQ(write_game_data(source, folder.path, fs::path(folder.path) / "windowed.ini"), 0)
        << folder.read("stderr.txt");
    folder.write("hold.txt", "");
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    std::string id;
    const bool found = xdotool(x.display(), "search --sync --name '^GPU actions$'", &id);
    // The game holds after its 30th frame: every later frame shows the same picture.
    bool holding = false;
    for (int i = 0; i < 3000 && !holding; ++i) {
        holding = read_whole_file(fs::path(folder.path) / "sample_game.log").find("GPU actions: holding") !=
                  std::string::npos;
        if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<int> title, beside;
    if (found && holding) {
        const unsigned long window = std::stoul(id);
        title = grab_pixel(x.display(), window, 100, 64);
        beside = grab_pixel(x.display(), window, 250, 80);
    }
    fs::remove(fs::path(folder.path) / "hold.txt");
    const EngineRun run = finish_in(folder.path, engine, 120);
    ASSERT_TRUE(found) << run.errors << run.log;
    ASSERT_TRUE(holding) << run.errors << run.log;
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    ASSERT_EQ(title.size(), 3u);
    EXPECT_TRUE(title[2] > 100 && title[2] > title[0] + 50) << title[0] << " " << title[1] << " " << title[2];
    EXPECT_EQ(beside, (std::vector<int>{0, 0, 0}));
}

} // namespace
} // namespace tarrowen::test
