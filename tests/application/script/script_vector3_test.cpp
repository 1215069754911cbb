/*
 * Checks the Vector3 and Vector3Box script modules by running Lua snippets and comparing their
 * printed results with expected text. Most tests hand a table of snippet and text pairs to
 * expect_cases, where several return values are joined by " | " and a raised error is written as
 * "error: " and its message. The last test first runs a script of its own and clears the
 * temporaries, then checks what is left in the globals.
 */
#include "script_math_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

class ScriptVector3Test : public ScriptMathTest {};

// Division by zero goes through the same reciprocal: 1 / 0 is inf, so (1, -1, 0) becomes (inf,
// -inf, nan), the last because 0 * inf is nan. Negation flips the sign bit, so a zero prints as
// -0. Two vectors built apart are not == even with equal components; comparing components takes
// Vector3.equal. Vector3.base checks just its lower bound: 4 gives the zero vector, while 0 raises
// an error. Printing keeps six significant digits, so 1234567 becomes 1.23457e+06.
TEST_F(ScriptVector3Test, ArithmeticAndGeometry) {
    expect_cases({
        {"Vector3(1, 2.5, -3)", "(1, 2.5, -3)"},
        {"Vector3.add(Vector3(1, 2, 3), Vector3(4, 5, 6)), Vector3(1, 2, 3) + Vector3(4, 5, 6)",
         "(5, 7, 9) | (5, 7, 9)"},
        {"Vector3.subtract(Vector3(1, 2, 3), Vector3(4, 6, 8)), Vector3(1, 2, 3) - Vector3(4, 6, 8)",
         "(-3, -4, -5) | (-3, -4, -5)"},
        {"Vector3.multiply(Vector3(1, 2, 3), 2), Vector3(1, 2, 3) * 2, 2 * Vector3(1, 2, 3)",
         "(2, 4, 6) | (2, 4, 6) | (2, 4, 6)"},
        // One reciprocal, then products: 9 / 10 would give 0.9.
        {"Vector3.divide(Vector3(9, 5, 0), 10), Vector3(9, 5, 0) / 10",
         "(0.90000004, 0.5, 0) | (0.90000004, 0.5, 0)"},
        {"Vector3(1, -1, 0) / 0", "(inf, -inf, nan)"},
        {"-Vector3(0, 0, 0), -Vector3(1, -2, 3)", "(-0, -0, -0) | (-1, 2, -3)"},
        {"Vector3.multiply_elements(Vector3(1, 2, 3), Vector3(4, 5, 6))", "(4, 10, 18)"},
        {"Vector3.divide_elements(Vector3(1, 2, 3), Vector3(4, 5, 0))", "(0.25, 0.4, inf)"},
        {"Vector3.dot(Vector3(1, 2, 3), Vector3(4, 5, 6))", "32"},
        {"Vector3.cross(Vector3.right(), Vector3.forward()), Vector3.cross(Vector3(1, 2, 3), Vector3(4, 5, "
         "6))",
         "(0, 0, 1) | (-3, 6, -3)"},
        {"Vector3.length(Vector3(0, 3, 4)), Vector3.length_squared(Vector3(0, 3, 4))", "5 | 25"},
        {"Vector3.distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), Vector3.distance_squared(Vector3(1, 1, 1), "
         "Vector3(1, 4, 5))",
         "5 | 25"},
        {"Vector3.lerp(Vector3(0, 10, -4), Vector3(10, 20, 4), 0.25)", "(2.5, 12.5, -2)"},
        {"Vector3.min(Vector3(1, 5, -2), Vector3(3, 4, -2)), Vector3.max(Vector3(1, 5, -2), Vector3(3, 4, "
         "-2))",
         "(1, 4, -2) | (3, 5, -2)"},
        {"Vector3.equal(Vector3(1, 2, 3), Vector3(1, 2, 3)), Vector3.equal(Vector3(1, 2, 3), Vector3(1, 2, "
         "4))",
         "true | false"},
        {"Vector3(1, 2, 3) == Vector3(1, 2, 3)", "false"},
        {"Vector3.to_string(Vector3(1, -2.5, 0.1)), Vector3.to_string(Vector3(1e20, 1234567, 0))",
         "(1, -2.5, 0.1) | (1e+20, 1.23457e+06, 0)"},
        {"Vector3.to_elements(Vector3(1, 2, 3))", "1 | 2 | 3"},
        {"Vector3.zero(), Vector3.right(), Vector3.x_axis(), Vector3.forward(), Vector3.y_axis()",
         "(0, 0, 0) | (1, 0, 0) | (1, 0, 0) | (0, 1, 0) | (0, 1, 0)"},
        {"Vector3.up(), Vector3.z_axis(), Vector3.left(), Vector3.backward(), Vector3.down()",
         "(0, 0, 1) | (0, 0, 1) | (-1, 0, 0) | (0, -1, 0) | (0, 0, -1)"},
        {"Vector3.base(1), Vector3.base(2), Vector3.base(3), Vector3.base(4)",
         "(1, 0, 0) | (0, 1, 0) | (0, 0, 1) | (0, 0, 0)"},
        {"Vector3.base(0)", "error: => index 0 is less than minimal index value 1"},
        // A vector product is not a scaling.
        {"Vector3(1, 2, 3) * Vector3(1, 2, 3)", "error: number expected"},
        {"Vector3.add(Vector3(1, 2, 3), 1)", "error: bad argument #2"},
        {"Vector3(0 / 0, 0, 0)", "error: Invalid float in get_float."},
    });
}

