#include "application/particle/particle_operator.h"
#include "particle_test_cloud.h"
#include "game_data/particle_effect_writer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

const Matrix4x4 SPLINE_IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Axes turned a quarter about z, origin (10, 20, 30).
const Matrix4x4 SPLINE_TURNED = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};

enum : u32 { INIT_SPLINE = 19, SPLINE_FOLLOW = 28 };

// init_spline_position over variables 0 .. n-1.
std::vector<u8> placement(u32 n, u32 particles, u32 mode, u8 transform = 0) {
    Record r;
    for (u32 k = 0; k < 10; ++k)
        r.word(k < n ? k : 0);
    return r.word(n).word(particles).word(mode).word(0).word(0).flag(transform).bytes;
}

// Points (k, 0, 0): a Catmull-Rom chain through evenly spaced points on a line is that line, so
// segment i at t lies at x = i + 1 + t.
std::vector<Vector3> on_x_axis(u32 n) {
    std::vector<Vector3> points;
    for (u32 k = 0; k < n; ++k)
        points.push_back({float(k), 0, 0});
    return points;
}

// Runs init_spline_position over the last `new_count` particles; returns the cursor's move.
size_t spawn(const std::vector<u8> &record, ParticleTestCloud &cloud, u32 new_count,
             std::vector<Vector3> variables, const Matrix4x4 &frame = SPLINE_IDENTITY) {
    const u8 *cursor = record.data();
    const Vector3 inherited = {0, 0, 0};
    u32 random = 1;
    SpawnOperatorContext c = {&cursor, &cloud.view, new_count, &frame,  &inherited,
                              &random, 0,           nullptr,   nullptr, variables.data()};
    particle_operators::spawn(INIT_SPLINE).function(&c);
    EXPECT_EQ(random, 1u);
    return size_t(cursor - record.data());
}

// Cloud of spline_follow: position, serial, age, lifetime, velocity.
enum : u32 { POSITION = 0, SERIAL = 16, AGE = 20, LIFETIME = 24, VELOCITY = 28 };
struct Follow {
    u32 n = 2, period = 0, mode = 0;
    u8 steer = 0, normalise = 0, transform = 0;
    float strength = 0;
    std::vector<u8> bytes() const {
        Record r;
        r.word(POSITION).word(SERIAL).word(AGE).word(LIFETIME).word(VELOCITY);
        for (u32 k = 0; k < 10; ++k)
            r.word(k < n ? k : 0);
        r.word(n).word(period).word(mode);
        r.bytes.insert(r.bytes.end(), {steer, normalise, 0, 0});
        return r.real(strength).flag(transform).bytes;
    }
};
ParticleTestCloud follow_cloud(u32 count) {
    return ParticleTestCloud({16, 4, 4, 4, 16}, count, count);
}

} // namespace

TEST(ParticleSplineSpawn, LinePlacesTheCloudIndexAlongTheCurve) {
    ParticleTestCloud cloud({16}, 11, 11);
    EXPECT_EQ(spawn(placement(2, 11, 0), cloud, 11, {{0, 0, 0}, {10, 0, 0}}), 64u);
    for (u32 i = 0; i < 11; ++i) {
        EXPECT_FLOAT_EQ(cloud.v(0, i).x, float(i)) << i;
        EXPECT_EQ(cloud.v(0, i).w, 0.0f); // w is not written
    }
    // A second batch continues from the cloud index: particles 11 .. 12 of a 13-point line.
    ParticleTestCloud more({16}, 13, 13);
    spawn(placement(2, 13, 0), more, 2, {{0, 0, 0}, {12, 0, 0}});
    EXPECT_FLOAT_EQ(more.v(0, 11).x, 11.0f);
    EXPECT_FLOAT_EQ(more.v(0, 12).x, 12.0f);
    EXPECT_EQ(more.v(0, 10).x, 0.0f);
}

TEST(ParticleSplineSpawn, ChainSpacesEachSegmentAndEndsOnItsLastPoint) {
    ParticleTestCloud cloud({16}, 9, 9);
    spawn(placement(6, 9, 3), cloud, 9, on_x_axis(6));
    const float expected[9] = {1, 4 / 3.0f, 5 / 3.0f, 2, 7 / 3.0f, 8 / 3.0f, 3, 3.5f, 4};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_NEAR(cloud.v(0, i).x, expected[i], 1e-5f) << i;
}

