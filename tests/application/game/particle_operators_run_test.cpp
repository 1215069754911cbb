// The built engine on a copy of the sample whose particle effect is replaced by one that shows an
// operator: a particle dropped onto a ground plane rests there instead of falling on through, one
// turned half about its cloud by a vortex shows on the other side, one's children trail it, and
// drag slows one to rest.
#include "engine_run_support.h"

#include <fstream>

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/particle_effects";
const std::vector<int> MAGENTA = {255, 0, 255};

// The frame the overlay's boot script saves after a second of the effect of these clouds, in front
// of the camera (some 15 pixels a metre).
SavedImage frame_with(const std::string &clouds) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, OVERLAY);
    std::ofstream(source / "effects" / "drift.particle_effect")
        << "duration = 100\nclouds = [" << clouds << "]\n";
    EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Particles: created", "[Lua] Particles: saved 320"});
    SavedImage image = read_dds(fs::path(folder.path) / "particles.dds");
    EXPECT_EQ(image.width, 320u) << run.log;
    return image;
}

// One magenta particle at the frame's centre with these spawn and simulate lists.
std::string one_particle(const char *spawn, const char *simulate) {
    return std::string("{ capacity = 1 position = [23.04, 9.4, 7.2]\n"
                       " emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n spawn = ") +
           spawn + "\n simulate = " + simulate + "\n billboard = { color = [255, 0, 255, 255] } }\n";
}

TEST(ParticleOperatorsRunTest, AFallingParticleRestsOnItsGroundPlane) {
    // Dropped from 2 m above its cloud; without the plane it would be 3 m below it.
    const SavedImage image =
        frame_with(one_particle("[{ box_position = { min = [0, 0, 2] max = [0, 0, 2] } }]",
                                "[{ acceleration = [0, 0, -10] }\n"
                                "  { ground_plane = { height = 0 bounce = 0 friction = 1 } }]"));
    ASSERT_EQ(image.width, 320u);
    EXPECT_EQ(image.rgb(160, 120), MAGENTA);
    EXPECT_NE(image.rgb(160, 87), MAGENTA) << "where it started";
}

TEST(ParticleOperatorsRunTest, AVortexTurnsAParticleAboutItsCloud) {
    // 2 m right of its cloud, turned at half a turn a second: after a second, 2 m left of it.
    const SavedImage image =
        frame_with(one_particle("[{ box_position = { min = [2, 0, 0] max = [2, 0, 0] } }]",
                                "[{ vortex = { angular_speed = [3.1416, 3.1416] } }]"));
    ASSERT_EQ(image.width, 320u);
    EXPECT_EQ(image.rgb(131, 120), MAGENTA);
    EXPECT_NE(image.rgb(189, 120), MAGENTA) << "where it started";
}

TEST(ParticleOperatorsRunTest, AParticlesChildEmissionLeavesATrailInTheOtherCloud) {
    // Launched 3 m left of the cloud and braked to rest at it, the particle spawns cyan children
    // that stay where they were made, along its path.
    const SavedImage image = frame_with(
        one_particle("[{ box_position = { min = [-3, 0, 0] max = [-3, 0, 0] } }\n"
                     "  { box_velocity = { min = [6, 0, 0] max = [6, 0, 0] } }]",
                     "[{ acceleration = [-6, 0, 0] } { child_emission = { cloud = 2 rate = 30 } }]") +
        "{ capacity = 64 position = [23.04, 9.4, 7.2] lifetime = [100, 100]\n"
        "  billboard = { color = [0, 255, 255, 255] } }");
    ASSERT_EQ(image.width, 320u);
    EXPECT_EQ(image.rgb(160, 120), MAGENTA);
    EXPECT_EQ(image.rgb(138, 120), (std::vector<int>{0, 255, 255})) << "half way along";
}

TEST(ParticleOperatorsRunTest, DragSlowsAParticleToRestAtItsCloud) {
    // Launched 3 m left of the cloud at 6.87 m/s and losing twice its velocity a second, it comes
    // to about where the cloud is; without the drag it would be some 57 pixels right of it.
    const SavedImage image =
        frame_with(one_particle("[{ box_position = { min = [-3, 0, 0] max = [-3, 0, 0] } }\n"
                                "  { box_velocity = { min = [6.87, 0, 0] max = [6.87, 0, 0] } }]",
                                "[{ drag = [[0, 2]] }]"));
    ASSERT_EQ(image.width, 320u);
    EXPECT_EQ(image.rgb(160, 120), MAGENTA);
    EXPECT_NE(image.rgb(217, 120), MAGENTA);
}

} // namespace
} // namespace tarrowen::test
