// Runs the built engine on the sample game, as tools/run.sh does, in a temporary folder.
#include "engine_run_support.h"
#include "foundation/utility/id_string.h"
#include "game_data/exploded_database_writer.h"
#include "support/test_file_system.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

#include <cmath>
#include <cstring>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The material's colour lit by the sun: a quarter ambient, three quarters by the cosine to the face.
std::vector<int> lit(const float colour[3], float cosine) {
    const float light = 0.25f + 0.75f * cosine;
    return {int(colour[0] * light * 255 + 0.5f), int(colour[1] * light * 255 + 0.5f),
            int(colour[2] * light * 255 + 0.5f)};
}

bool near(const std::vector<int> &pixel, const std::vector<int> &expected, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - expected[i]) > tolerance) return false;
    return true;
}

// Both scenes' crates and bot: the three stacked crates rest on each other, the fourth on the
// ground, the ray meets the top of the stack, and the bot walks round the arena's wall.
const std::vector<std::string> CRATES_AND_BOT = {
    "[Lua] Sample game: crate 1 rests at height 0.50",
    "[Lua] Sample game: crate 2 rests at height 1.50",
    "[Lua] Sample game: crate 3 rests at height 2.50",
    "[Lua] Sample game: crate 4 rests at height 0.50",
    "[Lua] Sample game: ray hit a crate at height 3.00",
    "[Lua] Sample game: bot arrived at (28.09, 30.88) after 3.47 s on a path of 7 nodes",
};

// Neither in the log nor on the standard error: no library's probing for what is not there.
void expect_no_warning_or_error(const EngineRun &run) {
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
}

// The window's last image holds the level as the frame does, but for the sky: the back buffer clears
// to black. Blended edges over the sky (the text's) may differ.
void expect_window_shows_the_frame(const fs::path &folder, const SavedImage &frame) {
    const SavedImage window = read_dds(folder / "sample_window.dds");
    ASSERT_EQ(window.width, frame.width);
    ASSERT_EQ(window.height, frame.height);
    EXPECT_EQ(window.rgb(5, 5), (std::vector<int>{0, 0, 0}));
    u32 drawn = 0, differ = 0;
    for (u32 y = 0; y < frame.height; ++y)
        for (u32 x = 0; x < frame.width; ++x) {
            const std::vector<int> p = frame.rgb(x, y);
            if (p == std::vector<int>{140, 191, 242}) continue;
            ++drawn;
            differ += window.rgb(x, y) != p;
        }
    EXPECT_GT(drawn, frame.width * frame.height / 2);
    EXPECT_LT(differ, drawn / 100);
}

