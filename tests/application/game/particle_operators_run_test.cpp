// The built engine on copies of the sample with particle effects written as sources. One holds
// three effects: a line of particles between two points the script sets, particles on a linked
// crate's surface, and a row a vector program lifts by its time step. The others replace the
// sample's effect by one that shows an operator: a particle dropped onto a ground plane rests there
// instead of falling on through, one turned half about its cloud by a vortex shows on the other
// side, one's children trail it, and drag slows one to rest; then wind, pull, a wrap box, rest
// ageing, raycast and height-field collisions, collision spawns and trails, one case each.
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
    // The line's particles are half transparent squares of a metre: along the row through them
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

    // The surface's particles cover the 3 m crate's silhouette (some 18 pixels a metre there) out to
    // its edges, a particle's half square past them at most; all at the crate's centre they would
    // cover a metre's 18 x 18 pixels.
    const Box cyan = colour_box(first, {0, 255, 255});
    EXPECT_GT(cyan.count, 0u);
    EXPECT_GE(cyan.x0, 122u);
    EXPECT_LE(cyan.x0, 129u);
    EXPECT_LE(cyan.x1, 197u);
    EXPECT_GE(cyan.x1, 190u);
    EXPECT_GE(cyan.y0, 79u);
    EXPECT_LE(cyan.y0, 88u);
    EXPECT_LE(cyan.y1, 162u);
    EXPECT_GE(cyan.y1, 153u);

    // The program adds dt upwards each update: 30 updates later the row stands a metre higher
    // (some 11 pixels at its distance), neither wider nor narrower (its metre squares a pixel
    // larger or smaller as they come nearer or go).
    const Box low = colour_box(first, {255, 255, 0}), high = colour_box(later, {255, 255, 0});
    ASSERT_GT(low.count, 0u);
    ASSERT_GT(high.count, 0u);
    EXPECT_GE(int(low.y0) - int(high.y0), 8);
    EXPECT_LE(int(low.y0) - int(high.y0), 14);
    EXPECT_NEAR(int(low.y1 - low.y0), int(high.y1 - high.y0), 1);
    EXPECT_NEAR(double(low.x0), double(high.x0), 3.0);
    EXPECT_NEAR(double(low.x1), double(high.x1), 3.0);
}

const char *const EFFECTS_OVERLAY = ULM_RELEASE_RUNS "/particle_effects";
const std::vector<int> MAGENTA = {255, 0, 255};

// The frame the overlay's boot script saves after a second of the effect of these clouds, in front
// of the camera (some 15 pixels a metre).
// Other files the game holds beside it: path, content.
SavedImage frame_with(const std::string &clouds,
                      const std::vector<std::pair<std::string, std::string>> &files = {}) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, EFFECTS_OVERLAY);
    std::ofstream(source / "effects" / "drift.particle_effect")
        << "duration = 100\nclouds = [" << clouds << "]\n";
    for (const auto &[path, text] : files) {
        fs::create_directories((source / path).parent_path());
        std::ofstream(source / path, std::ios::binary) << text;
    }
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

// The motion, collision and spawning operators, each on one magenta particle: a case names where
// the particle (or, when it dies, the colour it spawned) shows after a second, and where it would
// show without the operator. `ground` clouds stand where the frame's centre ray meets the
// sample's ground (some 7 pixels a metre), the others where it is 15 pixels a metre.
struct OperatorCase {
    const char *name;
    std::string clouds;
    std::vector<int> colour; // that shows at `at`; none checked when empty
    u32 at[2];
    u32 not_at[2]; // where the particle would be without the operator (x 0: nowhere in view)
    // What else the frame shows of the magenta particle: anything, nothing (it died), or squares
    // whose middle lies within a metre of the frame's middle column.
    enum { ANY, GONE, CENTRED } magenta;
};

