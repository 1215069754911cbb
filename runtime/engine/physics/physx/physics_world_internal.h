#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"
#include "pxl/pxl.h"

// Pose and material helpers shared by the physics world's parts.
namespace tarrowen {

// A material template's combine mode (0 average, 1 min, 2 multiply, 3 max); any other is fatal.
physx::PxCombineMode::Enum pxcombinemode(u32 mode);

// Rotation and position of a pose whose axes may carry scale. A mirrored pose gives the rotation
// with its X axis negated; an axis shorter than 1e-5 gives the identity rotation.
physx::PxTransform matrix_to_transform(const Matrix4x4 &m);

// The rotation whose rows are the three axes, not normalised.
physx::PxQuat axes_to_quaternion(const float axes[3][3]);

// Rows X, Y, Z axis and translation; the rotation need not be of unit length.
Matrix4x4 transform_to_matrix(const physx::PxTransform &t);

// The lengths of the pose's three axes, all negated when the pose mirrors (its last column is
// (0, 0, 0, 1), so the axes' determinant tells); whether it mirrors.
bool pose_scale(const Matrix4x4 &pose, float scale[3]);

// The shape's pose in the world: the actor's global pose times the shape's local pose.
physx::PxTransform shape_global_pose(const physx::PxShape &shape, const physx::PxRigidActor &actor);

class Actor;

// Zero break forces on every constraint joining the two actors (in either order): the layer breaks
// them in the next step.
void break_constraints_between(physx::PxRigidActor &a, physx::PxRigidActor &b);

// The world's actor lists keep each member's index in the actor (Actor::NONE when absent). Leaving
// moves the last entry into the hole; joining an actor already listed does nothing.
void leave_actor_list(Array<Actor *> &list, Actor &actor, u32 Actor::*index);
void join_actor_list(Array<Actor *> &list, Actor &actor, u32 Actor::*index);

} // namespace tarrowen
