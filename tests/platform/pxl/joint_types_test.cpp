// Distance, revolute, prismatic, fixed and D6 joints: parameters kept, motion held as the joint says.
#include "pxl_test_kit.h"

#include <cmath>

namespace pxl_test {
namespace {

// X of the joint frame pointing up (+z).
const PxQuat kXUp(-3.14159265f / 2, PxVec3(0, 1, 0));

// A test calls bob() for a fresh scene, joins the bob with the frames from world() and local(),
// and then steps. To go round again it releases its joint and calls release_all() before the next
// bob().
struct JointTypes : PxlTest {
    // A bob at (0, 0, 5) joined to the world at the same point, the frames' X axis pointing up.
    PxRigidDynamic *bob() {
        make_scene();
        return dynamic_with(shape(PxSphereGeometry(0.2f)), PxTransform(PxVec3(0, 0, 5)));
    }
    PxPhysics &px() { return *physics; }
    void release_all() {
        // Actors go before the scene that holds them. Clearing the list and the pointer afterwards
        // keeps stale addresses from being used or released again.
        for (PxActor *a : actors)
            a->release();
        actors.clear();
        scene->release();
        scene = nullptr;
    }
    // At the start this frame coincides with local() on the bob, so a joint begins with no error
    // to correct and later movement comes from gravity.
    PxTransform world() const { return PxTransform(PxVec3(0, 0, 5), kXUp); }
    PxTransform local() const { return PxTransform(PxVec3(0, 0, 0), kXUp); }
};

TEST_F(JointTypes, EachTypeHoldsTheBobWhereItsLimitsSay) {
    struct Case {
        const char *name;
        // A plain function pointer cannot capture, so the fixture is handed in as an argument.
        PxJoint *(*make)(JointTypes &, PxRigidDynamic *);
        float z; // where gravity leaves the bob
    };
    const Case cases[] = {
        {"fixed",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             // A null actor stands for the world, and its frame is then given in world
             // coordinates.
             return PxFixedJointCreate(t.px(), nullptr, t.world(), b, t.local());
         },
         5.0f},
        {"distance at most 1",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             PxDistanceJoint *j = PxDistanceJointCreate(t.px(), nullptr, t.world(), b, t.local());
             // No flag is set here, yet the bob is expected to stop 1 below its start, so the
             // maximum has to be in force by default.
             j->setMaxDistance(1.0f);
             return j;
         },
         4.0f},
        {"prismatic limited to [-1, 0]",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             PxPrismaticJoint *j = PxPrismaticJointCreate(t.px(), nullptr, t.world(), b, t.local());
             // X points up, so the range [-1, 0] means heights 4 to 5 and gravity carries the bob
             // to the lower end.
             j->setLimit(PxJointLinearLimitPair(t.px().getTolerancesScale(), -1.0f, 0.0f));
             // The limit has no effect until this flag is set; without it the bob falls freely, as
             // the next test shows.
             j->setPrismaticJointFlag(PxPrismaticJointFlag::eLIMIT_ENABLED, true);
             return j;
         },
         4.0f},
        {"revolute about the vertical",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             // The hinge leaves turning about the vertical free, and gravity pulls along that
             // axis, so the height must not change.
             return PxRevoluteJointCreate(t.px(), nullptr, t.world(), b, t.local());
         },
         5.0f},
        {"D6 locked",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             // A new D6 joint has its axes locked, so with nothing set it acts like the fixed
             // joint.
             return PxD6JointCreate(t.px(), nullptr, t.world(), b, t.local());
         },
         5.0f},
        {"D6 limited along X",
         [](JointTypes &t, PxRigidDynamic *b) -> PxJoint * {
             PxD6Joint *j = PxD6JointCreate(t.px(), nullptr, t.world(), b, t.local());
             j->setMotion(PxD6Axis::eX, PxD6Motion::eLIMITED);
             // One value bounds the travel both ways from the frame's origin, so the bob stops at
             // 5 - 1 = 4.
             j->setLinearLimit(PxJointLinearLimit(t.px().getTolerancesScale(), 1.0f));
             return j;
         },
         4.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic *b = bob();
        PxJoint *joint = c.make(*this, b);
        ASSERT_NE(joint, nullptr);
        step(120);
        const PxVec3 p = b->getGlobalPose().p;
        EXPECT_NEAR(p.z, c.z, 0.1f);
        EXPECT_NEAR(p.x, 0.0f, 0.05f);
        EXPECT_NEAR(p.y, 0.0f, 0.05f);
        // The joint refers to the bob, so it is released before release_all() takes the actors.
        joint->release();
        release_all();
    }
}

