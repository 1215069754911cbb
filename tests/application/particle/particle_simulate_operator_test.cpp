/*
 * Runs simulate operators by code number on small particle clouds and compares the channels with
 * values worked out by hand. A record lists byte offsets of channels, which are the running sums
 * of the channel widths, followed by the operator's parameters: widths {16, 16, 4, 4} give 0, 16,
 * 32 and 36. Simulate carries the time step, pose, variables and operator state from one run to
 * the next, so the order of runs matters wherever an operator keeps state or reads what an earlier
 * one wrote.
 */
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/random.h"
#include "particle_test_cloud.h"
#include "game_data/particle_effect_writer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace game_data;
using test::ParticleTestCloud;
using test::Simulate;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

// Checks w along with x, y and z, since several operators set it to 0. A tolerance of 0 asks for
// equality.
void expect_vector(const Vector4 &v, Vector4 e, float tolerance, const char *what) {
    EXPECT_NEAR(v.x, e.x, tolerance) << what;
    EXPECT_NEAR(v.y, e.y, tolerance) << what;
    EXPECT_NEAR(v.z, e.z, tolerance) << what;
    EXPECT_NEAR(v.w, e.w, tolerance) << what;
}

// A curve that is 1 everywhere.
Record &one(Record &r) {
    // Hands back the same record, so the fields after the curve can be chained on.
    return r.curve({{0.0f, 1.0f}});
}

} // namespace

TEST(ParticleSimulateLife, AgeAndKill) {
    ParticleTestCloud cloud({4, 4}, 4, 3);
    const float ages[3] = {0.9f, 0.5f, 0.5f}, lifetimes[3] = {1.0f, 1.0f, 0.7f};
    for (u32 i = 0; i < 3; ++i) {
        cloud.f(0, i) = ages[i];
        cloud.f(1, i) = lifetimes[i];
    }
    Simulate s;
    s.dt = 0.2f;
    // The third particle moves into the first one's slot, ages once there and reaches its lifetime
    // exactly: it survives.
    s.run(0, Record().word(0).word(4), cloud);
    EXPECT_EQ(cloud.view.count, 2u);
    // The moved particle must be visited once in its new slot: skipped it would still read 0.5,
    // aged twice 0.9.
    EXPECT_FLOAT_EQ(cloud.f(0, 0), 0.7f);
    EXPECT_EQ(cloud.f(1, 0), 0.7f);
    EXPECT_FLOAT_EQ(cloud.f(0, 1), 0.7f);

    ParticleTestCloud two({4, 4}, 2, 2);
    two.f(0, 0) = 0.9f;
    two.f(0, 1) = 0.5f;
    two.f(1, 0) = two.f(1, 1) = 1.0f;
    s.run(0, Record().word(0).word(4), two);
    EXPECT_EQ(two.view.count, 1u);
    EXPECT_FLOAT_EQ(two.f(0, 0), 0.7f);
}

TEST(ParticleSimulateLife, FrameAnimationLoopsOnePeriodOrStops) {
    struct Case {
        float frame;
        u8 loop;
        float expected;
    } cases[] = {
        {5.9f, 1, 6.4f - 4.0f}, {5.9f, 0, 5.0f},          {4.9f, 1, 5.4f},
        {2.0f, 0, 2.5f},        {-3.0f, 1, -2.5f - 4.0f}, // negative frames count as past the last one
        {NAN, 0, 5.0f},                                   // so does NaN
    };
    for (const Case &k : cases) {
        ParticleTestCloud cloud({4}, 1, 1);
        cloud.f(0, 0) = k.frame;
        Simulate s;
        s.dt = 0.25f;
        // Channel, first frame 2, last frame 5, loop flag, rate 2: a step of 0.25 adds 0.5. Frames
        // 2 to 5 are one period of 4, so 5.9 goes to 6.4 and loops to 2.4, or stops at 5. 5.4 is
        // still inside the last frame. Only one period is taken off, which leaves -2.5 at -6.5.
        s.run(4, Record().word(0).word(2).word(5).flag(k.loop).real(2.0f), cloud);
        EXPECT_FLOAT_EQ(cloud.f(0, 0), k.expected) << k.frame << " " << int(k.loop);
    }
}

