#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace {

// Splits three scaled axis rows into rotation and scale. A row of length 0 (or not a number) has
// no direction: the rotation becomes the identity and the scale keeps the lengths as they are, so
// a zero scale stays 0 instead of spreading NaN.
void split_rows(const float (&rows)[3][3], LocalTransform &out) {
    float length[3];
    bool degenerate = false;
    for (int r = 0; r < 3; ++r) {
        length[r] = sqrtf(rows[r][0] * rows[r][0] + rows[r][1] * rows[r][1] + rows[r][2] * rows[r][2]);
        degenerate |= length[r] == 0.0f || std::isnan(length[r]);
    }
    out.scale = {length[0], length[1], length[2]};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.rot.m[r][c] = degenerate ? (r == c ? 1.0f : 0.0f) : rows[r][c] / length[r];
}

} // namespace

Vector3 LocalTransform::transform_point(const LocalTransform &t, const Vector3 &p) {
    const float x = p.x * t.scale.x, y = p.y * t.scale.y, z = p.z * t.scale.z;
    const float(&r)[3][3] = t.rot.m;
    return {t.pos.x + x * r[0][0] + y * r[1][0] + z * r[2][0],
            t.pos.y + x * r[0][1] + y * r[1][1] + z * r[2][1],
            t.pos.z + x * r[0][2] + y * r[1][2] + z * r[2][2]};
}

LocalTransform LocalTransform::multiply(const LocalTransform &child, const LocalTransform &parent) {
    Matrix3x3 c, p, product;
    const float cs[3] = {child.scale.x, child.scale.y, child.scale.z};
    const float ps[3] = {parent.scale.x, parent.scale.y, parent.scale.z};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            c.m[r][k] = child.rot.m[r][k] * cs[r];
            p.m[r][k] = parent.rot.m[r][k] * ps[r];
        }
    math::multiply_matrix3x3(&product, c, p);
    LocalTransform out;
    split_rows(product.m, out);
    out.pos = transform_point(parent, child.pos);
    return out;
}

LocalTransform LocalTransform::from_matrix4x4(const Matrix4x4 &m) {
    const float rows[3][3] = {{m.m[0][0], m.m[0][1], m.m[0][2]},
                              {m.m[1][0], m.m[1][1], m.m[1][2]},
                              {m.m[2][0], m.m[2][1], m.m[2][2]}};
    LocalTransform out;
    split_rows(rows, out);
    out.pos = {m.m[3][0], m.m[3][1], m.m[3][2]};
    return out;
}

} // namespace tarrowen
