// The spherical joint over Bullet's point-to-point and cone-twist constraints.
#include "pxl/scene_state.h"

namespace physx {

PxSphericalJoint *PxSphericalJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                         PxRigidActor *actor1, const PxTransform &localFrame1) {
    return pxl_create_joint<PxSphericalJoint>("PxSphericalJointCreate", actor0, localFrame0, actor1,
                                              localFrame1);
}

void PxSphericalJoint::setLimitCone(const PxJointLimitCone &limit) {
    limit_ = limit;
    // makeBullet reads the limit only while it creates a constraint, so a new limit needs a
    // rebuild to take effect.
    rebuild();
}

void PxSphericalJoint::setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value) {
    flags_ = flags_.with(flag, value);
    rebuild();
}

btTypedConstraint *PxSphericalJoint::makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                                const btTransform &f1) const {
    if (flags_ & PxSphericalJointFlag::eLIMIT_ENABLED) {
        auto *cone = new btConeTwistConstraint(b0, b1, f0, f1);
        // The swing spans are about z and then y. A twist span of pi leaves turning about the x
        // axis free.
        cone->setLimit(limit_.zAngle, limit_.yAngle, SIMD_PI);
        return cone;
    }
    // Without a limit only the two anchor points matter, so the frames' rotations are dropped.
    return new btPoint2PointConstraint(b0, b1, f0.getOrigin(), f1.getOrigin());
}

} // namespace physx