TEST(ParticleSimulateLife, CurveAccelerationOfOneIsIntegration) {
    ParticleTestCloud a({16, 16, 4, 4}, 3, 3), b({16, 16, 4, 4}, 3, 3);
    for (u32 i = 0; i < 3; ++i) {
        a.v(0, i) = b.v(0, i) = {float(i), 1.5f, -2.0f, 0.25f};
        a.v(1, i) = b.v(1, i) = {0.3f, float(i) * 7.1f, 1.0f / 3.0f, -0.5f};
        a.f(3, i) = 1.0f;
    }
    Simulate s;
    s.dt = 0.37f;
    Record curve_record = Record().word(0).word(16).word(32).word(36);
    s.run(2, one(curve_record).flag(0).word(0xFFFFFFFFu), a);
    s.run(1, Record().word(0).word(16), b);
    // Only the two vector channels are compared, 3 particles x 32 bytes, because a and b differ in
    // the lifetime channel. The bytes must match, so a curve value of 1 may not bring in any
    // rounding.
    EXPECT_EQ(memcmp(a.storage.data(), b.storage.data(), 3 * 32), 0);

    // Scaled by a variable's x, sampled over age.
    Simulate scaled;
    scaled.dt = 1.0f;
    scaled.variables = {{0, 0, 0}, {3, 100, 100}};
    ParticleTestCloud c({16, 16, 4, 4}, 1, 1);
    c.v(1, 0) = {1, 1, 1, 1};
    c.f(2, 0) = 0.5f;
    c.f(3, 0) = 1.0f;
    Record ramp = Record().word(0).word(16).word(32).word(36);
    // The curve climbs from 0 to 2 and gives 1 at half the lifetime; times x = 3, velocity 1 and
    // dt 1, the shift is 3 in all four lanes. The 100s in y and z would show if the wrong
    // component were used.
    scaled.run(2, ramp.curve({{0, 0}, {1, 2}}).flag(0).word(1), c);
    expect_vector(c.v(0, 0), {3, 3, 3, 3}, 1e-6f, "curve 1 at age 0.5, times 3");
}

TEST(ParticleSimulateLife, RestAgingStopsAtItsLimit) {
    // age, lifetime, velocity; threshold 1, minimum age 0.1, margin 0.2, factor 3.
    struct Case {
        float age;
        Vector4 velocity;
        float expected;
    } cases[] = {
        {0.5f, {0, 0, 0, 0}, 0.7f},    // resting: (3 - 1)·0.1 more
        {0.75f, {0, 0, 0, 0}, 0.8f},   // held at the limit
        {0.8f, {0, 0, 0, 0}, 0.8f},    // at the limit: nothing
        {0.5f, {0, 0, 0, 1.1f}, 0.5f}, // moving (all four lanes count)
        {0.05f, {0, 0, 0, 0}, 0.05f},  // too young
    };
    for (const Case &k : cases) {
        ParticleTestCloud cloud({4, 4, 16}, 1, 1);
        cloud.f(0, 0) = k.age;
        cloud.f(1, 0) = 1.0f;
        cloud.v(2, 0) = k.velocity;
        Simulate s;
        // The limit is lifetime - margin = 1 - 0.2 = 0.8. From 0.75 a full step would reach 0.95,
        // so the age is held at 0.8. dt keeps its default, which the expected values take as 0.1.
        s.run(15, Record().word(0).word(4).word(8).reals({1.0f, 0.1f, 0.2f, 3.0f}), cloud);
        EXPECT_FLOAT_EQ(cloud.f(0, 0), k.expected) << k.age;
    }
}

