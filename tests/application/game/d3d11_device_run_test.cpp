// The Direct3D 11 executable plays the sample's stock scene with the instance merger switched off
// half-way, and with its frames recorded on deferred contexts: each saves the last frame the
// Direct3D 12 executable saves for the same game. Both executables save frames of the stock scene
// and of the sample's level (and its window's images) that differ by no more than rounding, also
// with the frame-stacking limit set by the game; the level on deferred contexts saves the frame
// the immediate context draws.
#include "application/game/engine_run_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace tarrowen::test {
namespace {

TEST(D3D11DeviceRunTest, MergerSwitchedOffMidRunAndDeferredContextsSaveTheDirect3D12Frame) {
    struct Case {
        const char *overlay;
        std::vector<std::string> log;
    } cases[] = {
        {"d3d11_instance_merger",
         {"Render device: Direct3D 11", "[Lua] Sample game: started", "[MT_IM] From on => off",
          "[Lua] Sample game: image sample_game.dds of 320 x 240"}},
        {"d3d11_deferred_contexts",
         {"Render device: Direct3D 11", "[Lua] Sample game: started",
          "[Lua] Sample game: image sample_game.dds of 320 x 240"}},
    };
    for (const Case &c : cases) {
        TempDirectory folder;
        const fs::path source =
            sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, fs::path(ULM_RELEASE_RUNS) / c.overlay);
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun reference = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(reference.status, 0) << reference.errors;
        const std::string expected = read_whole_file(fs::path(folder.path) / "sample_game.dds");
        ASSERT_GT(expected.size(), 128u) << c.overlay;
        fs::remove(fs::path(folder.path) / "sample_game.dds");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path, "ulmgard2")});
        EXPECT_EQ(run.status, 0) << c.overlay << run.errors << run.log;
        expect_in_order(run.log, c.log);
        EXPECT_EQ(run.log.find("<<Crash>>"), std::string::npos) << run.log;

        const SavedImage image = read_dds(fs::path(folder.path) / "sample_game.dds");
        ASSERT_EQ(image.width, 320u) << c.overlay;
        ASSERT_EQ(image.height, 240u) << c.overlay;
        // The sky at the top, the lit ground below and the crates at the centre, as on Direct3D 12.
        const std::vector<int> sky = {140, 191, 242};
        EXPECT_EQ(image.rgb(5, 5), sky) << c.overlay;
        EXPECT_NE(image.rgb(160, 200), sky) << c.overlay;
        EXPECT_NE(image.rgb(160, 124), image.rgb(160, 200)) << c.overlay << ": a crate before the ground";
        EXPECT_TRUE(read_whole_file(fs::path(folder.path) / "sample_game.dds") == expected)
            << c.overlay << ": the saved frame differs from the Direct3D 12 device's";
    }
}

// How far two saved frames of one size lie apart: the largest difference of any channel, and the
// share of pixels whose every channel is within `near` of the other frame's.
struct FrameDifference {
    int largest = 0;
    double near_share = 0;
};

FrameDifference difference(const SavedImage &a, const SavedImage &b, int near) {
    FrameDifference d;
    const u64 pixels = u64(a.width) * a.height;
    if (pixels == 0 || a.pixels.size() < 4 * pixels || b.pixels.size() < 4 * pixels) return {256, 0};
    u64 near_pixels = 0;
    for (u64 i = 0; i < pixels; ++i) {
        int worst = 0;
        for (u32 k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(int(u8(a.pixels[4 * i + k])) - int(u8(b.pixels[4 * i + k]))));
        d.largest = std::max(d.largest, worst);
        near_pixels += worst <= near ? 1 : 0;
    }
    d.near_share = double(near_pixels) / double(pixels);
    return d;
}

// The source of the sample with Lua appended to its boot script (which may wrap the sample's own
// global functions).
fs::path sample_with_boot_lines(const fs::path &folder, const std::string &lua) {
    const fs::path source = stock_sample_source(folder);
    std::ofstream(source / "scripts" / "boot.lua", std::ios::app) << "\n" << lua;
    return source;
}

