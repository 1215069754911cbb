// The built engine on tests/release_runs/particle_collisions: clouds that land on the planes their
// rays find, on a sampled height field, drop trails and blow about, at a fixed step of 1/30. Each
// executable saves the same frame on every run, and both save the same frame.
#include "engine_run_support.h"

#include <fstream>

namespace tarrowen::test {
namespace {

const char *const PARTICLE_COLLISIONS_OVERLAY = ULM_RELEASE_RUNS "/particle_collisions";

TEST(ParticleCollisionsRunTest, EveryRunOfEitherExecutableSavesOneFrame) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, PARTICLE_COLLISIONS_OVERLAY);
    // The wind's gusts and jitter draw their seed from the process's random state, which start-up
    // seeds from the clock: without them the frame depends on the game alone.
    const fs::path effect = source / "effects" / "fall.particle_effect";
    std::string text = read_whole_file(effect);
    const std::string gusty = "strength = 2 jitter = 0.3 gusts = [[0.5, 1], [0.2, 3]]";
    ASSERT_NE(text.find(gusty), std::string::npos) << text;
    text.replace(text.find(gusty), gusty.size(), "strength = 2");
    std::ofstream(effect, std::ios::trunc) << text;
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");

    const fs::path saved = fs::path(folder.path) / "collisions.dds";
    std::string first;
    for (const char *executable : BOTH_EXECUTABLES) {
        const std::string engine = copy_engine(folder.path, executable);
        for (u32 run = 0; run < 2; ++run) {
            SCOPED_TRACE(std::string(executable) + ", run " + std::to_string(run + 1));
            fs::remove(saved);
            const EngineRun played = run_in(folder.path, {engine});
            EXPECT_EQ(played.status, 0) << played.errors << played.log;
            expect_in_order(played.log, {"[Lua] Particle collisions: saved 320"});
            const SavedImage image = read_dds(saved);
            ASSERT_EQ(image.width, 320u);
            ASSERT_EQ(image.height, 240u);
            if (first.empty()) {
                first = image.pixels;
                continue;
            }
            u32 differ = 0;
            for (size_t i = 0; i + 4 <= first.size() && i + 4 <= image.pixels.size(); i += 4)
                differ += first.compare(i, 4, image.pixels, i, 4) != 0;
            EXPECT_EQ(differ, 0u) << "pixels apart from the first run's frame (ulmgard2_dx12)";
        }
    }
}

} // namespace
} // namespace tarrowen::test
