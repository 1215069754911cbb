// The Direct3D 11 executable plays the sample's stock scene with the instance merger switched off
// half-way, and with its frames recorded on deferred contexts: each saves the last frame the
// Direct3D 12 executable saves for the same game.
#include "application/game/engine_run_support.h"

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

} // namespace
} // namespace tarrowen::test