TEST_F(JointTypes, UnlimitedPrismaticAndFreeD6LetTheBobFall) {
    PxRigidDynamic *b = bob();
    PxPrismaticJoint *slide = PxPrismaticJointCreate(*physics, nullptr, world(), b, local());
    step(60);
    EXPECT_LT(b->getGlobalPose().p.z, 1.0f);
    slide->release();
    release_all();
    b = bob();
    PxD6Joint *d6 = PxD6JointCreate(*physics, nullptr, world(), b, local());
    d6->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
    step(60);
    EXPECT_LT(b->getGlobalPose().p.z, 1.0f);
    // Freeing X must leave the other axes locked: the bob falls straight down without drifting.
    EXPECT_NEAR(b->getGlobalPose().p.x, 0.0f, 0.05f);
    d6->release();
}

TEST_F(JointTypes, ParametersAreKeptExactlyAndBreaksNameTheJoint) {
    PxRigidDynamic *b = bob();
    PxD6Joint *d6 = PxD6JointCreate(*physics, nullptr, world(), b, local());
    d6->setDrive(PxD6Drive::eSLERP, PxD6JointDrive(12.5f, 0.75f, 100.0f, true));
    d6->setSwingLimit(PxJointLimitCone(0.25f, 0.5f));
    const PxD6JointDrive drive = d6->getDrive(PxD6Drive::eSLERP);
    EXPECT_EQ(drive.stiffness, 12.5f);
    EXPECT_EQ(drive.damping, 0.75f);
    EXPECT_EQ(drive.forceLimit, 100.0f);
    EXPECT_TRUE(drive.flags & PxD6JointDriveFlag::eACCELERATION);
    EXPECT_EQ(d6->getSwingLimit().zAngle, 0.5f);
    EXPECT_EQ(d6->getConcreteType(), PxU32(PxConcreteType::eD6_JOINT));
    EXPECT_EQ(static_cast<PxJoint *>(d6)->is<PxD6Joint>(), d6);
    EXPECT_EQ(static_cast<PxJoint *>(d6)->is<PxRevoluteJoint>(), nullptr);

    // Here the bob is actor 0 and the world actor 1, the reverse of the other joints, so
    // setLocalPose(0) below moves the frame on the bob.
    PxRevoluteJoint *hinge = PxRevoluteJointCreate(*physics, b, PxTransform(PxIdentity), nullptr, world());
    hinge->setDriveForceLimit(7.0f);
    hinge->setLocalPose(0, PxTransform(PxVec3(0, 0, 1)));
    EXPECT_EQ(hinge->getDriveForceLimit(), 7.0f);
    EXPECT_EQ(hinge->getLocalPose(0).p.z, 1.0f);
    // With a break force of zero the first load breaks the hinge, and the frame just moved by 1
    // makes sure there is one.
    hinge->setBreakForce(0, 0);
    step(2);
    // Exactly one break: the D6 joint on the same bob keeps its default strength and must not be
    // reported.
    ASSERT_EQ(events.breaks.size(), 1u);
    EXPECT_EQ(events.breaks[0], static_cast<PxJoint *>(hinge));
    // A broken joint stops acting but still exists, so it has to be released like the other.
    hinge->release();
    d6->release();
}

TEST_F(JointTypes, LimitValidity) {
    const PxTolerancesScale scale;
    EXPECT_TRUE(PxJointLinearLimitPair(scale, -1.0f, 1.0f).isValid());
    EXPECT_FALSE(PxJointLinearLimitPair(scale, 1.0f, -1.0f).isValid());
    EXPECT_FALSE(PxJointLinearLimitPair(scale, -1.0f, INFINITY).isValid());
    // The contact distance of 0.5 is far wider than the range of 0.001, so both ends would be
    // active at once.
    EXPECT_FALSE(PxJointLinearLimitPair(scale, 0.0f, 0.001f, 0.5f).isValid()); // contact past the range
    PxJointLinearLimit soft(scale, 1.0f);
    soft.stiffness = -1.0f;
    EXPECT_FALSE(soft.isValid());
}

TEST_F(JointTypes, TwoStaticEndsAreRefused) {
    make_scene();
    PxRigidStatic *floor = ground();
    // The world counts as immovable just like the static floor, so the joint would have nothing to
    // move. Creation gives null and reports an error.
    EXPECT_EQ(PxFixedJointCreate(*physics, floor, PxTransform(PxIdentity), nullptr, world()), nullptr);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "PxFixedJointCreate"));
}

} // namespace
} // namespace pxl_test
