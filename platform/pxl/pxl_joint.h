#pragma once

// Joints: the shared base (actors, frames, break force, scene membership) and the spherical joint.
#include "pxl/pxl_physics.h"

class btRigidBody;
class btTransform;
class btTypedConstraint;

namespace physx {

// Softness and bounce of a limit; stored, not simulated.
struct PxJointLimitParameters {
    PxReal restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0;
    PxReal contactDistance = 0;
    bool isValid() const;
};

struct PxJointLimitCone : PxJointLimitParameters {
    PxJointLimitCone(PxReal y, PxReal z, PxReal contact = -1.0f) : yAngle(y), zAngle(z) {
        contactDistance = contact;
    }
    PxReal yAngle, zAngle;
};

class PxJoint : public PxBase {
public:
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
    // Whether the pair can be joined (an error naming the call when not).
    static bool validActors(const char *call, PxRigidActor *a0, PxRigidActor *a1);
    // Registers the new joint with its actors and their scene.
    void join();

    virtual ~PxJoint() = default;

protected:
    PxJoint(PxU32 type, PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1);
    // Builds the Bullet constraint between the two bodies at the joint frames given in their frames.
    virtual btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                          const btTransform &f1) const = 0;
    // Rebuilds the Bullet constraint after a parameter changed.
    void rebuild();

private:
    PxConstraint constraint_;
    PxTransform frames_[2];
    PxScene *scene_ = nullptr;
};

struct PxSphericalJointFlag {
    enum Enum { eLIMIT_ENABLED = 1 << 1 };
};
using PxSphericalJointFlags = PxFlags<PxSphericalJointFlag::Enum, PxU16>;

class PxSphericalJoint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eSPHERICAL_JOINT;
    void setLimitCone(const PxJointLimitCone &limit);
    PxJointLimitCone getLimitCone() const { return limit_; }
    void setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value);
    PxSphericalJointFlags getSphericalJointFlags() const { return flags_; }

    // Made by PxSphericalJointCreate only.
    PxSphericalJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
    PxJointLimitCone limit_{3.14159265f / 2, 3.14159265f / 2};
    PxSphericalJointFlags flags_;
};

// Either actor may be null, which ties that side to the world at its frame; the same holds for
// every joint type.
PxSphericalJoint *PxSphericalJointCreate(PxPhysics &physics, PxRigidActor *actor0,
                                         const PxTransform &localFrame0, PxRigidActor *actor1,
                                         const PxTransform &localFrame1);

} // namespace physx
