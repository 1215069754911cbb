// Distance, revolute, prismatic, fixed and D6 joints over Bullet's constraints.
#include "pxl/scene_state.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

namespace physx {
namespace {

// Bullet limits with lower above upper leave the axis free.
constexpr btScalar kFreeLower = 1, kFreeUpper = -1;

// Bullet turns hinges about the frame's Z axis; these joints turn about X.
btTransform x_to_z(const btTransform &frame) {
    // A quarter turn about y carries the new z axis onto the old x axis. Multiplying on the right
    // turns the frame in place and keeps its origin.
    return frame * btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
}

// Axes 0 to 2 are linear and 3 to 5 angular, the numbering that the limit and spring loops below
// use. The caller receives a heap object, which PxJoint::detachFromScene later deletes.
btGeneric6DofSpring2Constraint *six_dof(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                        const btTransform &f1) {
    return new btGeneric6DofSpring2Constraint(b0, b1, f0, f1, RO_XYZ);
}

} // namespace

// The physics argument is unused, here and in the four creators below. They differ only in the
// joint type and in the call name they pass on.
PxDistanceJoint *PxDistanceJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                       PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxDistanceJoint>("PxDistanceJointCreate", actor0, localFrame0, actor1,
                                             localFrame1);
}
PxRevoluteJoint *PxRevoluteJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                       PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxRevoluteJoint>("PxRevoluteJointCreate", actor0, localFrame0, actor1,
                                             localFrame1);
}
PxPrismaticJoint *PxPrismaticJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                         PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxPrismaticJoint>("PxPrismaticJointCreate", actor0, localFrame0, actor1,
                                              localFrame1);
}
PxFixedJoint *PxFixedJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                 PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxFixedJoint>("PxFixedJointCreate", actor0, localFrame0, actor1, localFrame1);
}
PxD6Joint *PxD6JointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                           PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxD6Joint>("PxD6JointCreate", actor0, localFrame0, actor1, localFrame1);
}

// The maximum distance bounds each axis of the first frame (a box around the sphere); the minimum
// is not enforced. The spring pulls the origins together.
btTypedConstraint *PxDistanceJoint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                               const btTransform &f1) const {
    auto *c = six_dof(b0, b1, f0, f1);
    // Without the flag, or with a maximum of 1e30 or more, no axis is limited.
    const bool bounded = (flags_ & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && maxDistance_ < 1e30f;
    for (int i = 0; i < 6; ++i) {
        // Rotation is left free on axes 3 to 5. With a maximum of 2 each linear axis runs from -2
        // to 2, so the corner (2,2,2), about 3.46 away, is still allowed.
        if (i < 3 && bounded)
            c->setLimit(i, -maxDistance_, maxDistance_);
        else
            c->setLimit(i, kFreeLower, kFreeUpper);
        // The spring does not depend on the maximum distance. No equilibrium point is set, so it
        // rests at Bullet's initial zero offset.
        if (i < 3 && (flags_ & PxDistanceJointFlag::eSPRING_ENABLED)) {
            c->enableSpring(i, true);
            c->setStiffness(i, stiffness_);
            c->setDamping(i, damping_);
        }
    }
    return c;
}

// Both frames get the same turn, so the bodies' relative angle about the hinge is unchanged.
// Without a limit flag the hinge keeps Bullet's free range. A drive force limit of 120 gives the
// motor an impulse of 2 per step.
btTypedConstraint *PxRevoluteJoint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                               const btTransform &f1) const {
    auto *c = new btHingeConstraint(b0, b1, x_to_z(f0), x_to_z(f1));
    if (flags_ & PxRevoluteJointFlag::eLIMIT_ENABLED) c->setLimit(limit_.lower, limit_.upper);
    // The motor takes an impulse per step; a 60 Hz step turns the force limit into one.
    if (flags_ & PxRevoluteJointFlag::eDRIVE_ENABLED)
        c->enableAngularMotor(true, driveVelocity_, btMin(driveForceLimit_, 1e30f) / 60.0f);
    return c;
}

btTypedConstraint *PxPrismaticJoint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                                const btTransform &f1) const {
    // Bullet's slider already moves along the frame's x, so the frames go in unturned. The last
    // argument makes the first body's frame the reference for the linear limits.
    auto *c = new btSliderConstraint(b0, b1, f0, f1, true);
    const bool limited = bool(flags_ & PxPrismaticJointFlag::eLIMIT_ENABLED);
    // Both ends must switch together: the free pair works only because its lower value lies above
    // its upper.
    c->setLowerLinLimit(limited ? limit_.lower : kFreeLower);
    c->setUpperLinLimit(limited ? limit_.upper : kFreeUpper);
    // Equal angular limits of zero stop the bodies turning about the sliding axis.
    c->setLowerAngLimit(0);
    c->setUpperAngLimit(0);
    return c;
}

btTypedConstraint *PxFixedJoint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                            const btTransform &f1) const {
    return new btFixedConstraint(b0, b1, f0, f1);
}

btTypedConstraint *PxD6Joint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                         const btTransform &f1) const {
    auto *c = six_dof(b0, b1, f0, f1);
    // Bullet's middle rotation axis cannot pass a quarter turn.
    const btScalar swingY = btMin(swing_.yAngle, SIMD_HALF_PI - 0.01f);
    // The entries follow Bullet's axis order, x, y, z, twist, swing y, swing z, and motion_ is
    // read with the same index. The one linear value bounds each axis by itself. A y swing of 2
    // radians is cut to about 1.56 on both sides.
    const btScalar lower[6] = {-linear_.value, -linear_.value, -linear_.value,
                               twist_.lower,   -swingY,        -swing_.zAngle};
    const btScalar upper[6] = {linear_.value, linear_.value, linear_.value,
                               twist_.upper,  swingY,        swing_.zAngle};
    for (int i = 0; i < 6; ++i) {
        switch (motion_[i]) {
        case PxD6Motion::eLOCKED:
            // Equal ends lock the axis at zero.
            c->setLimit(i, 0, 0);
            break;
        case PxD6Motion::eLIMITED:
            c->setLimit(i, lower[i], upper[i]);
            break;
        case PxD6Motion::eFREE:
            c->setLimit(i, kFreeLower, kFreeUpper);
            break;
        }
    }
    // Drives become springs: X, Y and Z on their axes, twist on X, swing on Y and Z, slerp on all three.
    auto spring = [&](int axis, const PxD6JointDrive &d, btScalar rest) {
        // A drive with neither stiffness nor damping must leave the axis as it is; otherwise an
        // idle slerp drive would wipe out the twist and swing springs set before it.
        if (d.stiffness <= 0 && d.damping <= 0) return;
        c->enableSpring(axis, true);
        c->setStiffness(axis, d.stiffness);
        c->setDamping(axis, d.damping);
        c->setEquilibriumPoint(axis, rest);
    };
    // Only the linear drives have a target offset; the angular ones rest at zero.
    const PxVec3 rest = drivePosition_.p;
    spring(0, drives_[PxD6Drive::eX], rest.x);
    spring(1, drives_[PxD6Drive::eY], rest.y);
    spring(2, drives_[PxD6Drive::eZ], rest.z);
    spring(3, drives_[PxD6Drive::eTWIST], 0);
    spring(4, drives_[PxD6Drive::eSWING], 0);
    spring(5, drives_[PxD6Drive::eSWING], 0);
    // This runs last, so an active slerp drive replaces the twist and swing values on axes 3 to 5.
    for (int axis = 3; axis < 6; ++axis)
        spring(axis, drives_[PxD6Drive::eSLERP], 0);
    return c;
}

} // namespace physx
