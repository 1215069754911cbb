/*
 * Checks the groundwork of particle operators: removing particles from channel storage, walking
 * operator lists, sampling curves and drawing random numbers. The list tests swap a recording
 * function into the operator table, run a hand-built list and compare what was recorded, then put
 * the old operator back; the table outlives a test, so a missed restore would reach later ones.
 * Curve tests hold the batch forms to the results of the single sample, and random tests pin the
 * generator's values.
 */
#include "application/particle/particle_curve.h"
#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "game_data/particle_effect_writer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace game_data;
using game_data::ParticleEffectWriter;

namespace {

// A cloud of capacity 4 with a float channel and a float4 channel, particle i holding i in every
// lane.
struct TwoChannelCloud {
    // The channel count, a zero, then the channel widths 4 and 16 in bytes.
    u32 layout[2 + 2] = {2, 0, 4, 16};
    // A channel is one array over the whole capacity: the floats fill bytes 0 to 15, so the float4
    // array starts at 16 and stays aligned.
    alignas(16) u8 data[4 * 20] = {};
    // Three of the four slots are live. The view points into this object's own arrays, so a copy
    // of the cloud would still refer to the first one.
    ParticleChannels view = {data, 3, 4, layout, 0};
    TwoChannelCloud() {
        // Fills slot 3 too, past the live count, so a move from the wrong slot would show up as a
        // 3.
        for (u32 i = 0; i < 4; ++i) {
            *view.element<float>(0, i) = float(i);
            *view.element<Vector4>(4, i) = {float(i), float(i), float(i), float(i)};
        }
    }
};

std::vector<size_t> cursor_offsets;
const u8 *list_start;
// The cursor already stands past the code word here. The operator has to step over its own 8-byte
// record, or the next code would be read from the wrong place.
void record_cursor(SpawnOperatorContext *c) {
    cursor_offsets.push_back(size_t(*c->cursor - list_start));
    *c->cursor += 8;
}

std::vector<u32> simulate_calls;
void record_simulate(SimulateOperatorContext *c) {
    simulate_calls.push_back(c->record_offset);
}

} // namespace

TEST(ParticleChannels, KillMovesTheLastParticleIntoTheHole) {
    TwoChannelCloud cloud;
    // Index 2 is the last live one, so its values land in slot 0 in both channels while slot 1
    // keeps its own.
    kill_particle(cloud.view, 0);
    EXPECT_EQ(cloud.view.count, 2u);
    EXPECT_EQ(*cloud.view.element<float>(0, 0), 2.0f);
    EXPECT_EQ(cloud.view.element<Vector4>(4, 0)->w, 2.0f);
    EXPECT_EQ(*cloud.view.element<float>(0, 1), 1.0f);

    // The last particle is copied onto itself.
    kill_particle(cloud.view, 1);
    EXPECT_EQ(cloud.view.count, 1u);
    EXPECT_EQ(*cloud.view.element<float>(0, 0), 2.0f);
    EXPECT_EQ(*cloud.view.element<float>(0, 1), 1.0f);
    EXPECT_EQ(cloud.view.element<Vector4>(4, 1)->x, 1.0f);
}

TEST(ParticleOperators, AnEmptySpawnBatchStillStepsOverEveryRecord) {
    // Self-sized records first: 13 with two points, 14 stating 56 bytes, 17 with an 8-byte program.
    std::vector<u8> list;
    auto code = [&](u32 c) { ParticleEffectWriter::append_word(list, c); };
    code(13);
    // Six header words, the last being the point count, then 24 bytes for each of the two points:
    // 72 bytes.
    std::vector<u8> r13 = ParticleEffectWriter::words({0, 0, 0, 0, 0, 2});
    r13.resize(24 + 48, 0);
    list.insert(list.end(), r13.begin(), r13.end());
    code(14);
    std::vector<u8> r14(56, 0);
    // Byte 44 states the length of the whole record, whereas byte 68 of record 17 below counts
    // just the program after its 72 fixed bytes.
    ParticleEffectWriter::put_word(r14, 44, 56);
    list.insert(list.end(), r14.begin(), r14.end());
    code(17);
    std::vector<u8> r17(80, 0);
    ParticleEffectWriter::put_word(r17, 68, 8);
    list.insert(list.end(), r17.begin(), r17.end());
    for (u32 i = 0; i < 2; ++i) {
        code(21);
        list.insert(list.end(), 8, 0);
    }
    const SpawnOperator old =
        particle_operators::replace_spawn({21, record_cursor, {8, 0xFFFFFFFFu, 0}, nullptr});
    cursor_offsets.clear();
    list_start = list.data();
    TwoChannelCloud cloud;
    SpawnOperatorContext c = {};
    c.channels = &cloud.view;
    c.new_count = 0;
    particle_operators::run_spawn_list(list.data(), 5, c);
    particle_operators::replace_spawn(old);
    // The codes and records ahead of the first code 21, plus that code itself: 224. The next
    // record lies 8 bytes of record and 4 of code further on.
    const size_t first = 4 + 72 + 4 + 56 + 4 + 80 + 4;
    EXPECT_EQ(cursor_offsets, (std::vector<size_t>{first, first + 12}));
}

