#include "engine/physics/navigation_mesh.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_system.h"
#include "application/world/particle_physics.h"
#include "particle_test_cloud.h"
#include "game_data/particle_effect_writer.h"
#include "support/test_allocator.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using test::Simulate;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

constexpr float NO_PLANE = -10000.0f;

void expect_vector(const Vector4 &v, Vector4 e, const char *what) {
    EXPECT_NEAR(v.x, e.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, e.z, 1e-5f) << what;
    EXPECT_NEAR(v.w, e.w, 1e-5f) << what;
}

// The kinds of an event stream with their payloads.
std::vector<std::pair<u32, std::vector<u8>>> read_events(const Array<u8> &stream) {
    std::vector<std::pair<u32, std::vector<u8>>> out;
    for (u32 at = 0; at < stream.size();) {
        u32 kind;
        memcpy(&kind, stream.data() + at, 4);
        const u32 size = kind == particle_event::HEIGHTFIELD_FILL ? 28 : 32;
        out.push_back({kind, std::vector<u8>(stream.data() + at + 4, stream.data() + at + 4 + size)});
        at += 4 + size;
    }
    return out;
}

// A heightfield record of R x R heights: the header, then h(i, j) for sample i along x of row j.
template <typename H> std::vector<u8> field(float ox, float oy, float cell, u32 r, H h) {
    std::vector<u8> bytes(24 + 4 * r * r);
    const float header[3] = {ox, oy, cell};
    memcpy(bytes.data(), header, 12);
    memcpy(bytes.data() + 12, &r, 4);
    for (u32 j = 0; j < r; ++j)
        for (u32 i = 0; i < r; ++i) {
            const float v = h(i, j);
            memcpy(bytes.data() + 24 + 4 * (j * r + i), &v, 4);
        }
    return bytes;
}

// Channels of the plane operators: position, velocity, plane normal, plane offset, radius, spin.
ParticleTestCloud plane_cloud(u32 n) {
    return ParticleTestCloud({16, 16, 16, 4, 4, 4}, n, n);
}
Record plane_record(u8 kill, u32 mode = 1) {
    return Record()
        .word(0)
        .word(16)
        .word(32)
        .word(48)
        .word(56)
        .word(52)
        .word(mode)
        .flag(kill)
        .real(0.5f)
        .real(0.0f);
}

} // namespace

TEST(ParticleCollision, GroundPlaneBouncesFallingParticlesOnly) {
    ParticleTestCloud cloud({16, 16}, 3, 3);
    cloud.v(0, 0) = {0, 0, 0.5f, 1};
    cloud.v(1, 0) = {1, 0, -4, 0};
    cloud.v(0, 1) = {0, 0, 0.5f, 1};
    cloud.v(1, 1) = {1, 0, 4, 0};
    cloud.v(0, 2) = {0, 0, 2.0f, 1};
    cloud.v(1, 2) = {1, 0, -4, 0};
    Simulate s;
    s.pose.m[3][2] = 0.5f; // floor at 0.5 + 0.5
    s.run(6, Record().word(0).word(16).real(0.5f).real(0.5f).real(0.0f), cloud);
    expect_vector(cloud.v(1, 0), {1, 0, 2, 0}, "bounced");
    expect_vector(cloud.v(1, 1), {1, 0, 4, 0}, "rising");
    expect_vector(cloud.v(1, 2), {1, 0, -4, 0}, "above the floor");
}