std::string particle_at(const char *position, const char *members, const char *spawn, const char *simulate,
                        const char *billboard = "{ color = [255, 0, 255, 255] }") {
    return std::string("{ capacity = 1 position = ") + position + " " + members +
           "\n emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n spawn = " + spawn +
           "\n simulate = " + simulate + "\n billboard = " + billboard + " }\n";
}
const char *const IN_VIEW = "[23.04, 9.4, 7.2]", *const ON_GROUND = "[23.04, 23.59, 0]";
// A cyan cloud that the magenta particle spawns into.
const std::string CYAN_CHILDREN = "{ capacity = 64 position = [0, 0, 0] lifetime = [100, 100]\n"
                                  "  billboard = { color = [0, 255, 255, 255] } }";
// Dropped from 3 m over the ground: without a collision it falls through it by the frame.
const char *const DROPPED = "[{ box_position = { min = [0, 0, 3] max = [0, 0, 3] } }]";

TEST(ParticleOperatorsRunTest, MotionCollisionAndSpawningOperatorsMoveTheirParticlesAsWritten) {
    const std::vector<int> CYAN = {0, 255, 255};
    const OperatorCase cases[] = {
        // Eased at once to the wind of 2 m/s right: 2 m right of its cloud after a second.
        {"wind",
         particle_at(IN_VIEW, "lifetime = [100, 100]", "[]",
                     "[{ wind = { velocity = [2, 0, 0] strength = 30 } }]"),
         MAGENTA,
         {189, 120},
         {160, 120},
         OperatorCase::ANY},
        // Pulled at once to 2 m/s left.
        {"pull",
         particle_at(IN_VIEW, "", "[]", "[{ pull = { velocity = [-2, 0, 0] strength = 30 } }]"),
         MAGENTA,
         {131, 120},
         {160, 120},
         OperatorCase::ANY},
        // Moving right at 3 m/s, it leaves its 2 m box again and again and stays in it.
        {"wrap_box",
         particle_at(IN_VIEW, "", "[{ box_velocity = { min = [3, 0, 0] max = [3, 0, 0] } }]",
                     "[{ wrap_box = { min = [-1, -9, -9] max = [1, 9, 9] } }]"),
         {},
         {0, 0},
         {203, 120},
         OperatorCase::CENTRED},
        // Still, it ages four times as fast: its two seconds are over in half of one.
        {"rest_aging",
         particle_at(IN_VIEW, "lifetime = [2, 2]", "[]", "[{ rest_aging = { speed = 0.1 factor = 4 } }]"),
         {},
         {0, 0},
         {160, 120},
         OperatorCase::GONE},
        // It lands on the plane its rays find, and stays on the ground.
        {"plane_collision",
         particle_at(ON_GROUND, "", DROPPED,
                     "[{ acceleration = [0, 0, -10] } { raycast = { rays = 1 } }\n"
                     "  { plane_collision = { bounce = 0 friction = 1 } }]"),
         MAGENTA,
         {160, 116},
         {160, 150},
         OperatorCase::ANY},
        // It lands on the ground its height field sampled by rays down from its cloud, 3 m up.
        {"heightfield",
         particle_at("[23.04, 23.59, 3]", "", "[]",
                     "[{ acceleration = [0, 0, -10] }\n"
                     "  { heightfield = { size = 10 resolution = 8 bounce = 0 friction = 1 } }]",
                     "{ color = [255, 0, 255, 255] size = 2 }"),
         MAGENTA,
         {160, 116},
         {160, 150},
         OperatorCase::ANY},
        // Its impact leaves a cyan particle where it hit, and kills it.
        {"collision_spawn",
         particle_at(ON_GROUND, "", DROPPED,
                     "[{ acceleration = [0, 0, -10] } { raycast = { rays = 1 } }\n"
                     "  { collision_spawn = { cloud = 2 bounce = 0 friction = 1 } }\n"
                     "  { plane_collision = { kill = true } }]") +
             CYAN_CHILDREN,
         CYAN,
         {160, 116},
         {160, 150},
         OperatorCase::GONE},
        // Launched 3 m left and braked to rest at its cloud, it drops cyan particles on the way.
        {"trail",
         particle_at(IN_VIEW, "",
                     "[{ box_position = { min = [-3, 0, 0] max = [-3, 0, 0] } }\n"
                     "  { box_velocity = { min = [6, 0, 0] max = [6, 0, 0] } }]",
                     "[{ acceleration = [-6, 0, 0] } { trail = { cloud = 2 density = 4 } }]") +
             CYAN_CHILDREN,
         CYAN,
         {138, 120},
         {0, 0},
         OperatorCase::ANY},
    };
    for (const OperatorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image = frame_with(c.clouds);
        ASSERT_EQ(image.width, 320u);
        if (!c.colour.empty()) EXPECT_EQ(image.rgb(c.at[0], c.at[1]), c.colour);
        if (c.not_at[0]) EXPECT_NE(image.rgb(c.not_at[0], c.not_at[1]), MAGENTA);
        const Box magenta = colour_box(image, MAGENTA);
        if (c.magenta == OperatorCase::GONE) EXPECT_EQ(magenta.count, 0u);
        if (c.magenta == OperatorCase::CENTRED) {
            ASSERT_GT(magenta.count, 0u);
            EXPECT_NEAR(double(magenta.x0 + magenta.x1) / 2, 160.0, 16.0);
        }
    }
}

