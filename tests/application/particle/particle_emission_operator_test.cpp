/*
 * Runs simulate operators 7, 8, 12, 13 and 25 on small hand-filled clouds and checks the spawn and
 * vector-field requests they write. Operators append to a byte stream shared through `s.events`;
 * `take()` decodes it and then empties it. Particle channels, `s.state` and `s.spawn_room` carry
 * over between runs, so several tests depend on the order of their runs and check what the earlier
 * ones left behind.
 */
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_system.h"
#include "particle_test_cloud.h"
#include "support/captured_log.h"
#include "game_data/particle_effect_writer.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using test::Simulate;
using Record = game_data::ParticleEffectWriter::Record;
using particle_operators::SpawnRequest;

namespace {

// The spawn requests of an event stream; other kinds are counted in `others`.
struct Events {
    std::vector<SpawnRequest> spawns;
    std::vector<std::vector<u8>> fields; // vector-field requests, whole
    u32 others = 0;
};
// Walks the stream as a u32 kind followed by that kind's payload, with no padding between events.
// Values are copied out with memcpy because a payload can start at an address unsuited to its
// type. An unknown kind has no known length, so the walk fails the test and stops there.
Events read_spawn_events(const Array<u8> &stream) {
    Events out;
    for (u32 at = 0; at < stream.size();) {
        u32 kind;
        memcpy(&kind, stream.data() + at, 4);
        at += 4;
        if (kind == particle_event::SPAWN) {
            SpawnRequest r;
            memcpy(&r, stream.data() + at, sizeof r);
            out.spawns.push_back(r);
            at += sizeof r;
        } else if (kind == particle_event::VECTOR_FIELD) {
            u32 n;
            // The point count follows three words (12 bytes) and six bounds floats (24 bytes),
            // hence offset 36. Points of 16 bytes start at 40, so a request with two points takes
            // 72 bytes.
            memcpy(&n, stream.data() + at + 36, 4);
            out.fields.emplace_back(stream.data() + at, stream.data() + at + 40 + 16 * n);
            at += 40 + 16 * n;
        } else {
            ADD_FAILURE() << "unexpected event kind " << kind;
            break;
        }
    }
    return out;
}

struct ParticleEmission : ::testing::Test {
    test::TestAllocator temp;
    // Declared after `temp`, which it allocates from, so it is also destroyed first.
    Array<u8> stream{temp};
    Simulate s;
    ParticleEmission() { s.events = &stream; }
    Events take() {
        Events e = read_spawn_events(stream);
        // Without the clear, the next call would return the old requests again.
        stream.clear();
        return e;
    }
};

// Resumes one character past the last match's start, so overlapping matches count too.
size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(ParticleEmission, ChildEmissionKeepsTheFraction) {
    // position, accumulator, velocity; target 2, velocity scale 2.
    ParticleTestCloud cloud({16, 4, 16}, 1, 1);
    cloud.v(0, 0) = {1, 2, 3, 1};
    cloud.v(2, 0) = {1, 0, -1, 0};
    s.dt = 0.5f;
    // Offsets 16 and 20 are the sums of the channel sizes before the accumulator and the velocity.
    const std::vector<u8> rate3 = Record().word(0).word(16).real(3.0f).word(2).word(20).real(2.0f);
    // 3 per second over 0.5 s adds 1.5: one spawn goes out and 0.5 stays. The next run reaches 0.5
    // + 1.5 = 2, sends two and leaves nothing.
    s.run(7, rate3, cloud);
    Events e = take();
    ASSERT_EQ(e.spawns.size(), 1u);
    EXPECT_EQ(e.spawns[0].count, 1u);
    EXPECT_EQ(e.spawns[0].target, 2u);
    EXPECT_EQ(e.spawns[0].position.y, 2.0f);
    EXPECT_EQ(e.spawns[0].velocity.z, -2.0f);
    EXPECT_EQ(cloud.f(1, 0), 0.5f);
    s.run(7, rate3, cloud);
    e = take();
    ASSERT_EQ(e.spawns.size(), 1u);
    EXPECT_EQ(e.spawns[0].count, 2u);
    EXPECT_EQ(cloud.f(1, 0), 0.0f);

    // Exactly 1 is not above 1.
    s.run(7, Record().word(0).word(16).real(2.0f).word(2).word(20).real(2.0f), cloud);
    // 2 * 0.5 brings the empty accumulator to exactly 1, which stays stored for a later update.
    EXPECT_TRUE(take().spawns.empty());
    EXPECT_EQ(cloud.f(1, 0), 1.0f);
}

TEST_F(ParticleEmission, TrailSpawnDropsAlongThePathAndClampsTeleports) {
    // position, last drop, velocity; density 2 (spacing 0.5).
    ParticleTestCloud cloud({16, 16, 16}, 1, 1);
    cloud.v(0, 0) = {1.2f, 0, 0, 1};
    cloud.v(1, 0) = {0, 0, 0, 1};
    const std::vector<u8> record = Record().word(0).word(16).real(2.0f).word(1).word(32).real(1.0f);
    s.run(8, record, cloud);
    Events e = take();
    // The path of 1.2 has room for drops at 0.5 and 1.0. The second becomes the new last drop.
    ASSERT_EQ(e.spawns.size(), 2u);
    EXPECT_NEAR(e.spawns[0].position.x, 0.5f, 1e-6f);
    EXPECT_NEAR(e.spawns[1].position.x, 1.0f, 1e-6f);
    EXPECT_EQ(e.spawns[1].count, 1u);
    EXPECT_NEAR(cloud.v(1, 0).x, 1.0f, 1e-6f); // 0.2 is kept for later

    // Opened before the loop so that it spans both teleports; the warning must appear once across
    // the two.
    test::CapturedLog log;
    for (float x : {1001.0f, 2001.0f}) {
        cloud.v(0, 0).x = x;
        // Puts the last drop 1000 behind again, since the previous run moved it.
        cloud.v(1, 0) = {x - 1000.0f, 0, 0, 1};
        s.run(8, record, cloud);
        // One fewer than 300 / 0.5 = 600.
        EXPECT_EQ(take().spawns.size(), 599u); // the distance counts as 300
    }
    EXPECT_EQ(occurrences(log.text, "is too big of a distance"), 1u);
}

TEST_F(ParticleEmission, SpawnRequestsStopAtTheTargetsRoom) {
    // Two particles trail 4 drops each into target 1, which has room for 5; target 0 has none.
    ParticleTestCloud cloud({16, 16, 16}, 2, 2);
    for (u32 i = 0; i < 2; ++i) {
        cloud.v(0, i) = {2.1f, 0, 0, 1};
        cloud.v(1, i) = {0, 0, 0, 1};
    }
    // Indexed by target and counted down as requests go out: eight drops are wanted, five fit.
    s.spawn_room = {0, 5};
    s.run(8, Record().word(0).word(16).real(2.0f).word(1).word(32).real(1.0f), cloud);
    Events e = take();
    EXPECT_EQ(e.spawns.size(), 5u);
    // The drops go on without requests: the second particle's last drop is its fourth.
    EXPECT_NEAR(cloud.v(1, 1).x, 2.0f, 1e-6f);
    EXPECT_EQ(s.spawn_room[1], 0u);

    // Into a full target the drops still move on, and still stop at 10000 a particle: spacing 1e-4
    // over 2.1 ends 1.0 along.
    for (const auto &[density, end] : {std::pair{2.0f, 2.0f}, std::pair{1e4f, 1.0f}}) {
        // Back to the origin, so that both densities travel the same 2.1.
        cloud.v(1, 0) = cloud.v(1, 1) = {0, 0, 0, 1};
        s.run(8, Record().word(0).word(16).real(density).word(0).word(32).real(1.0f), cloud);
        EXPECT_TRUE(take().spawns.empty());
        EXPECT_NEAR(cloud.v(1, 0).x, end, 1e-4f) << density;
    }
}

TEST_F(ParticleEmission, RateEmitterTotalFollowsTheFloatTotal) {
    // state at 4; rate 10..10; target 1.
    auto record = [](float key) {
        Record r = Record().word(4).real(10.0f).real(10.0f);
        return std::vector<u8>(r.curve({{0.0f, key}}).word(1));
    };
    ParticleTestCloud cloud({16}, 1, 0);
    s.dt = 0.25f;
    s.pose.m[3][0] = 7.0f;
    s.velocity = {0, 3, 0};
    s.run(12, record(0.0f), cloud);
    EXPECT_TRUE(take().spawns.empty());
    // Even a silent update draws and stores the rate, at byte 12 of the state.
    float rate;
    memcpy(&rate, s.state.data() + 12, 4);
    EXPECT_EQ(rate, 10.0f);

    // The kept rate 10 first, then 10 drawn anew after each emission times the fraction 0.5: totals
    // 2.5, 3.75, 5, 6.25.
    s.emission_fraction = 0.5f;
    // Counts are the growth of the whole part of the total: 2.5 gives 2, 3.75 gives 3 - 2 = 1, 5
    // gives 2 and 6.25 gives 1. Rounding each update's 1.25 by itself would lose the fractions.
    const u32 expected[] = {2, 1, 2, 1};
    for (u32 count : expected) {
        s.run(12, record(1.0f), cloud);
        Events e = take();
        ASSERT_EQ(e.spawns.size(), 1u);
        EXPECT_EQ(e.spawns[0].count, count);
        EXPECT_EQ(e.spawns[0].position.x, 7.0f);
        EXPECT_EQ(e.spawns[0].velocity.y, 3.0f);
    }
    u32 emitted;
    memcpy(&emitted, s.state.data() + 4, 4);
    EXPECT_EQ(emitted, 6u);
}

TEST_F(ParticleEmission, BurstEmitterFiresOneBurstPerUpdate) {
    // Ten pairs of time and count, then the target. The eight fillers at 1e9 never come due here.
    Record r = Record().word(0).real(0.1f).word(0).real(0.2f).word(5);
    for (u32 k = 2; k < 10; ++k)
        r.real(1e9f).word(1);
    const std::vector<u8> record = r.word(3);
    ParticleTestCloud cloud({16}, 1, 0);
    s.dt = 0.5f;
    // This 0.5 s step passes both 0.1 and 0.2, yet sends just the first burst, whose count is 0.
    // The burst of 5 waits for the next update.
    s.run(13, record, cloud);
    Events e = take();
    ASSERT_EQ(e.spawns.size(), 1u);
    EXPECT_EQ(e.spawns[0].count, 0u); // sent even when empty
    EXPECT_EQ(e.spawns[0].target, 3u);
    s.run(13, record, cloud);
    e = take();
    ASSERT_EQ(e.spawns.size(), 1u);
    EXPECT_EQ(e.spawns[0].count, 5u);
    s.run(13, record, cloud);
    EXPECT_TRUE(take().spawns.empty());
}

TEST_F(ParticleEmission, VectorFieldSamplingSendsBoundsAndPoints) {
    ParticleTestCloud cloud({16, 16}, 2, 0);
    const std::vector<u8> record = Record().word(0).word(16).word(99);
    s.cloud_id = 4;
    s.run(25, record, cloud);
    // An empty cloud must leave no bytes at all, not even a request with zero points.
    EXPECT_EQ(stream.size(), 0u);

    cloud.view.count = 2;
    cloud.v(0, 0) = {1, -2, 3, 1};
    cloud.v(0, 1) = {-1, 2, 0, 1};
    s.run(25, record, cloud);
    const Events e = take();
    ASSERT_EQ(e.fields.size(), 1u);
    const std::vector<u8> &f = e.fields[0];
    u32 words[3];
    float bounds[6];
    memcpy(words, f.data(), 12);
    memcpy(bounds, f.data() + 12, 24);
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 16u);
    EXPECT_EQ(words[2], 99u);
    // Minimum x, y, z, then maximum x, y, z, taken per axis over both particles.
    const float expected[6] = {-1, -2, 0, 1, 2, 3};
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(bounds[k], expected[k]) << k;
    Vector4 second;
    memcpy(&second, f.data() + 40 + 16, 16);
    EXPECT_EQ(second.y, 2.0f);
}
