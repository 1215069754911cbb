/*
 * Runs Lua expressions against the script functions of Quaternion and QuaternionBox and compares
 * the printed results with exact text. run executes a chunk and returns an empty string on
 * success. expect_cases takes pairs of expression and expected text, where several results are
 * joined by ' | ' and a raised error reads 'error: ' and its message. Elements print in the order
 * x, y, z, w. Results that depend on rounding go through the Lua helper near, so the expected text
 * is just true.
 */
#include "script_math_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

// Adds nothing to the base; it only gives these tests a suite name of their own.
class ScriptQuaternionTest : public ScriptMathTest {};

// Half of the quarter turn goes into the elements: sin(pi/4) and cos(pi/4) are both 0.70710677 as
// floats, so z and w are equal. The same rotation is then read back as angles, as a rotated
// vector, as the three axes and as an axis with its angle.
TEST_F(ScriptQuaternionTest, QuarterTurnAboutZ) {
    // The cases below read q as a Lua global, so the test stops here if it could not be made.
    ASSERT_EQ(run("q = Quaternion(Vector3(0, 0, 1), math.pi / 2)"), "");
    // The axis results pin the convention: unrotated, right is +x, forward is +y and up is +z. A
    // quarter turn about z takes forward to -x and right to +y and leaves up alone. The axis from
    // decompose prints as 0.99999994, not 1, so a change in the order of the float operations can
    // break this text without being a real error.
    expect_cases({
        {"q, Quaternion.axis_angle(Vector3(0, 0, 1), math.pi / 2)",
         "(0, 0, 0.70710677, 0.70710677) | (0, 0, 0.70710677, 0.70710677)"},
        {"Quaternion.yaw(q), Quaternion.pitch(q), Quaternion.roll(q)", "1.5707964 | 0 | 0"},
        {"(function() local v = Quaternion.rotate(q, Vector3(1, 0, 0))\n"
         "  return near(v.x, 0), near(v.y, 1), near(v.z, 0) end)()",
         "true | true | true"},
        {"(function() local f, r, u = Quaternion.forward(q), Quaternion.right(q), Quaternion.up(q)\n"
         "  return near(f.x, -1), near(f.y, 0), near(r.x, 0), near(r.y, 1), u end)()",
         "true | true | true | true | (0, 0, 1)"},
        {"Quaternion.angle(q), Quaternion.decompose(q)", "1.5707964 | (0, 0, 0.99999994) | 1.5707964"},
    });
}

