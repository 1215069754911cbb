/*
 * Keeps the parameters of five kinds of joint and hands them to Bullet through one virtual method,
 * makeBullet. Most setters store their value and then call PxJoint's rebuild(), so the constraint
 * is made anew instead of being adjusted in place; a few values are stored without that step.
 * Limits and drives travel as whole structs and the getters return copies, so changing one field
 * means get, edit and set. For the revolute and prismatic joints, giving a limit and enabling it
 * are separate calls, while a D6 joint chooses per axis through its motions.
 */
#pragma once

// Distance, revolute, prismatic, fixed and D6 joints. Their parameters are kept exactly; Bullet's
// constraints only approximate their motion (see the README).
#include "pxl/pxl_joint.h"

namespace physx {

// A limit with a single extent, where PxJointLinearLimitPair has two ends. The scale is read for
// the contact distance and is not kept.
struct PxJointLinearLimit : PxJointLimitParameters {
    PxJointLinearLimit(const PxTolerancesScale &scale, PxReal extent, PxReal contact = -1.0f)
        : value(extent) {
        // A negative contact, which is the default, selects one hundredth of the scale's length:
        // with scale.length at 100 the result is 1. Zero is not negative, so an explicit 0 stays
        // 0.
        contactDistance = contact < 0 ? 0.01f * scale.length : contact;
    }
    PxReal value;
    // Hides the base's isValid(), which is not virtual, so a call through a PxJointLimitParameters
    // reference runs the base check instead of this one.
    bool isValid() const;
};

struct PxJointLinearLimitPair : PxJointLimitParameters {
    // The default ends are about -1.13e38 and 1.13e38, a third of nearly the largest float. Their
    // span, upper - lower, is then about 2.27e38 and still finite, whereas ends of 3.4e38 would
    // overflow it to infinity.
    PxJointLinearLimitPair(const PxTolerancesScale &scale, PxReal lowerLimit = -3.4e38f / 3,
                           PxReal upperLimit = 3.4e38f / 3, PxReal contact = -1.0f)
        : upper(upperLimit), lower(lowerLimit) {
        contactDistance = contact < 0 ? 0.01f * scale.length : contact;
    }
    // Declared upper first although the constructor takes lower first. Members are initialised in
    // declaration order, which the initialiser list follows.
    PxReal upper, lower;
    bool isValid() const;
};

// The ends are angles in radians, as the half-pi defaults of the joints below show.
struct PxJointAngularLimitPair : PxJointLimitParameters {
    PxJointAngularLimitPair(PxReal lowerLimit, PxReal upperLimit, PxReal contact = -1.0f)
        : upper(upperLimit), lower(lowerLimit) {
        // An angle does not grow with the length scale, so the fallback is a fixed 0.1 and the
        // constructor needs no scale.
        contactDistance = contact < 0 ? 0.1f : contact;
    }
    PxReal upper, lower;
    bool isValid() const;
};

// Distance joint: keeps the frames' origins between a minimum and a maximum distance.
struct PxDistanceJointFlag {
    // The bits start at 1 << 1, giving the values 2, 4 and 8; bit 0 has no name here.
    enum Enum { eMAX_DISTANCE_ENABLED = 1 << 1, eMIN_DISTANCE_ENABLED = 1 << 2, eSPRING_ENABLED = 1 << 3 };
};
using PxDistanceJointFlags = PxFlags<PxDistanceJointFlag::Enum, PxU16>;

class PxDistanceJoint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eDISTANCE_JOINT;
    // The comma runs the assignment first and rebuild() second; the other way round the constraint
    // would be built from the old value. Each setter rebuilds by itself, so changing both
    // distances costs two rebuilds. The two distances are not compared here.
    void setMinDistance(PxReal d) { minDistance_ = d, rebuild(); }
    PxReal getMinDistance() const { return minDistance_; }
    void setMaxDistance(PxReal d) { maxDistance_ = d, rebuild(); }
    PxReal getMaxDistance() const { return maxDistance_; }
    // No rebuild follows, so the present constraint stays as it is.
    void setTolerance(PxReal t) { tolerance_ = t; }
    PxReal getTolerance() const { return tolerance_; }
    void setStiffness(PxReal s) { stiffness_ = s, rebuild(); }
    PxReal getStiffness() const { return stiffness_; }
    void setDamping(PxReal d) { damping_ = d, rebuild(); }
    PxReal getDamping() const { return damping_; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) {
        // with() returns a changed copy, so it has to be assigned back. From the default value 2,
        // switching eSPRING_ENABLED on gives 10, and then switching eMAX_DISTANCE_ENABLED off
        // gives 8.
        flags_ = flags_.with(flag, value), rebuild();
    }
    PxDistanceJointFlags getDistanceJointFlags() const { return flags_; }

