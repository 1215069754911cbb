/*
 * Runs a physics world through update() with chosen step settings and checks how frame time
 * becomes scene steps, what stays in the accumulator and how poses travel between actors and the
 * pose owner. The fixture registers FakePoses as that owner: tests fill its poses as the source
 * for kinematic actors and read written for what comes back. Steps are counted as differences of
 * the scene's own counter, so the rows of a table can share one world. The last two tests add job
 * workers for the update callback and the parallel mirror.
 */
#include "physics_test_poses.h"
#include "physics_test_world.h"

#include "foundation/os/thread.h"
#include "pxl/scene_state.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class SimulationStepTest : public ActorTest {
protected:
    SimulationStepTest() { world->set_pose_owner(&poses); }
    // Steps the scene has taken so far.
    u32 steps() { return world->scene->state().step; }
    // Reads the pose PhysX holds now; a kinematic target that has been set does not show here
    // until a step has run.
    float position_x(Actor *a) { return a->px_actor->getGlobalPose().p.x; }

    FakePoses poses;
};

TEST_F(SimulationStepTest, FixedStepsTakeWhatTheAccumulatorHoldsUpToTheCap) {
    struct Case {
        i32 frequency, max_substeps;
        float dt;
        u32 steps;
        float step, accumulator;
    };
    // Third row: 0.11 s at 30 Hz holds three whole steps of 1/30, the cap lets two run, the third
    // is dropped with its time, and only the remaining 0.01 s waits in the accumulator.
    const Case cases[] = {
        {60, 4, 1.0f / 60, 1, 1.0f / 60, 0.0f},
        {60, 4, 0.1f, 4, 1.0f / 60, 0.0f}, // six steps' time: the two beyond the cap are dropped
        {30, 2, 0.11f, 2, 1.0f / 30, 0.11f - 3 * (1.0f / 30)},
        {0, 4, 0.05f, 1, 0.05f, 0.0f}, // no frequency: the whole time is one step
        {60, 4, 0.0f, 0, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.max_substeps << " steps, dt " << c.dt);
        world->step_settings.step_frequency = c.frequency;
        world->step_settings.max_substeps = c.max_substeps;
        // Without this the 0.01 s left by the 30 Hz row would be added to the next row's time.
        world->step_accumulator = 0.0f;
        const u32 before = steps();
        world->update(c.dt, nullptr);
        EXPECT_EQ(steps() - before, c.steps);
        // When no step ran, lastStep still holds the previous row's value and says nothing about
        // this one.
        if (c.steps) {
            EXPECT_FLOAT_EQ(world->scene->state().lastStep, c.step);
        }
        EXPECT_NEAR(world->step_accumulator, c.accumulator, 1e-6f);
        EXPECT_FALSE(world->simulating);
    }
    EXPECT_THAT(lines.calls, testing::Contains("reset 1")) << "the general line object is emptied";
}

// Both rows have two steps due and end with one taken. With catching up, update() runs it and
// leaves pending_step at 0, so start_simulation() begins nothing; without it, update() runs none
// and hands 1/64 s to start_simulation() through pending_step.
TEST_F(SimulationStepTest, AsynchronousUpdatesLeaveTheLastStepForStartSimulation) {
    world->step_settings.async_timestep = 1;
    world->step_settings.step_frequency = 64; // steps and sums exact in binary
    for (const bool sync_on_low : {true, false}) {
        SCOPED_TRACE(sync_on_low ? "synchronise on low frame rate" : "no catching up");
        world->step_settings.sync_on_low_framerate = sync_on_low;
        world->step_accumulator = 0.0f;
        const u32 before = steps();
        world->update(2.0f / 64, nullptr); // two steps due
        EXPECT_EQ(steps() - before, sync_on_low ? 1u : 0u);
        EXPECT_EQ(world->pending_step, sync_on_low ? 0.0f : 1.0f / 64);
        EXPECT_EQ(world->step_accumulator, 0.0f);
        world->start_simulation();
        EXPECT_EQ(bool(world->simulating), !sync_on_low);
        world->fetch_results();
        EXPECT_EQ(steps() - before, 1u);
    }
}