TEST(ParticleSimulateLife, ChannelArithmetic) {
    // float4 velocity/centre, float4 half extent, floats a, b, length.
    ParticleTestCloud cloud({16, 16, 4, 4, 4}, 2, 2);
    for (u32 i = 0; i < 2; ++i) {
        cloud.f(2, i) = 3.0f;
        cloud.f(3, i) = 2.0f;
        cloud.v(0, i) = {1, 1, 1, 1};
    }
    Simulate s;
    s.dt = 0.5f;
    s.variables = {{1, 2, 3}, {3, 6, 3}};
    s.run(20, Record().word(32).word(36), cloud); // a = 6
    // Here the second float is a rate, 6 + 2 · 0.5, where the operator before multiplied by it.
    s.run(24, Record().word(32).word(36), cloud); // a = 7
    EXPECT_EQ(cloud.f(2, 1), 7.0f);
    s.run(3, Record().word(0).reals({2, 4, 6}), cloud);
    expect_vector(cloud.v(0, 1), {2, 3, 4, 1}, 0.0f, "constant acceleration");
    s.run(19, Record().word(36).word(0).word(2), cloud);
    EXPECT_EQ(cloud.f(3, 0), 3.0f);
    // The two variables are opposite corners, (1, 2, 3) and (3, 6, 3): the centre is half their
    // sum, the half extent half their difference, and the length that of the full diagonal (2, 4,
    // 0). Channel 0 is overwritten, so the acceleration check has to come first.
    s.run(18, Record().word(0).word(16).word(40).word(0).word(1), cloud);
    expect_vector(cloud.v(0, 1), {2, 4, 3, 0}, 0.0f, "box centre");
    expect_vector(cloud.v(1, 0), {1, 2, 0, 0}, 0.0f, "box half extent");
    EXPECT_FLOAT_EQ(cloud.f(4, 1), sqrtf(20.0f));
    // curve_rate: value += curve(age / lifetime)·rate·dt with a curve of 1.
    Record rate = Record().word(32).word(36).word(36).word(36);
    // One channel, now holding 3, serves as age, lifetime and rate, so the curve is sampled at 3 /
    // 3 and 7 grows by 1 · 3 · 0.5.
    s.run(5, one(rate), cloud);
    EXPECT_EQ(cloud.f(2, 0), 7.0f + 3.0f * 0.5f);
}

TEST(ParticleSimulateMotion, WindEasesTowardsJitterNoiseAndWindAtFullStrength) {
    // This random state outlives the test, so it is saved here and put back at the end. EXPECT
    // failures do not leave the function, so the last line is still reached.
    const u32 saved = global_random();
    global_random() = 77;
    // velocity, age, lifetime; strength 20 (·0.1 ≥ 1), noise octave 0 only, jitter 0.5, wind x 2
    // in local axes, which the pose turns to world y.
    ParticleTestCloud cloud({16, 4, 4}, 3, 3);
    for (u32 i = 0; i < 3; ++i) {
        cloud.v(0, i) = {5, 5, 5, 5};
        cloud.f(2, i) = 1.0f;
    }
    Simulate s;
    s.pose = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {9, 9, 9, 1}}};
    s.dt = 0.0f;
    // The first word says where the operator's state begins: the time at byte 8, the seed at byte
    // 12. The velocity, age and lifetime channels follow.
    Record wind =
        Record().word(8).word(0).word(16).word(20).real(20.0f).reals({1, 0, 0, 0}).reals({0.3f, 1, 1, 1});
    wind.real(0.5f).reals({2, 0, 0});
    one(wind);
    // A first update of dt 0 leaves the time at 0: the next one draws a seed again.
    s.run(10, wind, cloud);
    const u32 first = particle_random::step(77);
    u32 seed;
    memcpy(&seed, s.state.data() + 12, 4);
    EXPECT_EQ(seed, first);
    s.dt = 0.1f;
    s.run(10, wind, cloud);
    memcpy(&seed, s.state.data() + 12, 4);
    EXPECT_EQ(seed, particle_random::step(first));
    float time;
    memcpy(&time, s.state.data() + 8, 4);
    EXPECT_EQ(time, 0.1f);

    const float amplitude[4] = {1, 0, 0, 0}, frequency[4] = {0.3f, 1, 1, 1};
    // The noise belongs to the time after the step, 0.1, and to the seed drawn in that same
    // update.
    const Vector3 n = particle_random::fractal_noise(0.1f, amplitude, frequency, seed);
    for (u32 i = 0; i < 3; ++i) {
        const u32 h1 = particle_random::step(i ^ 0u ^ seed), h2 = particle_random::step(h1);
        // Nothing is left of the old velocity 5, as 20 · 0.1 is held at 1 and replaces it whole.
        // Jitter and noise reach only x and y and are not turned by the pose. The wind is turned,
        // but the pose's position of 9 must not show in a velocity.
        const Vector4 expected = {particle_random::signed_unit(h1) * 0.5f + n.x,
                                  particle_random::signed_unit(h2) * 0.5f + n.y + 2.0f, 0, 0};
        expect_vector(cloud.v(0, i), expected, 1e-5f, "J + N + W");
    }
    // Without noise and jitter, only the wind.
    s.run(10, wind, cloud, 1);
    expect_vector(cloud.v(0, 1), {0, 2, 0, 0}, 1e-6f, "reduced");
    global_random() = saved;
}