// A billboard's colour from its curves over the particle's life and from the channels the frame
// and rate operators keep, on one particle at the frame's centre. The saved frame shows it 28
// steps of 1/30 s into its life. Each case names the colour there, within a component's
// rounding, and what it would be without the feature; a translucent one, blended by its opacity
// over the ground beside it.
TEST(ParticleOperatorsRunTest, ABillboardsColourFollowsItsCurvesAndItsFrameOrValueChannel) {
    struct Case {
        const char *name, *members, *simulate, *billboard;
        std::vector<int> colour;
        double opacity = 1.0;
    } const cases[] = {
        // 28/60 of the way from red to blue over its two seconds (a constant colour would be red).
        {"colors", "lifetime = [2, 2]", "[]", "{ colors = [[0, 255, 0, 0], [1, 0, 0, 255]] }", {136, 0, 119}},
        // Its opacity is gone a quarter into its life: the ground shows (the green square without).
        {"opacity",
         "lifetime = [2, 2]",
         "[]",
         "{ color = [0, 255, 0, 255] opacity = [[0, 1], [0.25, 0]] }",
         {}},
        // Half its opacity, from a curve or the colour's own: half red over the ground (0.71 of
        // it with the packed colour's square root left in, blue with its bytes read red first).
        {"half opacity",
         "lifetime = [2, 2]",
         "[]",
         "{ color = [255, 0, 0, 255] opacity = [[0, 0.5]] }",
         {255, 0, 0},
         0.5},
        {"half alpha", "lifetime = [2, 2]", "[]", "{ color = [255, 0, 0, 128] }", {255, 0, 0}, 128.0 / 255},
        // From frame 1 at 2.5 frames a second, frame 3 starts again at 1: 101 times 4/3 (101
        // without the operator, 255 without the loop).
        {"frame_animation",
         "lifetime = [100, 100]",
         "[{ frame_animation = { first = 1 last = 2 fps = 2.5 loop = true } }]",
         "{ color = [101, 0, 101, 255] brightness = \"frame\" }",
         {134, 0, 134}},
        // A rate of 1 times the curve from 2 down to 0 over two seconds: some 1.416 after 28 steps
        // (93 with a constant curve, black without the operator).
        {"curve_rate",
         "lifetime = [2, 2]",
         "[{ curve_rate = { rate = [1, 1] over_life = [[0, 2], [1, 0]] } }]",
         "{ color = [100, 0, 100, 255] brightness = \"value\" }",
         {141, 0, 141}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image = frame_with(particle_at(IN_VIEW, c.members, "[]", c.simulate, c.billboard));
        ASSERT_EQ(image.width, 320u);
        const std::vector<int> centre = image.rgb(160, 120), ground = image.rgb(200, 120);
        if (c.colour.empty()) {
            EXPECT_NE(centre, (std::vector<int>{0, 255, 0}));
            EXPECT_EQ(centre, ground) << "the ground beside it";
            continue;
        }
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(centre[k], c.opacity * c.colour[k] + (1 - c.opacity) * ground[k], 1.5) << k;
    }
}

// A billboard with an atlas material shows the texture's cell of its whole frame: a two-cell atlas,
// red then blue, times the billboard's colour and the material's.
TEST(ParticleOperatorsRunTest, AnAtlasBillboardShowsTheCellOfItsFrame) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"textures/cells.png", std::string(RED_BLUE_PNG, sizeof RED_BLUE_PNG - 1)},
        {"materials/cells.material", "color = [1, 1, 1] layer = \"objects\" texture = \"textures/cells\"\n"
                                     "atlas = [2, 1]\n"},
        {"materials/dim_cells.material", "color = [0.5, 0.5, 0.5] layer = \"objects\" texture = "
                                         "\"textures/cells\"\natlas = [2, 1]\n"}};
    const struct {
        const char *name, *simulate, *billboard;
        std::vector<int> colour;
    } cases[] = {
        // No frame counter: the first cell.
        {"frame 0", "[]", "{ color = [255, 255, 255, 255] material = \"materials/cells\" }", {255, 0, 0}},
        // 28 steps at 1.5 frames a second: frame 1.4, the second cell.
        {"frame 1",
         "[{ frame_animation = { last = 1 fps = 1.5 loop = false } }]",
         "{ color = [255, 255, 255, 255] material = \"materials/cells\" }",
         {0, 0, 255}},
        // At 3 frames a second it passes the last frame, 1: held there, or started again at 0.
        {"held",
         "[{ frame_animation = { last = 1 fps = 3 loop = false } }]",
         "{ color = [255, 255, 255, 255] material = \"materials/cells\" }",
         {0, 0, 255}},
        {"looped",
         "[{ frame_animation = { last = 1 fps = 3 loop = true } }]",
         "{ color = [255, 255, 255, 255] material = \"materials/cells\" }",
         {255, 0, 0}},
        // The cell times the billboard's colour and the material's: half of the red's half.
        {"tinted", "[]", "{ color = [128, 255, 255, 255] material = \"materials/dim_cells\" }", {64, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image =
            frame_with(particle_at(IN_VIEW, "lifetime = [100, 100]", "[]", c.simulate, c.billboard), files);
        ASSERT_EQ(image.width, 320u);
        const std::vector<int> centre = image.rgb(160, 120);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(centre[k], c.colour[k], 1) << k;
    }
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A billboard's size, rotation and pivot, on one magenta particle at the frame's centre (160, 120),
// 28 steps of 1/30 s into its life: each case names the rectangle its pixels fill, in metres across
// the view about the particle (x right, y up), measured against a one-metre square's pixels.
TEST(ParticleOperatorsRunTest, ABillboardsSizeRotationAndPivotShapeItsQuad) {
    struct Case {
        const char *name, *members, *spawn, *billboard;
        float left, right, bottom, top; // metres from the particle
    } const cases[] = {
        {"a metre without a size", "", "[]", "{ color = [255, 0, 255, 255] }", -0.5f, 0.5f, -0.5f, 0.5f},
        {"a square", "", "[]", "{ color = [255, 0, 255, 255] size = 2 }", -1, 1, -1, 1},
        {"width and height", "", "[]", "{ color = [255, 0, 255, 255] size = [1, 3] }", -0.5f, 0.5f, -1.5f,
         1.5f},
        // 28/60 of its life along the curve from 1 m to 3 m.
        {"over its life", "lifetime = [2, 2]", "[]",
         "{ color = [255, 0, 255, 255] size = { over_life = [[0, 1], [1, 3]] } }", -0.967f, 0.967f, -0.967f,
         0.967f},
        // Its own size, drawn at its spawn, times the curve.
        {"its own", "lifetime = [2, 2]", "[]",
         "{ color = [255, 0, 255, 255] size = { range = [4, 4] over_life = [[0, 0.5]] } }", -1, 1, -1, 1},
        // A quarter turn lays the tall quad down.
        {"turned", "", "[]",
         "{ color = [255, 0, 255, 255] size = [1, 3] rotation = { angle = [1.5708, 1.5708] } }", -1.5f, 1.5f,
         -0.5f, 0.5f},
        // Its spin turns it a quarter in 28 steps.
        {"spun", "", "[]",
         "{ color = [255, 0, 255, 255] size = [1, 3] rotation = { spin = [1.683, 1.683] } }", -1.5f, 1.5f,
         -0.5f, 0.5f},
        // Moving right, its height lies along its way; it went 28/30 of a metre.
        {"along its velocity", "", "[{ box_velocity = { min = [1, 0, 0] max = [1, 0, 0] } }]",
         "{ color = [255, 0, 255, 255] size = [1, 3] rotation = \"velocity\" }", -0.567f, 2.433f, -0.5f,
         0.5f},
        // Its bottom edge's middle at the particle.
        {"pivot", "", "[]", "{ color = [255, 0, 255, 255] size = 2 pivot = [0, -1] }", -1, 1, 0, 2},
        // Its bottom left corner at the particle, and turned half about it.
        {"pivot and rotation", "", "[]",
         "{ color = [255, 0, 255, 255] size = 2 pivot = [-1, -1] rotation = { angle = [3.1416, 3.1416] } }",
         -2, 0, -2, 0},
    };
    float pixels_a_metre = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image = frame_with(particle_at(IN_VIEW, c.members, c.spawn, "[]", c.billboard));
        ASSERT_EQ(image.width, 320u);
        const Box b = colour_box(image, MAGENTA);
        ASSERT_GT(b.count, 0u);
        if (pixels_a_metre == 0) pixels_a_metre = float(b.x1 - b.x0 + 1);
        ASSERT_GT(pixels_a_metre, 10.0f);
        const float k = pixels_a_metre;
        EXPECT_NEAR(float(b.x0), 160 + c.left * k, 2.5f);
        EXPECT_NEAR(float(b.x1 + 1), 160 + c.right * k, 2.5f);
        EXPECT_NEAR(float(b.y0), 120 - c.top * k, 2.5f);
        EXPECT_NEAR(float(b.y1 + 1), 120 - c.bottom * k, 2.5f);
        // Filled: no hole, and nothing outside its rectangle but the turn's slant.
        EXPECT_GE(double(b.count), 0.9 * (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1));
    }
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A ribbon joins a cloud's particles, oldest to newest: emitted ten a second at the cloud and
// moving right at 3 m/s, 28 steps of 1/30 s in they lie along the 2.5 m right of it (the oldest
// came a tenth of a second in), where the ribbon stretches, its width across the view (some 15
// pixels a metre).
TEST(ParticleOperatorsRunTest, ARibbonStretchesThroughItsParticlesAtItsWidth) {
    const struct {
        const char *name, *visualizers;
        float height; // in pixels
    } cases[] = {
        {"ribbon", "ribbon = { color = [255, 0, 255, 255] width = 0.5 }", 7.5f},
        {"wide", "ribbon = { color = [255, 0, 255, 255] width = 1 }", 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image =
            frame_with(std::string("{ capacity = 16 position = [23.04, 9.4, 7.2] lifetime = [100, 100]\n"
                                   " emitters = [{ rate = [10, 10] }]\n"
                                   " spawn = [{ box_velocity = { min = [3, 0, 0] max = [3, 0, 0] } }]\n ") +
                       c.visualizers + " }\n");
        ASSERT_EQ(image.width, 320u);
        const Box b = colour_box(image, MAGENTA);
        ASSERT_GT(b.count, 0u);
        EXPECT_NEAR(float(b.x0), 160.0f, 4.0f);
        EXPECT_NEAR(float(b.x1), 197.5f, 3.0f);
        EXPECT_NEAR(float(b.y1 - b.y0 + 1), c.height, 2.0f);
        EXPECT_NEAR(float(b.y0 + b.y1) / 2, 120.0f, 2.0f);
        EXPECT_GE(double(b.count), 0.85 * (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1));
    }
    // With a ribbon material its texture runs along it, newest to oldest: the red cell, then the
    // blue.
    const SavedImage image = frame_with(
        "{ capacity = 16 position = [23.04, 9.4, 7.2] lifetime = [100, 100]\n"
        " emitters = [{ rate = [10, 10] }]\n"
        " spawn = [{ box_velocity = { min = [3, 0, 0] max = [3, 0, 0] } }]\n"
        " ribbon = { color = [255, 255, 255, 255] width = 1 material = \"materials/trail\" } }\n",
        {{"textures/cells.png", std::string(RED_BLUE_PNG, sizeof RED_BLUE_PNG - 1)},
         {"materials/trail.material", "color = [1, 1, 1] layer = \"objects\" texture = \"textures/cells\"\n"
                                      "ribbon = true\n"}});
    ASSERT_EQ(image.width, 320u);
    EXPECT_EQ(image.rgb(168, 120), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(image.rgb(190, 120), (std::vector<int>{0, 0, 255}));
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A mesh visualizer draws the unit's mesh, a red metre cube, at its one particle at the frame's
// centre, as large as its scale: twice as wide and tall at scale 2; at [1, 1, 3] as wide, and more
// than twice as tall (its top face, seen from above, is not stretched). Its lit material is lit by
// the view's sun (black without it); a textured one shows its red and blue cells.
TEST(ParticleOperatorsRunTest, AMeshVisualizerDrawsItsUnitsMeshAtEachParticleScaled) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"materials/red.material", "color = [1, 0, 0] layer = \"objects\"\n"},
        {"units/cube.unit",
         "meshes = [{ name = \"body\" box = [0.5, 0.5, 0.5] material = \"materials/red\" }]\n"},
        {"textures/cells.png", std::string(RED_BLUE_PNG, sizeof RED_BLUE_PNG - 1)},
        {"materials/cells.material", "color = [1, 1, 1] layer = \"objects\" texture = \"textures/cells\"\n"},
        {"units/textured_cube.unit",
         "meshes = [{ name = \"body\" box = [0.5, 0.5, 0.5] material = \"materials/cells\" }]\n"}};
    const struct {
        const char *name, *scale;
        float wide, tall; // times the unit scale's (tall 0: more than twice)
        const char *unit = "units/cube";
    } cases[] = {{"unit", "1", 1, 1},
                 {"twice", "2", 2, 2},
                 {"tall", "[1, 1, 3]", 1, 0},
                 // A textured material draws as the plain one does, in its texture's colours.
                 {"textured", "1", 1, 1, "units/textured_cube"}};
    float width = 0, height = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedImage image = frame_with(std::string("{ capacity = 1 position = ") + IN_VIEW +
                                                " emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
                                                " mesh = { unit = \"" +
                                                c.unit + "\" mesh = \"body\" scale = " + c.scale + " } }\n",
                                            files);
        ASSERT_EQ(image.width, 320u);
        Box b;
        for (u32 y = 0; y < image.height; ++y)
            for (u32 x = 0; x < image.width; ++x) {
                const std::vector<int> p = image.rgb(x, y);
                if (p[1] == 0 && (p[0] > 100 || p[2] > 100)) {
                    ++b.count;
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
            }
        ASSERT_GT(b.count, 20u);
        if (width == 0) width = float(b.x1 - b.x0 + 1), height = float(b.y1 - b.y0 + 1);
        EXPECT_NEAR(float(b.x1 - b.x0 + 1), c.wide * width, 3.0f);
        if (c.tall)
            EXPECT_NEAR(float(b.y1 - b.y0 + 1), c.tall * height, 4.0f);
        else
            EXPECT_GT(float(b.y1 - b.y0 + 1), 2 * height);
        EXPECT_NEAR(float(b.x0 + b.x1) / 2, 160.0f, 3.0f);
    }
}

} // namespace
} // namespace tarrowen::test
