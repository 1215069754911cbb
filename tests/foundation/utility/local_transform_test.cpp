/*
 * Checks that composing local transforms, turning them into 4x4 matrices and recovering them from
 * matrices agree with one another. The inputs are built from an angle about z, a position and a
 * scale, and the results are compared as matrices or float by float. Row vectors are used, so in a
 * product the child stands to the left of the parent.
 */
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

// Row i is the image of axis i: at 90 degrees row 0 is about {0, 1, 0}, so x turns onto y.
LocalTransform make(float degrees_z, Vector3 pos, Vector3 scale) {
    const float a = degrees_z * 3.14159265358979f / 180.0f, c = cosf(a), s = sinf(a);
    return {{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}, pos, scale};
}

void expect_matrix_near(const Matrix4x4 &a, const Matrix4x4 &b, const char *what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// Walks rotation (9), position (3) and scale (3) as one array, so it depends on these 15 floats
// lying in that order without padding.
void expect_all_finite(const LocalTransform &t, const char *what) {
    const float *v = &t.rot.m[0][0];
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(std::isfinite(v[i])) << what << " value " << i;
}

// Composition must agree with the product of the two matrices, scale and all.
TEST(LocalTransform, MultiplyIsTheMatrixProduct) {
    struct Case {
        const char *what;
        LocalTransform child, parent;
    } cases[] = {
        {"unit scales", make(30, {1, 2, 3}, {1, 1, 1}), make(45, {-4, 0, 1}, {1, 1, 1})},
        {"non-uniform child under a rotated parent", make(0, {1, 0, 0}, {1, 2, 3}),
         make(90, {0, 0, 5}, {2, 2, 2})},
        {"non-uniform parent", make(20, {0, 1, 0}, {1, 1, 1}), make(-60, {3, 3, 3}, {0.5f, 4, 1})},
    };
    for (const Case &c : cases) {
        const LocalTransform r = LocalTransform::multiply(c.child, c.parent);
        // The non-uniform parent stretches a child turned by 20 degrees, which leaves rows that
        // are no longer perpendicular. The matrices match because the result keeps that shear in
        // its rotation rows.
        expect_matrix_near(
            matrix4x4_from_local_transform(r),
            math::multiply(matrix4x4_from_local_transform(c.child), matrix4x4_from_local_transform(c.parent)),
            c.what);
    }
    // The parent's uniform scale 2 turns the child's {1, 2, 3} into {2, 4, 6}.
    const LocalTransform r = LocalTransform::multiply(cases[1].child, cases[1].parent);
    EXPECT_NEAR(r.scale.x, 2, 1e-6f);
    EXPECT_NEAR(r.scale.y, 4, 1e-6f);
    EXPECT_NEAR(r.scale.z, 6, 1e-6f);
    EXPECT_NEAR(r.pos.y, 2, 1e-6f); // the child's x offset, scaled and turned onto y
}

// A zero scale leaves no direction to divide out: the axis keeps scale 0 and the rotation
// becomes the identity, with nothing turning into NaN.
TEST(LocalTransform, DegenerateAxesGiveTheIdentityRotation) {
    const float nan = std::nanf("");
    struct Case {
        const char *what;
        LocalTransform t;
        Vector3 scale;
    };
    const Case cases[] = {
        {"zero child scale",
         LocalTransform::multiply(make(30, {1, 2, 3}, {1, 0, 1}), make(45, {}, {2, 2, 2})),
         {2, 0, 2}},
        {"zero parent scale",
         LocalTransform::multiply(make(30, {1, 2, 3}, {1, 1, 1}), make(45, {}, {0, 0, 0})),
         {0, 0, 0}},
        {"zero matrix row",
         LocalTransform::from_matrix4x4({{{0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 3, 0}, {4, 5, 6, 1}}}),
         {2, 0, 3}},
    };
    for (const Case &c : cases) {
        expect_all_finite(c.t, c.what);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(c.t.rot.m[r][k], r == k ? 1.0f : 0.0f) << c.what;
        EXPECT_NEAR(c.t.scale.x, c.scale.x, 1e-6f) << c.what;
        // The expected y scale is 0 in all three cases, so it is compared exactly, while x and z
        // may carry rounding.
        EXPECT_EQ(c.t.scale.y, c.scale.y) << c.what;
        EXPECT_NEAR(c.t.scale.z, c.scale.z, 1e-6f) << c.what;
    }
    const LocalTransform with_nan =
        LocalTransform::from_matrix4x4({{{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    // Dividing row 0 by a NaN length would spread NaN to m[0][1], so a 0 there shows that the row
    // was replaced.
    EXPECT_EQ(with_nan.rot.m[1][1], 1.0f);
    EXPECT_EQ(with_nan.rot.m[0][1], 0.0f);
}

TEST(LocalTransform, FromMatrixUndoesTheMatrix) {
    // No scale is 0 here: a zero axis would replace the rotation by the identity, which cannot be
    // undone.
    const LocalTransform t = make(-70, {7, 8, 9}, {2, 0.5f, 3});
    const LocalTransform back = LocalTransform::from_matrix4x4(matrix4x4_from_local_transform(t));
    const float *a = &t.rot.m[0][0], *b = &back.rot.m[0][0];
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
}

} // namespace
