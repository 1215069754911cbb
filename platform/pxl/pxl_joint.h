#pragma once

// The spherical joint, with its limit cone and break force.
#include "pxl/pxl_physics.h"

namespace physx {

struct PxJointLimitCone {
    PxJointLimitCone(PxReal y, PxReal z, PxReal contact = -1.0f)
        : yAngle(y), zAngle(z), contactDistance(contact) {}
    PxReal yAngle, zAngle;
    PxReal contactDistance;
    PxReal restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0;
};

struct PxSphericalJointFlag {
    enum Enum { eLIMIT_ENABLED = 1 << 1 };
};
using PxSphericalJointFlags = PxFlags<PxSphericalJointFlag::Enum, PxU16>;

class PxSphericalJoint : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eSPHERICAL_JOINT;
    void setLimitCone(const PxJointLimitCone &limit);
    PxJointLimitCone getLimitCone() const { return limit_; }
    void setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value);
    PxSphericalJointFlags getSphericalJointFlags() const { return flags_; }
    void setBreakForce(PxReal force, PxReal torque) { constraint_.setBreakForce(force, torque); }
    void getBreakForce(PxReal &force, PxReal &torque) const { constraint_.getBreakForce(force, torque); }
    PxConstraint *getConstraint() { return &constraint_; }
    void getActors(PxRigidActor *&a0, PxRigidActor *&a1) const { constraint_.getActors(a0, a1); }
    PxTransform getLocalPose(int actor) const { return frames_[actor ? 1 : 0]; }
    void setLocalPose(int actor, const PxTransform &pose);
    void release();
    void *userData = nullptr;

    // Layer internals: the scene joins and drops the Bullet constraint with the actors.
    void attachToScene(PxScene *scene);
    void detachFromScene();
    PxScene *scene() const { return scene_; }

    // Made by PxSphericalJointCreate only.
    PxSphericalJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1);

private:
    void rebuild();
    PxConstraint constraint_;
    PxTransform frames_[2];
    PxJointLimitCone limit_{3.14159265f / 2, 3.14159265f / 2};
    PxSphericalJointFlags flags_;
    PxScene *scene_ = nullptr;
};

// Either actor may be null, which ties that side to the world at its frame.
PxSphericalJoint *PxSphericalJointCreate(PxPhysics &physics, PxRigidActor *actor0,
                                         const PxTransform &localFrame0, PxRigidActor *actor1,
                                         const PxTransform &localFrame1);

} // namespace physx