TEST(ParticleSimulateMotion, PullToTargetWithoutJitterIsTheSameInBothVariants) {
    struct Case {
        float amplitude;
        bool same;
    } cases[] = {{0.0f, true}, {0.5f, false}};
    for (const Case &k : cases) {
        ParticleTestCloud a({16, 16}, 4, 4), b({16, 16}, 4, 4);
        for (u32 i = 0; i < 4; ++i) {
            a.v(0, i) = b.v(0, i) = {float(i), 2, 3, 1};
            a.v(1, i) = b.v(1, i) = {-1, 0.5f, float(i), 0};
        }
        Simulate s;
        const std::vector<u8> record = Record().word(0).word(16).reals({3.0f, k.amplitude, 0.25f});
        s.run(26, record, a, 0);
        s.run(26, record, b, 1);
        EXPECT_EQ(memcmp(a.storage.data(), b.storage.data(), a.storage.size() * 16) == 0, k.same)
            << k.amplitude;
        // Channel 1 closes 0.3 of its gap to channel 0, w included: 3 times a dt of 0.1. For x
        // that is -1 + 0.3 · 3 = -0.1. Variant 1 gives this for both amplitudes, so the jitter
        // does not reach it.
        expect_vector(b.v(1, 2), {-1 + 0.3f * (2 + 1), 0.5f + 0.3f * 1.5f, 2 + 0.3f, 0.3f}, 1e-5f, "k = 0.3");
    }
}

TEST(ParticleSimulateMotion, VortexTurnsAboutTheUpAxis) {
    // position, velocity, angular speed, falloff, lifetime, age; a curve of 1 at the system time.
    ParticleTestCloud cloud({16, 16, 4, 4, 4, 4}, 2, 2);
    Simulate s;
    s.pose.m[3][0] = 10;
    s.dt = 0.5f;
    // On the axis: r counts as 1, so the falloff adds fully.
    cloud.v(0, 0) = {10, 0, 7, 1};
    cloud.v(1, 0) = {1, 0, 0, 1};
    // At distance 2 from the axis.
    cloud.v(0, 1) = {12, 0, 0, 1};
    for (u32 i = 0; i < 2; ++i) {
        cloud.f(2, i) = 1.0f;
        cloud.f(3, i) = 2.0f;
    }
    Record vortex = Record().word(0).word(16).word(32).word(36).word(40).word(44);
    s.run(21, one(vortex).word(1), cloud);
    // The angle is (falloff / r + speed) · dt: 1.5 radians on the axis, 1 radian at distance 2.
    const float on_axis = (2.0f / 1.0f + 1.0f) * 0.5f, off_axis = (2.0f / 2.0f + 1.0f) * 0.5f;
    expect_vector(cloud.v(0, 0), {10, 0, 7, 0}, 1e-5f, "on the axis the position stays");
    expect_vector(cloud.v(1, 0), {cosf(on_axis), sinf(on_axis), 0, 0}, 1e-5f, "velocity turned");
    expect_vector(cloud.v(0, 1), {10 + 2 * cosf(off_axis), 2 * sinf(off_axis), 0, 0}, 1e-5f, "turned");
}

