#pragma once

#include "wendralruntime/math/vec2f.h"

namespace wendral_plugin {

// A linear part of three rows and a translation row; p maps to p.x r0 + p.y r1 + p.z r2 + t.
struct Transform3x4 {
    Ostra::Vec3f r0{1.0f, 0.0f, 0.0f};
    Ostra::Vec3f r1{0.0f, 1.0f, 0.0f};
    Ostra::Vec3f r2{0.0f, 0.0f, 1.0f};
    Ostra::Vec3f t;

    // out applies other first, then this transform.
    Transform3x4 &multiply(Transform3x4 &out, const Transform3x4 &other) const;

    // A point, and a direction (the rows only).
    Ostra::Vec3f transform_point(const Ostra::Vec3f &p) const;
    Ostra::Vec3f transform_direction(const Ostra::Vec3f &d) const;

    // The first three columns of a row-major 4x4 matrix (rows: x axis, y axis, z axis, translation).
    static Transform3x4 from_matrix4x4(const float *m);
    // The inverse of a row-major 4x4 matrix, stored the same way: Gauss-Jordan elimination with
    // partial pivoting on the largest absolute value of each column. A zero pivot stops the
    // elimination where it is: a singular matrix gives what was reached, never a division by zero.
    static Transform3x4 inverse_of_matrix4x4(const float *m);
};

} // namespace wendral_plugin
