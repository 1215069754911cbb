/*
 * Checks the script `Matrix4x4` module and `Matrix4x4Box` by evaluating Lua expressions and
 * comparing the printed matrices. A matrix prints as four rows: the x, y and z axes, then the
 * translation. Twelve numbers fill the first three columns of those rows, and the fourth column
 * becomes 0, 0, 0, 1. Tests that change a matrix work on a copy, because the setters write in
 * place and the globals are shared by the cases of a test.
 */
#include "script_math_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

class ScriptMatrix4x4Test : public ScriptMathTest {};

namespace {
// The identity as the fixture prints it; the comparison is by text, so spacing and number format
// count.
const char *const IDENTITY_TEXT = "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 0, 0, 0, 1]";
}

// Points are transformed as row vectors: each coordinate scales its axis row, and the translation
// row is added at the end.
TEST_F(ScriptMatrix4x4Test, ConstructionAndPointTransforms) {
    // `m` is a pure translation, so a transform with translation and one without differ by exactly
    // (5, 6, 7).
    ASSERT_EQ(run("m = Matrix4x4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7)\n"
                  "scale2 = Matrix4x4(2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0)"),
              "");
    // In the turned case (1, 2, 3) becomes 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 2) + (1, 2,
    // 3) = (-1, 3, 9). Scaling after a move scales the move too, so a translation of 1 times
    // `scale2` ends at 2. The inverse of scale (2, 4, 8) with translation (2, 4, 8) has reciprocal
    // scales and the translation -2 / 2, -4 / 4, -8 / 8. Eleven numbers are an error; a missing
    // one is not filled with zero.
    expect_cases({
        {"m, Matrix4x4.from_elements(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 5, 6, 7, 1] | [1, 2, 3, 0; 4, 5, 6, 0; 7, 8, 9, 0; 10, 11, "
         "12, 1]"},
        {"Matrix4x4.to_elements(m)", "1 | 0 | 0 | 0 | 1 | 0 | 0 | 0 | 1 | 5 | 6 | 7"},
        {"Matrix4x4.transform(m, Vector3(1, 1, 1)), Matrix4x4.transform_without_translation(m, Vector3(1, 1, "
         "1))",
         "(6, 7, 8) | (1, 1, 1)"},
        {"Matrix4x4.transform(Matrix4x4(0, 1, 0, -1, 0, 0, 0, 0, 2, 1, 2, 3), Vector3(1, 2, 3))",
         "(-1, 3, 9)"},
        {"Matrix4x4.zero()", "[0, 0, 0, 0; 0, 0, 0, 0; 0, 0, 0, 0; 0, 0, 0, 0]"},
        {"Matrix4x4.identity()", IDENTITY_TEXT},
        {"Matrix4x4.from_translation(Vector3(1, 2, 3))", "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        {"Matrix4x4.from_axes(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(10, 11, 12))",
         "[1, 2, 3, 0; 4, 5, 6, 0; 7, 8, 9, 0; 10, 11, 12, 1]"},
        {"Matrix4x4.from_quaternion_position(Quaternion.from_elements(0, 0, 0, 2), Vector3(1, 2, 3))",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        // Products apply left to right: translate, scale, translate.
        {"Matrix4x4.multiply(Matrix4x4.from_translation(Vector3(1, 0, 0)), scale2)",
         "[2, 0, 0, 0; 0, 2, 0, 0; 0, 0, 2, 0; 2, 0, 0, 1]"},
        {"Matrix4x4.multiply(Matrix4x4.from_translation(Vector3(1, 0, 0)), scale2, "
         "Matrix4x4.from_translation(Vector3(0, 1, 0)))",
         "[2, 0, 0, 0; 0, 2, 0, 0; 0, 0, 2, 0; 2, 1, 0, 1]"},
        {"Matrix4x4.inverse(Matrix4x4(2, 0, 0, 0, 4, 0, 0, 0, 8, 2, 4, 8))",
         "[0.5, 0, 0, 0; 0, 0.25, 0, 0; 0, 0, 0.125, 0; -1, -1, -1, 1]"},
        {"Matrix4x4.copy(m), Matrix4x4.equal(m, Matrix4x4.copy(m)), Matrix4x4.equal(m, Matrix4x4.identity())",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 5, 6, 7, 1] | true | false"},
        {"Matrix4x4(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)", "error: number expected"},
        {"Matrix4x4.transform(Vector3(1, 1, 1), Vector3(1, 1, 1))", "error: Matrix4x4 expected"},
    });
}

// Quaternion elements come in the order x, y, z, w, and `Matrix4x4.from_quaternion` and
// `Quaternion.matrix4x4` agree on the zero quaternion.
TEST_F(ScriptMatrix4x4Test, RotationMatricesOfQuaternions) {
    // For (0.6, 0, 0, 0.8) the y axis becomes (0, 1 - 2 * 0.36, 2 * 0.6 * 0.8) = (0, 0.28, 0.96).
    // The two fractions are compared with a tolerance because f32 does not hold them exactly.
    expect_cases({
        // The length of the quaternion is divided out; the zero quaternion gives the identity.
        {"Matrix4x4.from_quaternion(Quaternion.from_elements(0, 0, 0, 2))", IDENTITY_TEXT},
        {"Matrix4x4.from_quaternion(Quaternion.from_elements(0, 0, 0, 0))", IDENTITY_TEXT},
        {"Quaternion.matrix4x4(Quaternion.from_elements(0, 0, 0, 0))", IDENTITY_TEXT},
        // Half turn about z: the x and y axes flip.
        {"Matrix4x4.from_quaternion(Quaternion.from_elements(0, 0, 1, 0))",
         "[-1, 0, 0, 0; 0, -1, 0, 0; 0, 0, 1, 0; 0, 0, 0, 1]"},
        // (x, 0, 0, w) with positive x and w turns y towards z.
        {"(function() local y = Matrix4x4.y(Quaternion.matrix4x4(Quaternion.from_elements(0.6, 0, 0, 0.8)))\n"
         "  return y.x, near(y.y, 0.28), near(y.z, 0.96) end)()",
         "0 | true | true"},
    });
}

TEST_F(ScriptMatrix4x4Test, ElementsAndAxesByIndex) {
    // Twelve different values, so a mixed-up row, column or axis shows in the result.
    ASSERT_EQ(run("m = Matrix4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)"), "");
    // Indices start at 1, row before column: element (4, 1) is the translation's x, 10, and (1, 4)
    // is the filled-in 0. Right, forward and up are other names for x, y and z. Setting an axis
    // leaves the fourth column alone: the 9 written to (1, 4) is still there after `set_axis`
    // replaces the first three numbers of that row. Setting x, y and z likewise keeps the
    // translation.
    expect_cases({
        {"Matrix4x4.element(m, 4, 1), Matrix4x4.element(m, 2, 3), Matrix4x4.element(m, 1, 4)", "10 | 6 | 0"},
        {"Matrix4x4.element(m, 0, 1)", "error: => index 0 is less than minimal index value 1"},
        // The column is checked before the row.
        {"Matrix4x4.element(m, 5, 0)", "error: => index 0 is less than minimal index value 1"},
        {"Matrix4x4.element(m, 5, 1)", "error: => index 5 is greater than maximal index value 4"},
        {"Matrix4x4.set_element(m, 1, 5, 0)", "error: => index 5 is greater than maximal index value 4"},
        {"Matrix4x4.axis(m, 2), Matrix4x4.axis(m, 4)", "(4, 5, 6) | (10, 11, 12)"},
        {"Matrix4x4.axis(m, 5)", "error: => index 5 is greater than maximal index value 4"},
        {"Matrix4x4.set_axis(m, 0, Vector3(0, 0, 0))",
         "error: => index 0 is less than minimal index value 1"},
        {"Matrix4x4.x(m), Matrix4x4.right(m), Matrix4x4.y(m), Matrix4x4.forward(m), Matrix4x4.z(m), "
         "Matrix4x4.up(m)",
         "(1, 2, 3) | (1, 2, 3) | (4, 5, 6) | (4, 5, 6) | (7, 8, 9) | (7, 8, 9)"},
        {"Matrix4x4.translation(m)", "(10, 11, 12)"},
        {"(function() local a = Matrix4x4.copy(m)\n"
         "  Matrix4x4.set_element(a, 1, 4, 9) Matrix4x4.set_axis(a, 1, Vector3(-1, -2, -3))\n"
         "  Matrix4x4.set_element(a, 2, 2, 0) return a end)()",
         "[-1, -2, -3, 9; 4, 0, 6, 0; 7, 8, 9, 0; 10, 11, 12, 1]"},
        {"(function() local a = Matrix4x4.copy(m)\n"
         "  Matrix4x4.set_x(a, Vector3(1, 0, 0)) Matrix4x4.set_forward(a, Vector3(0, 1, 0))\n"
         "  Matrix4x4.set_up(a, Vector3(0, 0, 1)) Matrix4x4.set_translation(a, Vector3(0, 0, 0)) return a "
         "end)()",
         IDENTITY_TEXT},
        {"(function() local a = Matrix4x4.copy(m)\n"
         "  Matrix4x4.set_right(a, Vector3(2, 0, 0)) Matrix4x4.set_y(a, Vector3(0, 2, 0))\n"
         "  Matrix4x4.set_z(a, Vector3(0, 0, 2)) return a end)()",
         "[2, 0, 0, 0; 0, 2, 0, 0; 0, 0, 2, 0; 10, 11, 12, 1]"},
    });
}

// Scale is the length of each axis row, and rotation is what remains once the lengths are divided
// out.
TEST_F(ScriptMatrix4x4Test, RotationAndScale) {
    // `scaled` has a uniform scale of 2 and a translation, to show which of them a setter keeps;
    // `mirrored` has one axis reversed, which no rotation can produce.
    ASSERT_EQ(run("scaled = Matrix4x4(2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3)\n"
                  "mirrored = Matrix4x4(-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)"),
              "");
    // (0, 0, 0, -1) is the identity rotation with its sign reversed; q and -q turn alike, but the
    // text comparison fixes the sign. `set_rotation` drops the scale and keeps the translation.
    // For `mirrored` all three axes are negated, (-1, 1, 1) to (1, -1, -1), and then scaled by 2;
    // negating the zeros gives the -0 entries. Interpolation moves the translation in a straight
    // line, a quarter of (10, -4, 0) being (2.5, -1, 0), and half of a quarter turn matches a turn
    // by pi / 4.
    expect_cases({
        {"Matrix4x4.rotation(scaled), Matrix4x4.scale(Matrix4x4(0, 2, 0, -3, 0, 0, 0, 0, 4, 0, 0, 0))",
         "(0, 0, 0, -1) | (2, 3, 4)"},
        {"(function() local a = Matrix4x4.copy(scaled) Matrix4x4.set_rotation(a, Quaternion.identity()) "
         "return a end)()",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        {"(function() local a = Matrix4x4.identity() Matrix4x4.set_scale(a, Vector3(2, 3, 4)) return a "
         "end)()",
         "[2, 0, 0, 0; 0, 3, 0, 0; 0, 0, 4, 0; 0, 0, 0, 1]"},
        // A mirrored matrix comes out unmirrored.
        {"(function() local a = Matrix4x4.copy(mirrored) Matrix4x4.set_scale(a, Vector3(2, 2, 2)) return a "
         "end)()",
         "[2, -0, -0, 0; -0, -2, -0, 0; -0, -0, -2, 0; 0, 0, 0, 1]"},
        // A zero axis stays zero instead of turning into NaN.
        {"(function() local a = Matrix4x4(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)\n"
         "  Matrix4x4.set_scale(a, Vector3(2, 2, 2)) return a end)()",
         "[0, 0, 0, 0; 0, 2, 0, 0; 0, 0, 2, 0; 0, 0, 0, 1]"},
        // Scale is not interpolated: the axes come out of unit length.
        {"Matrix4x4.lerp(Matrix4x4(3, 0, 0, 0, 3, 0, 0, 0, 3, 1, 2, 3), Matrix4x4(3, 0, 0, 0, 3, 0, 0, 0, 3, "
         "1, 2, 3), 0.5)",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        {"Matrix4x4.lerp(Matrix4x4.identity(), Matrix4x4.from_translation(Vector3(10, -4, 0)), 0.25)",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 2.5, -1, 0, 1]"},
        {"(function() local a = Matrix4x4.lerp(Matrix4x4.identity(),\n"
         "    Matrix4x4.from_quaternion(Quaternion(Vector3(0, 0, 1), math.pi / 2)), 0.5)\n"
         "  local q = Quaternion(Vector3(0, 0, 1), math.pi / 4) local x = Matrix4x4.x(a)\n"
         "  return near(x.x, Quaternion.right(q).x), near(x.y, Quaternion.right(q).y) end)()",
         "true | true"},
    });
}

// Three levels of strictness meet here: reading a matrix argument, `is_valid` and
// `is_valid_for_physics`.
TEST_F(ScriptMatrix4x4Test, TextAndValidity) {
    // `to_string` leaves out the fourth column and ends each line, the last one too, with a
    // newline. Infinity makes `is_valid` false, but infinity times zero is NaN, which raises an
    // error while the argument is read, before `is_valid` can answer. Physics accepts scaled and
    // mirrored matrices as long as the axes are perpendicular and not zero: x (1, 0, 0) and y
    // (0.6, 0.8, 0) have dot product 0.6 and are refused.
    expect_cases({
        {"Matrix4x4.to_string(Matrix4x4.identity())",
         "x = [1, 0, 0]\ny = [0, 1, 0]\nz = [0, 0, 1]\nt = [0, 0, 0]\n"},
        {"Matrix4x4.to_string(Matrix4x4(1.5, 0, 0, 0, 1, 0, 0, 0, 1, -2, 1e+20, 0.25))",
         "x = [1.5, 0, 0]\ny = [0, 1, 0]\nz = [0, 0, 1]\nt = [-2, 1e+20, 0.25]\n"},
        {"Matrix4x4.is_valid(Matrix4x4.identity()), "
         "Matrix4x4.is_valid(Matrix4x4.from_translation(Vector3(math.huge, 0, 0)))",
         "true | false"},
        {"Matrix4x4.is_valid(Matrix4x4.multiply(Matrix4x4.from_translation(Vector3(math.huge, 0, 0)), "
         "Matrix4x4.zero()))",
         "error: Invalid float in get_matrix4x4."},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4.identity())", "true"},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4(0, 2, 0, -3, 0, 0, 0, 0, 4, 1, 2, 3))", "true"},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4(-1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0))", "true"},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4(1, 0, 0, 0.6, 0.8, 0, 0, 0, 1, 0, 0, 0))", "false"},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))", "false"},
        {"Matrix4x4.is_valid_for_physics(Matrix4x4.from_translation(Vector3(math.huge, 0, 0)))", "false"},
    });
}

// A box is a userdata of its own that holds sixteen floats, unlike the ring temporaries that the
// other matrix functions return.
TEST_F(ScriptMatrix4x4Test, Boxes) {
    // A box made without arguments holds the identity. `store` replaces all sixteen elements, so
    // after storing the zero matrix the bottom right one is 0 as well. Types are checked both
    // ways: a vector cannot be stored, and another kind of box cannot be unboxed as a matrix.
    expect_cases({
        {"Matrix4x4Box()", "box(1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 0, 0, 0, 1)"},
        {"Matrix4x4Box(Matrix4x4.from_translation(Vector3(1, 2, 3))):unbox()",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        {"(function() local b = Matrix4x4Box() b:store(Matrix4x4.zero()) return b end)()",
         "box(0, 0, 0, 0; 0, 0, 0, 0; 0, 0, 0, 0; 0, 0, 0, 0)"},
        {"Matrix4x4Box():store(Vector3(1, 2, 3))", "error: Matrix4x4 expected"},
        {"Matrix4x4Box.unbox(QuaternionBox())", "error: Matrix4x4Box expected"},
    });
}
