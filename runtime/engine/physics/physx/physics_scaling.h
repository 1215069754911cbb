#pragma once

#include "pxl/pxl.h"

// Shapes and joints of an actor authored at unit scale, scaled in place for a scaled node.
namespace tarrowen {

// The shape's geometry scaled by s (given in the actor's frame); its local pose only tells the scale
// along the shape's axes. Planes and height fields stay as they are.
void scale_shape(physx::PxShape &shape, const physx::PxVec3 &s);
// The joint's frame on the scaled actor's side, and its limits and drives.
void scale_joint(physx::PxJoint &joint, const physx::PxRigidActor *scaled, const physx::PxVec3 &s);
// The smallest scale component allowed: smaller ones become 1e-5 with their sign (0: +1e-5).
float scale_floor(float s);
// |sx sy sz|^(1/3): the factor for values that scale with size alone.
float uniform_scale(const physx::PxVec3 &s);

} // namespace tarrowen
