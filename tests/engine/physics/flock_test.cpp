/*
 * Runs small crowds through Flock::update and reads the agents back: goals turn into desired
 * velocities, overlapping agents are parted, avoidance bends their course, and positions are kept
 * on z = 0 or on a navigation mesh. Steps of 1e-6 leave almost no travel, so that the effect of
 * one stage can be read alone. The avoidance kernel and the pair search are also called directly,
 * without a flock.
 */
#include "physics_test_poses.h"

#include "engine/physics/flock.h"
#include "engine/physics/navigation_mesh.h"
#include "foundation/config/global_allocators.h"
#include "support/navigation_block_writer.h"
#include "support/test_allocator.h"

#include <cmath>
#include <gmock/gmock.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

float distance(const Vector3 &a, const Vector3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
float length(const Vector3 &v) {
    return distance(v, {0, 0, 0});
}

class FlockTest : public WithGlobalAllocators {};

TEST_F(FlockTest, GoalsSetTheDesiredVelocityByMode) {
    Flock f(nullptr);
    // Far apart, so that nothing but the goals touches the desired velocities.
    const u32 walker = f.add_agent({0, 0, 0}, 1, 4);
    // Half a radius from its goal, the walker keeps half its speed: 4 * 0.5 / 1 = 2.
    f.go_to(walker, {0.5f, 0, 0});
    const u32 leader = f.add_agent({100, 0, 0}, 1, 0);
    // With radius 1 a follower stops within 2 of its leader: 1.5 is inside, while 3 is outside and
    // goes back along -x at its full speed of 3.
    const u32 near = f.add_agent({101.5f, 0, 0}, 1, 3), far = f.add_agent({103, 0, 0}, 1, 3);
    f.follow(near, leader);
    f.follow(far, leader);
    const u32 path = f.add_path();
    f.add_path_point(path, {200.5f, 0, 0}, 1);
    const u32 pathed = f.add_agent({200, 0, 0}, 1, 2);
    f.follow_path(pathed, path);
    ASSERT_TRUE(f.update(1e-6f));
    EXPECT_NEAR(f.agents[walker].desired_velocity.x, 2, 1e-6f) << "slows within one radius";
    EXPECT_EQ(length(f.agents[near].desired_velocity), 0) << "within two radii of its leader";
    EXPECT_NEAR(f.agents[far].desired_velocity.x, -3, 1e-6f);
    EXPECT_EQ(f.agents[pathed].mode, u32(FlockAgent::HOLD)) << "the last path point reached";
}

TEST_F(FlockTest, OverlappingAgentsArePushedApartFromBothSides) {
    for (float still_speed : {1.0f, 0.0f}) {
        Flock f(nullptr);
        f.add_agent({0, 0, 0}, 1, still_speed);
        f.add_agent({1.5f, 0, 0}, 1, 1);
        ASSERT_TRUE(f.update(1e-6f));
        // Radii 1 + 1 against a distance of 1.5 overlap by 0.5; one update leaves 0.1 of it, hence
        // 1.9, also when a single agent has to do all the moving.
        EXPECT_NEAR(distance(f.agents[0].position, f.agents[1].position), 1.9f, 1e-4f) << still_speed;
        if (still_speed == 0) EXPECT_EQ(f.agents[0].position.x, 0.0f) << "only the moving one moves";
    }
}

TEST_F(FlockTest, AnUpdateWithoutAPositiveStepIsRefusedAndMovesNothing) {
    Flock f(nullptr);
    f.add_agent({1, 2, 3}, 1, 1);
    f.go_to(0, {5, 2, 0});
    // NAN compares false with everything, so a test for dt <= 0 would let it pass; the step has to
    // be required positive.
    for (float dt : {0.0f, -0.5f, NAN})
        EXPECT_FALSE(f.update(dt)) << dt;
    EXPECT_EQ(f.agents[0].position.z, 3.0f);
    EXPECT_TRUE(f.update(0.1f));
    EXPECT_EQ(f.agents[0].position.z, 0.0f) << "without a mesh agents keep to z = 0";
}

TEST_F(FlockTest, EntriesNamingTheAgentItselfAreNoNeighbour) {
    // Agent 0 heads at an oncoming neighbour; its other entries name itself (as every new agent's
    // do) or, in the reference, a far agent that is not approaching: both must choose alike.
    FlockAgent agents[2] = {};
    for (FlockAgent &a : agents) {
        a.radius = 0.5f;
        a.speed = 1;
        a.velocity = {1, 0, 0};
        a.desired_velocity = {1, 0, 0};
        // Centres 2 apart less radii 0.5 + 0.5 leave a gap of 1, closing at speed 2: contact after
        // half a second if the agent held its course.
        a.neighbours[0] = {7, {2, 0, 0}, {-1, 0, 0}, 0.5f};
    }
    for (u32 k = 1; k < 6; ++k) {
        agents[0].neighbours[k] = {0, {0, 0, 0}, {0, 0, 0}, 0.5f};
        agents[1].neighbours[k] = {9, {0, -50, 0}, {0, -1, 0}, 0.5f};
    }
    JobKernel k;
    k.streams[0] = {agents, sizeof(FlockAgent), 0, 0, 0};
    k.item_count = 1;
    k.user_data = 12345;
    // The copy keeps user_data and the item range, so the agent's entries are the only difference
    // between the two runs and exact equality can be asked for.
    JobKernel reference = k;
    reference.streams[0].pointer = &agents[1];
    flock_avoid_rvo(&k);
    flock_avoid_rvo(&reference);
    EXPECT_EQ(agents[0].velocity.x, agents[1].velocity.x);
    EXPECT_EQ(agents[0].velocity.y, agents[1].velocity.y);
    EXPECT_LT(agents[0].velocity.x, 1.0f) << "it gives way";
}

TEST_F(FlockTest, TheAvoidanceJobsGiveTheSameCrowdEveryRun) {
    TestWorkers workers;
    auto run = [&] {
        Flock f(&workers.jobs);
        for (u32 i = 0; i < 300; ++i) {
            const float x = float(i % 20), y = float(i / 20);
            f.add_agent({x, y, 0}, 0.4f, 1.5f);
            // Each agent heads for the mirrored cell, agent 0 from (0, 0) to (19, 14), so the
            // whole crowd crosses in the middle and avoidance has work to do.
            f.go_to(i, {19 - x, 14 - y, 0});
        }
        for (u32 step = 0; step < 10; ++step)
            EXPECT_TRUE(f.update(1 / 30.0f));
        std::vector<float> out;
        for (const FlockAgent &a : f.agents)
            out.insert(out.end(), {a.position.x, a.position.y});
        return out;
    };
    const std::vector<float> first = run();
    EXPECT_EQ(run(), first);
    EXPECT_NE(first[0], 0.0f) << "the agents moved";
}

TEST_F(FlockTest, AgentsOnAMeshStayOnItsSurface) {
    TestAllocator allocator;
    const std::vector<u32> raw = NavigationBlockWriter::grid(4, 4).write();
    const void *source = raw.data();
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix4x4 raised = identity;
    raised.m[3][2] = 2;
    void *block = navigation::Mesh::merge(allocator, 1, &source, &identity, 0.1f);
    {
        navigation::Mesh mesh(allocator, raised, block);
        Flock f(nullptr);
        f.set_navigation_mesh(&mesh);
        f.add_agent({0.5f, 0.5f, 7}, 0.3f, 2);
        f.go_to(0, {9, 3.5f, 2});
        EXPECT_EQ(f.agents[0].polygon, 0u);
        // 90 steps are 3 seconds, 6 units at speed 2, more than the 3.5 to the edge at x = 4; the
        // goal at 9 lies off the mesh.
        for (u32 step = 0; step < 90; ++step)
            f.update(1 / 30.0f);
        const FlockAgent &a = f.agents[0];
        EXPECT_EQ(a.position.z, 2.0f);
        EXPECT_NEAR(a.position.x, 4, 1e-4f) << "held at the mesh's edge";
        EXPECT_EQ(i32(a.polygon), mesh.find_polygon(a.position));
        EXPECT_EQ(a.polygon % 4, 3u) << "in the last column";
        EXPECT_NEAR(a.up.z, 1, 1e-6f);
    }
    allocator.deallocate(block);
}

TEST_F(FlockTest, IntersectingPairsAreBoxesOfHalfSizeDThatOverlap) {
    TestAllocator allocator;
    struct Case {
        std::vector<Vector3> points;
        u32 axis;
        std::vector<std::pair<u32, u32>> pairs;
    };
    // Half size 1 makes boxes overlap below a distance of 2 and not at it. Within a pair the point
    // lower on the sort axis comes first, hence {1, 0} for the third case.
    const Case cases[] = {
        {{{0, 0, 0}, {1.9f, 0, 0}}, 0, {{0, 1}}},
        {{{0, 0, 0}, {2, 0, 0}}, 0, {}},
        {{{1.9f, 0, 0}, {0, 0, 0}}, 0, {{1, 0}}},
        {{{0, 0, 0}, {0, 0, 1.5f}, {0, 3, 0}}, 1, {{0, 1}}},
        {{}, 2, {}},
    };
    for (const Case &c : cases) {
        Array<FlockPair> out(allocator);
        Flock::find_intersecting_pairs(c.points.data(), u32(c.points.size()), 1, c.axis, out);
        std::vector<std::pair<u32, u32>> got;
        for (const FlockPair &p : out)
            got.push_back({p.first, p.second});
        EXPECT_EQ(got, c.pairs);
    }
}

} // namespace
