// The built engine on a copy of the sample with three particle effects written as sources: a line
// of particles between two points the script sets, particles on a linked crate's surface, and a
// row a vector program lifts by its time step.
#include "engine_run_support.h"

#include <algorithm>

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/particle_operators";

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
    const EngineRun run = run_overlaid_sample(folder, OVERLAY);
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

} // namespace
} // namespace tarrowen::test
