#pragma once

#include "foundation/utility/math_types.h"
#include "pxl/pxl.h"

// Pose and material helpers shared by the physics world's parts.
namespace tarrowen {

// A material template's combine mode (0 average, 1 min, 2 multiply, 3 max); any other is fatal.
physx::PxCombineMode::Enum pxcombinemode(u32 mode);

// Rotation and position of a pose whose axes may carry scale. A mirrored pose gives the rotation
// with its X axis negated; an axis shorter than 1e-5 gives the identity rotation.
physx::PxTransform matrix_to_transform(const Matrix4x4 &m);

// Rows X, Y, Z axis and translation; the rotation need not be of unit length.
Matrix4x4 transform_to_matrix(const physx::PxTransform &t);

// The shape's pose in the world: the actor's global pose times the shape's local pose.
physx::PxTransform shape_global_pose(const physx::PxShape &shape, const physx::PxRigidActor &actor);

} // namespace tarrowen