// from_elements stores its numbers as they are, without normalizing, which lets the cases use easy
// values: (0, 0, 3, 4) has norm 5 and normalizes to (0, 0, 0.6, 0.8). The inverse is the conjugate
// divided by the squared norm, so w = 2 gives 2 / 4 = 0.5. Its zeros print as -0 because the
// conjugate flips the sign of x, y and z.
TEST_F(ScriptQuaternionTest, AlgebraAndDegenerateInputs) {
    // Zero input has fixed answers: normalize and lerp give the identity, while inverse gives
    // zeros. lerp normalizes its result; halfway to a quarter turn is an eighth turn, with
    // sin(pi/8) = 0.38268343 in z. angle does not fold to the shorter way round, so w = -1 gives a
    // full 6.2831855. Quaternions are checked as Vector4 values, which is the type the error for a
    // Vector3 names. 1e300 is finite as a Lua number but too large for a float, so it is refused
    // just as infinity is.
    expect_cases({
        {"Quaternion.identity(), Quaternion.from_elements(1, 2, 3, 4)", "(0, 0, 0, 1) | (1, 2, 3, 4)"},
        {"Quaternion.to_elements(Quaternion.from_elements(1, 2, 3, 4))", "1 | 2 | 3 | 4"},
        // i j = k and i j k = -1; the arguments multiply in order (j i = -k).
        {"Quaternion.multiply(Quaternion.from_elements(1, 0, 0, 0), Quaternion.from_elements(0, 1, 0, 0))",
         "(0, 0, 1, 0)"},
        {"Quaternion.multiply(Quaternion.from_elements(0, 1, 0, 0), Quaternion.from_elements(1, 0, 0, 0))",
         "(0, 0, -1, 0)"},
        {"Quaternion.multiply(Quaternion.from_elements(1, 0, 0, 0), Quaternion.from_elements(0, 1, 0, 0),\n"
         "  Quaternion.from_elements(0, 0, 1, 0))",
         "(0, 0, 0, -1)"},
        {"Quaternion.equal(Quaternion.identity(), Quaternion.from_elements(0, 0, 0, 1)),\n"
         "  Quaternion.equal(Quaternion.identity(), Quaternion.from_elements(0, 0, 0, -1))",
         "true | false"},
        {"Quaternion.conjugate(Quaternion.from_elements(1, 2, 3, 4))", "(-1, -2, -3, 4)"},
        {"Quaternion.dot(Quaternion.from_elements(1, 2, 3, 4), Quaternion.from_elements(1, 1, 1, 1)),\n"
         "  Quaternion.norm(Quaternion.from_elements(0, 0, 3, 4))",
         "10 | 5"},
        {"Quaternion.normalize(Quaternion.from_elements(0, 0, 3, 4)), "
         "Quaternion.normalize(Quaternion.from_elements(0, 0, 0, 0))",
         "(0, 0, 0.6, 0.8) | (0, 0, 0, 1)"},
        {"Quaternion.inverse(Quaternion.from_elements(0, 0, 0, 2)), "
         "Quaternion.inverse(Quaternion.from_elements(0, 0, 0, 0))",
         "(-0, -0, -0, 0.5) | (-0, -0, -0, 0)"},
        {"(function() local q = Quaternion.from_elements(1, 2, 3, 4)\n"
         "  local x, y, z, w = Quaternion.to_elements(Quaternion.multiply(q, Quaternion.inverse(q)))\n"
         "  return near(x, 0), near(y, 0), near(z, 0), near(w, 1) end)()",
         "true | true | true | true"},
        {"Quaternion.lerp(Quaternion.identity(), Quaternion(Vector3(0, 0, 1), math.pi / 2), 0.5)",
         "(0, 0, 0.38268343, 0.92387956)"},
        // Between a and -a the shorter arc stays at -a.
        {"Quaternion.lerp(Quaternion.from_elements(0, 0, 3, 4), Quaternion.from_elements(0, 0, -3, -4), 0),\n"
         "  Quaternion.lerp(Quaternion.from_elements(0, 0, 3, 4), Quaternion.from_elements(0, 0, -3, -4), "
         "0.5)",
         "(0, 0, -0.6, -0.8) | (0, 0, -0.6, -0.8)"},
        {"Quaternion.lerp(Quaternion.from_elements(0, 0, 0, 0), Quaternion.from_elements(0, 0, 0, 0), 0.5)",
         "(0, 0, 0, 1)"},
        {"Quaternion.angle(Quaternion.from_elements(0, 0, 0, -1)), "
         "Quaternion.decompose(Quaternion.identity())",
         "6.2831855 | (1, 0, 0) | 0"},
        {"Quaternion.to_string(Quaternion.from_elements(0, 0.5, -2, 1))", "(0, 0.5, -2, 1)"},
        {"Quaternion.is_valid(Quaternion.identity()), "
         "Quaternion.is_valid(Quaternion.from_elements(math.huge, 0, 0, 1))",
         "true | false"},
        {"(function() local q = Quaternion.identity() Quaternion.set_xyzw(q, 1, 2, 3, 4) return q end)()",
         "(1, 2, 3, 4)"},
        {"Quaternion.rotate(Vector3(1, 0, 0), Vector3(1, 0, 0))", "error: Vector4 expected"},
        {"Quaternion(Vector3(0, 0, 1), 0 / 0)", "error: Invalid float in get_float."},
        // An angle past the f32 range would give NaN components: refused at the call.
        {"Quaternion(Vector3(0, 0, 1), math.huge)", "error: Invalid float in get_float."},
        {"Quaternion.from_yaw_pitch_roll(1e300, 0, 0)", "error: Invalid float in get_float."},
        {"Quaternion.from_yaw_pitch_roll(0, 0, -math.huge)", "error: Invalid float in get_float."},
        {"Quaternion.from_euler_angles_xyz(0, 1e300, 0)", "error: Invalid float in get_float."},
    });
}

// Quaternion arguments skip the float check: NaN flows through without an error.
TEST_F(ScriptQuaternionTest, NanPassesThroughQuaternionArguments) {
    // An infinite axis is accepted here. With angle 0 the sine is 0, and infinity times 0 is NaN,
    // so only x is spoiled; w is cos(0) = 1.
    ASSERT_EQ(run("q = Quaternion(Vector3(math.huge, 0, 0), 0)"), "");
    // is_valid is the way for a script to notice such a value. One NaN element is enough to make
    // all three components of a rotated vector NaN.
    expect_cases({
        {"q", "(nan, 0, 0, 1)"},
        {"Quaternion.is_valid(q), Quaternion.rotate(q, Vector3(1, 0, 0))", "false | (nan, nan, nan)"},
    });
}

