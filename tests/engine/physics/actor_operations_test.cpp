/*
 * Checks the physics world's bookkeeping for actors, joints, broad-phase regions and script actors
 * against the PhysX scene beneath it. The tests create actors through at(), change them through
 * the world, and compare its lists, counters and event bytes with the scene's own state. An actor
 * that a test destroys, or leaves for the world to destroy, must first be taken out of made with
 * forget(). Joint tests also need step(), because movement and breaking show only after a
 * simulation step.
 */
#include "physics_test_world.h"

#include "engine/physics/physics_joint_desc.h"
#include "engine/startup_option_flag.h"
#include "pxl/scene_state.h"

#include <float.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class ActorOperationsTest : public ActorTest {
protected:
    // Flags of 0 make a static actor; DYNAMIC is the default, and with KINEMATIC added the actor
    // goes on the kinematic list instead of the awake one.
    Actor *at(float x, float y, float z, u32 flags = DYNAMIC) {
        return create(desc_of({box(0.25f, 0.25f, 0.25f)}, flags), translated(x, y, z));
    }
    // The test takes these apart itself.
    void forget(Actor *a) { made.erase(std::find(made.begin(), made.end(), a)); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Every simulate() needs its fetchResults() before the next one; true makes it wait
            // for the step to finish. A failed ASSERT leaves only this helper, not the test that
            // called it.
            ASSERT_TRUE(world->scene->simulate(1.0f / 60, nullptr, world->scratch, world->scratch_size));
            ASSERT_TRUE(world->scene->fetchResults(true));
        }
    }
    // Both frames have the same axes and differ only in their anchor points, each given in its own
    // actor's space. The default cone of -FLT_MAX stands for no limit.
    static PhysicsJointDesc joint_at(Vector3 first, Vector3 second, float cone = -FLT_MAX) {
        return {{1, 0, 0},
                {0, 1, 0},
                {first.x, first.y, first.z},
                {1, 0, 0},
                {0, 1, 0},
                {second.x, second.y, second.z},
                PhysicsJointDesc::SPHERICAL,
                cone};
    }
};

TEST_F(ActorOperationsTest, RemovalCountsAndLeavesTheLists) {
    struct Case {
        u32 flags;
        u32 removals, static_changes;
    } cases[] = {{0, 1, 1}, {DYNAMIC, 1, 0}, {DYNAMIC | KINEMATIC, 1, 0}};
    for (const Case &c : cases) {
        Actor *a = at(0, 0, 0, c.flags);
        forget(a);
        // The counters run on from case to case, so each case compares differences.
        const u32 removals = world->actor_removals, changes = world->static_geometry_changes;
        world->destroy_actor(a);
        EXPECT_EQ(world->actor_removals - removals, c.removals) << c.flags;
        EXPECT_EQ(world->static_geometry_changes - changes, c.static_changes) << c.flags;
        EXPECT_TRUE(world->awake_dynamic.empty());
        EXPECT_TRUE(world->kinematic_actors.empty());
        EXPECT_EQ(world->actors.live, 0u);
        // 3 joins PhysX's bits for static and dynamic rigid actors, so both kinds are counted.
        EXPECT_EQ(world->scene->getNbActors(physx::PxActorTypeFlags(physx::PxU16(3))), 0u);
    }

    // The last entry fills the hole and learns its new place.
    Actor *first = at(0, 0, 0), *second = at(2, 0, 0), *third = at(4, 0, 0);
    // The awake list is first, second, third. Removing index 0 moves the last entry there, so
    // third gets index 0 and second keeps 1. A stale awake_index would make a later removal take
    // out the wrong actor.
    forget(first);
    world->destroy_actor(first);
    ASSERT_EQ(world->awake_dynamic.size(), 2u);
    EXPECT_EQ(world->awake_dynamic[0], third);
    EXPECT_EQ(third->awake_index, 0u);
    EXPECT_EQ(second->awake_index, 1u);
}

TEST_F(ActorOperationsTest, BatchedRemovalSkipsNullEntries) {
    Actor *fixed = at(0, 0, 0, 0), *moving = at(2, 0, 0), *kept = at(4, 0, 0);
    forget(fixed), forget(moving);
    Actor *batch[] = {fixed, nullptr, moving};
    world->destroy_actors(batch, 3);
    // The removal counter grows by the batch's length, 3, though only two actors go and only one
    // of them is static.
    EXPECT_EQ(world->actor_removals, 3u) << "null entries count too";
    EXPECT_EQ(world->static_geometry_changes, 1u);
    EXPECT_EQ(world->actors.live, 1u);
    ASSERT_EQ(world->awake_dynamic.size(), 1u);
    EXPECT_EQ(world->awake_dynamic[0], kept);
    physx::PxActor *left = nullptr;
    ASSERT_EQ(world->scene->getActors(physx::PxActorTypeFlags(physx::PxU16(3)), &left, 1), 1u);
    EXPECT_EQ(left, kept->px_actor);
    // With a count of 0 no entry is read, so the pointers to destroyed actors left in the batch do
    // no harm.
    world->destroy_actors(batch, 0);
    EXPECT_EQ(world->actor_removals, 3u);
}