TEST(ParticleOperators, SimulateDriverSkipsNullVariants) {
    // The reduced update has nothing for the collision, sampling and program operators; code 16 is
    // nothing in either.
    for (u32 code : {9u, 14u, 16u, 22u, 23u, 25u, 27u})
        EXPECT_EQ(particle_operators::simulate(code).variant[1], nullptr) << code;
    EXPECT_EQ(particle_operators::simulate(16).variant[0], nullptr);

    const SimulateOperator old =
        particle_operators::replace_simulate({3, {record_simulate, nullptr}, nullptr});
    std::vector<u8> list;
    // An entry is one code byte and a packed four-byte record offset, so entries lie 5 bytes apart
    // and a skipped code 16 must still be stepped over by that much.
    for (u32 offset : {8u, 12u}) {
        list.push_back(16);
        ParticleEffectWriter::append_word(list, 0);
        list.push_back(3);
        ParticleEffectWriter::append_word(list, offset);
    }
    TwoChannelCloud cloud;
    SimulateOperatorContext c = {};
    c.channels = &cloud.view;
    simulate_calls.clear();
    particle_operators::run_simulate_list(list.data(), 4, 0, c);
    EXPECT_EQ(simulate_calls, (std::vector<u32>{8, 12}));
    simulate_calls.clear();
    particle_operators::run_simulate_list(list.data(), 4, 1, c);
    EXPECT_TRUE(simulate_calls.empty());
    particle_operators::replace_simulate(old);
}

TEST(ParticleCurve, SamplesClampAndInterpolate) {
    ParticleCurve two = {{0.0f, 1.0f}, {2.0f, 4.0f}, 2};
    ParticleCurve three = {{0.0f, 0.5f, 1.0f}, {0.0f, 10.0f, 0.0f}, 3};
    ParticleCurve one = {{0.5f}, {3.0f}, 1};
    struct Case {
        const ParticleCurve *curve;
        float t, expected;
    } cases[] = {
        {&two, 0.25f, 2.5f},   {&two, -1.0f, 2.0f}, {&two, 7.0f, 4.0f},
        {&two, NAN, 2.0f},     {&two, 1.0f, 4.0f},  {&three, 0.75f, 5.0f},
        {&three, 0.5f, 10.0f}, {&one, -5.0f, 3.0f}, {&one, 5.0f, 3.0f},
    };
    // Times outside the keys take the end values and NaN takes the first. At 0.25 the first curve
    // gives 2 + 0.25 * 2 = 2.5; at 0.75 the three-key curve is halfway from 10 down to 0.
    for (const Case &c : cases)
        EXPECT_EQ(particle_curve::sample(*c.curve, c.t), c.expected) << c.t;

    // Keys kept elsewhere than in a curve record: only `count` entries exist.
    const float times[3] = {0.0f, 0.5f, 1.0f}, values[3] = {0.0f, 10.0f, 0.0f};
    EXPECT_EQ(particle_curve::sample(times, values, 3, 0.25f), 5.0f);
    EXPECT_EQ(particle_curve::sample(times, values, 3, 2.0f), 0.0f);

    ParticleCurve3 curve3 = {{0.0f, 1.0f}, {{0, 2, 4}, {2, 4, 8}}, 2};
    const Vector3 v = particle_curve::sample(curve3, 0.5f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 6.0f);
    EXPECT_EQ(particle_curve::sample(curve3, NAN).z, 4.0f);
}

// Sampling many times gives each time the bits a single sample gives, whichever way the curve
// takes: keys at 0 and 1, a power-of-two span, any span, or values the clamped lerp cannot give.
TEST(ParticleCurve, SamplingManyMatchesOneByOne) {
    const float inf = INFINITY;
    // Equal, reversed and infinite key times are included, and the span from -3e38 to 3e38
    // overflows to infinity in single precision.
    const ParticleCurve curves[] = {
        {{0.0f, 1.0f}, {2.0f, 81.0f}, 2},    {{0.5f, 2.5f}, {-3.0f, 7.0f}, 2},
        {{0.1f, 0.4f}, {1.0f, 0.0f}, 2},     {{0.0f, 1.0f}, {-0.0f, 5.0f}, 2},
        {{0.0f, 1.0f}, {5.0f, -0.0f}, 2},    {{0.0f, 1.0f}, {inf, 1.0f}, 2},
        {{0.5f, 0.5f}, {1.0f, 2.0f}, 2},     {{0.6f, 0.2f}, {1.0f, 2.0f}, 2},
        {{-inf, 1.0f}, {1.0f, 2.0f}, 2},     {{-3e38f, 3e38f}, {1.0f, 2.0f}, 2},
        {{0.0f, 0.5f, 1.0f}, {0, 10, 0}, 3}, {{0.5f}, {3.0f}, 1},
    };
    std::vector<float> times = {
        -1.0f, -0.0f, 0.0f, 1e-45f, 0.1f, 0.25f, 0.4f,   0.5f, 0.999f, 1.0f,      std::nextafter(1.0f, 0.0f),
        2.5f,  7.0f,  NAN,  inf,    -inf, 3e38f, -3e38f, 0.6f, 0.2f,   2.4999998f};
    for (const ParticleCurve &curve : curves) {
        std::vector<float> out(times.size());
        particle_curve::sample(curve, times.data(), out.data(), u32(times.size()));
        for (size_t i = 0; i < times.size(); ++i) {
            const float one = particle_curve::sample(curve, times[i]);
            // Compares bits, since == would call 0 and -0 equal and two NaNs different.
            u32 a, b;
            memcpy(&a, &one, 4);
            memcpy(&b, &out[i], 4);
            EXPECT_EQ(a, b) << "keys " << curve.times[0] << ".." << curve.times[curve.count - 1] << " t "
                            << times[i];
        }
    }
}

