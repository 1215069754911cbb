#pragma once

#include "foundation/types.h"

namespace physx {
class PxSphericalJoint;
}

namespace tarrowen {

// A joint as the physics world makes it, filled by the caller from its unit's joint record. Each
// frame is given in its actor's space by its x and y axes (z = x cross y) and its position; a missing
// actor is the world, and its frame a world frame.
struct PhysicsJointDesc {
    enum : u32 { SPHERICAL = 0 };
    float first_x_axis[3];
    float first_y_axis[3];
    float first_position[3];
    float second_x_axis[3];
    float second_y_axis[3];
    float second_position[3];
    u32 kind;         // only spherical joints are made
    float cone_limit; // radians about both axes; -FLT_MAX (or less) for no limit
};

// What the world hands out for a joint; the joint's user data points back to it.
struct JointHandle {
    // The physics layer broke the joint (its break force was reached); it stays until destroyed.
    bool broken() const;

    physx::PxSphericalJoint *joint;
};

} // namespace tarrowen