    // Public because pxl_new constructs the joint from outside the class. pxl_create_joint calls
    // join() only after construction, when the virtual makeBullet already resolves to this class
    // and the parameter defaults below are in place.
    PxDistanceJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    // Const, so building reads the stored parameters without altering them and can be repeated
    // after any change.
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
    PxReal minDistance_ = 0, maxDistance_ = 0, tolerance_ = 0.025f, stiffness_ = 0, damping_ = 0;
    // A new joint has its maximum enabled while maxDistance_ is still 0, so callers that want
    // slack must set a distance. The minimum and the spring start disabled.
    PxDistanceJointFlags flags_{PxDistanceJointFlag::eMAX_DISTANCE_ENABLED};
};

// Revolute joint: turns about the frames' X axis, with an optional limit and velocity drive.
struct PxRevoluteJointFlag {
    enum Enum { eLIMIT_ENABLED = 1 << 0, eDRIVE_ENABLED = 1 << 1, eDRIVE_FREESPIN = 1 << 2 };
};
using PxRevoluteJointFlags = PxFlags<PxRevoluteJointFlag::Enum, PxU16>;

class PxRevoluteJoint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eREVOLUTE_JOINT;
    // Replaces the whole limit, contact distance and softness included, but leaves eLIMIT_ENABLED
    // as it was.
    void setLimit(const PxJointAngularLimitPair &limit) { limit_ = limit, rebuild(); }
    PxJointAngularLimitPair getLimit() const { return limit_; }
    void setDriveVelocity(PxReal v) { driveVelocity_ = v, rebuild(); }
    PxReal getDriveVelocity() const { return driveVelocity_; }
    void setDriveForceLimit(PxReal f) { driveForceLimit_ = f, rebuild(); }
    PxReal getDriveForceLimit() const { return driveForceLimit_; }
    // Stored without a rebuild, unlike the drive's velocity and force limit.
    void setDriveGearRatio(PxReal r) { gearRatio_ = r; }
    PxReal getDriveGearRatio() const { return gearRatio_; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) {
        flags_ = flags_.with(flag, value), rebuild();
    }
    PxRevoluteJointFlags getRevoluteJointFlags() const { return flags_; }

    PxRevoluteJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
    // A quarter turn each way. flags_ starts empty, so this range is stored but not enabled until
    // eLIMIT_ENABLED is set.
    PxJointAngularLimitPair limit_{-3.14159265f / 2, 3.14159265f / 2};
    // 3.4e38 is just below the largest float, so the drive force starts out practically unlimited.
    PxReal driveVelocity_ = 0, driveForceLimit_ = 3.4e38f, gearRatio_ = 1;
    PxRevoluteJointFlags flags_;
};

// Prismatic joint: slides along the frames' X axis, with an optional limit.
struct PxPrismaticJointFlag {
    // The value is 2, while the revolute flag of the same name is 1, so raw bits do not carry over
    // between joint types. PxFlags is typed by its enum, which keeps the two sets apart at compile
    // time.
    enum Enum { eLIMIT_ENABLED = 1 << 1 };
};
using PxPrismaticJointFlags = PxFlags<PxPrismaticJointFlag::Enum, PxU16>;

class PxPrismaticJoint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::ePRISMATIC_JOINT;
    void setLimit(const PxJointLinearLimitPair &limit) { limit_ = limit, rebuild(); }
    PxJointLinearLimitPair getLimit() const { return limit_; }
    void setPrismaticJointFlag(PxPrismaticJointFlag::Enum flag, bool value) {
        flags_ = flags_.with(flag, value), rebuild();
    }
    PxPrismaticJointFlags getPrismaticJointFlags() const { return flags_; }

    PxPrismaticJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
    // The default scale only supplies the contact distance; the ends keep their practically
    // unbounded defaults.
    PxJointLinearLimitPair limit_{PxTolerancesScale()};
    PxPrismaticJointFlags flags_;
};

// Has no parameters of its own, so its constraint depends on the actors and the two frames alone.
class PxFixedJoint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eFIXED_JOINT;
    PxFixedJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
};

// D6 joint: each of the six axes locked, limited or free, with springs as drives.
struct PxD6Axis {
    // These values index motion_, and eCOUNT is its size, not an axis.
    enum Enum { eX = 0, eY = 1, eZ = 2, eTWIST = 3, eSWING1 = 4, eSWING2 = 5, eCOUNT = 6 };
};
struct PxD6Motion {
    enum Enum { eLOCKED, eLIMITED, eFREE };
};
struct PxD6Drive {
    // A different numbering from PxD6Axis: 3 is swing here but twist there, and 4 is twist here
    // but the first swing axis there. Both enums count six, so an index taken from the wrong one
    // would still fit the array.
    enum Enum { eX = 0, eY = 1, eZ = 2, eSWING = 3, eTWIST = 4, eSLERP = 5, eCOUNT = 6 };
};
struct PxD6JointDriveFlag {
    enum Enum { eACCELERATION = 1 };
};
using PxD6JointDriveFlags = PxFlags<PxD6JointDriveFlag::Enum, PxU32>;

