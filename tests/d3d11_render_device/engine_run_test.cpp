#include "application/game/engine_run_support.h"

namespace tarrowen::test {
namespace {

// The Direct3D 11 executable boots the stock sample on its own device: the device opens on the
// adapter, the main window gets its swap chain, the game's resources are created from its resource
// contexts, and the frames are presented until the game quits.
TEST(D3D11EngineRun, the_sample_boots_on_the_direct3d_11_device_and_presents_its_frames) {
    TempDirectory folder;
    copy_sample(folder.path);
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

} // namespace
} // namespace tarrowen::test