TEST(ParticleSplineSpawn, WritesOnlyTheNewParticlesAndNeverDividesByZero) {
    // A batch smaller than N (the storage holds exactly the capacity: a write past it is caught).
    for (u32 mode : {0u, 3u}) {
        ParticleTestCloud cloud({16}, 3, 3);
        cloud.v(0, 0).x = -1;
        spawn(placement(mode ? 6 : 2, 9, mode), cloud, 2,
              mode ? on_x_axis(6) : std::vector<Vector3>{{0, 0, 0}, {8, 0, 0}});
        EXPECT_EQ(cloud.v(0, 0).x, -1.0f) << mode;
        EXPECT_NEAR(cloud.v(0, 1).x, 1.0f, 1e-5f) << mode;
    }
    // N = 1, and a chain with one particle per segment: every place is t = 0.
    ParticleTestCloud single({16}, 1, 1);
    spawn(placement(2, 1, 0), single, 1, {{5, 6, 7}, {10, 0, 0}});
    EXPECT_EQ(single.v(0, 0).x, 5.0f);
    ParticleTestCloud chain({16}, 3, 3);
    spawn(placement(6, 3, 3), chain, 3, on_x_axis(6));
    for (u32 i = 0; i < 3; ++i)
        EXPECT_NEAR(chain.v(0, i).x, float(i + 1), 1e-5f) << i;
}

TEST(ParticleSplineSpawn, CurveModesMeetHandComputedPoints) {
    const struct Case {
        u32 mode;
        std::vector<Vector3> points;
        Vector3 start, middle, end;
    } cases[] = {
        {1, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}},
        {2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, 0}, {0.5f, 0.75f, 0}, {1, 0, 0}},
        // Catmull-Rom runs from P1 to P2.
        {3, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}, {1, 0, 0}, {1.5f, 0.5f, 0}, {2, 1, 0}},
        // Any other mode is the line from P0 to P1.
        {7, {{0, 0, 2}, {4, 0, 2}}, {0, 0, 2}, {2, 0, 2}, {4, 0, 2}},
    };
    for (const Case &k : cases) {
        ParticleTestCloud cloud({16}, 3, 3);
        spawn(placement(u32(k.points.size()), 3, k.mode), cloud, 3, k.points);
        const Vector3 *want[3] = {&k.start, &k.middle, &k.end};
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_NEAR(cloud.v(0, i).x, want[i]->x, 1e-5f) << k.mode << " " << i;
            EXPECT_NEAR(cloud.v(0, i).y, want[i]->y, 1e-5f) << k.mode << " " << i;
            EXPECT_NEAR(cloud.v(0, i).z, want[i]->z, 1e-5f) << k.mode << " " << i;
        }
    }
}

TEST(ParticleSplineSpawn, TransformFlagCarriesThePointsByTheSpawnFrame) {
    for (u8 flag : {u8(0), u8(1)}) {
        ParticleTestCloud cloud({16}, 2, 2);
        spawn(placement(2, 2, 0, flag), cloud, 2, {{1, 0, 0}, {2, 0, 0}}, SPLINE_TURNED);
        EXPECT_EQ(cloud.v(0, 1).x, flag ? 10.0f : 2.0f);
        EXPECT_EQ(cloud.v(0, 1).y, flag ? 22.0f : 0.0f);
        EXPECT_EQ(cloud.v(0, 1).z, flag ? 30.0f : 0.0f);
    }
}

TEST(ParticleSplineFollow, AgeModeSetsThePositionAndClampsTheChainToItsLastSegment) {
    test::Simulate sim;
    sim.variables = {{0, 0, 0}, {10, 0, 0}};
    ParticleTestCloud line = follow_cloud(2);
    line.f(2, 0) = 1, line.f(3, 0) = 4;
    line.f(2, 1) = 4, line.f(3, 1) = 4;
    line.v(0, 0) = {0, 0, 0, 9};
    sim.run(SPLINE_FOLLOW, Follow{}.bytes(), line);
    EXPECT_FLOAT_EQ(line.v(0, 0).x, 2.5f);
    EXPECT_EQ(line.v(0, 0).w, 0.0f);
    EXPECT_FLOAT_EQ(line.v(0, 1).x, 10.0f);

    // A chain at age = lifetime sits at the start of its last segment, not at the chain's end.
    sim.variables = on_x_axis(6);
    ParticleTestCloud chain = follow_cloud(2);
    chain.f(2, 0) = 2, chain.f(3, 0) = 2;
    chain.f(2, 1) = 1, chain.f(3, 1) = 2; // s = 1.5: segment 1 at 0.5
    Follow f;
    f.n = 6, f.mode = 3;
    sim.run(SPLINE_FOLLOW, f.bytes(), chain);
    EXPECT_NEAR(chain.v(0, 0).x, 3.0f, 1e-5f);
    EXPECT_NEAR(chain.v(0, 1).x, 2.5f, 1e-5f);
}