TEST(ParticleSimulateMotion, WrapBoxReentersOnTheOppositeFace) {
    ParticleTestCloud cloud({16}, 3, 3);
    cloud.v(0, 0) = {1.5f, 0, 0, 3};
    cloud.v(0, 1) = {-1.5f, 0.5f, 0, -3};
    cloud.v(0, 2) = {0.25f, 1.0f, -1.0f, 0};
    Simulate s;
    s.run(11, Record().word(0).reals({-1, -1, -1, 1, 1, 1}), cloud);
    // The overshoot is dropped: 1.5 lands on -1, not on -0.5. w becomes 0 whatever it held.
    expect_vector(cloud.v(0, 0), {-1, 0, 0, 0}, 0.0f, "past max");
    expect_vector(cloud.v(0, 1), {1, 0.5f, 0, 0}, 0.0f, "past min");
    expect_vector(cloud.v(0, 2), {0.25f, 1, -1, 0}, 0.0f, "on the faces");

    // Around the cloud position.
    s.pose.m[3][0] = 10;
    // The box now spans x from 9 to 11, so 8.5 lies below it.
    cloud.v(0, 0) = {8.5f, 0, 0, 0};
    s.run(11, Record().word(0).reals({-1, -1, -1, 1, 1, 1}), cloud);
    EXPECT_EQ(cloud.v(0, 0).x, 11.0f);
}

TEST(ParticleSimulateMotion, FollowEmitterCarriesParticlesWithThePose) {
    // position, one direction channel.
    ParticleTestCloud cloud({16, 16}, 2, 2);
    for (u32 i = 0; i < 2; ++i) {
        cloud.v(0, i) = {float(i), 2, 3, 1};
        cloud.v(1, i) = {0, 1, 0, 1};
    }
    Simulate s;
    s.pose.m[3][0] = 5;
    // State from byte 16, the position channel, then three places for direction channels;
    // 0xFFFFFFFF leaves a place empty.
    const std::vector<u8> record = Record().word(16).word(0).word(16).word(0xFFFFFFFFu).word(0xFFFFFFFFu);
    s.run(17, record, cloud);
    // This byte tells that a pose is kept. Before that there is no earlier pose to move from, and
    // w still being 1 below shows that the particles were not written.
    EXPECT_EQ(s.state[16], 1);
    expect_vector(cloud.v(0, 1), {1, 2, 3, 1}, 0.0f, "the first update only keeps the pose");

    s.pose.m[3][0] = 6;
    s.run(17, record, cloud);
    expect_vector(cloud.v(0, 1), {2, 2, 3, 0}, 1e-6f, "moved with the emitter");
    expect_vector(cloud.v(1, 1), {0, 1, 0, 0}, 1e-6f, "directions keep their way");

    // A quarter turn about z carries positions around the emitter and turns directions.
    s.pose = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {6, 0, 0, 1}}};
    // The move is measured from the pose kept last, also at x = 6. Relative to the emitter the
    // particle is at (-4, 2, 3); the turn makes that (-2, -4, 3), and adding 6 to x gives (4, -4,
    // 3).
    s.run(17, record, cloud);
    expect_vector(cloud.v(0, 1), {4, -4, 3, 0}, 1e-5f, "turned about the emitter");
    expect_vector(cloud.v(1, 1), {-1, 0, 0, 0}, 1e-6f, "direction turned");
}
