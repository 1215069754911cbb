/*
 * Checks the math helpers against values worked out by hand and against properties such as a
 * matrix times its inverse giving the identity. Matrices work on row vectors: row i is the image
 * of axis i, and row 3 holds the translation. A quaternion and its negative are the same rotation,
 * and the conversions differ in which of the two they return, so some tests fix the sign and
 * others allow for it. Exact comparisons stand where the inputs leave no rounding.
 */
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::math;

namespace {

const float DEG = 3.14159265358979f / 180.0f;

// Compares component by component, so q and -q count as different here although they rotate alike.
void expect_near(const Quaternion &q, float x, float y, float z, float w, const char *what) {
    EXPECT_NEAR(q.x, x, 1e-6f) << what;
    EXPECT_NEAR(q.y, y, 1e-6f) << what;
    EXPECT_NEAR(q.z, z, 1e-6f) << what;
    EXPECT_NEAR(q.w, w, 1e-6f) << what;
}

Matrix3x3 rotation_z(float degrees) {
    float c = cosf(degrees * DEG), s = sinf(degrees * DEG);
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

// Multiplies row i by scale[i], which scales before the rotation; a 0 in `scale` gives a zero row.
Matrix4x4 to4x4(const Matrix3x3 &r, float scale[3]) {
    Matrix4x4 m = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r.m[i][j] * scale[i];
    m.m[3][3] = 1;
    return m;
}

// Rotates a row vector by q (v' = q v q*).
Vector3 rotate(const Quaternion &q, Vector3 v) {
    Vector3 u = {q.x, q.y, q.z};
    auto cross = [](Vector3 a, Vector3 b) {
        return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // With t = 2(u x v) the product becomes v + w t + u x t, which holds for a unit q. For 90
    // degrees about z, v = {1, 0, 0} gives t = {0, 1.414, 0} and u x t = {-1, 0, 0}, so the result
    // is {0, 1, 0}.
    Vector3 t = cross(u, v);
    t = {2 * t.x, 2 * t.y, 2 * t.z};
    Vector3 c = cross(u, t);
    return {v.x + q.w * t.x + c.x, v.y + q.w * t.y + c.y, v.z + q.w * t.z + c.z};
}

} // namespace

TEST(MathHelpers, QuaternionsFromMatrices) {
    Matrix3x3 identity3 = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Matrix4x4 identity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The identity shows the sign conventions: both general conversions return w = -1, the pose
    // conversion returns w = 1.
    expect_near(quaternion_from_matrix4x4(identity4), 0, 0, 0, -1, "4x4 identity");
    expect_near(quaternion_from_matrix3x3(identity3), 0, 0, 0, -1, "3x3 identity");
    expect_near(pose_quaternion_from_matrix3x3(identity3), 0, 0, 0, 1, "pose identity");

    // A quaternion holds half the angle, so 30 degrees needs the sine and cosine of 15. The trace
    // is 1 + 2 cos 30 = 2.73 there and 1 + 2 cos 144 = -0.62 in the second case, which leads to
    // the other branch and to the opposite sign.
    float s15 = sinf(15 * DEG), c15 = cosf(15 * DEG);
    expect_near(quaternion_from_matrix3x3(rotation_z(30)), 0, 0, -s15, -c15, "trace branch");
    expect_near(quaternion_from_matrix3x3(rotation_z(144)), 0, 0, sinf(72 * DEG), cosf(72 * DEG),
                "axis branch");

    float unit[3] = {1, 1, 1}, scaled[3] = {2, 3, 4}, flat[3] = {1, 0, 1};
    Quaternion plain = quaternion_from_matrix4x4(to4x4(rotation_z(30), unit));
    // The row lengths 2, 3 and 4 must be divided out, which leaves the same quaternion as the
    // unscaled matrix. With a zero row there is no length to divide by, and the result is the
    // identity with w = 1, not the -1 that an identity matrix gives.
    Quaternion from_scaled = quaternion_from_scaled_matrix4x4(to4x4(rotation_z(30), scaled));
    expect_near(from_scaled, plain.x, plain.y, plain.z, plain.w, "scaled rows");
    expect_near(quaternion_from_scaled_matrix4x4(to4x4(rotation_z(30), flat)), 0, 0, 0, 1, "zero row");
}

TEST(MathHelpers, PoseQuaternionBranchesAllRotateLikeTheMatrix) {
    // Each branch of the pose form: by rotations whose diagonal picks it.
    Quaternion axes[] = {
        {0, 0, 0, 1},                           // m22 >= 0, m00 >= -m11
        {0, 0, sinf(80 * DEG), cosf(80 * DEG)}, // m22 >= 0, m00 < -m11
        {sinf(80 * DEG), 0, 0, cosf(80 * DEG)}, // m22 < 0, m00 > m11
        {0, sinf(80 * DEG), 0, cosf(80 * DEG)}, // m22 < 0, m00 <= m11
    };
    // Half angles of 80 degrees mean turns of 160: the diagonal is 1 for the turning axis and cos
    // 160 = -0.94 for the other two, which selects the branch.
    for (const Quaternion &q : axes) {
        // The row-vector matrix of q: row i is the image of axis i.
        Vector3 rows[3] = {rotate(q, {1, 0, 0}), rotate(q, {0, 1, 0}), rotate(q, {0, 0, 1})};
        Matrix4x4 m = {{{rows[0].x, rows[0].y, rows[0].z, 0},
                        {rows[1].x, rows[1].y, rows[1].z, 0},
                        {rows[2].x, rows[2].y, rows[2].z, 0},
                        {5, 6, 7, 1}}};
        Pose p = pose_from_matrix4x4(m);
        // A negative dot product means that the branch returned -q, the same rotation, so the
        // expected values are negated as well.
        float sign =
            (p.rotation.w * q.w + p.rotation.x * q.x + p.rotation.y * q.y + p.rotation.z * q.z) < 0 ? -1 : 1;
        expect_near(p.rotation, sign * q.x, sign * q.y, sign * q.z, sign * q.w, "pose branch");
        EXPECT_EQ(p.position.x, 5);
        EXPECT_EQ(p.position.z, 7);
    }
}

TEST(MathHelpers, QuaternionFromEulerComposesInOppositeOrders) {
    float a = 0.3f, b = -0.7f, c = 1.1f;
    Quaternion xyz = quaternion_from_euler(Vector3{a, b, c});
    // Single axes agree with the axis quaternions.
    expect_near(quaternion_from_euler(Vector3{a, 0, 0}), sinf(a / 2), 0, 0, cosf(a / 2), "x");
    // The form with three floats takes its angles in the order z, y, x: the third turns about x,
    // the first about z.
    expect_near(quaternion_from_euler(0, 0, a), sinf(a / 2), 0, 0, cosf(a / 2), "roll");
    expect_near(quaternion_from_euler(a, 0, 0), 0, 0, sinf(a / 2), cosf(a / 2), "yaw");
    // q_x(a) q_y(b) q_z(c) against q_z(c) q_y(b) q_x(a): the same factors in reverse.
    Quaternion zyx = quaternion_from_euler(c, b, a);
    // Both quaternions have the same angle on each axis, so a difference can come just from the
    // order of the factors.
    EXPECT_GT(fabsf(xyz.x - zyx.x) + fabsf(xyz.y - zyx.y), 1e-3f);
    Quaternion reversed = quaternion_from_euler(Vector3{-a, -b, -c});
    // Conjugate of q_z(c) q_y(b) q_x(a) is q_x(-a) q_y(-b) q_z(-c).
    expect_near(reversed, -zyx.x, -zyx.y, -zyx.z, zyx.w, "conjugate");
}

TEST(MathHelpers, Inverse) {
    Matrix4x4 diagonal = {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 1}}};
    Matrix4x4 r = inverse(diagonal);
    // Powers of two have exact reciprocals, so no tolerance is needed.
    EXPECT_EQ(r.m[0][0], 0.5f);
    EXPECT_EQ(r.m[1][1], 0.25f);
    EXPECT_EQ(r.m[2][2], 0.125f);
    EXPECT_EQ(r.m[3][3], 1.0f);