// A vector of length 0.00005 normalizes to zero and one of length 0.0002 to unit length, so the
// threshold lies between them. In both literal make_axes cases the second axis is the cross
// product of v and the first: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1). The texts pin the sign of zero
// too, so reordering the arithmetic in make_axes can break them. The slanted case compares through
// near because its results are rounded.
TEST_F(ScriptVector3Test, NormalizeAndAxesGiveZeroBelowTheLengthThreshold) {
    expect_cases({
        {"Vector3.normalize(Vector3(0, 3, 4))", "(0, 0.6, 0.8)"},
        {"Vector3.normalize(Vector3(0.00005, 0, 0)), Vector3.normalize(Vector3(0.0002, 0, 0))",
         "(0, 0, 0) | (1, 0, 0)"},
        {"Vector3.make_axes(Vector3(0, 1, 0))", "(-1, 0, 0) | (0, -0, 1)"},
        {"Vector3.make_axes(Vector3(0, 0, 1))", "(0, 1, -0) | (-1, 0, 0)"},
        // The axes come out of unit length and perpendicular even for a slanted v.
        {"(function() local v = Vector3.normalize(Vector3(1, 2, 0.4)) local a, b = Vector3.make_axes(v)\n"
         "  return near(Vector3.length(a), 1), near(Vector3.dot(a, v), 0), near(Vector3.dot(b, v), 0),"
         "    near(Vector3.dot(a, b), 0) end)()",
         "true | true | true | true"},
    });
}

// A float holds at most about 3.4e38. The square of 2e19 is 4e38 and overflows, while the square
// of 1e19 is 1e38 and fits, so the limit for a component lies between these two. The sign plays no
// part, as the case with -2e19 shows.
TEST_F(ScriptVector3Test, LengthRefusesComponentsWhoseSquareOverflows) {
    expect_cases({
        {"Vector3.length(Vector3(2e19, 0, 0))", "error: length will overflow!"},
        {"Vector3.length(Vector3(0, 0, -2e19))", "error: length will overflow!"},
        {"Vector3.length_squared(Vector3(0, 2e19, 0))", "error: length_squared will overflow!"},
        {"Vector3.length(Vector3(1e19, 0, 0))", "1e+19"},
        {"Vector3.length(Vector3(math.huge, 0, 0))", "error: length will overflow!"},
    });
}

// The constructor refuses nan but lets math.huge through, and the result of a division is not
// checked, so a script can hold a vector with bad components. Other functions raise an error when
// they read one with nan as an argument; is_valid has to answer false instead. It still checks the
// type, so a quaternion is an error and not false.
TEST_F(ScriptVector3Test, IsValidAnswersForValuesThatFailTheFloatCheck) {
    expect_cases({
        {"Vector3.is_valid(Vector3(1, 2, 3)), Vector3.is_valid(Vector3(math.huge, 0, 0))", "true | false"},
        {"Vector3.is_valid(Vector3(0, 0, 0) / 0), Vector3.is_valid(Vector3(-1, 0, 0) / 0)", "false | false"},
        {"Vector3.x(Vector3(0, 0, 0) / 0)", "error: Invalid float in get_vector3."},
        {"Vector3.is_valid(Quaternion.identity())", "error: Vector3 expected"},
    });
}

