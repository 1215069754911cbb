/*
 * Runs spawn operators on small clouds and checks the values written, the bytes of record consumed
 * and the random numbers drawn. An operator reads its fields through a cursor, fills the last
 * new_count live particles and must leave the older ones alone. Local shapes are turned and moved
 * by the spawn frame, whose rows 0 to 2 are the axes and row 3 the position. Most operators are
 * called singly through Spawn; the baked points run as a list, where each operator has to leave
 * the cursor at the next code.
 */
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_spawn_operators.h"
#include "particle_test_cloud.h"
#include "game_data/particle_effect_writer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Axes turned a quarter about z, spawn position (10, 20, 30).
const Matrix4x4 TURNED = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};

// Runs one spawn operator by its code over the last `new_count` particles of the cloud.
struct Spawn {
    Matrix4x4 frame = IDENTITY;
    Vector3 inherited = {0, 0, 0};
    // The seed is 1, so comparing with steps(1, n) afterwards pins how many numbers were drawn.
    u32 random = 1;
    u64 link_id = 0;
    const void *scene_graph = nullptr;
    std::vector<Vector3> variables = {{0, 0, 0}};

    // Returns how far the operator moved the cursor.
    size_t run(u32 code, const std::vector<u8> &record, ParticleTestCloud &cloud, u32 new_count) {
        // The record holds only the operator's fields, since the code is passed separately, so the
        // cursor starts at the first field. The distance it moves is what a list of operators
        // needs to find the next code.
        const u8 *cursor = record.data();
        // The random state and the view go in by pointer, so a second run continues from what the
        // first one left.
        SpawnOperatorContext c = {&cursor, &cloud.view, new_count, &frame,      &inherited,
                                  &random, link_id,     nullptr,   scene_graph, variables.data()};
        particle_operators::spawn(code).function(&c);
        return size_t(cursor - record.data());
    }
};

u32 steps(u32 state, u32 n) {
    for (u32 i = 0; i < n; ++i)
        state = particle_random::step(state);
    return state;
}

float length(const Vector4 &v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

TEST(ParticleSpawnValues, RandomIntegersCoverTheirRangeFloored) {
    struct Case {
        i32 min, max;
    } cases[] = {{5, 5}, {-2, 1}, {-7, -7}};
    for (const Case &k : cases) {
        ParticleTestCloud cloud({4}, 64, 64);
        Spawn s;
        EXPECT_EQ(s.run(5, Record().word(0).word(u32(k.min)).word(u32(k.max)), cloud, 64), 12u);
        // One draw per particle even where min equals max, so the random state afterwards does not
        // depend on the range.
        EXPECT_EQ(s.random, steps(1, 64));
        std::set<float> seen;
        for (u32 i = 0; i < 64; ++i)
            seen.insert(cloud.f(0, i));
        // -2, -1, 0 and 1 must all turn up within 64 draws. Rounding towards zero would turn a
        // value such as -1.5 into -1 and miss most of the -2s.
        EXPECT_EQ(seen.size(), size_t(k.max - k.min + 1)) << k.min;
        EXPECT_EQ(*seen.begin(), float(k.min));
        EXPECT_EQ(*seen.rbegin(), float(k.max));
    }
    // The span counts unsigned: the whole lower half of the integers is one range, not a negative one.
    ParticleTestCloud cloud({4}, 8, 8);
    Spawn s;
    // As an i32 the minimum is -2147483648; its distance to 0 is 2147483648, one more than an i32
    // can hold.
    s.run(5, Record().word(0).word(0x80000000u).word(0), cloud, 8);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_GE(cloud.f(0, i), -2147483648.0f);
        EXPECT_LE(cloud.f(0, i), 0.0f);
    }
}