int brightness(const std::vector<int> &pixel) {
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

// The built sample plays its level: crates under the lamp, the crowd round the dropped obstacle,
// the arm, the cart, the scatter, the particles and the text, 300 fixed steps into a 1280 x 720
// frame.
TEST(GameSampleRunTest, TheBuiltSamplePlaysItsLevelAndSavesTheLastFrame) {
    TempDirectory folder;
    copy_sample(folder.path);
    copy_navigation_plugin(folder.path);
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});

    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
    // Fixed steps: every run logs the same figures. The crowd's new paths keep out of the box the
    // navigation world cut from the floor, and so do the bots.
    expect_in_order(run.log, {"[Lua] Sample game: started", "[Lua] Sample game: 20 bots set out"});
    expect_in_order(run.log, CRATES_AND_BOT);
    expect_in_order(run.log,
                    {
                        "[Lua] Sample game: 16 tufts scattered",
                        "[Lua] Sample game: the cart walked 30.00 m on its mover",
                        "[Lua] Sample game: arm in state 1 at 1.93 s, its hand at (11.02, 22.00, 2.00)",
                        "[Lua] Sample game: obstacle dropped at frame 30 cut the floor: 0 path nodes and 0 "
                        "bot steps inside it",
                        "[Lua] Sample game: 20 of 20 bots arrived, the slowest after 8.53 s",
                        "[Lua] Sample game: the camera stands at (20.48, -9.00)",
                        "[Lua] Sample game: window image sample_window.dds of 1280 x 720",
                        "[Lua] Sample game: image sample_game.dds of 1280 x 720",
                        "[Application] Lua signals application exit.",
                        "[Lua] Sample game: shut down after 300 frames",
                        "[Log end]",
                    });
    expect_no_warning_or_error(run);
    // A quiet run: start-up's checkpoints are in the log only, and the driver keeps its notes.
    for (const char *noise : {"STARTUP:", "fixme:", "Succesfully loaded plugin"})
        EXPECT_EQ(run.errors.find(noise), std::string::npos) << noise << "\n" << run.errors;

    const SavedImage image = read_dds(fs::path(folder.path) / "sample_game.dds");
    ASSERT_EQ(image.width, 1280u);
    ASSERT_EQ(image.height, 720u);
    const std::vector<int> sky = {140, 191, 242}, field = {76, 128, 64};
    EXPECT_TRUE(near(image.rgb(1200, 20), sky, 1));
    EXPECT_TRUE(near(image.rgb(640, 560), field, 2)) << image.rgb(640, 560)[0];
    // South of the crate pile, in the lamp's light, the pile's shadow from the lamp leaves the field
    // its own green; beside the shadow the lamp brightens it.
    EXPECT_TRUE(near(image.mean_rgb(686, 238), field, 3)) << image.mean_rgb(686, 238)[0];
    for (const auto &[x, y] : {std::pair{662u, 238u}, {720u, 190u}})
        EXPECT_GT(brightness(image.mean_rgb(x, y)), brightness(field) + 60) << x << ", " << y;
    // East of the dropped obstacle its sun shadow, which the sun's cascaded map gives the field,
    // shades the green to 0.55 of itself; beyond it the field is lit.
    EXPECT_TRUE(near(image.mean_rgb(664, 380), {42, 70, 35}, 2)) << image.mean_rgb(664, 380)[1];
    EXPECT_TRUE(near(image.mean_rgb(684, 380), field, 2)) << image.mean_rgb(684, 380)[1];
    // The red and the blue point light tint the field at the crowd's start and goal.
    const std::vector<int> red = image.mean_rgb(240, 390), blue = image.mean_rgb(1010, 390);
    EXPECT_GT(red[0], field[0] + 40) << red[0];
    EXPECT_GT(blue[2], field[2] + 40) << blue[2];
    // The arm's pose at the last frame: its machine swings the hand west, where it stands lit at
    // (11.02, 22, 2); east of the post, where the other state holds it, lies the field.
    EXPECT_TRUE(near(image.rgb(462, 171), {196, 196, 186}, 3)) << image.rgb(462, 171)[0];
    EXPECT_TRUE(near(image.rgb(502, 171), field, 2)) << image.rgb(502, 171)[0];
    // The particle beacon's billboard, a square metre and a half, in its own orange.
    EXPECT_EQ(image.rgb(837, 203), (std::vector<int>{255, 100, 0}));
    EXPECT_NE(image.rgb(837, 230), (std::vector<int>{255, 100, 0})) << "below it";
    // The fountain's sparks: thin yellow to red streaks over the field's far corner, a few hundred
    // pixels in all, not a slab of thousands.
    u32 sparks = 0;
    for (u32 y = 30; y < 150; ++y)
        for (u32 x = 340; x < 520; ++x) {
            const std::vector<int> c = image.rgb(x, y);
            sparks += c[0] >= 180 && c[2] <= 150 && c[0] > c[1] - 10;
        }
    EXPECT_GT(sparks, 100u);
    EXPECT_LT(sparks, 2000u);
    // The text line at the top left, white over the sky, and nothing white elsewhere up there.
    EXPECT_EQ(image.rgb(40, 46), (std::vector<int>{255, 255, 255}));
    u32 text = 0, stray = 0;
    for (u32 y = 0; y < 70; ++y)
        for (u32 x = 0; x < 1280; ++x)
            (x < 520 ? text : stray) += image.rgb(x, y) == std::vector<int>{255, 255, 255};
    EXPECT_GT(text, 1000u);
    EXPECT_EQ(stray, 0u);
    // The bots' paths are drawn as pale yellow lines.
    u32 paths = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            paths += image.rgb(x, y) == std::vector<int>{255, 255, 128};
    EXPECT_GT(paths, 2000u);
    expect_window_shows_the_frame(folder.path, image);
}

