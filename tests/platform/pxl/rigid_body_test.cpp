// Bodies: free fall, resting on a plane, mass helpers, kinematic targets, sleep and repeatability.
#include "pxl_test_kit.h"

namespace pxl_test {
namespace {

class RigidBody : public PxlTest {};

TEST_F(RigidBody, FreeBoxFallsHalfGTSquared) {
    make_scene();
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 100)));
    step(60);
    PxReal fallen = 100 - box->getGlobalPose().p.z;
    EXPECT_NEAR(fallen, 0.5f * 9.82f * 1.0f, 0.02f * 0.5f * 9.82f);
    EXPECT_NEAR(box->getLinearVelocity().z, -9.82f, 0.2f);
}

TEST_F(RigidBody, DroppedBoxRestsWhereItLandsAndSleepsOnce) {
    make_scene();
    ground();
    PxRigidDynamic *box = dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(1, 2, 10)));
    PxVec3 landing;
    bool landed = false;
    for (int i = 0; i < 600; ++i) {
        step();
        if (!landed && box->getGlobalPose().p.z < 0.55f) landed = true, landing = box->getGlobalPose().p;
    }
    ASSERT_TRUE(landed);
    PxVec3 rest = box->getGlobalPose().p;
    EXPECT_NEAR(rest.z, 0.5f, 0.01f);
    EXPECT_LT((PxVec3(rest.x, rest.y, 0) - PxVec3(landing.x, landing.y, 0)).magnitude(), 0.01f);
    EXPECT_TRUE(box->isSleeping());
    ASSERT_EQ(events.slept.size(), 1u);
    EXPECT_EQ(events.slept[0], box);
    EXPECT_TRUE(events.woken.empty());
}

// Each primitive comes to rest on the ground at its lowest extent; the capsule lies along its x axis.
TEST_F(RigidBody, PrimitivesRestOnTheGround) {
    make_scene();
    ground();
    struct Case {
        const char *name;
        PxGeometryHolder geometry;
        PxReal height;
        PxRigidDynamic *body;
    } cases[] = {
        {"sphere", PxGeometryHolder(PxSphereGeometry(0.5f)), 0.5f, nullptr},
        {"box", PxGeometryHolder(PxBoxGeometry(0.5f, 0.5f, 0.25f)), 0.25f, nullptr},
        {"capsule", PxGeometryHolder(PxCapsuleGeometry(0.3f, 1.0f)), 0.3f, nullptr},
    };
    PxReal x = 0;
    for (Case &c : cases)
        c.body = dynamic_with(shape(c.geometry.any()), PxTransform(PxVec3(x += 5, 0, 1)));
    step(120);
    for (const Case &c : cases)
        EXPECT_NEAR(c.body->getGlobalPose().p.z, c.height, 0.01f) << c.name;
}

TEST_F(RigidBody, MassHelpers) {
    make_scene();
    struct Case {
        const char *name;
        PxGeometryHolder geometry;
        PxReal mass;
    } cases[] = {
        {"2 m cube", PxGeometryHolder(PxBoxGeometry(1, 1, 1)), 8000.0f},
        {"unit sphere", PxGeometryHolder(PxSphereGeometry(1)), 4188.79f},
    };
    for (const Case &c : cases) {
        PxRigidDynamic *body = dynamic_with(shape(c.geometry.any()), PxTransform(PxVec3(0, 0, 5)));
        EXPECT_NEAR(body->getMass(), c.mass, 0.1f) << c.name;
    }
    // An off-centre shape moves the centre of mass onto it; a given mass stays exactly as given.
    PxRigidDynamic *body = keep(physics->createRigidDynamic(PxTransform(PxIdentity)));
    PxShape *s = shape(PxBoxGeometry(1, 1, 1));
    s->setLocalPose(PxTransform(PxVec3(2, 0, 0)));
    body->attachShape(*s);
    s->release();
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    EXPECT_EQ(body->getMass(), 3.0f);
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().x, 3.0f * 8 / 12, 1e-5f);
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 0.0f));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "setMassAndUpdateInertia"));
}

// The point velocity turns about the centre of mass, not about the actor's origin.
TEST_F(RigidBody, VelocityAtAPointAddsTheSpinAboutTheCentreOfMass) {
    make_scene();
    PxRigidDynamic *body = keep(physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 5))));
    PxShape *s = shape(PxBoxGeometry(1, 1, 1));
    s->setLocalPose(PxTransform(PxVec3(2, 0, 0)));
    body->attachShape(*s);
    s->release();
    PxRigidBodyExt::updateMassAndInertia(*body, 1000);
    scene->addActor(*body);
    body->setLinearVelocity(PxVec3(1, 0, 0));
    body->setAngularVelocity(PxVec3(0, 0, 2));
    const PxVec3 at_com = PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(2, 0, 5));
    const PxVec3 beside = PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(2, 1, 5));
    EXPECT_NEAR(at_com.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at_com.y, 0.0f, 1e-5f);
    EXPECT_NEAR(beside.x, 1.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(beside.y, 0.0f, 1e-5f);
    EXPECT_NEAR(beside.z, 0.0f, 1e-5f);
}

