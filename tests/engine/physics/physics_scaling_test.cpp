/*
 * Checks what scaling an actor does to its PhysX shapes, mass and joints, against expected values
 * worked out by hand. Two tests go through the world's scale_actor, which reaches the actor's
 * shapes, its mass and the joints attached to it; others call scale_shape and scale_joint
 * directly, so that one rule can be read off at a time. Scaling writes into the PhysX objects and
 * accumulates, so later expectations in a test build on earlier calls. The last test covers
 * break_joints, which acts on the joints shared by a pair of actors.
 */
#include "engine/physics/physx/physics_scaling.h"
#include "physics_test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tarrowen::test {
namespace {

using namespace physx;
using testing::HasSubstr;

class PhysicsScalingTest : public ActorTest {
protected:
    PxShape *only_shape(Actor *a) { return shape(a, 0); }
};

TEST_F(PhysicsScalingTest, ScaleActorKeepsDensityAndSkipsUnitScale) {
    ActorDesc d = desc_of({box(0.5f, 0.5f, 0.5f)}, 1);
    Actor *a = create(d);
    ASSERT_NE(a, nullptr);
    // PxRigidBody is not a base of static actors, so this unchecked cast holds only while the
    // description yields a body with mass.
    auto *body = static_cast<PxRigidBody *>(a->px_actor);
    // The cube has side 1, so mass 8 means density 8, the quantity scaling has to preserve.
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 8.0f);
    // Every factor lies within about 1e-5 of one, near enough to count as no scaling.
    world->scale_actor(*a->px_actor, {1.0f, 1.00001f, 0.99999f});
    EXPECT_EQ(only_shape(a)->getGeometry().box().halfExtents.x, 0.5f);
    world->scale_actor(*a->px_actor, {2, 2, 2});
    EXPECT_FLOAT_EQ(only_shape(a)->getGeometry().box().halfExtents.y, 1.0f);
    // The volume grows by 2 * 2 * 2 = 8, so constant density takes the mass from 8 to 64.
    EXPECT_NEAR(body->getMass(), 64.0f, 1e-3f);
    // Has to be read before the zero factor below, because that call does log.
    EXPECT_TRUE(log.text().empty());

    world->scale_actor(*a->px_actor, {0, 1, 1});
    EXPECT_THAT(log.text(),
                HasSubstr("warning: [Physics] Attempting to scale along local X (0.000000) below minimal "
                          "allowed value (0.000010)"));
    // The zero is replaced by the minimum and not ignored. It multiplies the current half extent,
    // 1.0 after the doubling above, not the 0.5 set at creation.
    EXPECT_FLOAT_EQ(only_shape(a)->getGeometry().box().halfExtents.x, 1.0f * 1e-5f);
}

TEST_F(PhysicsScalingTest, ShapesScaleAlongTheirOwnAxes) {
    ShapeDesc capsule = shape_of(SHAPE_CAPSULE);
    capsule.capsule.radius = 0.5f;
    capsule.capsule.length = 2.0f; // half height 1
    ShapeDesc turned = box(1, 2, 3);
    // A box turned a quarter about Z: its X axis lies along the actor's Y.
    turned.local_pose = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Actor *a = create(desc_of({sphere(1), capsule, turned}));
    ASSERT_NE(a, nullptr);
    const PxCapsuleGeometry before = shape(a, 1)->getGeometry().capsule();
    // A sphere cannot stretch along one axis, so its radius takes the cube root of the volume
    // factor: 8 * 1 * 1 gives 2.
    scale_shape(*shape(a, 0), PxVec3(8, 1, 1));
    EXPECT_FLOAT_EQ(shape(a, 0)->getGeometry().sphere().radius, 2.0f);
    // The factor along the capsule's axis is 1, so its overall length must stay while the radius
    // doubles. Half height plus radius is 1 + 0.5 = 1.5 before; with radius 1 afterwards, 0.5 is
    // left for the half height.
    scale_shape(*shape(a, 1), PxVec3(1, 2, 2));
    const PxCapsuleGeometry after = shape(a, 1)->getGeometry().capsule();
    EXPECT_FLOAT_EQ(after.radius, 2 * before.radius);
    EXPECT_FLOAT_EQ(after.halfHeight, before.halfHeight - before.radius);
    // The factors are given in the actor's axes and have to be turned into the box's. Its X takes
    // the actor's Y factor, 1 * 2 = 2; its Y lies along the actor's negative X, 2 * 1 = 2; Z is
    // shared, 3 * 3 = 9.
    scale_shape(*shape(a, 2), PxVec3(1, 2, 3));
    const PxVec3 e = shape(a, 2)->getGeometry().box().halfExtents;
    EXPECT_NEAR(e.x, 2.0f, 1e-5f);
    EXPECT_NEAR(e.y, 2.0f, 1e-5f);
    EXPECT_NEAR(e.z, 9.0f, 1e-5f);
}