// A field name counts by its first letter, so .xyz reads x. Unknown names and numbers above 3 read
// as nil, and writes to them are dropped: v.q = 5 and v[4] = 5 leave the vector as it was. Index 0
// is an error even with brackets. Vector3.element and Vector3.set_element are stricter and refuse
// 4 as well.
TEST_F(ScriptVector3Test, FieldAccessByLetterAndNumber) {
    expect_cases({
        {"Vector3(1, 2, 3).x, Vector3(1, 2, 3).y, Vector3(1, 2, 3).z, Vector3(1, 2, 3).xyz", "1 | 2 | 3 | 1"},
        {"Vector3(1, 2, 3)[1], Vector3(1, 2, 3)[3], Vector3(1, 2, 3)[4], Vector3(1, 2, 3).w, Vector3(1, 2, "
         "3)[true]",
         "1 | 3 | nil | nil | nil"},
        {"Vector3(1, 2, 3)[0]", "error: => index 0 is less than minimal index value 1"},
        {"(function() local v = Vector3(1, 2, 3) v.y = 7 v[3] = 9 v.q = 5 v[4] = 5 return v end)()",
         "(1, 7, 9)"},
        {"(function() local v = Vector3(1, 2, 3) v.x = 0 / 0 end)()", "error: Invalid float in get_float."},
        {"Quaternion.identity().x", "error: Vector3 expected"},
        {"Vector3.element(Vector3(1, 2, 3), 3), Vector3.x(Vector3(1, 2, 3)), Vector3.y(Vector3(1, 2, 3)), "
         "Vector3.z(Vector3(1, 2, 3))",
         "3 | 1 | 2 | 3"},
        {"Vector3.element(Vector3(1, 2, 3), 0)", "error: => index 0 is less than minimal index value 1"},
        {"Vector3.element(Vector3(1, 2, 3), 4)", "error: => index 4 is greater than maximal index value 3"},
        {"Vector3.set_element(Vector3(1, 2, 3), 4, 0)",
         "error: => index 4 is greater than maximal index value 3"},
        {"(function() local v = Vector3(1, 2, 3) Vector3.set_element(v, 2, 5) Vector3.set_z(v, 6) return v "
         "end)()",
         "(1, 5, 6)"},
        {"(function() local v = Vector3(1, 2, 3) Vector3.set_x(v, 4) Vector3.set_y(v, 5) return v end)()",
         "(4, 5, 3)"},
        {"(function() local v = Vector3(1, 2, 3) Vector3.set_xyz(v, 7, 8, 9) return v end)()", "(7, 8, 9)"},
    });
}

// A box takes either one vector or three numbers; with two numbers the constructor and store both
// leave it at zero, so store(4, 5) also wipes the old content. Reading and writing treat long
// names differently: b.xyz reads nil, yet b.xyz = 7 sets x by the first letter.
TEST_F(ScriptVector3Test, BoxesKeepAVectorAndReadLikeOne) {
    expect_cases({
        {"Vector3Box(), Vector3Box(1, 2), Vector3Box(1, 2, 3), Vector3Box(Vector3(4, 5, 6))",
         "box(0, 0, 0) | box(0, 0, 0) | box(1, 2, 3) | box(4, 5, 6)"},
        {"#Vector3Box(1, 2, 3), Vector3Box(1, 2, 3).x, Vector3Box(1, 2, 3)[2], Vector3Box(1, 2, 3):unbox()",
         "3 | 1 | 2 | (1, 2, 3)"},
        // Longer names are looked up in the table, so only methods read.
        {"Vector3Box(1, 2, 3).xyz, Vector3Box(1, 2, 3).store == Vector3Box.store, Vector3Box(1, 2, 3).w",
         "nil | true | nil"},
        {"Vector3Box(1, 2, 3)[0]", "error: => index 0 is less than minimal index value 1"},
        {"(function() local b = Vector3Box(1, 2, 3) b.xyz = 7 b[3] = 9 b.q = 5 return b end)()",
         "box(7, 2, 9)"},
        {"(function() local b = Vector3Box() b:store(Vector3(1, 2, 3)) return b end)()", "box(1, 2, 3)"},
        {"(function() local b = Vector3Box() b:store(4, 5, 6) return b end)()", "box(4, 5, 6)"},
        {"(function() local b = Vector3Box(1, 2, 3) b:store(4, 5) return b end)()", "box(0, 0, 0)"},
        {"Vector3Box.unbox(Vector3(1, 2, 3))", "error: Vector3Box expected"},
        {"Vector3Box.store(QuaternionBox(), 1, 2, 3)", "error: Vector3Box expected"},
    });
}

TEST_F(ScriptVector3Test, BoxesOutliveTheTemporaries) {
    // Both values must be globals, since they are read again by later script runs.
    ASSERT_EQ(run("box = Vector3Box(Vector3(1, 2, 3)) temporary = Vector3(1, 2, 3)"), "");
    // Ends the life of the temporary vectors. The box has its own copy of the components and still
    // unboxes to (1, 2, 3), while the global `temporary` no longer passes the Vector3 type check.
    env->clear_temp_variables();
    expect_cases({
        {"box:unbox()", "(1, 2, 3)"},
        {"temporary.x", "error: Vector3 expected"},
    });
}