TEST_F(RigidBody, OffCentreShapeStaysWhereTheActorPutsIt) {
    make_scene();
    PxRigidDynamic *body = keep(physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 5))));
    PxShape *s = shape(PxSphereGeometry(0.5f));
    s->setLocalPose(PxTransform(PxVec3(0, 3, 0)));
    body->attachShape(*s);
    s->release();
    PxRigidBodyExt::updateMassAndInertia(*body, 1000);
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    scene->addActor(*body);
    step(10);
    PxTransform pose = body->getGlobalPose();
    EXPECT_NEAR(pose.p.y, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.p.z, 5.0f, 1e-5f);
}

TEST_F(RigidBody, KinematicTargetIsReachedInOneStep) {
    make_scene();
    PxRigidDynamic *body = keep(physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 1))));
    PxShape *s = shape(PxBoxGeometry(0.5f, 0.5f, 0.5f));
    body->attachShape(*s);
    s->release();
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    scene->addActor(*body);
    PxTransform target(PxVec3(3, -2, 4), PxQuat(0.7f, PxVec3(0, 0, 1)));
    body->setKinematicTarget(target);
    step();
    PxTransform pose = body->getGlobalPose();
    EXPECT_NEAR(pose.p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(pose.p.y, -2.0f, 1e-4f);
    EXPECT_NEAR(pose.p.z, 4.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(pose.q.w), std::cos(0.35f), 1e-4f);
    step(3); // no new target: it stays
    EXPECT_NEAR(body->getGlobalPose().p.x, 3.0f, 1e-4f);
}

TEST_F(RigidBody, SetGlobalPoseWithoutWakeKeepsASleeperAsleep) {
    make_scene();
    PxRigidDynamic *body = dynamic_with(shape(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0, 0, 5)));
    body->putToSleep();
    step();
    ASSERT_TRUE(body->isSleeping());
    body->setGlobalPose(PxTransform(PxVec3(10, 0, 5)), false);
    step(5);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_EQ(body->getGlobalPose().p.x, 10.0f);
    EXPECT_EQ(body->getGlobalPose().p.z, 5.0f);
    body->setGlobalPose(PxTransform(PxVec3(20, 0, 5)), true);
    step();
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(events.woken.size(), 1u);
}

// Two runs from the same start give the same bits.
TEST_F(RigidBody, IdenticalRunsGiveIdenticalPoses) {
    auto run = [&] {
        make_scene();
        ground();
        std::vector<PxRigidDynamic *> bodies;
        for (int i = 0; i < 12; ++i)
            bodies.push_back(dynamic_with(shape(PxBoxGeometry(0.4f, 0.3f, 0.2f)),
                                          PxTransform(PxVec3(0.1f * i, 0.05f * i, 1 + 0.7f * i),
                                                      PxQuat(0.3f * i, PxVec3(0, 0.6f, 0.8f)))));
        step(120);
        std::vector<PxTransform> poses;
        for (PxRigidDynamic *b : bodies)
            poses.push_back(b->getGlobalPose());
        for (PxActor *a : actors)
            a->release();
        actors.clear();
        scene->release();
        scene = nullptr;
        return poses;
    };
    std::vector<PxTransform> first = run(), second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(&first[i], &second[i], sizeof(PxTransform))) << "body " << i;
    }
}

TEST_F(RigidBody, MisuseIsReportedWithInvalidCodes) {
    make_scene();
    EXPECT_EQ(physics->createShape(PxSphereGeometry(-1), *material), nullptr);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "invalid geometry"));
    PxRigidDynamic *body = dynamic_with(shape(PxSphereGeometry(1)), PxTransform(PxIdentity));
    body->setKinematicTarget(PxTransform(PxIdentity));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_OPERATION, "setKinematicTarget"));
    PxShape *plane = shape(PxPlaneGeometry());
    EXPECT_FALSE(body->attachShape(*plane));
    plane->release();
    EXPECT_EQ(PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors), nullptr);
    EXPECT_EQ(PxCreateBasePhysics(0x03030000, *foundation, PxTolerancesScale()), nullptr);
    EXPECT_EQ(PxCreateCooking(0x03040100, *foundation, PxCookingParams(PxTolerancesScale())), nullptr);
}

} // namespace
} // namespace pxl_test
