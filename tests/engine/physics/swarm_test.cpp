/*
 * Checks the swarm simulation term by term, with boids arranged so that the other influences
 * vanish or can be subtracted, and checks the random starts against a generator run by hand.
 * TestSwarm supplies the block of memory that Swarm lays its positions and velocities over.
 */
#include "engine/physics/swarm.h"
#include "foundation/utility/random.h"

#include <cmath>
#include <gmock/gmock.h>
#include <vector>

using namespace tarrowen;

namespace {

const SwarmParameters PARAMETERS = {0.3f, 0.0625f, 0.2f, 2.0f, 0.5f, 12.0f, {0, 0, 0}};

// The size is rounded up to whole 16-byte rows with one spare, and Row's alignment suits access as
// Vector4. swarm points into storage, so a copied TestSwarm would still point at the original's
// memory.
struct TestSwarm {
    explicit TestSwarm(std::vector<Vector4> positions, std::vector<Vector4> velocities = {})
        : storage((Swarm::block_size(u32(positions.size())) + 15) / 16 + 1) {
        swarm = {reinterpret_cast<Vector4 *>(storage.data()), u32(positions.size())};
        for (u32 i = 0; i < swarm.count; ++i) {
            swarm.positions()[i] = positions[i];
            swarm.velocities()[i] = i < velocities.size() ? velocities[i] : Vector4{0, 0, 0, 1};
        }
    }
    struct alignas(16) Row {
        float f[4];
    };
    std::vector<Row> storage;
    Swarm swarm;
};

float length(const Vector4 &v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
}

TEST(SwarmTest, ALoneBoidIsPulledToTheGoalOnly) {
    SwarmParameters k = PARAMETERS;
    k.goal = {10, 0, 0};
    TestSwarm s({{0, 0, 0, 1}, {50, 0, 0, 1}}, {{1, 0, 0, 1}, {0, 0, 0, 1}});
    // The pull is 0.24 times the way to the goal: x gets 10 * 0.24 = 2.4 and becomes 3.4, w gets
    // (0 - 1) * 0.24 and becomes 0.76. The other boid, 50 away, adds nothing.
    simulate(s.swarm, 0.5f, k);
    const Vector4 v = s.swarm.velocities()[0];
    EXPECT_NEAR(v.x, 1 + 10 * 0.24f, 1e-5f);
    EXPECT_NEAR(v.w, 1 - 0.24f, 1e-5f) << "w takes part: the goal's w is 0";
    EXPECT_NEAR(s.swarm.positions()[0].x, v.x * 0.5f, 1e-5f);
    EXPECT_FALSE(std::isnan(s.swarm.velocities()[1].x));
}

TEST(SwarmTest, OnlyNeighboursInsideTheSeparationRadiusPushApart) {
    struct Case {
        float apart;
        float separation; // the length of each boid's separation term
    };
    for (const Case c : {Case{1.0f, 0}, Case{0.4f, 0.12f}}) {
        // Goal between the two, equal velocities: what is left beside the pull and the mean terms
        // is the separation.
        SwarmParameters k = PARAMETERS;
        k.goal = {c.apart / 2, 0, 0};
        TestSwarm s({{0, 0, 0, 1}, {c.apart, 0, 0, 1}});
        simulate(s.swarm, 0, k);
        const Vector4 u = s.swarm.next_velocities()[0];
        // For 0.4 apart: pull 0.2 * 0.24 = 0.048, cohesion 0.08, separation -0.12, so u.x is
        // 0.008. At 1.0 cohesion still acts but separation does not.
        const float pull = c.apart / 2 * 0.24f, cohesion = c.apart * 0.2f;
        EXPECT_NEAR(u.x - pull - cohesion, -c.separation, 1e-5f) << c.apart;
    }
}

TEST(SwarmTest, TheSpeedIsCutToTheMaximumAndAnEmptySwarmStaysAsItIs) {
    TestSwarm s({{0, 0, 0, 1}}, {{0, 0, 0, 1}});
    s.swarm.velocities()[0] = {0, 24, 0, 0};
    s.swarm.positions()[0] = {0, 0, 0, 0};
    simulate(s.swarm, 1, PARAMETERS);
    EXPECT_NEAR(length(s.swarm.velocities()[0]), 12, 1e-4f);
    Swarm empty = {nullptr, 0};
    simulate(empty, 1, PARAMETERS);
    EXPECT_EQ(empty.block, nullptr);
}

TEST(SwarmTest, InitBoidDrawsSixValuesFromTheProcessState) {
    global_random() = 1;
    Vector3 p, v;
    Swarm::init_boid(p, v);
    u32 s = 1;
    float d[6];
    for (float &x : d) {
        s = s * 1664525u + 1013904223u;
        x = float(s) * 2.3283064e-10f;
    }
    EXPECT_EQ(global_random(), s);
    // The first draw goes to z and the third to x; z spans 0 to 2, x spans -1 to 1.
    EXPECT_EQ(p.x, 2 * d[2] - 1);
    EXPECT_EQ(p.z, 2 * d[0]);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1, 1e-6f);
    EXPECT_GT(v.x * (2 * d[5] - 1), 0);
}

// The random start keeps a sequence of its own from state 0, whatever the process state holds.
TEST(SwarmTest, RandomStartBeginsItsOwnSequenceAtZero) {
    global_random() = 77;
    Vector3 p, v;
    swarm::random_start(p, v);
    // From state 0 the first product is 0, so the first draw is the increment alone. This holds
    // only while nothing in the process has called random_start() before.
    EXPECT_EQ(p.z, 2 * (1013904223.0f * 2.3283064e-10f));
    EXPECT_EQ(global_random(), 77u);
    Vector3 q, w;
    swarm::random_start(q, w);
    EXPECT_NE(q.z, p.z) << "the sequence goes on";
}

} // namespace