// With no view of the level in its render configuration, the sample plays its stock scene: the
// crates on the ground and the bot, into the 320 x 240 target.
TEST(GameSampleRunTest, WithoutTheLevelViewTheSamplePlaysTheStockScene) {
    TempDirectory folder;
    const fs::path source = stock_sample_source(folder.path);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    copy_navigation_plugin(folder.path);
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});

    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log,
                    {"[Log version] 1", "[Application] STARTUP: game init", "[Lua] Sample game: started"});
    expect_in_order(run.log, CRATES_AND_BOT);
    expect_in_order(run.log, {
                                 "[Lua] Sample game: image sample_game.dds of 320 x 240",
                                 "[Application] Lua signals application exit.",
                                 "[Lua] Sample game: shut down after 120 frames",
                                 "[Log end]",
                             });
    EXPECT_EQ(run.log.find("bots set out"), std::string::npos);
    expect_no_warning_or_error(run);

    // Sky above the ground's far edge, the ground's lit top below, and the pile of crates at the
    // centre, where the camera looks.
    const SavedImage image = read_dds(fs::path(folder.path) / "sample_game.dds");
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    const std::vector<int> sky = {140, 191, 242};
    EXPECT_TRUE(near(image.rgb(5, 5), sky, 1)) << image.rgb(5, 5)[0];
    EXPECT_TRUE(near(image.rgb(315, 30), sky, 1));
    const float ground[3] = {0.35f, 0.6f, 0.3f}, crate[3] = {0.8f, 0.5f, 0.2f};
    const float sun_up = 0.8f / std::sqrt(0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f); // cosine to a top face
    for (const auto &[x, y] : {std::pair{160u, 200u}, {40u, 230u}, {280u, 150u}, {160u, 90u}})
        EXPECT_TRUE(near(image.rgb(x, y), lit(ground, sun_up), 2)) << x << ", " << y;
    // The depth test shows the face nearest the camera: the pile's front, facing -y.
    const float sun_front = 0.5f / std::sqrt(0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f);
    const std::vector<int> centre = image.rgb(160, 124);
    EXPECT_TRUE(near(centre, lit(crate, sun_front), 2)) << centre[0] << " " << centre[1] << " " << centre[2];
}

// The stock scene with the physics world's debug drawing on: every actor's outline goes through the
// sample's line shaders into its layer "lines", coloured by its state (white for the static ground,
// dark yellow for a crate at rest), over the frame the stock sample draws.
TEST(GameSampleRunTest, PhysicsDebugDrawingDrawsEveryActorsOutlineThroughTheLineShaders) {
    TempDirectory folder;
    const fs::path source = stock_sample_source(folder.path);
    std::string scene = read_whole_file(source / "scripts" / "scene.lua");
    const size_t end = scene.rfind("return Scene");
    ASSERT_NE(end, std::string::npos);
    scene.insert(end, "local new_scene = Scene.new\n"
                      "function Scene.new()\n"
                      "    local self = new_scene()\n"
                      "    trw.PhysicsWorld.set_debug_draw(World.physics_world(self.world), true)\n"
                      "    return self\n"
                      "end\n");
    std::ofstream(source / "scripts" / "scene.lua", std::ios::trunc) << scene;
    ASSERT_EQ(write_game_data(source, folder.path), 0);
    copy_navigation_plugin(folder.path);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Sample game: crate 4 rests at height 0.50",
                              "[Lua] Sample game: image sample_game.dds of 320 x 240"});
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ(run.log.find(level), std::string::npos) << level << "\n" << run.log;

    const SavedImage image = read_dds(fs::path(folder.path) / "sample_game.dds");
    ASSERT_EQ(image.width, 320u);
    u32 ground_lines = 0, crate_lines = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const std::vector<int> p = image.rgb(x, y);
            ground_lines += p == std::vector<int>{255, 255, 255};
            crate_lines += p == std::vector<int>{100, 100, 0};
        }
    // The stock frame holds neither colour: the ground's far edges and the pile's outlines do.
    EXPECT_GT(ground_lines, 200u);
    EXPECT_GT(crate_lines, 50u);
    EXPECT_TRUE(near(image.rgb(5, 5), {140, 191, 242}, 1));
}