// The sample with its `init` first setting the frame-stacking limit.
fs::path sample_with_frame_stacking(const fs::path &folder, int frames) {
    return sample_with_boot_lines(folder, "local sample_init = init\nfunction init()\n"
                                          "    trw.Application.set_max_frame_stacking(" +
                                              std::to_string(frames) + ")\n    sample_init()\nend\n");
}

// The frame the Direct3D 12 executable saves for the stock scene.
SavedImage direct3d_12_frame() {
    TempDirectory folder;
    EXPECT_EQ(write_game_data(stock_sample_source(folder.path), folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors;
    return read_dds(fs::path(folder.path) / "sample_game.dds");
}

// The sample's level played by an executable: its log, its last frame and its window's last image.
struct LevelRun {
    std::string log;
    SavedImage frame, window;
};

// The built sample, or with "use_deferred_contexts" set on in its render configuration.
LevelRun play_level(const char *executable, bool deferred_contexts = false) {
    TempDirectory folder;
    if (deferred_contexts) {
        const fs::path source = fs::path(folder.path) / "source";
        fs::copy(bin_folder().parent_path() / "sample_source", source, fs::copy_options::recursive);
        std::string config = read_whole_file(source / "render.render_config");
        const std::string settings = "render_settings = { ";
        const size_t at = config.find(settings);
        EXPECT_NE(at, std::string::npos) << config;
        if (at != std::string::npos) config.insert(at + settings.size(), "use_deferred_contexts = true ");
        std::ofstream(source / "render.render_config", std::ios::trunc) << config;
        EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    } else {
        copy_sample(folder.path);
    }
    copy_navigation_plugin(folder.path);
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, executable)});
    EXPECT_EQ(run.status, 0) << executable << run.errors << run.log;
    return {run.log, read_dds(fs::path(folder.path) / "sample_game.dds"),
            read_dds(fs::path(folder.path) / "sample_window.dds")};
}

// Whether every pixel's alpha is 255.
bool opaque(const SavedImage &image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (u8(image.pixels[i]) != 255) return false;
    return !image.pixels.empty();
}

// Expects the saved frame within rounding of the Direct3D 12 one: every channel within 2 on
// 99.8 % of the pixels, within 16 on all; prints the figures.
void expect_near(const SavedImage &image, const SavedImage &expected, const char *what) {
    ASSERT_GT(expected.width, 0u);
    ASSERT_EQ(image.width, expected.width) << what;
    ASSERT_EQ(image.height, expected.height) << what;
    const FrameDifference d = difference(image, expected, 2);
    printf("%s: largest channel difference %d, %.4f %% of pixels within 2\n", what, d.largest,
           100 * d.near_share);
    EXPECT_GE(d.near_share, 0.998) << what;
    EXPECT_LE(d.largest, 16) << what;
}