TEST(ParticleCollision, HeightfieldSampleInsideAndOutsideTheGrid) {
    // Rising by 1 per cell along x: as the interpolation is laid out, x's neighbours are weighted
    // by the y fraction.
    const std::vector<u8> slope = field(0, 0, 1, 3, [](u32 i, u32) { return float(i); });
    const particle_operators::HeightSample inside =
        particle_operators::heightfield_sample(slope.data(), 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(inside.height, 0.75f);
    EXPECT_NEAR(inside.normal.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(inside.normal.z, 0.70710677f, 1e-6f);
    for (const Vector3 &p : {Vector3{2.0f, 0.5f, 0}, Vector3{0.5f, 2.0f, 0}, Vector3{-1.5f, 0.5f, 0}}) {
        const particle_operators::HeightSample out =
            particle_operators::heightfield_sample(slope.data(), p.x, p.y);
        EXPECT_EQ(out.height, -10000.0f) << p.x << " " << p.y;
        EXPECT_EQ(out.normal.z, 1.0f);
    }
}

TEST(ParticleCollision, HeightfieldCollisionSetsUpOnceAndBouncesUpToTheLimit) {
    test::TestAllocator temp;
    Array<u8> events(temp);
    Simulate s;
    s.events = &events;
    s.cloud_id = 3;
    s.state.assign(8 + 32 + 4 * 9, 0);
    s.pose.m[3][0] = 10.0f;
    s.pose.m[3][2] = 5.0f;
    // state at 8; position, velocity, bounce count; bounce 1, friction 0, offset 0, edge 4, R 3,
    // at most 1 bounce.
    const std::vector<u8> record =
        Record().word(8).word(0).word(16).word(32).reals({1.0f, 0.0f, 0.0f, 4.0f}).word(3).word(1);
    ParticleTestCloud cloud({16, 16, 4}, 1, 1);
    cloud.v(0, 0) = {10, 0, -50, 1};
    cloud.v(1, 0) = {0, 0, -1, 0};
    s.run(14, record, cloud);
    auto e = read_events(events);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, particle_event::HEIGHTFIELD_FILL);
    particle_operators::HeightfieldRequest request;
    memcpy(&request, e[0].second.data(), sizeof request);
    EXPECT_EQ(request.cloud, 3u);
    EXPECT_EQ(request.state_offset, 8u);
    EXPECT_EQ(request.origin_x, 8.0f);
    EXPECT_EQ(request.origin_y, -2.0f);
    EXPECT_EQ(request.cell, 2.0f);
    EXPECT_EQ(request.resolution, 3u);
    EXPECT_EQ(request.z, 5.0f);
    u64 address;
    memcpy(&address, s.state.data() + 8, 8);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(s.state.data() + 16));
    EXPECT_EQ(cloud.v(1, 0).z, -1.0f); // no ground yet

    // The ground at 0 everywhere: the particle bounces once, then its count stops it.
    const float zero = 0.0f;
    for (u32 k = 0; k < 9; ++k)
        memcpy(s.state.data() + 40 + 4 * k, &zero, 4);
    events.clear();
    s.run(14, record, cloud);
    EXPECT_TRUE(events.empty());
    expect_vector(cloud.v(1, 0), {0, 0, 1, 0}, "bounced");
    EXPECT_EQ(cloud.f(2, 0), 1.0f);
    cloud.v(1, 0) = {0, 0, -1, 0};
    s.run(14, record, cloud);
    EXPECT_EQ(cloud.v(1, 0).z, -1.0f);
}

TEST(ParticleCollision, RaycastSamplingRoundsAtRandomAndReadsTheCache) {
    test::TestAllocator temp;
    Array<u8> events(temp);
    Simulate s;
    s.events = &events;
    const std::vector<u8> record = Record().word(0).word(16).word(32).word(48).real(2.25f);
    ParticleTestCloud cloud = plane_cloud(8);
    for (u32 i = 0; i < 8; ++i)
        cloud.f(3, i) = 1.0f; // planes known: no cache lookups
    u32 total = 0;
    const u32 updates = 2000;
    for (u32 u = 0; u < updates; ++u) {
        events.clear();
        s.run(22, record, cloud);
        const u32 sent = u32(read_events(events).size());
        EXPECT_TRUE(sent == 2 || sent == 3) << sent;
        total += sent;
    }
    EXPECT_NEAR(double(total) / updates, 2.25, 0.05);

    // An empty cloud still draws once.
    ParticleTestCloud empty = plane_cloud(0);
    const u32 before = s.random;
    events.clear();
    s.run(22, record, empty);
    EXPECT_TRUE(events.empty());
    EXPECT_NE(s.random, before);

    // Particles without a plane take a cached one.
    test::TestAllocator allocator;
    ParticleRaycastCache cache(allocator);
    cache.insert({0, 0, 0}, {0, 0, -1}, ParticleRayHit{1, {0, 0, 1}, -1.0f});
    s.raycast_cache = &cache;
    ParticleTestCloud two = plane_cloud(2);
    two.v(1, 0) = two.v(1, 1) = {0, 0, -1, 0};
    two.f(3, 0) = NO_PLANE;
    two.v(0, 1) = {50, 0, 0, 1};
    two.f(3, 1) = NO_PLANE;
    s.run(22, Record().word(0).word(16).word(32).word(48).real(0.0f), two);
    expect_vector(two.v(2, 0), {0, 0, 1, 0}, "cached normal");
    EXPECT_EQ(two.f(3, 0), -1.0f);
    EXPECT_EQ(two.f(3, 1), NO_PLANE);
}