// A resource of the level cut short, as a broken copy would leave it: the run ends with the
// reader's fatal text and the error context naming the resource by the name the data writer
// listed, not by its hash, and with no image.
TEST(GameSampleRunTest, ADamagedResourceOfTheLevelEndsTheSampleWithAFatalErrorNamingIt) {
    const struct Case {
        const char *resource, *type, *fatal;
    } cases[] = {
        {"units/level_crate", "unit", "<<Crash>>A count of"},
        {"levels/field", "level",
         "<<Crash>>Corrupt resource: the compiled `level` data of `levels/field` is shorter than its header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        TempDirectory folder;
        copy_sample(folder.path);
        copy_navigation_plugin(folder.path);
        const u64 file = IdString64((std::string(c.resource) + "." + c.type).c_str()).id();
        fs::resize_file(fs::path(folder.path) / ExplodedDatabaseFixture::data_path(file), 100);
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});

        EXPECT_EQ(run.status, 0x03) << run.errors << run.log; // the low byte of 0xFA718003
        expect_in_order(run.log, {c.fatal, "<<Error Context>>", std::string("resource\t") + c.resource});
        EXPECT_FALSE(fs::exists(fs::path(folder.path) / "sample_game.dds"));
    }
}

// A render configuration whose target has no height would hand the driver 0xFFFFFFFF; one cut short
// would be read past its end. Both end the run with a fatal error naming the resource instead.
TEST(GameSampleRunTest, ADamagedRenderConfigurationEndsTheSampleWithAFatalErrorNamingIt) {
    for (const bool cut_short : {false, true}) {
        SCOPED_TRACE(cut_short ? "cut short" : "no height");
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
        std::string config = read_whole_file(source / "render.render_config");
        const size_t height = config.find("height = 240");
        ASSERT_NE(height, std::string::npos);
        if (!cut_short) config.erase(height, strlen("height = 240"));
        std::ofstream(source / "render.render_config", std::ios::trunc) << config;
        ASSERT_EQ(write_game_data(source, folder.path), 0);
        if (cut_short)
            fs::resize_file(fs::path(folder.path) /
                                ExplodedDatabaseFixture::data_path(IdString64("render.render_config").id()),
                            100);

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(run.status, 0x03) << run.errors << run.log;
        if (cut_short)
            expect_in_order(run.log, {"<<Crash>>render_config `", "` is damaged: ", "<<Error Context>>",
                                      "resource\trender", "type\trender_config"});
        else
            expect_in_order(run.log, {"<<Crash>>Render target 'output' has no size", "<<Error Context>>",
                                      "resource\trender", "type\trender_config"});
        EXPECT_FALSE(fs::exists(fs::path(folder.path) / "sample_game.dds"));
    }
}

TEST(GameSampleRunTest, ABootScriptWithoutUpdateEndsTheFirstFrameWithAScriptErrorReport) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                 "win32 = { local_console_log = \"sample_game.log\" }\n");
    folder.write("source/scripts/boot.lua", "function init() print('started') end\n");
    ASSERT_EQ(write_game_data(source, folder.path), 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0x03) << run.errors << run.log; // the low byte of 0xFA718003
    expect_in_order(run.log, {"[Lua] started", "<<Lua Error>>",
                              "attempt to call a nil value: global function `update` is not defined",
                              "<<Script Error>>",
                              "attempt to call a nil value: global function `update` is not defined",
                              "<</Script Error>>", "Exit code 0xFA718003"});
    EXPECT_NE(
        run.errors.find("Lua Error: attempt to call a nil value: global function `update` is not defined"),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(run.log.find("[Lua] shut"), std::string::npos);
}

