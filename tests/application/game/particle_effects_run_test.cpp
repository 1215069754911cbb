// The built engine on a copy of the sample with a particle effect written as a source: its
// emitter, spawn and simulate operators place one particle, which a billboard draws in the frame.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const PARTICLE_EFFECTS_OVERLAY = ULM_RELEASE_RUNS "/particle_effects";

TEST(ParticleEffectsRunTest, ItsCloudsParticlesMoveDieAndStreamAsWritten) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, PARTICLE_EFFECTS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Particles: created", "[Lua] Particles: saved 320"});

    // Launched 3 m left of the cloud and braked to rest at it, the magenta square covers the frame's
    // centre, and no longer where it started (some 44 pixels left); the yellow one has died (44
    // pixels right); the cyan cloud above keeps emitting, its particles at its place (29 pixels up).
    const SavedImage image = read_dds(fs::path(folder.path) / "particles.dds");
    ASSERT_EQ(image.width, 320u) << run.log;
    const std::vector<int> centre = image.rgb(160, 120), start = image.rgb(116, 120),
                           died = image.rgb(204, 120), emitted = image.rgb(160, 91);
    EXPECT_EQ(centre, (std::vector<int>{255, 0, 255}));
    EXPECT_NE(start, (std::vector<int>{255, 0, 255}));
    EXPECT_NE(died, (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(emitted, (std::vector<int>{0, 255, 255}));
}

} // namespace
} // namespace tarrowen::test