TEST_F(PhysicsScalingTest, MeshesTakeAMeshScaleAndHeightFieldsStay) {
    PxHeightField *field = height_field_of({0, 1, 2, 3});
    ShapeDesc ground = shape_of(SHAPE_HEIGHT_FIELD);
    ground.height_field = {field, 0, 1, 1, 1, 0};
    PxTriangleMesh *mesh = triangle_of();
    ShapeDesc triangles = shape_of(SHAPE_TRIANGLE_MESH);
    triangles.mesh = mesh;
    Actor *a = create(desc_of({ground, triangles}));
    ASSERT_NE(a, nullptr);
    const PxHeightFieldGeometry h = shape(a, 0)->getGeometry().heightField();
    scale_shape(*shape(a, 0), PxVec3(2, 3, 4));
    // Exact comparison with the values read before the call: the height field's scales are left
    // alone, not merely scaled by something close to one.
    EXPECT_EQ(shape(a, 0)->getGeometry().heightField().heightScale, h.heightScale);
    EXPECT_EQ(shape(a, 0)->getGeometry().heightField().rowScale, h.rowScale);
    scale_shape(*shape(a, 1), PxVec3(2, 3, 4));
    // The cooked vertices stay as they are; the factors go into the geometry's own mesh scale, so
    // other users of the same mesh would not be affected.
    EXPECT_EQ(shape(a, 1)->getGeometry().triangleMesh().scale.scale, PxVec3(2, 3, 4));
    // Drops the test's own references. PhysX counts references to meshes and height fields, and
    // the shapes keep theirs.
    field->release();
    mesh->release();
}

TEST_F(PhysicsScalingTest, JointsScaleTheirFrameOnTheScaledSideAndTheirConeParameters) {
    Actor *a = create(desc_of({box(1, 1, 1)}, 1));
    Actor *b = create(desc_of({box(1, 1, 1)}, 1), translated(3, 0, 0));
    // Local pose 0 is expressed in the frame of a and pose 1 in that of b, so scaling one actor
    // may move only its own side.
    PxSphericalJoint *joint = PxSphericalJointCreate(physics(), a->px_actor, PxTransform(PxVec3(1, 2, 3)),
                                                     b->px_actor, PxTransform(PxVec3(-1, 0, 0)));
    ASSERT_NE(joint, nullptr);
    PxJointLimitCone cone(0.5f, 0.5f, 0.01f);
    cone.stiffness = 10;
    cone.damping = 3;
    joint->setLimitCone(cone);
    // f = |sx sy sz|^(1/3) = 2: stiffness by f^2, damping by f^1.5.
    world->scale_actor(*a->px_actor, {2, 2, 2});
    EXPECT_EQ(joint->getLocalPose(0).p, PxVec3(2, 4, 6));
    EXPECT_EQ(joint->getLocalPose(1).p, PxVec3(-1, 0, 0));
    // 10 * 2^2 = 40 for the stiffness, and 3 * 2^1.5, about 8.49, for the damping.
    EXPECT_FLOAT_EQ(joint->getLimitCone().stiffness, 40.0f);
    EXPECT_FLOAT_EQ(joint->getLimitCone().damping, 3.0f * powf(2.0f, 1.5f));
    // Now the other side: (-1, 0, 0) is multiplied per axis by (2, 1, 1), not by the uniform
    // factor.
    world->scale_actor(*b->px_actor, {2, 1, 1});
    EXPECT_EQ(joint->getLocalPose(1).p, PxVec3(-2, 0, 0));
    joint->release();
}