TEST(ParticleSpawnValues, SerialNumbersContinueOverBatches) {
    ParticleTestCloud cloud({4}, 8, 3);
    Spawn s;
    s.run(18, Record().word(0), cloud, 3);
    // Raising the count by hand makes slots 3 to 5 the new ones. The counter lives in the view, so
    // it goes on from 3.
    cloud.view.count = 6;
    s.run(18, Record().word(0), cloud, 3);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(cloud.f(0, i), float(i));
    EXPECT_EQ(cloud.view.serial, 6u);
}

TEST(ParticleSpawnValues, ScaleByVariableByKind) {
    struct Case {
        u32 kind, channel;
        Vector4 vector;
        float word;
    } cases[] = {
        {1, 16, {1, 1, 1, 1}, 2}, // the float channel by x
        {2, 0, {1, 1, 1, 1}, 1},  // no such kind: nothing
        {3, 0, {2, 3, 4, 0}, 1},
    };
    for (const Case &k : cases) {
        ParticleTestCloud cloud({16, 4}, 2, 2);
        for (u32 i = 0; i < 2; ++i) {
            cloud.v(0, i) = {1, 1, 1, 1};
            cloud.f(1, i) = 1;
        }
        Spawn s;
        s.variables = {{9, 9, 9}, {2, 3, 4}};
        // Channel, kind and variable index take 12 bytes, which are consumed even for kind 2. Kind
        // 3 multiplies x, y and z by the variable's own components and sets w to 0.
        EXPECT_EQ(s.run(20, Record().word(k.channel).word(k.kind).word(1), cloud, 1), 12u) << k.kind;
        const Vector4 &v = cloud.v(0, 1);
        EXPECT_EQ(v.x, k.vector.x) << k.kind;
        EXPECT_EQ(v.y, k.vector.y) << k.kind;
        EXPECT_EQ(v.z, k.vector.z) << k.kind;
        EXPECT_EQ(v.w, k.vector.w) << k.kind;
        EXPECT_EQ(cloud.f(1, 1), k.word) << k.kind;
        EXPECT_EQ(cloud.v(0, 0).w, 1.0f) << "an older particle";
        EXPECT_EQ(cloud.f(1, 0), 1.0f) << "an older particle";
    }
}

TEST(ParticleSpawnValues, FillsTouchOnlyTheNewParticles) {
    // Channels: float4 a, float4 b, float word.
    ParticleTestCloud cloud({16, 16, 4}, 6, 5);
    for (u32 i = 0; i < 6; ++i) {
        cloud.v(0, i) = {7, 7, 7, 7};
        cloud.v(1, i) = {float(i), 0, 0, 1};
        cloud.f(2, i) = 7;
    }
    Spawn s;
    s.frame = TURNED;
    s.inherited = {1, 2, 3};
    s.run(0, Record().word(0).word(16), cloud, 2); // a = 0 for 3 and 4
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(cloud.v(0, i).x, i < 3 ? 7.0f : 0.0f) << i;
    EXPECT_EQ(cloud.v(0, 5).w, 7.0f) << "past the live particles";

    // Source offset, target offset and size in bytes. All 16 bytes are copied, so w arrives as 1.
    s.run(7, Record().word(16).word(0).word(16), cloud, 2); // a = b for 3 and 4
    EXPECT_EQ(cloud.v(0, 2).x, 7.0f);
    EXPECT_EQ(cloud.v(0, 4).x, 4.0f);
    EXPECT_EQ(cloud.v(0, 4).w, 1.0f);

    // Operator 15 stores a raw word, so the float is passed as its bits.
    const float half = 0.5f;
    u32 bits;
    memcpy(&bits, &half, 4);
    EXPECT_EQ(s.run(15, Record().word(32).word(bits), cloud, 1), 8u);
    EXPECT_EQ(cloud.f(2, 4), 0.5f);
    EXPECT_EQ(cloud.f(2, 3), 7.0f);

    struct Case {
        u32 code;
        std::vector<u8> record;
        Vector4 expected;
    } cases[] = {
        {16, Record().word(16).reals({4, 5, 6}), {4, 5, 6, 0}},
        {6, Record().word(16), {1, 2, 3, 0}},
        {21, Record().word(0).word(16), {0, 1, 0, 0}}, // b gets row 0
    };
    for (const Case &k : cases) {
        // Each case writes channel b of particle 4, so it is checked before the next one
        // overwrites it. The inherited velocity arrives as (1, 2, 3), not turned by the frame.
        s.run(k.code, k.record, cloud, 1);
        const Vector4 &v = cloud.v(1, 4);
        EXPECT_EQ(v.x, k.expected.x) << k.code;
        EXPECT_EQ(v.y, k.expected.y) << k.code;
        EXPECT_EQ(v.z, k.expected.z) << k.code;
        EXPECT_EQ(v.w, k.expected.w) << k.code;
        EXPECT_EQ(cloud.v(1, 3).x, 3.0f) << k.code;
    }
    EXPECT_EQ(cloud.v(0, 4).z, 1.0f) << "the up axis is row 2";
}

