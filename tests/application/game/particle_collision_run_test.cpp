// The built engine on a copy of the sample whose particle effect drops one particle onto a ground
// plane at its cloud: it comes to rest there instead of falling on through.
#include "engine_run_support.h"

#include <fstream>

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/particle_effects";

// Dropped from 2 m above its cloud, a second later the particle lies on the plane at the cloud
// (without the plane it would be 3 m below it).
const char EFFECT[] = R"(duration = 100
clouds = [{
    capacity = 1
    position = [23.04, 9.4, 7.2]
    emitters = [{ bursts = [{ time = 0 count = 1 }] }]
    spawn = [{ box_position = { min = [0, 0, 2] max = [0, 0, 2] } }]
    simulate = [{ acceleration = [0, 0, -10] } { ground_plane = { height = 0 bounce = 0 friction = 1 } }]
    billboard = { color = [255, 0, 255, 255] }
}]
)";

TEST(ParticleCollisionRunTest, AFallingParticleRestsOnItsGroundPlane) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, OVERLAY);
    std::ofstream(source / "effects" / "drift.particle_effect") << EFFECT;
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Particles: created", "[Lua] Particles: saved 320"});
    const SavedImage image = read_dds(fs::path(folder.path) / "particles.dds");
    ASSERT_EQ(image.width, 320u) << run.log;
    // At the cloud, and gone from where it started (2 m up: some 33 pixels).
    EXPECT_EQ(image.rgb(160, 120), (std::vector<int>{255, 0, 255}));
    EXPECT_NE(image.rgb(160, 87), (std::vector<int>{255, 0, 255}));
}

} // namespace
} // namespace tarrowen::test