// f = |sx sy sz|^(1/3) = 2 throughout: (2, 2, 2), or (-2, 4, 1) where the axis scale differs.
TEST_F(PhysicsScalingTest, EachJointTypeScalesItsLimitsAndDrives) {
    Actor *a = create(desc_of({box(1, 1, 1)}, 1));
    Actor *b = create(desc_of({box(1, 1, 1)}, 1), translated(3, 0, 0));
    const PxTolerancesScale tolerances;
    const float f15 = powf(2.0f, 1.5f);

    PxDistanceJoint *distance = PxDistanceJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                      b->px_actor, PxTransform(PxIdentity));
    distance->setMinDistance(1);
    distance->setMaxDistance(INFINITY);
    distance->setStiffness(10);
    distance->setDamping(3);
    scale_joint(*distance, a->px_actor, PxVec3(2, 2, 2));
    EXPECT_FLOAT_EQ(distance->getMinDistance(), 2.0f);
    EXPECT_EQ(distance->getMaxDistance(), INFINITY); // not valid, so kept
    // A distance joint's spring takes f itself, 10 * 2 = 20, where the cone limit above takes f^2.
    EXPECT_FLOAT_EQ(distance->getStiffness(), 20.0f);
    EXPECT_FLOAT_EQ(distance->getDamping(), 3.0f * f15);
    scale_joint(*distance, b->px_actor, PxVec3(2, 2, 2)); // the second actor leaves the distances
    EXPECT_FLOAT_EQ(distance->getMinDistance(), 2.0f);
    distance->release();

    PxRevoluteJoint *hinge = PxRevoluteJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                   b->px_actor, PxTransform(PxIdentity));
    hinge->setDriveForceLimit(5);
    PxJointAngularLimitPair angle(-1, 1);
    angle.stiffness = 10;
    hinge->setLimit(angle);
    // Here the second actor is the scaled one, and the force limit and stiffness still follow: 5 *
    // 2^2 = 20 and 10 * 2^2 = 40. The bounds are angles, which have no length in them, so they
    // stay.
    scale_joint(*hinge, b->px_actor, PxVec3(2, 2, 2));
    EXPECT_FLOAT_EQ(hinge->getDriveForceLimit(), 20.0f);
    EXPECT_FLOAT_EQ(hinge->getLimit().stiffness, 40.0f);
    EXPECT_EQ(hinge->getLimit().lower, -1.0f);
    hinge->release();

    // Bounds scale by |sx| only when the limit is valid and the first actor is scaled.
    for (bool valid_limit : {true, false}) {
        for (bool at_first : {true, false}) {
            SCOPED_TRACE(testing::Message() << "valid " << valid_limit << ", first " << at_first);
            PxPrismaticJoint *slide = PxPrismaticJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                             b->px_actor, PxTransform(PxIdentity));
            // An upper bound of -2 lies below the lower bound of -1, which makes the pair invalid.
            PxJointLinearLimitPair range(tolerances, -1, valid_limit ? 2.0f : -2.0f, 0.01f);
            range.damping = 1;
            slide->setLimit(range);
            // The product -2 * 4 * 1 is -8, whose absolute value gives f = 2. The damping
            // therefore ends at 2^1.5 in all four combinations, while the lower bound moves from
            // -1 to -2 in just one.
            scale_joint(*slide, at_first ? a->px_actor : b->px_actor, PxVec3(-2, 4, 1));
            const bool bounds = valid_limit && at_first;
            EXPECT_FLOAT_EQ(slide->getLimit().lower, bounds ? -2.0f : -1.0f);
            EXPECT_FLOAT_EQ(slide->getLimit().damping, f15);
            slide->release();
        }
    }

    PxD6Joint *d6 = PxD6JointCreate(physics(), a->px_actor, PxTransform(PxIdentity), b->px_actor,
                                    PxTransform(PxIdentity));
    PxJointLinearLimit linear(tolerances, 0.5f);
    linear.stiffness = 10;
    d6->setLinearLimit(linear);
    d6->setDrive(PxD6Drive::eSLERP, PxD6JointDrive(10, 3, 5));
    d6->setDrive(PxD6Drive::eX, PxD6JointDrive(10, 3, 5, true));
    scale_joint(*d6, a->px_actor, PxVec3(2, 2, 2));
    // The extent goes from 0.5 to 2.0, a factor of 4, while the stiffness of the same limit only
    // doubles, from 10 to 20.
    EXPECT_FLOAT_EQ(d6->getLinearLimit().value, 2.0f);
    EXPECT_FLOAT_EQ(d6->getLinearLimit().stiffness, 20.0f);
    const PxD6JointDrive slerp = d6->getDrive(PxD6Drive::eSLERP), x = d6->getDrive(PxD6Drive::eX);
    EXPECT_FLOAT_EQ(slerp.stiffness, 40.0f);
    EXPECT_FLOAT_EQ(slerp.damping, 3.0f * f15);
    EXPECT_FLOAT_EQ(slerp.forceLimit, 20.0f);
    EXPECT_EQ(x.stiffness, 10.0f); // an acceleration drive keeps its gains
    EXPECT_EQ(x.damping, 3.0f);
    // The force limit is still a force for an acceleration drive, so it grows by f^2 = 4 like that
    // of the other drive.
    EXPECT_FLOAT_EQ(x.forceLimit, 20.0f);
    d6->release();
}