TEST(ParticleSpawnShapes, ABoxOfOnePointStillDrawsThreeTimes) {
    ParticleTestCloud cloud({16}, 4, 4);
    Spawn s;
    s.frame = TURNED;
    // One offset and six floats make 28 bytes. The local point (1, 2, 3) becomes 1 · (0, 1, 0) + 2
    // · (-1, 0, 0) + 3 · (0, 0, 1) = (-2, 1, 3), and the spawn position brings it to (8, 21, 33).
    EXPECT_EQ(s.run(4, Record().word(0).reals({1, 2, 3, 1, 2, 3}), cloud, 4), 28u);
    EXPECT_EQ(s.random, steps(1, 12));
    for (u32 i = 0; i < 4; ++i) {
        const Vector4 &p = cloud.v(0, i);
        EXPECT_EQ(p.x, 8.0f);
        EXPECT_EQ(p.y, 21.0f);
        EXPECT_EQ(p.z, 33.0f);
        EXPECT_EQ(p.w, 0.0f);
    }
    // A direction box that holds only the origin has no direction.
    cloud.v(0, 3) = {1, 1, 1, 1};
    // The 1s set before show that zero is really written. Dividing by the length 0 would give NaN
    // instead.
    s.run(10, Record().word(0).zeros(24), cloud, 1);
    EXPECT_EQ(cloud.v(0, 3).x, 0.0f);
    EXPECT_EQ(cloud.v(0, 3).w, 0.0f);
    EXPECT_EQ(length(cloud.v(0, 3)), 0.0f);
}