TEST_F(ActorOperationsTest, SetKinematicMovesBetweenTheLists) {
    Actor *a = at(0, 0, 0, DYNAMIC | KINEMATIC);
    // Emptied so that the sizes below count only the bytes set_kinematic() writes.
    world->events.clear();
    world->set_kinematic(a, false);
    ASSERT_EQ(world->awake_dynamic.size(), 1u);
    EXPECT_EQ(world->awake_dynamic[0], a);
    EXPECT_TRUE(world->kinematic_actors.empty());
    // One event is an 8-byte header and a 16-byte ActorReference, 24 bytes in all. The header's
    // first word is the payload size, 16. The parts are copied out with memcpy because the stream
    // is plain bytes.
    ASSERT_EQ(world->events.size(), 24u);
    u32 header[2];
    ActorReference ref;
    memcpy(header, world->events.data(), 8);
    memcpy(&ref, world->events.data() + 8, 16);
    EXPECT_EQ(header[0], 16u);
    EXPECT_EQ(header[1], 0x4F266880u);
    EXPECT_EQ(ref.actor, a);
    EXPECT_EQ(ref.sequence, a->sequence);
    // The reference carries the actor's sequence number, so the actor must have been given one by
    // the time the event is written.
    EXPECT_NE(a->sequence, u32(Actor::NONE));
    EXPECT_FALSE(static_cast<physx::PxRigidDynamic *>(a->px_actor)->getRigidBodyFlags() &
                 physx::PxRigidBodyFlag::eKINEMATIC);

    world->set_kinematic(a, false);
    EXPECT_EQ(world->events.size(), 24u) << "unchanged: nothing happens";
    EXPECT_EQ(world->awake_dynamic.size(), 1u);

    // Going back to kinematic moves the actor between the lists but writes no event; the stream
    // stays at 24 bytes.
    world->set_kinematic(a, true);
    EXPECT_TRUE(world->awake_dynamic.empty());
    ASSERT_EQ(world->kinematic_actors.size(), 1u);
    EXPECT_EQ(a->kinematic_index, 0u);
    EXPECT_EQ(world->events.size(), 24u);

    // A static actor has nothing to switch.
    Actor *fixed = at(3, 0, 0, 0);
    world->set_kinematic(fixed, true);
    EXPECT_EQ(fixed->kinematic_index, u32(Actor::NONE));
    EXPECT_EQ(world->kinematic_actors.size(), 1u);
}

TEST_F(ActorOperationsTest, JointsHoldTheirActorsAndBreakOnRequest) {
    // A ball tied to the world where it starts stays there; a free one falls.
    Actor *tied = at(0, 0, 5), *free = at(3, 0, 5);
    // With no second actor, the second anchor is a point in the world: here the place where the
    // ball already is, so the joint starts without any pull.
    JointHandle *to_world = world->create_joint(joint_at({0, 0, 0}, {0, 0, 5}), tied, nullptr);
    ASSERT_NE(to_world, nullptr);
    EXPECT_EQ(to_world->joint->userData, to_world);
    EXPECT_FALSE(to_world->joint->getSphericalJointFlags() & physx::PxSphericalJointFlag::eLIMIT_ENABLED);
    // 60 steps of 1/60 make one second, ample for the free ball to fall more than 1.5 units.
    step(60);
    EXPECT_NEAR(tied->px_actor->getGlobalPose().p.z, 5.0f, 0.05f);
    EXPECT_LT(free->px_actor->getGlobalPose().p.z, 3.5f);

    // The free ball has fallen far away by now, but no step follows, so only the joint's settings
    // matter.
    JointHandle *cone = world->create_joint(joint_at({0, 0, 0.5f}, {0, 0, -0.5f}, 0.5f), tied, free);
    ASSERT_NE(cone, nullptr);
    EXPECT_TRUE(cone->joint->getSphericalJointFlags() & physx::PxSphericalJointFlag::eLIMIT_ENABLED);
    EXPECT_EQ(cone->joint->getLimitCone().yAngle, 0.5f);
    EXPECT_EQ(cone->joint->getLimitCone().zAngle, 0.5f);
    EXPECT_EQ(cone->joint->getLimitCone().contactDistance, 0.01f);
    world->destroy_joint(cone);
    // The joint to the world is the one left, both on the actor and in the world's count.
    EXPECT_EQ(tied->px_actor->getNbConstraints(), 1u);
    EXPECT_EQ(world->joints.count, 1u);

    // Only kind 0 is made.
    PhysicsJointDesc hinge = joint_at({0, 0, 0}, {0, 0, 0});
    hinge.kind = 1;
    EXPECT_EQ(world->create_joint(hinge, tied, free), nullptr);
    EXPECT_NE(log.text().find("warning: [Physics]"), std::string::npos) << log.text();
}

