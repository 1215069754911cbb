#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

namespace math {

struct Pose {
    Quaternion rotation;
    Vector3 position;
};

// Quaternions of rotation matrices. The trace branch of these three gives a negative w.
Quaternion quaternion_from_matrix4x4(const Matrix4x4 &m);
Quaternion quaternion_from_scaled_matrix4x4(const Matrix4x4 &m); // identity when an axis is shorter than 1e-5
Quaternion quaternion_from_matrix3x3(const Matrix3x3 &m);
// The trace branch of this one gives a positive w.
Quaternion pose_quaternion_from_matrix3x3(const Matrix3x3 &m);
// The upper 3x3 must be a pure rotation.
Pose pose_from_matrix4x4(const Matrix4x4 &m);

// q_x(v.x) * q_y(v.y) * q_z(v.z).
Quaternion quaternion_from_euler(const Vector3 &angles);
// q_z(yaw) * q_y(pitch) * q_x(roll): the opposite order.
Quaternion quaternion_from_euler(float yaw, float pitch, float roll);

// Gauss-Jordan with partial pivoting. A singular matrix gives the partly reduced result.
Matrix4x4 inverse(const Matrix4x4 &m);

bool is_finite_quaternion(const Quaternion &q);
bool is_finite_quaternion(const Vector4 &v);
bool is_unit_quaternion(const Quaternion &q);

// One-dimensional value noise summed over octaves, in [0, 1]. 0 octaves give NaN.
float fractal_noise(float x, float persistence, i32 octaves, u32 seed);

} // namespace math

Matrix4x4 matrix4x4_from_local_transform(const LocalTransform &t);

// A box given by a pose and two corners in its frame.
struct OrientedBox {
    Matrix4x4 pose;
    Vector3 min;
    Vector3 max;
};

// Moves the pose to the box's centre; the corners become -half size and +half size.
OrientedBox obb_from_box(const OrientedBox &box);

} // namespace tarrowen
