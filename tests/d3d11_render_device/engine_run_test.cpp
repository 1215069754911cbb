#include "application/game/engine_run_support.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace tarrowen::test {
namespace {

// The sample's stock scene written into the folder (it plays in a few seconds; the level's frames
// are compared with the Direct3D 12 executable's in tests/application/game/d3d11_device_run_test.cpp).
void write_stock_sample(TempDirectory &folder) {
    ASSERT_EQ(write_game_data(stock_sample_source(folder.path), folder.path), 0) << folder.read("stderr.txt");
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
}

// The Direct3D 11 executable boots the stock sample on its own device: the device opens on the
// adapter, the main window gets its swap chain, the game's resources are created from its resource
// contexts, and the frames are presented until the game quits.
TEST(D3D11EngineRun, the_sample_boots_on_the_direct3d_11_device_and_presents_its_frames) {
    TempDirectory folder;
    write_stock_sample(folder);
    const std::string engine = copy_engine(folder.path, "ulmgard2");
    const EngineRun run =
        finish_in(folder.path, start_in(folder.path, {engine}, false, {{"SDL_VIDEODRIVER", "dummy"}}), 300);
    EXPECT_EQ(run.status, 0) << run.errors;
    expect_in_order(run.log, {"Render device: Direct3D 11", "[D3DRenderDevice] choosing adapter: 0 (",
                              "[RenderInterface] Swap chain 0: ", "Sample game: started",
                              "Sample game: shut down after 120 frames"});
    EXPECT_EQ(run.log.find("<<Crash>>"), std::string::npos) << run.log;
    // The game's shaders reach this device with their backend-0 programs, and every shader, state
    // object and buffer the game asks for is made.
    EXPECT_EQ(run.log.find("Can't find shader"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("[D3DResourceManager]"), std::string::npos) << run.log;
    EXPECT_EQ(run.errors.find("ERROR: AddressSanitizer"), std::string::npos) << run.errors;
}

// Both executables play the sample and save its last frame: the Direct3D 11 device draws the
// scene pixel for pixel as the Direct3D 12 one does.
TEST(D3D11EngineRun, the_sample_saves_the_same_last_frame_as_on_the_direct3d_12_device) {
    std::string frames[2];
    const char *const engines[2] = {"ulmgard2", "ulmgard2_dx12"};
    for (u32 i = 0; i < 2; ++i) {
        TempDirectory folder;
        write_stock_sample(folder);
        const std::string engine = copy_engine(folder.path, engines[i]);
        const EngineRun run = finish_in(
            folder.path, start_in(folder.path, {engine}, false, {{"SDL_VIDEODRIVER", "dummy"}}), 300);
        ASSERT_EQ(run.status, 0) << engines[i] << run.errors;
        std::ifstream in(folder.path + "/sample_game.dds", std::ios::binary);
        frames[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(frames[0].size(), 128u);
    EXPECT_TRUE(frames[0] == frames[1]) << "the saved frames differ";
    // Not a blank frame: the ground, the crates and the sky are there.
    std::set<std::string> colours;
    for (size_t at = 128; at + 4 <= frames[0].size(); at += 4)
        colours.insert(frames[0].substr(at, 4));
    EXPECT_GE(colours.size(), 3u);
}

} // namespace
} // namespace tarrowen::test