TEST(D3D11DeviceRunTest, BothExecutablesSaveTheSampleFrameWithinRounding) {
    const SavedImage expected = direct3d_12_frame();

    // The stock sample, one whose presents each wait for the GPU and one whose presents wait for
    // the previous present's fence.
    const struct {
        const char *name;
        bool limited;
        int stacking;
    } cases[] = {{"stock", false, 0}, {"stacking 0", true, 0}, {"stacking 1", true, 1}};
    for (const auto &c : cases) {
        TempDirectory folder;
        const fs::path source = c.limited ? sample_with_frame_stacking(folder.path, c.stacking)
                                          : stock_sample_source(folder.path);
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path, "ulmgard2")});
        EXPECT_EQ(run.status, 0) << c.name << run.errors << run.log;
        EXPECT_EQ(run.log.find("<<Crash>>"), std::string::npos) << run.log;
        expect_near(read_dds(fs::path(folder.path) / "sample_game.dds"), expected, c.name);
    }

    // The level: the clustered lights read from structured buffers, the sun's cascaded shadow,
    // the lamp's atlas, particles and text, 300 frames queued no further ahead than the GPU; on
    // Direct3D 11 also recorded on deferred contexts, which draw what the immediate one draws. The
    // window's last image is the last frame presented, opaque, on both.
    const LevelRun level = play_level("ulmgard2_dx12");
    const LevelRun level_11 = play_level("ulmgard2");
    const LevelRun deferred = play_level("ulmgard2", true);
    for (const LevelRun *run : {&level_11, &deferred}) {
        expect_in_order(run->log, {"Render device: Direct3D 11", "[Lua] Sample game: 20 bots set out",
                                   "[Lua] Sample game: window image sample_window.dds of 1280 x 720",
                                   "[Lua] Sample game: image sample_game.dds of 1280 x 720",
                                   "[Lua] Sample game: shut down after 300 frames"});
        for (const char *text : {"<<Crash>>", "could not be read back", "error:"})
            EXPECT_EQ(run->log.find(text), std::string::npos) << text << "\n" << run->log;
    }
    ASSERT_EQ(level.frame.width, 1280u) << level.log;
    expect_near(level_11.frame, level.frame, "level");
    EXPECT_EQ(difference(deferred.frame, level_11.frame, 0).largest, 0) << "level on deferred contexts";
    ASSERT_EQ(level.window.width, 1280u) << level.log;
    expect_near(level_11.window, level.window, "window");
    EXPECT_TRUE(opaque(level.window)) << "Direct3D 12";
    EXPECT_TRUE(opaque(level_11.window)) << "Direct3D 11";
}

// Crates under many shadow-casting lights, their faces in one atlas that halves some of the faces
// of a level: both executables give the same faces the same room, so their pictures agree. The
// boot line sets how many lights of each kind the game spawns.
TEST(D3D11DeviceRunTest, BothExecutablesShadeManyShadowedLightsWithinRounding) {
    for (const char *lights : {"", "SPOTS = 16 OMNIS = 0"}) {
        SavedImage frames[2];
        for (u32 e = 0; e < 2; ++e) {
            TempDirectory folder;
            const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER,
                                                        fs::path(ULM_RELEASE_RUNS) / "many_light_shadows");
            const std::string boot = read_whole_file(source / "scripts" / "boot.lua");
            std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc) << lights << "\n" << boot;
            ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
            const EngineRun run = run_in(folder.path, {copy_engine(folder.path, BOTH_EXECUTABLES[e])});
            EXPECT_EQ(run.status, 0) << lights << run.errors << run.log;
            expect_in_order(run.log, {"[Lua] Many light shadows: saved lights_12.dds"});
            frames[e] = read_dds(fs::path(folder.path) / "lights_12.dds");
        }
        ASSERT_EQ(frames[0].width, 320u) << lights;
        expect_near(frames[1], frames[0], *lights ? lights : "32 spot and 16 omni lights");
    }
}

// The sample with the debug GUI open and a window of text and buttons each frame: the device draws
// the GUI over the window's back buffer at each present, and the next frame's targets are its own
// again: the saved frame is the Direct3D 12 one.
TEST(D3D11DeviceRunTest, TheSampleWithTheDebugGuiOpenPlaysToItsEnd) {
    TempDirectory folder;
    const fs::path source = sample_with_boot_lines(folder.path, R"(
local sample_init, sample_update = init, update
local I = trw.Imgui
function init()
    I.open_imgui()
    sample_init()
end
function update(dt)
    I.Begin('Debug', true)
    I.Text('frame') I.Button('b') I.ProgressBar(0.5) I.PlotLines('lines', {1, 3, 2})
    I.End()
    sample_update(dt)
end
)");
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, "ulmgard2")});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"Render device: Direct3D 11", "Sample game: started", "Sample game: image "});
    for (const char *text : {"<<Crash>>", "debug GUI renderer could not be made", "error:"})
        EXPECT_EQ(run.log.find(text), std::string::npos) << text << "\n" << run.log;
    expect_near(read_dds(fs::path(folder.path) / "sample_game.dds"), direct3d_12_frame(), "debug GUI open");
}

} // namespace
} // namespace tarrowen::test