TEST_F(ActorOperationsTest, BreakJointsBreaksOnlyThePairsJointsAtTheNextStep) {
    // a hangs from the ceiling by two joints (made in both orders); c hangs from a.
    Actor *ceiling = at(0, 0, 10, 0), *a = at(0, 0, 9), *c = at(0, 0, 8);
    // The anchors meet at rest: 9 + 0.5 = 10 - 0.5 for the ceiling, and 9 - 0.5 = 8 + 0.5 between
    // a and c.
    JointHandle *up = world->create_joint(joint_at({0, 0, 0.5f}, {0, 0, -0.5f}), a, ceiling);
    JointHandle *down = world->create_joint(joint_at({0, 0, -0.5f}, {0, 0, 0.5f}), ceiling, a);
    JointHandle *below = world->create_joint(joint_at({0, 0, -0.5f}, {0, 0, 0.5f}), a, c);
    step(5);
    // The pair is given as ceiling, a, while one joint was made as a, ceiling; breaking has to
    // match either order.
    world->break_joints(ceiling, a);
    auto broken = [](JointHandle *j) {
        return bool(j->joint->getConstraint()->getFlags() & physx::PxConstraintFlag::eBROKEN);
    };
    EXPECT_FALSE(broken(up)) << "not before the step";
    step();
    EXPECT_TRUE(broken(up));
    EXPECT_TRUE(broken(down));
    EXPECT_FALSE(broken(below));
    step(30);
    EXPECT_LT(a->px_actor->getGlobalPose().p.z, 8.8f) << "a falls";
    // The lower joint still holds, so c falls along with a and stays one unit below it.
    EXPECT_NEAR(a->px_actor->getGlobalPose().p.z - c->px_actor->getGlobalPose().p.z, 1.0f, 0.05f);
    // The world releases joints left over when it goes.
}

TEST_F(ActorOperationsTest, BroadPhaseRegionsCoverTheAreaIn16By16Columns) {
    // The area grows by 1 on each side, so 0 to 14 becomes -1 to 15, 16 units wide. Cut into 16
    // columns along x and z, each is exactly 1 unit, which lets the bounds be compared without
    // tolerance. Along y a region spans the whole height.
    const u32 first = world->add_broadphase_regions({0, 0, 0}, {14, 14, 14});
    ASSERT_NE(first, 0xFFFFFFFFu);
    EXPECT_EQ(world->scene->getNbBroadPhaseRegions(), 256u);
    const auto &regions = world->scene->state().regions;
    for (u32 i = 0; i < 16; ++i)
        for (u32 k = 0; k < 16; ++k) {
            // Regions have consecutive numbers from the returned one, x in the outer loop and z in
            // the inner: i = 2, k = 3 is first + 35.
            const physx::PxBounds3 &b = regions[int(first + i * 16 + k)].region.bounds;
            EXPECT_EQ(b.minimum.x, -1.0f + float(i));
            EXPECT_EQ(b.maximum.x, float(i));
            EXPECT_EQ(b.minimum.z, -1.0f + float(k));
            EXPECT_EQ(b.maximum.z, float(k));
            EXPECT_EQ(b.minimum.y, -1.0f);
            EXPECT_EQ(b.maximum.y, 15.0f);
        }
    world->remove_broadphase_regions(first);
    EXPECT_EQ(world->scene->getNbBroadPhaseRegions(), 0u);
    EXPECT_EQ(world->broadphase_regions, 0u);

    // Without multi-box pruning there are no regions to make.
    release_actors();
    // The flag is global and must be set before make_world() to affect the new world. It is put
    // back straight away so that later tests get the usual setup.
    startup_option_flag = 1;
    make_world();
    startup_option_flag = 0;
    EXPECT_EQ(world->add_broadphase_regions({0, 0, 0}, {14, 14, 14}), 0xFFFFFFFFu);
}

TEST_F(ActorOperationsTest, ScriptActorsKeepTheirOrderAndGoWithTheWorld) {
    Actor *a = at(0, 0, 0), *b = at(2, 0, 0), *c = at(4, 0, 0);
    forget(a), forget(b), forget(c);
    for (Actor *x : {a, b, c})
        world->add_script_actor(x);
    world->remove_script_actor(b);
    // Removing an actor that is no longer listed changes nothing.
    world->remove_script_actor(b);
    ASSERT_EQ(world->script_actors.size(), 2u);
    EXPECT_EQ(world->script_actors[0], a);
    EXPECT_EQ(world->script_actors[1], c);
    // Off the script list, b is no longer the world's to destroy, so the test does it before the
    // world goes.
    world->destroy_actor(b);
    // a and c are destroyed by the world; the allocators check that nothing is left.
    destroy_world();
}

} // namespace