// A force equal to the mass gives 1 m/s2, so each step of 1/64 s that applies it adds 1/64 m/s.
// Applied in the first sub-step alone it would leave 1/64 instead of 2/64, and kept for the next
// update it would give 3/64.
TEST_F(SimulationStepTest, QueuedForcesApplyAtEverySubStepOnlyToTheirOwnActor) {
    world->step_settings.step_frequency = 64;
    Actor *pushed = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | NO_GRAVITY));
    Actor *reused = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | NO_GRAVITY), translated(5, 0, 0));
    pushed->sequence = world->actors.next_sequence();
    reused->sequence = world->actors.next_sequence();
    const float mass = static_cast<physx::PxRigidDynamic *>(pushed->px_actor)->getMass();
    world->queued_forces.push_back(
        {pushed, pushed->sequence, {mass, 0, 0}, {0, 0, 0}, physx::PxForceMode::eFORCE});
    // A record that went back to the pool and came out again carries a new sequence number.
    world->queued_forces.push_back(
        {reused, reused->sequence + 1, {mass, 0, 0}, {5, 0, 0}, physx::PxForceMode::eFORCE});
    world->update(2.0f / 64, nullptr);
    EXPECT_TRUE(world->queued_forces.empty());
    auto velocity = [](Actor *a) {
        return static_cast<physx::PxRigidDynamic *>(a->px_actor)->getLinearVelocity();
    };
    EXPECT_NEAR(velocity(pushed).x, 2.0f / 64, 1e-5f) << "1 m/s2 for two steps";
    EXPECT_EQ(velocity(reused).x, 0.0f);

    // Dropped after the update: the next one adds nothing.
    world->update(1.0f / 64, nullptr);
    EXPECT_NEAR(velocity(pushed).x, 2.0f / 64, 1e-5f);
}

TEST_F(SimulationStepTest, KinematicActorsFollowTheirSourceBeyondTheTolerance) {
    struct Case {
        const char *name;
        Matrix4x4 pose;
        float x; // after an update of no time
        float x_after_step;
    };
    Matrix4x4 turned = IDENTITY; // a rotation that moves the quaternion's z by about 0.004
    const float angle = 0.008f;
    turned.m[0][0] = turned.m[1][1] = cosf(angle);
    turned.m[0][1] = sinf(angle), turned.m[1][0] = -sinf(angle);
    // 0.0049 on all three axes is a distance of about 0.0085, yet the actor stays put while 0.006
    // on one axis moves it, so the tolerance is judged per component and not by distance.
    const Case cases[] = {
        {"within tolerance", translated(0.0049f, 0.0049f, -0.0049f), 0.0f, 0.0f},
        {"turned within tolerance", turned, 0.0f, 0.0f},
        {"moved", translated(0.006f, 0, 0), 0.0f, 0.006f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Actor *a = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | KINEMATIC));
        poses.poses[a] = c.pose;
        world->update(0.0f, nullptr);
        EXPECT_EQ(position_x(a), c.x) << "a kinematic target waits for the step";
        world->update(1.0f / 60, nullptr);
        EXPECT_NEAR(position_x(a), c.x_after_step, 1e-6f);
        EXPECT_EQ(a->px_actor->getGlobalPose().q.z, 0.0f);
        // Leaves this actor without a source, so the updates of later rows do not touch it.
        poses.poses.erase(a);
    }

    // A pending teleport places the actor at once and is done with.
    Actor *a = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | KINEMATIC));
    a->teleport_pending = 1;
    poses.poses[a] = translated(5, 0, 0);
    world->update(0.0f, nullptr);
    EXPECT_EQ(position_x(a), 5.0f);
    EXPECT_EQ(a->teleport_pending, 0);
    // Also when the actor is already there.
    a->teleport_pending = 1;
    world->update(0.0f, nullptr);
    EXPECT_EQ(a->teleport_pending, 0);

    // Neither a disabled actor nor one without a source is touched.
    Actor *off = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | KINEMATIC | NO_COLLISION));
    Actor *free = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC | KINEMATIC), translated(0, 3, 0));
    // The pending teleport and the distant source would each move an enabled actor; being disabled
    // outweighs both.
    off->teleport_pending = 1;
    poses.poses[off] = translated(7, 0, 0);
    world->update(1.0f / 60, nullptr);
    EXPECT_EQ(position_x(off), 0.0f);
    EXPECT_EQ(free->px_actor->getGlobalPose().p, physx::PxVec3(0, 3, 0));
}

