/*
 * Checks the math helpers' quaternion-to-matrix conversion and 3x3 product, element by element,
 * against matrices written out by hand.
 */
#include "foundation/utility/math_helpers.h"

#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

void expect_rows(const Matrix3x3 &m, const Matrix3x3 &expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-6f) << "row " << r << ", column " << c;
}

const Matrix3x3 IDENTITY = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix3x3 QUARTER_TURN_Z = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};

} // namespace

TEST(RotationMatrix, FromQuaternionDividesOutTheLength) {
    // The all-zero quaternion has no length to divide by and must still give the identity.
    const Quaternion identities[] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, -1}};
    for (const Quaternion &q : identities) {
        Matrix3x3 m;
        EXPECT_EQ(math::matrix3x3_from_quaternion(&m, q), &m);
        expect_rows(m, IDENTITY);
    }
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, {0, 0, 0.70710678f, 0.70710678f});
    expect_rows(m, QUARTER_TURN_Z);
    // The squared length is 18, so element [0][1] is 2 * 3 * 3 / 18 = 1; undivided it would be 18.
    math::matrix3x3_from_quaternion(&m, {0, 0, 3, 3});
    expect_rows(m, QUARTER_TURN_Z);
}

TEST(RotationMatrix, ProductAppliesTheLeftFactorFirst) {
    Matrix3x3 m;
    EXPECT_EQ(math::multiply_matrix3x3(&m, QUARTER_TURN_Z, IDENTITY), &m);
    expect_rows(m, QUARTER_TURN_Z);
    math::multiply_matrix3x3(&m, QUARTER_TURN_Z, QUARTER_TURN_Z);
    expect_rows(m, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}});

    // x turns to y about z, then y to z about x.
    const Matrix3x3 quarter_turn_x = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    // Row 0 of the product is (0, 1, 0) times the second matrix, which picks its row 1, (0, 0, 1).
    // With the factors swapped, [0][2] would be 0.
    math::multiply_matrix3x3(&m, QUARTER_TURN_Z, quarter_turn_x);
    EXPECT_EQ(m.m[0][2], 1.0f);

    // The output may be an input.
    Matrix3x3 a = QUARTER_TURN_Z;
    // Without a copy of the input, [0][0] would become -1 first, and [0][1] would then read it and
    // give -1 instead of 0.
    math::multiply_matrix3x3(&a, a, a);
    expect_rows(a, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}});
}