// Ages over more than one block of samples: each particle gets its own age's value, once.
TEST(ParticleCurve, SamplesAgesBlockByBlock) {
    const ParticleCurve curve = {{0.0f, 1.0f}, {2.0f, 81.0f}, 2};
    std::vector<float> age(600), lifetime(600, 3.0f);
    // Ages run from -1 to 4.99 over a lifetime of 3, so the samples reach past both ends of the
    // curve.
    for (size_t i = 0; i < age.size(); ++i)
        age[i] = float(i) * 0.01f - 1.0f;
    std::vector<float> got(age.size(), -1.0f);
    std::vector<u32> calls(age.size(), 0);
    particle_curve::sample_ages(curve, age.data(), lifetime.data(), u32(age.size()), [&](u32 i, float v) {
        got[i] = v;
        ++calls[i];
    });
    for (size_t i = 0; i < age.size(); ++i) {
        EXPECT_EQ(got[i], particle_curve::sample(curve, age[i] / lifetime[i])) << i;
        EXPECT_EQ(calls[i], 1u) << i;
    }
}

TEST(ParticleRandom, GeneratorAndDraws) {
    EXPECT_EQ(particle_random::step(0), 1013904223u);
    EXPECT_EQ(particle_random::step(1), 1013904223u + 1664525u);
    u32 state = 0;
    // In single precision the state would round to 1013904256 first.
    EXPECT_EQ(particle_random::index_below(&state, 0xFFFFFFFFu), 1013904222u);
    EXPECT_EQ(state, 1013904223u);
    state = 0;
    // 2.3283064e-10 is 2^-32, so the state becomes a fraction of about 0.236 and the draw about
    // 12.36.
    EXPECT_EQ(particle_random::range(&state, 10.0f, 20.0f),
              10.0f + float(1013904223u) * 2.3283064e-10f * 10.0f);
    // 1.4629181e-9 is 2 pi / 2^32, which spreads the state over one turn starting at -pi. The
    // range draw has already moved the state on, so the step here starts from 1013904223.
    EXPECT_FLOAT_EQ(particle_random::signed_angle(&state) + 3.1415927f,
                    float(particle_random::step(1013904223u)) * 1.4629181e-9f);
}

TEST(ParticleRandom, ValueNoiseHitsTheLatticeAndKeepsZeroZ) {
    const u32 seed = 5;
    for (i32 x : {0, 3, -2}) {
        // At a whole x the noise is the hash of that lattice point, stretched from 0..1 to -1..1,
        // and y hashes the x hash once more. The cast wraps -2 to a large unsigned value.
        const u32 h = particle_random::step(u32(x) ^ seed);
        const Vector3 n = particle_random::value_noise(float(x), seed);
        EXPECT_EQ(n.x, 2.0f * float(h) * 2.3283064e-10f - 1.0f) << x;
        EXPECT_EQ(n.y, 2.0f * float(particle_random::step(h)) * 2.3283064e-10f - 1.0f) << x;
        EXPECT_EQ(n.z, 0.0f);
    }
    for (float x : {0.25f, 7.5f, -3.3f, 1e20f, NAN}) {
        const Vector3 n = particle_random::value_noise(x, seed);
        EXPECT_EQ(n.z, 0.0f) << x;
        // Leaves out 1e20 and also NaN, whose comparison is false; for those two just z is pinned.
        if (std::fabs(x) < 1e6f) {
            EXPECT_LE(std::fabs(n.x), 1.0f) << x;
        }
    }
    // Three of the four octaves have amplitude 0, so the sum comes down to one plain value_noise
    // call.
    const float amplitude[4] = {1.0f, 0.0f, 0.0f, 0.0f}, frequency[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(particle_random::fractal_noise(3.0f, amplitude, frequency, seed).x,
              particle_random::value_noise(3.0f, seed).x);
}