TEST(ParticleSplineFollow, IndexModePlacesBySerialNumberModuloThePeriod) {
    test::Simulate sim;
    sim.variables = {{0, 0, 0}, {10, 0, 0}};
    ParticleTestCloud cloud = follow_cloud(10);
    for (u32 i = 0; i < 10; ++i) {
        cloud.f(1, i) = float(i) + 0.75f; // truncated
        cloud.v(0, i).w = 7;
    }
    Follow f;
    f.period = 5;
    f.steer = 1; // ignored in index mode
    f.strength = 1;
    sim.run(SPLINE_FOLLOW, f.bytes(), cloud);
    const float expected[10] = {0, 2.5f, 5, 7.5f, 10, 0, 2.5f, 5, 7.5f, 10};
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(cloud.v(0, i).x, expected[i]) << i;
        EXPECT_EQ(cloud.v(0, i).w, 7.0f) << i;
        EXPECT_EQ(cloud.v(4, i).x, 0.0f) << i;
    }
    // A period of one has one place, u = 0.
    f.period = 1;
    sim.run(SPLINE_FOLLOW, f.bytes(), cloud);
    EXPECT_EQ(cloud.v(0, 4).x, 0.0f);
}

TEST(ParticleSplineFollow, SteeringAddsToTheVelocityOnlyAndTwiceOnAChain) {
    const struct Case {
        u32 n, mode;
        float strength;
        u8 normalise;
        float expected_vx; // the particle at (0, 0, 0) aims at x = 2 (line) or 3 (chain end)
    } cases[] = {
        {2, 0, 0.0f, 0, 1.0f},
        {2, 0, 1.0f, 0, 1.0f + 0.1f * 2.0f},
        {2, 0, 1.0f, 1, 1.0f + 0.1f},
        {6, 3, 1.0f, 0, 1.0f + 2 * 0.1f * 3.0f}, // kept: a chain adds its increment twice
    };
    for (const Case &k : cases) {
        test::Simulate sim;
        sim.dt = 0.1f;
        sim.variables = k.n == 2 ? std::vector<Vector3>{{0, 0, 0}, {4, 0, 0}} : on_x_axis(6);
        ParticleTestCloud cloud = follow_cloud(1);
        cloud.f(2, 0) = k.n == 2 ? 1 : 2, cloud.f(3, 0) = 2; // the line's middle; the chain's last segment
        cloud.v(4, 0) = {1, 0, 0, 0};
        Follow f;
        f.n = k.n, f.mode = k.mode, f.steer = 1, f.normalise = k.normalise, f.strength = k.strength;
        sim.run(SPLINE_FOLLOW, f.bytes(), cloud);
        EXPECT_NEAR(cloud.v(4, 0).x, k.expected_vx, 1e-3f) << k.n << " " << k.strength;
        EXPECT_EQ(cloud.v(0, 0).x, 0.0f);
    }
}

TEST(ParticleSplineFollow, TransformFlagCarriesThePointsByTheCloudPose) {
    test::Simulate sim;
    sim.pose = SPLINE_TURNED;
    sim.variables = {{1, 0, 0}, {2, 0, 0}};
    ParticleTestCloud cloud = follow_cloud(1);
    cloud.f(2, 0) = 1, cloud.f(3, 0) = 1;
    Follow f;
    f.transform = 1;
    sim.run(SPLINE_FOLLOW, f.bytes(), cloud);
    EXPECT_EQ(cloud.v(0, 0).x, 10.0f);
    EXPECT_EQ(cloud.v(0, 0).y, 22.0f);
}

TEST(ParticleSplineRecords, LoadChecksNameTheirPointsAndChannels) {
    const u32 layout[] = {5, 0, 16, 4, 4, 4, 16};
    const OperatorCheckScope scope = {layout, 0, 6, 1, 0};
    const auto spawn_check = particle_operators::spawn(INIT_SPLINE).check;
    EXPECT_TRUE(spawn_check(placement(2, 9, 0).data(), 64, scope));
    EXPECT_TRUE(spawn_check(placement(6, 9, 3).data(), 64, scope));
    EXPECT_FALSE(spawn_check(placement(1, 9, 0).data(), 64, scope));  // a line needs two
    EXPECT_FALSE(spawn_check(placement(3, 9, 2).data(), 64, scope));  // a cubic four
    EXPECT_FALSE(spawn_check(placement(11, 9, 3).data(), 64, scope)); // at most ten
    std::vector<u8> far = placement(2, 9, 0);
    far[4] = 6; // variable 6 of 6
    EXPECT_FALSE(spawn_check(far.data(), 64, scope));
    std::vector<u8> not_a_vector = placement(2, 9, 0);
    not_a_vector[56] = 16; // the serial channel
    EXPECT_FALSE(spawn_check(not_a_vector.data(), 64, scope));

    const auto follow_check = particle_operators::simulate(SPLINE_FOLLOW).check;
    Follow f;
    EXPECT_TRUE(follow_check(f.bytes().data(), 84, scope));
    EXPECT_FALSE(follow_check(f.bytes().data(), 80, scope)); // cut short
    f.mode = 1;
    EXPECT_FALSE(follow_check(f.bytes().data(), 84, scope));
    f.mode = 0, f.steer = 1;
    std::vector<u8> steer = f.bytes();
    EXPECT_TRUE(follow_check(steer.data(), 84, scope));
    steer[16] = 20; // velocity names a float channel
    EXPECT_FALSE(follow_check(steer.data(), 84, scope));
}