    // A permutation needs row swaps and inverts exactly to its transpose.
    Matrix4x4 permutation = {{{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}}};
    r = inverse(permutation);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.m[i][j], permutation.m[j][i]) << i << "," << j;

    // The elimination stops at the first zero pivot.
    Matrix4x4 singular = {{{0, 1, 2, 3}, {0, 5, 6, 7}, {0, 9, 1, 2}, {0, 3, 4, 5}}};
    // Column 0 is all zeros, so no row swap can supply a pivot. The result is then the plain
    // identity, and a caller cannot tell it from the inverse of an identity matrix.
    r = inverse(singular);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.m[i][j], i == j ? 1.0f : 0.0f);

    Matrix4x4 pose = {{{0, 1, 0, 0}, {-2, 0, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    r = inverse(pose);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // One cell of pose times its inverse, which must be the identity; the pose combines a
            // turn, a scale of 2 and a translation.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += pose.m[i][k] * r.m[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-6f);
        }
}

TEST(MathHelpers, LocalTransformAndBoxes) {
    LocalTransform t = {{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {7, 8, 9}, {2, 3, 4}};
    Matrix4x4 m = matrix4x4_from_local_transform(t);
    Matrix4x4 expected = {{{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {7, 8, 9, 1}}};
    // Each rotation row is multiplied by its own scale: {-1, 0, 0} times 3 gives {-3, 0, 0}. The
    // byte comparison also tells -0 from 0, so the zero cells must come out positive.
    EXPECT_EQ(memcmp(&m, &expected, sizeof m), 0);

    OrientedBox box = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {-1, 0, 0}, {3, 2, 2}};
    // The centre of {-1, 0, 0} and {3, 2, 2} is {1, 1, 1}. It moves into the pose, and the bounds
    // become the half sizes {2, 1, 1} on both sides of zero.
    OrientedBox obb = obb_from_box(box);
    EXPECT_EQ(obb.pose.m[3][0], 1);
    EXPECT_EQ(obb.pose.m[3][1], 1);
    EXPECT_EQ(obb.pose.m[3][2], 1);
    EXPECT_EQ(obb.pose.m[3][3], 1);
    EXPECT_EQ(obb.max.x, 2);
    EXPECT_EQ(obb.max.y, 1);
    EXPECT_EQ(obb.min.x, -2);
    EXPECT_EQ(obb.min.z, -1);

    // The centre moves along the pose's own axes.
    box.pose = {{{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    obb = obb_from_box(box);
    // The centre {1, 1, 1} adds each row once: {0, 2, 0} + {-1, 0, 0} + {0, 0, 1} moves {10, 0, 0}
    // to {9, 2, 1}. Row 0 keeps its length 2, so the scale stays in the pose.
    EXPECT_EQ(obb.pose.m[3][0], 10 - 1);
    EXPECT_EQ(obb.pose.m[3][1], 2);
    EXPECT_EQ(obb.pose.m[3][2], 1);
    EXPECT_EQ(obb.pose.m[0][1], 2);
}

TEST(MathHelpers, MergingOrientedBoxes) {
    const OrientedBox a = {
        {{{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 5, 0, 1}}}, {-1, -2, 0}, {3, 2, 4}};
    // The corner index is a bit mask: 5 is binary 101, so x and z take the maximum and y the
    // minimum. The local corner {3, -2, 4} becomes 3 * {0, 2, 0} - 2 * {-1, 0, 0} + 4 * {0, 0, 1}
    // + {10, 5, 0} = {12, 11, 4}.
    const Vector3 c = oriented_box_corner(a, 5); // max x, min y, max z
    EXPECT_EQ(c.x, 10 + 2);
    EXPECT_EQ(c.y, 5 + 6);
    EXPECT_EQ(c.z, 4);

    // Into itself under the inverse of its own pose: the same bounds, the same pose.
    const OrientedBox same = merge_oriented_box(a, inverse(a.pose), a);
    EXPECT_EQ(memcmp(&same.pose, &a.pose, sizeof a.pose), 0);
    const float got[6] = {same.min.x, same.min.y, same.min.z, same.max.x, same.max.y, same.max.z};
    const float want[6] = {-1, -2, 0, 3, 2, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << i;

    // A degenerate box widens the bounds just to its one point.
    OrientedBox point = a;
    point.pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    point.min = point.max = {20, 30, -5};
    // The second argument is the identity here, so {20, 30, -5} counts directly in a's own axes.
    // Sides that the point does not pass, such as min x and max z, stay as they were.
    const OrientedBox wide = merge_oriented_box(a, point.pose, point);
    EXPECT_EQ(wide.min.x, -1);
    EXPECT_EQ(wide.max.x, 20);
    EXPECT_EQ(wide.max.y, 30);
    EXPECT_EQ(wide.min.z, -5);
    EXPECT_EQ(wide.max.z, 4);
}

TEST(MathHelpers, QuaternionValidity) {
    // The tolerance lies between these two errors, 0.00009 and 0.0002.
    EXPECT_TRUE(is_unit_quaternion({0, 0, 0, 1.00009f}));
    EXPECT_FALSE(is_unit_quaternion({0, 0, 0, 1.0002f}));
    EXPECT_FALSE(is_unit_quaternion({NAN, 0, 0, 1}));
    // The square of 1e30 overflows a float, so a check through the squared length would refuse
    // this finite value.
    EXPECT_TRUE(is_finite_quaternion(Vector4{1e30f, 0, 0, 5}));
    EXPECT_FALSE(is_finite_quaternion(Vector4{0, INFINITY, 0, 0}));
}

TEST(MathHelpers, FractalNoise) {
    // With one octave the persistence has no effect: 0.3 here and 7 below give the same value.
    EXPECT_NEAR(fractal_noise(0, 0.3f, 1, 0), 0.8935742f, 1e-6f);
    EXPECT_NEAR(fractal_noise(0, 7, 1, 0), 0.8935742f, 1e-6f);
    EXPECT_NEAR(fractal_noise(0.5f, 0.5f, 1, 0), 0.4768006f, 1e-6f);
    // Zero octaves give NaN, so a caller needs at least one.
    EXPECT_TRUE(std::isnan(fractal_noise(0.5f, 0.5f, 0, 0)));
    // Persistence 0 weighs only the first octave.
    EXPECT_EQ(fractal_noise(0.37f, 0, 5, 3), fractal_noise(0.37f, 0.5f, 1, 3));
    float v = fractal_noise(-12.75f, 0.5f, 6, 0xFFFFFFF0u);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    EXPECT_FALSE(std::isnan(fractal_noise(3e10f, 0.5f, 3, 1))); // beyond 32-bit lattice cells
}

TEST(MathHelpers, RelativeQuaternionLengthIsTheRatioOfLengths) {
    struct Case {
        Quaternion a, b;
        float expected;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f},
        {{0, 0, 0, 1}, {0.6f, 0, 0, 0.8f}, 1.0f},       // any unit rotation from the identity
        {{0, 0, 0, 2}, {0, 0, 0, 1}, 0.5f},             // a long `a` shrinks the step
        {{1, 2, 2, 0}, {0, 3, 0, 4}, 5.0f / 3.0f},      // different axes: only the lengths count
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, 0.0f}, // a zero sample
        {{0, 0, 0, 0}, {0, 0, 3, 4}, 0.0f},             // a zero `a` gives 0, not infinity
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
        {{-0.001f, 0, 0, 0}, {0, 0, 0, 1}, 1000.0f},
    };
    // The result is |b| / |a|: {1, 2, 2, 0} has length 3 and {0, 3, 0, 4} has length 5, which
    // gives 5/3. The tolerance grows with the expected value, and its fixed part leaves room where
    // 0 is expected.
    for (const Case &c : cases)
        EXPECT_NEAR(relative_quaternion_length(c.a, c.b), c.expected, c.expected * 1e-5f + 1e-7f)
            << c.a.x << " " << c.a.y << " " << c.a.z << " " << c.a.w;
}
