#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {
class Unit;
}

// Quaternion and root-motion steps shared by the AI and husk locomotion updates.
namespace tarrowen::extensions {

// Hamilton product of quaternions stored as (x, y, z, w).
Quaternion quaternion_product(const Quaternion &a, const Quaternion &b);
// The normalised blend from a toward b by s along the shorter arc; the identity for a zero blend.
Quaternion blend_shorter_arc(const Quaternion &a, const Quaternion &b, float s);
// The rotation putting local +y along the flat direction and local +z up.
Quaternion look_rotation_flat(float x, float y);
// The yaw of a quaternion about z: atan2(2(xy + zw), w² + x² − y² − z²).
float quaternion_yaw(const Quaternion &q);

// Where the root would go with this update's root motion: the blender's root-bone pose composed
// with the root's local transform under root mode "ignore", else the root's local transform.
LocalTransform root_motion_target(const Unit &unit);
// The current rotation turned about the unit's up axis by the target's relative yaw times `scale`.
Quaternion root_motion_turn(const Quaternion &current, const Quaternion &target, float scale);

// Replaces the root node's position (and rotation when given); the unit keeps moving for 5 frames.
void write_root_node(Unit &unit, const Vector3 &position, const Quaternion *rotation);

} // namespace tarrowen::extensions
