// Stepping through the dispatcher, report delivery, joints and broad-phase regions.
#include "pxl_test_kit.h"

#include <thread>

namespace pxl_test {
namespace {

class Stepping : public PxlTest {};

TEST_F(Stepping, ResultsWaitForTheTaskAndReportsForTheFetch) {
    HeldDispatcher held;
    make_scene(&held);
    ground();
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 0.51f)));
    ASSERT_TRUE(scene->simulate(1.0f / 60));
    ASSERT_NE(held.held, nullptr);
    EXPECT_FALSE(scene->checkResults(false));
    EXPECT_FALSE(scene->fetchResults(false));
    EXPECT_FALSE(scene->simulate(1.0f / 60)); // one step at a time
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_OPERATION, "simulate"));
    held.runHeld();
    EXPECT_TRUE(scene->checkResults(false));
    EXPECT_TRUE(events.contacts.empty()); // the step ran, its reports wait for the fetch
    EXPECT_TRUE(scene->fetchResults(false));
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
    EXPECT_LT(box->getGlobalPose().p.z, 0.51f);
}

TEST_F(Stepping, WorkerThreadsRunTheStep) {
    PxDefaultCpuDispatcher *workers = PxDefaultCpuDispatcherCreate(2);
    make_scene(workers);
    PxRigidDynamic *box = dynamic_with(shape(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0, 0, 10)));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(scene->simulate(1.0f / 60));
        ASSERT_TRUE(scene->fetchResults(true));
    }
    EXPECT_LT(box->getGlobalPose().p.z, 10.0f);
    for (PxActor *a : actors)
        a->release();
    actors.clear();
    scene->release();
    scene = nullptr;
    workers->release();
}

// A scene seen done may go at once: by then the worker is through with its task and state.
TEST_F(Stepping, ASceneMayBeReleasedAsSoonAsItsStepIsSeenDone) {
    PxDefaultCpuDispatcher *workers = PxDefaultCpuDispatcherCreate(2);
    for (int i = 0; i < 50; ++i) {
        make_scene(workers);
        dynamic_with(shape(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0, 0, 10)));
        ASSERT_TRUE(scene->simulate(1.0f / 60));
        while (!scene->checkResults(false))
            std::this_thread::yield();
        for (PxActor *a : actors)
            a->release();
        actors.clear();
        scene->release();
        scene = nullptr;
    }
    workers->release();
}

TEST_F(Stepping, RemovingATouchingActorMidRunDropsItsPairsQuietly) {
    make_scene();
    PxRigidStatic *floor = ground();
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 0.5f)));
    step(5);
    ASSERT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
    scene->removeActor(*floor);
    events.contacts.clear();
    step(30);
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_LT(box->getGlobalPose().p.z, 0.0f); // woken and falling
}

struct JointFixture : PxlTest {
    PxSphericalJoint *hang(PxRigidDynamic *&bob) {
        make_scene();
        bob = dynamic_with(shape(PxSphereGeometry(0.2f)), PxTransform(PxVec3(1, 0, 5)));
        // The world end sits at (0, 0, 5); the bob hangs one metre along x from it.
        return PxSphericalJointCreate(*physics, nullptr, PxTransform(PxVec3(0, 0, 5)), bob,
                                      PxTransform(PxVec3(-1, 0, 0)));
    }
};

TEST_F(JointFixture, JointHoldsThenBreaksInTheNextStepAtZeroForce) {
    PxRigidDynamic *bob;
    PxSphericalJoint *joint = hang(bob);
    ASSERT_NE(joint, nullptr);
    step(120);
    EXPECT_NEAR((bob->getGlobalPose().p - PxVec3(0, 0, 5)).magnitude(), 1.0f, 0.05f);
    EXPECT_TRUE(events.breaks.empty());
    joint->setBreakForce(0, 0);
    step();
    ASSERT_EQ(events.breaks.size(), 1u);
    EXPECT_EQ(events.breaks[0], joint);
    EXPECT_TRUE(joint->getConstraint()->getFlags() & PxConstraintFlag::eBROKEN);
    step(60);
    EXPECT_LT(bob->getGlobalPose().p.z, 3.0f);
    EXPECT_EQ(events.breaks.size(), 1u);
    joint->release();
}

TEST_F(JointFixture, LimitConeKeepsTheBobNearItsAxis) {
    PxRigidDynamic *bob;
    PxSphericalJoint *joint = hang(bob);
    joint->setLimitCone(PxJointLimitCone(0.3f, 0.3f, 0.01f));
    joint->setSphericalJointFlag(PxSphericalJointFlag::eLIMIT_ENABLED, true);
    step(120);
    // Unlimited it would swing down to z = 4; the cone holds it about 0.3 rad from x.
    PxVec3 arm = bob->getGlobalPose().p - PxVec3(0, 0, 5);
    EXPECT_LT(std::acos(std::min(1.0f, arm.x / arm.magnitude())), 0.45f);
    joint->release();
}

TEST_F(JointFixture, ReleasingAnActorLeavesTheJointHarmless) {
    PxRigidDynamic *bob;
    PxSphericalJoint *joint = hang(bob);
    actors.clear();
    bob->release();
    step(2);
    PxRigidActor *a0, *a1;
    joint->getActors(a0, a1);
    EXPECT_EQ(a0, nullptr);
    EXPECT_EQ(a1, nullptr);
    joint->release();
}

class OutOfBounds : public PxBroadPhaseCallback {
public:
    void onObjectOutOfBounds(PxShape &, PxActor &actor) override { actors.push_back(&actor); }
    void onObjectOutOfBounds(PxAggregate &) override {}
    std::vector<PxActor *> actors;
};

TEST_F(Stepping, LeavingEveryRegionGivesOneOutOfBoundsCall) {
    OutOfBounds bounds;
    make_scene(nullptr, nullptr, &bounds);
    PxBroadPhaseCaps caps;
    ASSERT_TRUE(scene->getBroadPhaseCaps(caps));
    EXPECT_GT(caps.maxNbRegions, 0u);
    PxBroadPhaseRegion low, high;
    low.bounds = PxBounds3(PxVec3(-10, -10, -2), PxVec3(10, 10, 5));
    high.bounds = PxBounds3(PxVec3(-10, -10, 5), PxVec3(10, 10, 20));
    PxU32 h0 = scene->addBroadPhaseRegion(low), h1 = scene->addBroadPhaseRegion(high);
    EXPECT_NE(h0, h1);
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 2u);
    PxRigidDynamic *ball = dynamic_with(shape(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0, 0, 15)));
    step(180); // through the upper region into the lower one and out of its bottom
    ASSERT_EQ(bounds.actors.size(), 1u);
    EXPECT_EQ(bounds.actors[0], ball);
    EXPECT_TRUE(scene->removeBroadPhaseRegion(h1));
    EXPECT_FALSE(scene->removeBroadPhaseRegion(h1));
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 1u);
}

TEST_F(Stepping, SweepAndPruneHasNoRegions) {
    make_scene();
    PxBroadPhaseCaps caps;
    scene->getBroadPhaseCaps(caps);
    EXPECT_EQ(caps.maxNbRegions, 0u);
    EXPECT_EQ(scene->addBroadPhaseRegion(PxBroadPhaseRegion()), 0xFFFFFFFFu);
}

} // namespace
} // namespace pxl_test