// Hostile scripts, data and plug-in files against the built engine: each run ends with a defined
// exit status and its message, never with a crash report.
TEST(GameSampleRunTest, HostileScriptsDataAndPluginsEndWithTheirStatusAndMessage) {
    const struct Case {
        const char *what;
        const char *settings; // added to settings.ini
        const char *boot;
        int status;
        const char *message;
    } cases[] = {
        {"nested coroutines", "",
         "function init()\n"
         "  local co\n"
         "  co = function(n) return coroutine.wrap(function() return co(n + 1)() end) end\n"
         "  co(1)()\n"
         "end\n",
         0x03, "C stack overflow"},
        {"endless allocation", "lua_memory_limit_mb = 32\n",
         "function init()\n"
         "  local t = {}\n"
         "  while true do t[#t + 1] = string.rep('x', 1000) .. #t end\n"
         "end\n",
         0x03, "not enough memory"},
        {"damaged lua resource", "", "function init() require('scripts/helper') end\n", 0x03, "is damaged"},
        {"cut-short plug-in", "",
         "function init() end\nfunction update() trw.Application.quit() end\nfunction render() end\n"
         "function shutdown() end\n",
         // The broken file is named with its reason and skipped; the game still runs.
         0x00, "Failed loading plugin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::create_directories(source / "scripts");
        folder.write(
            "source/settings.ini",
            std::string("boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                        "win32 = { local_console_log = \"sample_game.log\" }\n") +
                c.settings);
        folder.write("source/scripts/boot.lua", c.boot);
        folder.write("source/scripts/helper.lua", "return 'HELPER_MARKER'\n");
        ASSERT_EQ(write_game_data(source, folder.path), 0);
        // The helper's length word claims far more than the resource holds.
        for (const auto &e : fs::recursive_directory_iterator(fs::path(folder.path) / "data")) {
            if (!e.is_regular_file() || read_whole_file(e.path()).find("HELPER_MARKER") == std::string::npos)
                continue;
            std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
            const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
            f.write(huge, 4);
        }
        // A copy of a real plug-in cut short, as an interrupted copy would leave it: its headers
        // stay, its segments do not (a fraction of the file could still hold every segment when
        // debug information makes up the rest).
        fs::create_directories(fs::path(folder.path) / "plugins");
        const fs::path cut = fs::path(folder.path) / "plugins" / "cut_short.so";
        fs::copy_file(bin_folder().parent_path() / "test_plugins" / "test_plugin_client.so", cut);
        fs::resize_file(cut, 1024);

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        const std::string all = run.errors + run.log;
        EXPECT_EQ(run.status, c.status) << all;
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << all;
        }
        for (const char *crash : {"<<Crash>>", "Crash in exception handler", "Stack overflow"})
            EXPECT_EQ(all.find(crash), std::string::npos) << crash << "\n" << all;
    }
}

// Under an X server the arrow keys move the level's camera: held down, "Left" takes it west, and
// the window shows the scene from there as the saved frame does.
TEST(GameSampleRunTest, UnderXTheArrowKeysMoveTheCameraAndTheWindowShowsIt) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    TempDirectory folder;
    copy_sample(folder.path);
    copy_navigation_plugin(folder.path);
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    std::string id;
    const bool found = xdotool(x.display(), "search --sync --name '^Sample game$'", &id);
    // The key goes up once the game logged that it moved the camera; the bound only keeps a broken
    // run from hanging the test.
    const auto logged = [&](const char *text) {
        for (int waited_ms = 0; waited_ms < 60000; waited_ms += 20) {
            if (read_whole_file(fs::path(folder.path) / "sample_game.log").find(text) != std::string::npos)
                return true;
            usleep(20000);
        }
        ADD_FAILURE() << "never logged: " << text;
        return false;
    };
    if (found && xdotool(x.display(), "windowfocus --sync " + id) && logged("20 bots set out")) {
        EXPECT_TRUE(xdotool(x.display(), "keydown Left"));
        logged("Sample game: the camera moves");
        EXPECT_TRUE(xdotool(x.display(), "keyup Left"));
    }
    const EngineRun run = finish_in(folder.path, engine, 300);
    ASSERT_TRUE(found) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    const size_t at = run.log.find("Sample game: the camera stands at (");
    ASSERT_NE(at, std::string::npos) << run.log;
    float cx = 0, cy = 0;
    ASSERT_EQ(sscanf(run.log.c_str() + at, "Sample game: the camera stands at (%f, %f)", &cx, &cy), 2);
    EXPECT_LT(cx, 20.4f) << run.log;
    EXPECT_FLOAT_EQ(cy, -9.0f);
    expect_window_shows_the_frame(folder.path, read_dds(fs::path(folder.path) / "sample_game.dds"));
}

} // namespace
} // namespace tarrowen::test
