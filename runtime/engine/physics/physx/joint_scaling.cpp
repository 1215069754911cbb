#include "engine/physics/physx/physics_scaling.h"

#include <cmath>

namespace tarrowen {

using namespace physx;

namespace {

bool valid(float v) {
    const float a = fabsf(v);
    return std::isfinite(v) && a > 0.000001f && a < 1e32f;
}

// v * factor when both are valid; whether it changed.
bool scaled(float &v, float factor) {
    if (!valid(v) || !valid(factor) || factor == 1.0f) return false;
    v *= factor;
    return true;
}

// A limit's softness: stiffness by f^stiffness_power, damping by f^1.5.
bool scaled_softness(PxJointLimitParameters &limit, float f, float stiffness_power) {
    const bool stiffness = scaled(limit.stiffness, powf(f, stiffness_power));
    const bool damping = scaled(limit.damping, powf(f, 1.5f));
    return stiffness || damping;
}

void scale_distance(PxDistanceJoint &joint, bool first, float f) {
    if (first) {
        float lo = joint.getMinDistance(), hi = joint.getMaxDistance();
        if (scaled(lo, f)) joint.setMinDistance(lo);
        if (scaled(hi, f)) joint.setMaxDistance(hi);
    }
    float stiffness = joint.getStiffness(), damping = joint.getDamping();
    if (scaled(stiffness, f)) joint.setStiffness(stiffness);
    if (scaled(damping, powf(f, 1.5f))) joint.setDamping(damping);
}

void scale_revolute(PxRevoluteJoint &joint, float f) {
    float force = joint.getDriveForceLimit();
    if (scaled(force, f * f)) joint.setDriveForceLimit(force);
    PxJointAngularLimitPair limit = joint.getLimit();
    if (scaled_softness(limit, f, 2)) joint.setLimit(limit);
}

void scale_prismatic(PxPrismaticJoint &joint, bool first, const PxVec3 &s, float f) {
    PxJointLinearLimitPair limit = joint.getLimit();
    bool changed = false;
    if (first && limit.isValid()) {
        // The bounds lie along the joint axis, the frame's X.
        changed |= scaled(limit.lower, fabsf(s.x));
        changed |= scaled(limit.upper, fabsf(s.x));
    }
    changed |= scaled_softness(limit, f, 1);
    if (changed) joint.setLimit(limit);
}

// The linear limit follows the distance joint's rule on its first actor, its softness the prismatic
// limit's; twist and swing limits follow the angular limits. Force drives scale stiffness like the
// limit of their kind (f for X, Y, Z; f^2 for twist, swing and slerp), damping by f^1.5 and the
// force limit by f^2. Acceleration drives already act per unit mass: only their force limit scales.
void scale_d6(PxD6Joint &joint, bool first, float f) {
    PxJointLinearLimit linear = joint.getLinearLimit();
    bool changed = first && scaled(linear.value, f * f);
    changed |= scaled_softness(linear, f, 1);
    if (changed) joint.setLinearLimit(linear);
    PxJointAngularLimitPair twist = joint.getTwistLimit();
    if (scaled_softness(twist, f, 2)) joint.setTwistLimit(twist);
    PxJointLimitCone swing = joint.getSwingLimit();
    if (scaled_softness(swing, f, 2)) joint.setSwingLimit(swing);
    for (int i = 0; i < PxD6Drive::eCOUNT; ++i) {
        const auto index = PxD6Drive::Enum(i);
        PxD6JointDrive drive = joint.getDrive(index);
        bool drive_changed = scaled(drive.forceLimit, f * f);
        if (!(drive.flags & PxD6JointDriveFlag::eACCELERATION)) {
            const float power = index <= PxD6Drive::eZ ? 1.0f : 2.0f;
            drive_changed |= scaled(drive.stiffness, powf(f, power));
            drive_changed |= scaled(drive.damping, powf(f, 1.5f));
        }
        if (drive_changed) joint.setDrive(index, drive);
    }
}

} // namespace

void scale_joint(PxJoint &joint, const PxRigidActor *actor, const PxVec3 &s) {
    PxRigidActor *a0, *a1;
    joint.getActors(a0, a1);
    const bool first = a0 == actor;
    PxTransform frame = joint.getLocalPose(first ? 0 : 1);
    frame.p = frame.p.multiply(s);
    joint.setLocalPose(first ? 0 : 1, frame);
    const float f = uniform_scale(s);
    if (auto *spherical = joint.is<PxSphericalJoint>()) {
        PxJointLimitCone cone = spherical->getLimitCone();
        if (scaled_softness(cone, f, 2)) spherical->setLimitCone(cone);
    } else if (auto *distance = joint.is<PxDistanceJoint>()) {
        scale_distance(*distance, first, f);
    } else if (auto *revolute = joint.is<PxRevoluteJoint>()) {
        scale_revolute(*revolute, f);
    } else if (auto *prismatic = joint.is<PxPrismaticJoint>()) {
        scale_prismatic(*prismatic, first, s, f);
    } else if (auto *d6 = joint.is<PxD6Joint>()) {
        scale_d6(*d6, first, f);
    } // a fixed joint has nothing more
}

} // namespace tarrowen