// The units differ between the two constructors: from_euler_angles_xyz takes degrees,
// from_yaw_pitch_roll takes radians. The middle argument of from_yaw_pitch_roll is the one
// Quaternion.roll reads back, with Quaternion.pitch staying at 0. The round trip through degrees
// passes near a tolerance of 1e-4.
TEST_F(ScriptQuaternionTest, EulerAnglesAndLookRotations) {
    // (0, 0, 0, -1) and (0, 0, 0, 1) are the same rotation, yet the expected text tells them
    // apart: looking along +y computes the first, while a zero direction or a zero up falls back
    // to the second. from_matrix4x4 shows the same split. Axes scaled by 2, 3 and 4 with a
    // translation of (5, 6, 7) still give no rotation, and a matrix whose x axis is zero gives the
    // fallback.
    expect_cases({
        {"(function() local v = Quaternion.rotate(Quaternion.from_euler_angles_xyz(90, 0, 0), Vector3(0, 1, "
         "0))\n"
         "  return near(v.x, 0), near(v.y, 0), near(v.z, 1) end)()",
         "true | true | true"},
        {"(function() local x, y, z = Quaternion.to_euler_angles_xyz(Quaternion.from_euler_angles_xyz(30, "
         "-20, 10))\n"
         "  return near(x, 30, 1e-4), near(y, -20, 1e-4), near(z, 10, 1e-4) end)()",
         "true | true | true"},
        // z turns first, then y, then x: the x axis goes to y under the z quarter turn, then to z.
        {"(function() local v = Quaternion.rotate(Quaternion.from_euler_angles_xyz(90, 0, 90), Vector3(1, 0, "
         "0))\n"
         "  return near(v.x, 0), near(v.y, 0), near(v.z, 1) end)()",
         "true | true | true"},
        {"(function() local q = Quaternion.from_yaw_pitch_roll(0, 0.5, 0)\n"
         "  return near(Quaternion.roll(q), 0.5), Quaternion.pitch(q) end)()",
         "true | 0"},
        {"(function() local v = Quaternion.rotate(Quaternion.from_yaw_pitch_roll(math.pi / 2, 0, 0), "
         "Vector3(1, 0, 0))\n"
         "  return near(v.x, 0), near(v.y, 1) end)()",
         "true | true"},
        {"Quaternion.look(Vector3(0, 1, 0)), Quaternion.look(Vector3(0, 0, 0)), Quaternion.look(Vector3(0, "
         "1, 0), Vector3(0, 0, 0))",
         "(0, 0, 0, -1) | (0, 0, 0, 1) | (0, 0, 0, 1)"},
        // The rotation looks along the direction with z kept towards up.
        {"(function() local q = Quaternion.look(Vector3(1, 1, 0))\n"
         "  local f, u = Quaternion.forward(q), Quaternion.up(q)\n"
         "  return near(f.x, math.sqrt(0.5)), near(f.y, math.sqrt(0.5)), near(u.z, 1) end)()",
         "true | true | true"},
        // Up loses its part along the direction; a sideways up rolls the rotation.
        {"(function() local u = Quaternion.up(Quaternion.look(Vector3(0, 1, 0), Vector3(0, 1, 1)))\n"
         "  local s = Quaternion.up(Quaternion.look(Vector3(0, 1, 0), Vector3(1, 0, 0)))\n"
         "  return near(u.y, 0), near(u.z, 1), near(s.x, 1), near(s.z, 0) end)()",
         "true | true | true | true"},
        {"Quaternion.from_matrix4x4(Matrix4x4(2, 0, 0, 0, 3, 0, 0, 0, 4, 5, 6, 7)),\n"
         "  Quaternion.from_matrix4x4(Matrix4x4(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))",
         "(0, 0, 0, -1) | (0, 0, 0, 1)"},
    });
}

// A box is filled from four numbers or from one quaternion, both in the constructor and in store.
TEST_F(ScriptQuaternionTest, Boxes) {
    // Too few numbers count as none: QuaternionBox(1, 2) is the identity, and store(1, 2) resets a
    // filled box to the identity instead of changing its first two elements. Calling unbox with a
    // dot hands it a box of another type, which it must refuse by type.
    expect_cases({
        {"QuaternionBox(), QuaternionBox(1, 2), QuaternionBox(1, 2, 3, 4), "
         "QuaternionBox(Quaternion.from_elements(4, 3, 2, 1))",
         "box(0, 0, 0, 1) | box(0, 0, 0, 1) | box(1, 2, 3, 4) | box(4, 3, 2, 1)"},
        {"QuaternionBox(1, 2, 3, 4):unbox()", "(1, 2, 3, 4)"},
        {"(function() local b = QuaternionBox() b:store(1, 2, 3, 4) return b end)()", "box(1, 2, 3, 4)"},
        {"(function() local b = QuaternionBox() b:store(Quaternion.from_elements(0, 1, 0, 0)) return b "
         "end)()",
         "box(0, 1, 0, 0)"},
        {"(function() local b = QuaternionBox(1, 2, 3, 4) b:store(1, 2) return b end)()", "box(0, 0, 0, 1)"},
        {"QuaternionBox.unbox(Vector3Box())", "error: QuaternionBox expected"},
    });
}
