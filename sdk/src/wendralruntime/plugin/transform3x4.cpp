/*
 * Composes, applies and inverts affine transforms held as three axis rows and a translation row,
 * with points treated as row vectors. Matrices come in as sixteen row-major floats, are worked on
 * as 4x4 rows and leave through one shared helper that keeps the first three columns. Nothing here
 * keeps state between calls.
 */
#include "wendralruntime/plugin/transform3x4.h"

#include <cmath>
#include <utility>

namespace wendral_plugin {

using Ostra::Vec3f;

// The rows and translation of other are themselves carried through this transform's rows, and t is
// added to the translation alone. If this doubles and moves by (1, 0, 0) and other moves by (3, 0,
// 0), the result moves by 2 * 3 + 1 = 7 on x.
Transform3x4 &Transform3x4::multiply(Transform3x4 &out, const Transform3x4 &other) const {
    auto linear = [this](const Vec3f &v) {
        return Vec3f{v.x * r0.x + v.y * r1.x + v.z * r2.x, v.x * r0.y + v.y * r1.y + v.z * r2.y,
                     v.x * r0.z + v.y * r1.z + v.z * r2.z};
    };
    // Computed into a temporary so that out may be this transform or the other.
    Transform3x4 result;
    result.r0 = linear(other.r0);
    result.r1 = linear(other.r1);
    result.r2 = linear(other.r2);
    const Vec3f moved = linear(other.t);
    result.t = Vec3f{moved.x + t.x, moved.y + t.y, moved.z + t.z};
    out = result;
    return out;
}

Vec3f Transform3x4::transform_direction(const Vec3f &d) const {
    return Vec3f{d.x * r0.x + d.y * r1.x + d.z * r2.x, d.x * r0.y + d.y * r1.y + d.z * r2.y,
                 d.x * r0.z + d.y * r1.z + d.z * r2.z};
}

Vec3f Transform3x4::transform_point(const Vec3f &p) const {
    const Vec3f v = transform_direction(p);
    return Vec3f{v.x + t.x, v.y + t.y, v.z + t.z};
}

namespace {
// Dropping the fourth column loses nothing for an affine matrix, where it is (0, 0, 0, 1), and the
// inverse has the same one.
Transform3x4 from_rows(const float (*m)[4]) {
    Transform3x4 out;
    out.r0 = Vec3f{m[0][0], m[0][1], m[0][2]};
    out.r1 = Vec3f{m[1][0], m[1][1], m[1][2]};
    out.r2 = Vec3f{m[2][0], m[2][1], m[2][2]};
    out.t = Vec3f{m[3][0], m[3][1], m[3][2]};
    return out;
}
} // namespace

Transform3x4 Transform3x4::from_matrix4x4(const float *m) {
    float rows[4][4];
    for (int i = 0; i < 16; ++i)
        rows[i / 4][i % 4] = m[i];
    return from_rows(rows);
}

Transform3x4 Transform3x4::inverse_of_matrix4x4(const float *m) {
    float a[4][4], inv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 16; ++i)
        a[i / 4][i % 4] = m[i];
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        // The translation row competes as well: for a matrix that doubles and moves by (4, 0, 0),
        // row 3 wins column 0 with 4 against 2. The inverse still comes out as rows of 0.5 and a
        // translation of (-2, 0, 0).
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (a[pivot][column] == 0.0f) break;
        for (int k = 0; k < 4; ++k) {
            std::swap(a[column][k], a[pivot][k]);
            std::swap(inv[column][k], inv[pivot][k]);
        }
        const float scale = 1.0f / a[column][column];
        for (int k = 0; k < 4; ++k) {
            a[column][k] *= scale;
            inv[column][k] *= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            // Saved first, because the loop below overwrites a[row][column] when k reaches column.
            const float f = a[row][column];
            for (int k = 0; k < 4; ++k) {
                a[row][k] -= f * a[column][k];
                inv[row][k] -= f * inv[column][k];
            }
        }
    }
    return from_rows(inv);
}

} // namespace wendral_plugin