TEST(ParticleSpawnShapes, AConeOfAngleZeroFollowsTheFrameAxis) {
    ParticleTestCloud cloud({16}, 16, 16);
    Spawn s;
    s.frame = {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {5, 5, 5, 1}}}; // z axis along world x
    s.run(2, Record().word(0).reals({2, 3, 0, 0, 0, 0, 1}), cloud, 16);
    EXPECT_EQ(s.random, steps(1, 48)) << "speed, angle and the unused turn";
    for (u32 i = 0; i < 16; ++i) {
        const Vector4 &v = cloud.v(0, i);
        // A velocity takes only the axes of the frame: its position of 5 must not show, which
        // leaves y and z at exactly 0.
        EXPECT_GE(v.x, 2.0f);
        EXPECT_LE(v.x, 3.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(ParticleSpawnShapes, CylinderRadiusFromAVariable) {
    ParticleTestCloud cloud({16}, 32, 32);
    Spawn s;
    // x and y of the variable are the smallest and largest radius, 2 and 5, and take the place of
    // the record's 100 and 200. An index of 0xFFFFFFFF leaves the height and angle ranges to the
    // record.
    s.variables = {{0, 0, 0}, {2, 5, 9}};
    // Radius from variable 1, height 0, angle 0..2π.
    s.run(11,
          Record().word(0).reals({100, 200, 0, 0, 0, 6.2831853f}).word(1).word(0xFFFFFFFFu).word(0xFFFFFFFFu),
          cloud, 32);
    for (u32 i = 0; i < 32; ++i) {
        const float r = length(cloud.v(0, i));
        EXPECT_GE(r, 2.0f - 1e-5f);
        EXPECT_LE(r, 5.0f + 1e-5f);
        EXPECT_EQ(cloud.v(0, i).z, 0.0f);
    }
}

TEST(ParticleSpawnShapes, BakedPointsFollowTheLink) {
    // One point (1, 2, 3) with no spread or lift, matrix 0 a shift by (100, 0, 0), node 0.
    std::vector<u8> baked =
        Record().word(7).word(0).word(0).zeros(16).word(1).word(48).word(0).word(80).word(144);
    // The header takes 48 bytes. Its last words place the points at 48 and the matrices at 80 and
    // give the block's size, 144, all counted from the block's first byte. Position and normal
    // fill bytes 48 to 71; those up to 80 stay zero.
    baked.resize(144, 0);
    const float point[3] = {1, 2, 3};
    memcpy(baked.data() + 48, point, 12);
    const float normal[3] = {0, 0, 1};
    memcpy(baked.data() + 60, normal, 12);
    Matrix4x4 shift = IDENTITY;
    shift.m[3][0] = 100;
    memcpy(baked.data() + 80, &shift, 64);
    // The linked graph: one node, lifted by (0, 0, 1000).
    std::vector<u8> graph(4 + 64);
    graph[0] = 1;
    Matrix4x4 lift = IDENTITY;
    lift.m[3][2] = 1000;
    memcpy(graph.data() + 4, &lift, 64);

    // When linked, the point goes through both matrices: (1, 2, 3) + (100, 0, 0) + (0, 0, 1000).
    // Without a linked unit neither applies, and the id is not compared either: the bare point
    // goes through the spawn frame, (-2, 1, 3) + (10, 20, 30).
    struct Case {
        u64 link_id;
        bool linked;
        Vector4 expected;
    } cases[] = {
        {7, true, {101, 2, 1003, 0}},
        {0xFFFFFFFF00000007ull, true, {101, 2, 1003, 0}}, // only the low half counts
        {8, true, {-1, -1, -1, -1}},                      // baked for another link: nothing written
        {8, false, {8, 21, 33, 0}},                       // no linked unit: the spawn frame
    };
    for (const Case &k : cases) {
        ParticleTestCloud cloud({16, 4}, 2, 2);
        cloud.v(0, 1) = {-1, -1, -1, -1};
        // The next code must follow the stated size.
        std::vector<u8> list = Record().word(14);
        list.insert(list.end(), baked.begin(), baked.end());
        // A marker: 42 reaches the second channel only if the cursor has moved by the full 144
        // bytes, also in the case where the points are not written.
        const std::vector<u8> word = Record().word(15).word(16).word(42);
        list.insert(list.end(), word.begin(), word.end());
        Spawn s;
        s.frame = TURNED;
        s.link_id = k.link_id;
        s.scene_graph = k.linked ? graph.data() : nullptr;
        SpawnOperatorContext c = {nullptr,   &cloud.view, 1,       &s.frame,      &s.inherited,
                                  &s.random, s.link_id,   nullptr, s.scene_graph, s.variables.data()};
        particle_operators::run_spawn_list(list.data(), 2, c);
        const Vector4 &p = cloud.v(0, 1);
        EXPECT_NEAR(p.x, k.expected.x, 1e-4f) << k.link_id << k.linked;
        EXPECT_NEAR(p.y, k.expected.y, 1e-4f) << k.link_id << k.linked;
        EXPECT_NEAR(p.z, k.expected.z, 1e-4f) << k.link_id << k.linked;
        EXPECT_EQ(p.w, k.expected.w);
        EXPECT_EQ(*reinterpret_cast<u32 *>(&cloud.f(1, 1)), 42u) << k.link_id << k.linked;
    }
}

TEST(ParticleSpawnShapes, PerpendicularFrameBranchesAtHalfZ) {
    // The length of (0, 0.5, -1) is √1.25. From |z| = 0.5 upwards t points along (0, z, -y); below
    // that it lies in the x-y plane, at right angles to d. d need not have length 1, while t comes
    // out normalised.
    const float s = 1.0f / sqrtf(1.25f);
    struct Case {
        Vector3 d, t;
    } cases[] = {
        {{0, 1, 0.5f}, {0, 0.5f * s, -s}},                                  // from the y-z plane
        {{0, 1, -0.5f}, {0, -0.5f * s, -s}}, {{0, 1, 0.49f}, {-1, 0, 0}},   // from the x-y plane
        {{0, 1, -0.49f}, {-1, 0, 0}},        {{0, 0.00001f, 0}, {0, 0, 0}}, // too short: no axes
    };
    for (const Case &k : cases) {
        const particle_operators::PerpendicularFrame f = particle_operators::perpendicular_frame(k.d);
        EXPECT_NEAR(f.t.x, k.t.x, 1e-6f) << k.d.z;
        EXPECT_NEAR(f.t.y, k.t.y, 1e-6f) << k.d.z;
        EXPECT_NEAR(f.t.z, k.t.z, 1e-6f) << k.d.z;
        // b = d x t, perpendicular to both.
        EXPECT_NEAR(f.b.x * k.d.x + f.b.y * k.d.y + f.b.z * k.d.z, 0.0f, 1e-6f);
        EXPECT_NEAR(f.b.x * f.t.x + f.b.y * f.t.y + f.b.z * f.t.z, 0.0f, 1e-6f);
    }
}

TEST(ParticleSpawnShapes, SurfacesSpheresAndCylindricalFrames) {
    ParticleTestCloud cloud({16, 16}, 8, 8);
    Spawn s;
    s.frame.m[3][0] = 10; // spawn position (10, 0, 0), axes the identity
    // Spread 0.5 flattened into the plane of normal z, lift 2 along it: five draws a particle.
    const std::vector<u8> points =
        Record().word(0).reals({0.5f, 0.5f, 2, 2}).word(1).reals({1, 1, 1, 0, 0, 1});
    // 4 + 16 + 4 + 24 bytes: the offset, the ranges of spread and lift, the point count, then one
    // position with its normal.
    EXPECT_EQ(s.run(13, points, cloud, 8), 48u);
    EXPECT_EQ(s.random, steps(1, 40));
    for (u32 i = 0; i < 8; ++i) {
        const Vector4 &p = cloud.v(0, i);
        // The point's own 1 plus the lift of 2; z is exact because the spread has no part along
        // the normal. x and y scatter around the point moved by the spawn position, (11, 1).
        EXPECT_EQ(p.z, 3.0f) << i;
        EXPECT_LE(sqrtf((p.x - 11) * (p.x - 11) + (p.y - 1) * (p.y - 1)), 0.5f + 1e-6f) << i;
    }

    // Spheres are centred on the spawn position.
    s.run(3, Record().word(16).reals({2, 3}), cloud, 8);
    for (u32 i = 0; i < 8; ++i) {
        // Taking off the spawn position leaves the offset from the centre, whose length is the
        // radius.
        Vector4 d = cloud.v(1, i);
        d.x -= 10;
        EXPECT_GE(length(d), 2.0f - 1e-5f);
        EXPECT_LE(length(d), 3.0f + 1e-5f);
    }

    // Radial, axial and tangential speeds 1, 2 and 3 about the frame's z axis through (10, 0, 0).
    cloud.v(0, 7) = {12, 0, 5, 0};
    s.inherited = {0, 0, 100};
    s.run(12, Record().word(0).word(16).reals({1, 1, 2, 2, 3, 3}), cloud, 1);
    // The particle lies 2 out from the axis along x, so radial is x, tangential y and axial z.
    // That gives (1, 3, 2), and the inherited velocity adds 100 to z. Each speed range has equal
    // ends, so the result is exact.
    const Vector4 &v = cloud.v(1, 7);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 102.0f);
    EXPECT_EQ(v.w, 0.0f);
}