// f = |sx sy sz|^(1/3): (2, 2, 2) gives 2 and (8, 8, 8) gives 8, read off a cone's stiffness (f^2)
// and damping (f^1.5) and a distance joint's spring (f).
TEST_F(PhysicsScalingTest, TheUniformFactorIsTheCubeRootOfTheVolumeScale) {
    Actor *a = create(desc_of({box(1, 1, 1)}, 1));
    Actor *b = create(desc_of({box(1, 1, 1)}, 1), translated(3, 0, 0));
    // The third case has a volume factor of -8: the sign must be dropped before the root is taken,
    // and a mirrored axis then gives the same f = 2 as the first case.
    const struct {
        PxVec3 scale;
        float f;
    } cases[] = {{{2, 2, 2}, 2}, {{8, 8, 8}, 8}, {{-1, 8, 1}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f);
        // Both joints are made anew for each case, because a scaled stiffness stays on the joint
        // and would carry over into the next expectation.
        PxSphericalJoint *ball = PxSphericalJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                        b->px_actor, PxTransform(PxIdentity));
        PxJointLimitCone cone(0.5f, 0.5f, 0.01f);
        cone.stiffness = 10;
        cone.damping = 3;
        ball->setLimitCone(cone);
        PxDistanceJoint *rope = PxDistanceJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                      b->px_actor, PxTransform(PxIdentity));
        rope->setStiffness(10);
        scale_joint(*ball, a->px_actor, c.scale);
        scale_joint(*rope, a->px_actor, c.scale);
        EXPECT_FLOAT_EQ(ball->getLimitCone().stiffness, 10 * c.f * c.f);
        EXPECT_FLOAT_EQ(ball->getLimitCone().damping, 3 * powf(c.f, 1.5f));
        EXPECT_FLOAT_EQ(rope->getStiffness(), 10 * c.f);
        ball->release();
        rope->release();
    }
}

TEST_F(PhysicsScalingTest, BreakJointsBreaksOnlyTheJointsBetweenTheTwo) {
    Actor *a = create(desc_of({box(1, 1, 1)}, 1));
    Actor *b = create(desc_of({box(1, 1, 1)}, 1), translated(3, 0, 0));
    Actor *c = create(desc_of({box(1, 1, 1)}, 1), translated(-3, 0, 0));
    PxSphericalJoint *ab = PxSphericalJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                  b->px_actor, PxTransform(PxIdentity));
    PxSphericalJoint *ac = PxSphericalJointCreate(physics(), a->px_actor, PxTransform(PxIdentity),
                                                  c->px_actor, PxTransform(PxIdentity));
    // The pair is passed in the opposite order to the one ab was created with, so the match must
    // not depend on which actor is first.
    world->break_joints(b, a);
    float force, torque;
    ab->getBreakForce(force, torque);
    // Breaking sets the threshold to zero and does not release the joint, so ab is still a valid
    // object that the test must release itself.
    EXPECT_EQ(force, 0.0f);
    ac->getBreakForce(force, torque);
    // PhysX starts joints with the largest float as break force; anything above 1e30 shows that
    // this one was not touched.
    EXPECT_GT(force, 1e30f);
    ab->release();
    ac->release();
}

} // namespace
} // namespace tarrowen::test