TEST_F(SimulationStepTest, AwakeEntitiesGetTheirBodysPose) {
    Actor *entity_body = create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC), translated(1, 2, 3));
    create(desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC)); // a unit's body: its node is the unit's affair
    int manager = 0;
    // The write-back picks out this body by entity_transforms being set; the other body is just as
    // dynamic but is left out.
    entity_body->entity_transforms = &manager;
    world->write_back_entity_poses();
    ASSERT_EQ(poses.written.size(), 1u);
    EXPECT_EQ(poses.written[0].actor, entity_body);
    EXPECT_EQ(poses.written[0].position.z, 3.0f);
    EXPECT_EQ(poses.written[0].rotation.w, 1.0f);
}

// With job workers: the update beside a callback and the parallel mirror.
struct WorkersFirst {
    TestWorkers workers;
};
// Bases are built in the order listed, so the workers exist before the world and are destroyed
// after it.
class ThreadedStepTest : public WorkersFirst, public SimulationStepTest {
protected:
    ThreadedStepTest() : SimulationStepTest() {}
};

struct CallbackSeen {
    PhysxPhysicsWorld *world;
    u32 thread = 0;
    bool locked = false;
};

TEST_F(ThreadedStepTest, CallbackRunsOnTheCallersThreadWhileTheWorldIsLocked) {
    // The fixture's world has no job manager of its own; give it the workers.
    world->job_manager = &workers.jobs;
    CallbackSeen seen{world};
    // The lambda captures nothing; all it needs travels through the void pointer to seen, which
    // has to live until update() returns.
    PhysicsUpdateCallback callback = {[](void *d) {
                                          auto &s = *static_cast<CallbackSeen *>(d);
                                          s.thread = os::current_thread_id();
                                          s.locked = s.world->is_thread_locked();
                                      },
                                      &seen};
    const u32 before = steps();
    world->update(1.0f / 60, &callback);
    EXPECT_EQ(seen.thread, os::current_thread_id());
    EXPECT_TRUE(seen.locked);
    EXPECT_FALSE(world->is_thread_locked());
    EXPECT_EQ(steps() - before, 1u);
}

TEST_F(ThreadedStepTest, SerialAndParallelMirrorsPlaceTheSameActors) {
    world->job_manager = &workers.jobs;
    std::vector<Actor *> actors;
    for (int i = 0; i < 600; ++i) {
        Actor *a = create(desc_of({sphere(0.5f)}, DYNAMIC | KINEMATIC | NO_COLLISION));
        a->proximity_queries_enabled = i % 7 != 0; // some are not mirrored
        a->teleport_pending = 1;
        // Some stay within tolerance, some have no source.
        if (i % 5 == 1)
            poses.poses[a] = translated(0.001f, 0, 0);
        else if (i % 11 != 3)
            poses.poses[a] = translated(float(i), float(i % 13), 1);
        actors.push_back(a);
    }
    // The teleport flag is kept beside the pose because clearing it is how a mirror shows that it
    // placed an actor.
    auto snapshot = [&] {
        std::vector<std::pair<physx::PxTransform, u8>> s;
        for (Actor *a : actors)
            s.push_back({a->px_actor->getGlobalPose(), a->teleport_pending});
        return s;
    };
    // Both mirrors have to start from the same state; without setting the flag again the parallel
    // run would not find the teleports pending.
    auto reset = [&] {
        for (Actor *a : actors) {
            a->px_actor->setGlobalPose(physx::PxTransform(physx::PxIdentity), false);
            a->teleport_pending = 1;
        }
    };
    world->mirror_non_colliding_kinematics();
    const auto serial = snapshot();
    reset();
    world->mirror_non_colliding_kinematics_parallel();
    const auto parallel = snapshot();
    u32 moved = 0;
    for (size_t i = 0; i < actors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(serial[i].first.p, parallel[i].first.p);
        EXPECT_EQ(serial[i].second, parallel[i].second);
        moved += serial[i].second == 0;
    }
    // About 374 of the 600 are enabled, have a source and lie beyond the tolerance. The bound
    // stops the comparison from passing when both mirrors do nothing.
    EXPECT_GT(moved, 300u);
    // 1 % 5 is 1, so its source is only 0.001 away. This mirror leaves such an actor alone and its
    // teleport stays pending, whereas update() clears the flag of a colliding actor that is
    // already in place.
    EXPECT_EQ(actors[1]->teleport_pending, 1) << "within tolerance";
    EXPECT_EQ(actors[2]->px_actor->getGlobalPose().p, physx::PxVec3(2, 2, 1));
}

} // namespace
