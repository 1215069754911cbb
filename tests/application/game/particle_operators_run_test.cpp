// The built engine on copies of the sample with particle effects written as sources. One holds
// three effects: a line of particles between two points the script sets, particles on a linked
// crate's surface, and a row a vector program lifts by its time step. The others replace the
// sample's effect by one that shows an operator: a particle dropped onto a ground plane rests there
// instead of falling on through, one turned half about its cloud by a vortex shows on the other
// side, one's children trail it, and drag slows one to rest.
#include "engine_run_support.h"

#include <algorithm>
#include <fstream>

namespace tarrowen::test {
namespace {

const char *const OPERATORS_OVERLAY = ULM_RELEASE_RUNS "/particle_operators";

struct PixelRun {
    std::vector<int> colour;
    u32 first, last;
};
// The row's runs of one colour, left to right.
std::vector<PixelRun> row_runs(const SavedImage &image, u32 y) {
    std::vector<PixelRun> runs;
    for (u32 x = 0; x < image.width; ++x) {
        const std::vector<int> c = image.rgb(x, y);
        if (!runs.empty() && runs.back().colour == c)
            runs.back().last = x;
        else
            runs.push_back({c, x, x});
    }
    return runs;
}

struct Box {
    u32 count = 0, x0 = ~0u, x1 = 0, y0 = ~0u, y1 = 0;
};
// The pixels of exactly that colour, and the rectangle around them.
Box colour_box(const SavedImage &image, const std::vector<int> &colour) {
    Box b;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            if (image.rgb(x, y) == colour) {
                ++b.count;
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST(ParticleOperatorsRunTest, SplineMeshSurfaceAndProgramEffectsDrawWhereTheirOperatorsPutThem) {
    TempDirectory folder;
    const EngineRun run = run_overlaid_sample(folder, OPERATORS_OVERLAY);
    ASSERT_EQ(run.status, 0);
    expect_in_order(run.log,
                    {"[Lua] Particle operators: created 3", "[Lua] Particle operators: saved first 320",
                     "[Lua] Particle operators: saved later 320"});
    const SavedImage first = read_dds(fs::path(folder.path) / "first.dds"),
                     later = read_dds(fs::path(folder.path) / "later.dds");
    ASSERT_EQ(first.width, 320u) << run.log;
    ASSERT_EQ(later.width, 320u) << run.log;
    // The line's particles are half transparent, 32 x 24 pixel squares: along the row through them
    // the sky shows once-covered runs parted by twice-covered overlaps. Eleven once-covered runs,
    // evenly spaced, are the eleven particles from the point set as "from" to the one set as "to"
    // (the defaults lie out of view).
    const std::vector<PixelRun> runs = row_runs(first, 70);
    ASSERT_GE(runs.size(), 3u);
    const std::vector<int> sky = runs.front().colour, once = runs[1].colour;
    // A once-covered run ends where the next square begins.
    std::vector<u32> ends;
    for (const PixelRun &r : runs)
        if (r.colour == once) ends.push_back(r.last);
    EXPECT_EQ(runs.size(), 2u + 11u + 10u);
    ASSERT_EQ(ends.size(), 11u);
    for (u32 k = 1; k + 2 < 11; ++k)
        EXPECT_NEAR(double(ends[k + 1] - ends[k]), double(ends[1] - ends[0]), 1.0) << k;
    EXPECT_EQ(runs.back().colour, sky);

    // The surface's particles cover the 3 m crate's silhouette out to its edges, a particle's half
    // square past them at most; all at the crate's centre they would cover 32 x 24 pixels.
    const Box cyan = colour_box(first, {0, 255, 255});
    EXPECT_GT(cyan.count, 0u);
    EXPECT_GE(cyan.x0, 117u);
    EXPECT_LE(cyan.x0, 124u);
    EXPECT_LE(cyan.x1, 202u);
    EXPECT_GE(cyan.x1, 195u);
    EXPECT_GE(cyan.y0, 78u);
    EXPECT_LE(cyan.y0, 85u);
    EXPECT_LE(cyan.y1, 163u);
    EXPECT_GE(cyan.y1, 156u);

    // The program adds dt upwards each update: 30 updates later the row stands a metre higher
    // (some 11 pixels at its distance), neither wider nor narrower.
    const Box low = colour_box(first, {255, 255, 0}), high = colour_box(later, {255, 255, 0});
    ASSERT_GT(low.count, 0u);
    ASSERT_GT(high.count, 0u);
    EXPECT_GE(int(low.y0) - int(high.y0), 8);
    EXPECT_LE(int(low.y0) - int(high.y0), 14);
    EXPECT_EQ(int(low.y1 - low.y0), int(high.y1 - high.y0));
    EXPECT_NEAR(double(low.x0), double(high.x0), 3.0);
    EXPECT_NEAR(double(low.x1), double(high.x1), 3.0);
}

const char *const EFFECTS_OVERLAY = ULM_RELEASE_RUNS "/particle_effects";
const std::vector<int> MAGENTA = {255, 0, 255};

// The frame the overlay's boot script saves after a second of the effect of these clouds, in front
// of the camera (some 15 pixels a metre).
SavedImage frame_with(const std::string &clouds) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, EFFECTS_OVERLAY);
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