struct PxD6JointDrive {
    PxD6JointDrive() = default;
    // isAcceleration ends up as the eACCELERATION bit in flags; left out, flags is empty.
    PxD6JointDrive(PxReal driveStiffness, PxReal driveDamping, PxReal driveForceLimit,
                   bool isAcceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit),
          flags(isAcceleration ? PxD6JointDriveFlags(PxD6JointDriveFlag::eACCELERATION)
                               : PxD6JointDriveFlags()) {}
    PxReal stiffness = 0, damping = 0, forceLimit = 3.4e38f;
    PxD6JointDriveFlags flags;
};

class PxD6Joint : public PxJoint {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eD6_JOINT;
    // The axis is used as an index without a check, so it must be below eCOUNT. Freeing all three
    // angular axes takes three calls and so three rebuilds.
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion) { motion_[axis] = motion, rebuild(); }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return motion_[axis]; }
    void setLinearLimit(const PxJointLinearLimit &limit) { linear_ = limit, rebuild(); }
    PxJointLinearLimit getLinearLimit() const { return linear_; }
    void setTwistLimit(const PxJointAngularLimitPair &limit) { twist_ = limit, rebuild(); }
    PxJointAngularLimitPair getTwistLimit() const { return twist_; }
    void setSwingLimit(const PxJointLimitCone &limit) { swing_ = limit, rebuild(); }
    PxJointLimitCone getSwingLimit() const { return swing_; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive &drive) { drives_[index] = drive, rebuild(); }
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const { return drives_[index]; }
    void setDrivePosition(const PxTransform &pose) { drivePosition_ = pose, rebuild(); }
    PxTransform getDrivePosition() const { return drivePosition_; }
    // Both vectors are stored together and no rebuild follows.
    void setDriveVelocity(const PxVec3 &linear, const PxVec3 &angular) {
        driveLinear_ = linear, driveAngular_ = angular;
    }
    void getDriveVelocity(PxVec3 &linear, PxVec3 &angular) const {
        linear = driveLinear_, angular = driveAngular_;
    }

    PxD6Joint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
        : PxJoint(kConcreteType, a0, f0, a1, f1) {}

private:
    btTypedConstraint *makeBullet(btRigidBody &b0, btRigidBody &b1, const btTransform &f0,
                                  const btTransform &f1) const override;
    // With every axis locked, a new D6 joint asks for no relative motion until setMotion loosens
    // an axis.
    PxD6Motion::Enum motion_[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit linear_{PxTolerancesScale(), 3.4e38f / 3};
    PxJointAngularLimitPair twist_{-3.14159265f / 2, 3.14159265f / 2};
    PxJointLimitCone swing_{3.14159265f / 2, 3.14159265f / 2};
    // Each drive starts with zero stiffness and damping and a practically unlimited force, so it
    // describes no pull until setDrive replaces it.
    PxD6JointDrive drives_[PxD6Drive::eCOUNT];
    PxTransform drivePosition_{PxIdentity};
    PxVec3 driveLinear_{0, 0, 0}, driveAngular_{0, 0, 0};
};

// A null actor's frame is taken in the world: with actor0 null and localFrame0 at (0, 5, 0), that
// side is held at the world point (0, 5, 0).
PxDistanceJoint *PxDistanceJointCreate(PxPhysics &physics, PxRigidActor *actor0,
                                       const PxTransform &localFrame0, PxRigidActor *actor1,
                                       const PxTransform &localFrame1);
PxRevoluteJoint *PxRevoluteJointCreate(PxPhysics &physics, PxRigidActor *actor0,
                                       const PxTransform &localFrame0, PxRigidActor *actor1,
                                       const PxTransform &localFrame1);
PxPrismaticJoint *PxPrismaticJointCreate(PxPhysics &physics, PxRigidActor *actor0,
                                         const PxTransform &localFrame0, PxRigidActor *actor1,
                                         const PxTransform &localFrame1);
PxFixedJoint *PxFixedJointCreate(PxPhysics &physics, PxRigidActor *actor0, const PxTransform &localFrame0,
                                 PxRigidActor *actor1, const PxTransform &localFrame1);
PxD6Joint *PxD6JointCreate(PxPhysics &physics, PxRigidActor *actor0, const PxTransform &localFrame0,
                           PxRigidActor *actor1, const PxTransform &localFrame1);

} // namespace physx
