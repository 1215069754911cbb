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

// The angles in degrees about x, y and z that quaternion_from_euler(Vector3) composes back into q.
// The sine's argument is not clamped: a quaternion of another length may give NaN.
Vector3 euler_degrees(const Quaternion &q);

// a * b: with row vectors the result applies a first, then b.
Matrix4x4 multiply(const Matrix4x4 &a, const Matrix4x4 &b);

// Gauss-Jordan with partial pivoting. A singular matrix gives the partly reduced result.
Matrix4x4 inverse(const Matrix4x4 &m);

bool is_finite_quaternion(const Quaternion &q);
bool is_finite_quaternion(const Vector4 &v);
bool is_unit_quaternion(const Quaternion &q);

// The length of inverse(a) * b, with inverse(a) = conjugate(a) / |a|^2 (|a|^2 taken as 1 when it is
// 0): |b| / |a|, and 0 for a zero `a`. Tells how far a new rotation sample is from a unit step.
float relative_quaternion_length(const Quaternion &a, const Quaternion &b);

// One-dimensional value noise summed over octaves, in [0, 1]. 0 octaves give NaN.
float fractal_noise(float x, float persistence, i32 octaves, u32 seed);

// The rotation of q; the factor 2 / |q|^2 divides out the length, and the zero quaternion gives the
// identity. Returns out.
Matrix3x3 *matrix3x3_from_quaternion(Matrix3x3 *out, const Quaternion &q);
// The pose of that rotation (as above) with the position as translation.
Matrix4x4 pose_from_quaternion(const Quaternion &rotation, const Vector3 &position);
// a * b: with row vectors the result applies a first, then b. out may be a or b. Returns out.
Matrix3x3 *multiply_matrix3x3(Matrix3x3 *out, const Matrix3x3 &a, const Matrix3x3 &b);

// p * m, with and without the translation row.
inline Vector3 transform_point(const Matrix4x4 &m, const Vector3 &p) {
    const float(&r)[4][4] = m.m;
    return {p.x * r[0][0] + p.y * r[1][0] + p.z * r[2][0] + r[3][0],
            p.x * r[0][1] + p.y * r[1][1] + p.z * r[2][1] + r[3][1],
            p.x * r[0][2] + p.y * r[1][2] + p.z * r[2][2] + r[3][2]};
}
inline Vector3 transform_vector(const Matrix4x4 &m, const Vector3 &v) {
    const float(&r)[4][4] = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

// p + d * s.
inline Vector3 point_along(const Vector3 &p, const Vector3 &d, float s) {
    return {p.x + d.x * s, p.y + d.y * s, p.z + d.z * s};
}

// Two unit vectors at right angles to the direction and to each other (u, v, direction turn right
// handed). The direction need not be of unit length; a zero one counts as +z.
void perpendicular_axes(const Vector3 &direction, Vector3 &u, Vector3 &v);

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

namespace math {

// Corner i (0 to 7) of the box through its pose: bits 0, 1 and 2 pick the maximum x, y and z.
Vector3 oriented_box_corner(const OrientedBox &box, u32 i);

// `accumulated` with its corners widened to hold the eight corners of `box`, each taken through
// box.pose and then `inverse_reference` (the inverse of the accumulated pose). The pose stays.
OrientedBox merge_oriented_box(const OrientedBox &accumulated, const Matrix4x4 &inverse_reference,
                               const OrientedBox &box);

} // namespace math

} // namespace tarrowen