TEST(ParticleCollision, PlaneCollisionRestsBouncesAndKills) {
    // Radius 0 everywhere: the threshold is offset + 0.001. Bounce 0.5, friction 0.
    Simulate s;
    ParticleTestCloud cloud = plane_cloud(3);
    const float n9 = sqrtf(1.0f - 0.81f);
    // A slow particle on a slope of n.z 0.9: damped (friction 0: unchanged) and pushed out, plane kept.
    cloud.v(0, 0) = {0, 0, -0.5f, 1};
    cloud.v(1, 0) = {0.1f, 0, -0.5f, 0};
    cloud.v(2, 0) = {n9, 0, 0.9f, 0};
    // A fast one into a wall (n = x): bounced, spun and its plane dropped.
    cloud.v(0, 1) = {-0.5f, 0, 0, 1};
    cloud.v(1, 1) = {-4, 2, 0, 0};
    cloud.v(2, 1) = {1, 0, 0, 0};
    cloud.f(4, 1) = 2.0f;
    // A slow hit into the wall: its normal speed is taken away, no bounce.
    cloud.v(0, 2) = {-0.5f, 0, 0, 1};
    cloud.v(1, 2) = {-0.5f, 3, 0, 0};
    cloud.v(2, 2) = {1, 0, 0, 0};
    s.run(23, plane_record(0), cloud);
    EXPECT_EQ(cloud.f(3, 0), 0.0f);
    expect_vector(cloud.v(1, 0), {0.1f, 0, -0.5f, 0}, "resting");
    EXPECT_GT(cloud.v(0, 0).z, -0.5f);
    expect_vector(cloud.v(1, 1), {2, 2, 0, 0}, "bounced off the wall");
    expect_vector(cloud.v(0, 1), {1.001f, 0, 0, 1}, "pushed out to half the radius");
    expect_vector(cloud.v(2, 1), {0, 0, 1, 0}, "plane dropped");
    EXPECT_EQ(cloud.f(3, 1), NO_PLANE);
    expect_vector(cloud.v(1, 2), {0, 3, 0, 0}, "normal speed removed");

    // Kill on impact: the last particle moves into the killed one's slot and is examined too.
    ParticleTestCloud kills = plane_cloud(3);
    for (u32 i = 0; i < 3; ++i) {
        kills.v(0, i) = {-0.5f, float(i), 0, 1};
        kills.v(1, i) = {-4, 0, 0, 0};
        kills.v(2, i) = {1, 0, 0, 0};
    }
    kills.f(3, 1) = NO_PLANE; // the middle one has no plane
    s.run(23, plane_record(1), kills);
    ASSERT_EQ(kills.view.count, 1u);
    EXPECT_EQ(kills.v(0, 0).y, 1.0f);
}

TEST(ParticleCollision, CollisionSpawnSpawnsAtTheContactAndLeavesTheParticle) {
    test::TestAllocator temp;
    Array<u8> events(temp);
    Simulate s;
    s.events = &events;
    ParticleTestCloud cloud = plane_cloud(2);
    cloud.v(0, 0) = {0, 0, -0.5f, 1};
    cloud.v(1, 0) = {1, 0, -4, 0};
    cloud.v(2, 0) = {0, 0, 1, 0};
    cloud.v(0, 1) = {0, 0, -0.5f, 1};
    cloud.v(1, 1) = {0.1f, 0, -0.1f, 0}; // resting: no spawn
    cloud.v(2, 1) = {0, 0, 1, 0};
    const std::vector<u8> before(reinterpret_cast<u8 *>(cloud.storage.data()),
                                 reinterpret_cast<u8 *>(cloud.storage.data() + cloud.storage.size()));
    // position, velocity, normal, offset, radius; target 5; bounce 0.5, friction 0.
    s.run(9, Record().word(0).word(16).word(32).word(48).word(52).word(5).real(0.5f).real(0.0f), cloud);
    const auto e = read_events(events);
    ASSERT_EQ(e.size(), 1u);
    particle_operators::SpawnRequest r;
    memcpy(&r, e[0].second.data(), sizeof r);
    EXPECT_EQ(r.target, 5u);
    EXPECT_NEAR(r.position.z, 0.001f, 1e-6f);
    EXPECT_NEAR(r.velocity.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.velocity.z, 2.0f, 1e-6f);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(memcmp(before.data(), cloud.storage.data(), before.size()), 0);
}
