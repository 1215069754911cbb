// The built engine on a copy of the sample with a particle effect written as a source: its
// emitter, spawn and simulate operators place one particle, which a billboard draws in the frame,
// and two mesh visualizers draw a cube at their particles in the particles' colours, one turned.
#include "engine_run_support.h"

#include <algorithm>
#include <map>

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

    // Below them, the white cube's mesh drawn at its particle in the particle's green, lit, and the
    // one in blue turned an eighth of a turn about its up axis. Along a row through the lower half
    // of each, the plain cube shows its front face, one shade across nearly all its width (its side
    // a sliver), the turned one two faces of about equal width.
    struct Shades {
        u32 x0 = ~0u, x1 = 0;
        float widest = 0; // the largest share of the row one shade covers
    };
    auto shades_of = [&image](int channel) {
        auto pure = [&](u32 x, u32 y) {
            const std::vector<int> p = image.rgb(x, y);
            return p[channel] > 0 && p[0] + p[1] + p[2] == p[channel];
        };
        Shades s;
        u32 y0 = ~0u, y1 = 0;
        for (u32 y = 0; y < image.height; ++y)
            for (u32 x = 0; x < image.width; ++x)
                if (pure(x, y)) {
                    s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (y0 > y1) return s;
        const u32 y = y0 + 3 * (y1 - y0) / 4;
        std::map<int, u32> counts;
        u32 total = 0;
        for (u32 x = 0; x < image.width; ++x)
            if (pure(x, y)) ++counts[image.rgb(x, y)[channel]], ++total;
        for (const auto &[shade, n] : counts)
            s.widest = std::max(s.widest, float(n) / float(total));
        return s;
    };
    const Shades green = shades_of(1), blue = shades_of(2);
    ASSERT_LE(green.x0, green.x1);
    ASSERT_LE(blue.x0, blue.x1);
    EXPECT_NEAR(float(green.x0 + green.x1) / 2, 116.0f, 4.0f);
    EXPECT_NEAR(float(blue.x0 + blue.x1) / 2, 204.0f, 4.0f);
    EXPECT_GT(green.widest, 0.8f);
    EXPECT_LT(blue.widest, 0.7f);
}

} // namespace
} // namespace tarrowen::test
