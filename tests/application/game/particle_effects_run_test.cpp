// The built engine on a copy of the sample with a particle effect written as a source: its
// emitter, spawn and simulate operators place one particle, which a billboard draws in the frame.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/particle_effects";

bool magenta(const std::vector<int> &p) {
    return p[0] > 200 && p[1] < 50 && p[2] > 200;
}

TEST(ParticleEffectsRunTest, TheEffectsParticleMovesToTheCentreOfTheFrame) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Particles: created", "[Lua] Particles: saved 320"});

    // Launched 3 m left of the cloud and braked to rest at it: the square covers the frame's
    // centre, and no longer where it started (some 44 pixels left).
    const SavedImage image = read_dds(fs::path(folder.path) / "particles.dds");
    ASSERT_EQ(image.width, 320u) << run.log;
    const std::vector<int> centre = image.rgb(160, 120), start = image.rgb(116, 120);
    EXPECT_TRUE(magenta(centre)) << centre[0] << " " << centre[1] << " " << centre[2];
    EXPECT_FALSE(magenta(start)) << start[0] << " " << start[1] << " " << start[2];
}

} // namespace
} // namespace tarrowen::test
