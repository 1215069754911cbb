/*
 * Evaluates Lua expressions that call the `Math` module and compares their printed results with
 * worked-out values. The geometry tests share the Lua globals `pose` and `unit` from the setup,
 * and the random tests drive the generator state held in `global_random()`. The last test uses a
 * plain Lua fixture and checks that loading the whole script API brings in the math modules.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/load_core_api.h"
#include "application/script/load_lua_api.h"
#include "foundation/utility/random.h"
#include "script_math_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

class ScriptMathModuleTest : public ScriptMathTest {
protected:
    void SetUp() override {
        ScriptMathTest::SetUp();
        // `global_random()` returns a reference to state that outlives the fixture, so it is put
        // back in `TearDown` to keep one test's draws from changing another's.
        saved_random = global_random();
        // `unit` serves as half extents: with the identity pose the box runs from -1 to 1 on each
        // axis.
        ASSERT_EQ(run("unit = Vector3(1, 1, 1) pose = Matrix4x4.identity()"), "");
    }
    void TearDown() override {
        global_random() = saved_random;
        ScriptMathTest::TearDown();
    }
    u32 saved_random = 0;
};

// The result is the ray parameter t at which the ray enters the box, the exit when it starts
// inside, and -1 for a miss or a box behind the origin.
TEST_F(ScriptMathModuleTest, RayBoxIntersection) {
    // From y = -10 towards +y the near face at -1 gives t = 9; a direction of length 2 halves it
    // to 4.5. In the last diagonal case x is inside for t 9.5 to 10.5 and y for 7.5 to 8.5; the
    // spans do not overlap, so it misses. The pose scaled by 2 puts the near face at -2, so t is
    // 8.
    expect_cases({
        {"Math.ray_box_intersection(Vector3(0, -10, 0), Vector3(0, 1, 0), pose, unit)", "9"},
        {"Math.ray_box_intersection(Vector3(0, 0, 0), Vector3(0, 1, 0), pose, unit)", "1"},
        {"Math.ray_box_intersection(Vector3(0, -10, 0), Vector3(0, -1, 0), pose, unit)", "-1"},
        // t counts in lengths of the direction.
        {"Math.ray_box_intersection(Vector3(0, -10, 0), Vector3(0, 2, 0), pose, unit)", "4.5"},
        // Parallel to the x slab: outside it misses, inside the other axes decide.
        {"Math.ray_box_intersection(Vector3(2, -10, 0), Vector3(0, 1, 0), pose, unit)", "-1"},
        {"Math.ray_box_intersection(Vector3(0.5, -10, 0), Vector3(0, 1, 0), pose, unit)", "9"},
        {"Math.ray_box_intersection(Vector3(-10, -10, 0), Vector3(1, 1, 0), pose, unit)", "9"},
        {"Math.ray_box_intersection(Vector3(-10, -8, 0), Vector3(1, 1, 0), pose, Vector3(0.5, 0.5, 0.5))",
         "-1"},
        // The box lives in the pose's frame.
        {"Math.ray_box_intersection(Vector3(0, -10, 0), Vector3(0, 1, 0), "
         "Matrix4x4.from_translation(Vector3(0, 5, 0)), unit)",
         "14"},
        {"Math.ray_box_intersection(Vector3(0, -10, 0), Vector3(0, 1, 0), Matrix4x4(2, 0, 0, 0, 2, 0, 0, 0, "
         "2, 0, 0, 0), unit)",
         "8"},
    });
}

// A point exactly on a face counts as outside the box: (1, 0, 0) gives false with half extents of
// 1.
TEST_F(ScriptMathModuleTest, PointInBoxAndFrustumTests) {
    // Planes follow the box as pairs of normal and distance; a point is outside a plane when its
    // dot product with the normal exceeds the distance. The box spans x from -1 to 1, so normal +x
    // with distance -2 has all of it outside, 0 cuts it and 2 has it inside. With no planes both
    // tests give true.
    expect_cases({
        {"Math.point_in_box(Vector3(0.5, -0.5, 0.9), pose, unit), Math.point_in_box(Vector3(1, 0, 0), pose, "
         "unit)",
         "true | false"},
        {"Math.point_in_box(Vector3(0, 5.5, 0), Matrix4x4.from_translation(Vector3(0, 5, 0)), unit)", "true"},
        {"Math.box_in_frustum(pose, unit), Math.box_intersects_frustum(pose, unit)", "true | true"},
        // The plane x = 0, outside towards +x, cuts the box.
        {"Math.box_in_frustum(pose, unit, Vector3(1, 0, 0), 0), Math.box_intersects_frustum(pose, unit, "
         "Vector3(1, 0, 0), 0)",
         "false | true"},
        {"Math.box_in_frustum(pose, unit, Vector3(0, 0, 1), 5, Vector3(1, 0, 0), -2),\n"
         "  Math.box_intersects_frustum(pose, unit, Vector3(0, 0, 1), 5, Vector3(1, 0, 0), -2)",
         "false | false"},
        {"Math.box_in_frustum(pose, unit, Vector3(0, 0, 1), 5, Vector3(1, 0, 0), 2)", "true"},
        // The corners are taken through the pose.
        {"Math.box_in_frustum(Matrix4x4.from_translation(Vector3(3, 0, 0)), unit, Vector3(-1, 0, 0), 0)",
         "true"},
        // A trailing normal without a distance is ignored.
        {"Math.box_in_frustum(pose, unit, Vector3(1, 0, 0))", "true"},
        {"Math.box_in_frustum(pose, unit, 1, 2)", "error: bad argument #3"},
    });
}

// Takes pairs of pose and half extents and returns one such pair, with the axes of the first pose.
TEST_F(ScriptMathModuleTest, MergeBoxesKeepsTheFirstOrientation) {
    // Boxes at x = 0 and x = 4 span -1 to 5 together, hence centre 2 and half extent 3. In the
    // turned case local x is world y, where the boxes cover -1 to 5 (centre 2, half extent 3), and
    // local y lies along world x, where they cover -2 to 2 (half extent 2).
    expect_cases({
        {"Math.merge_boxes(Matrix4x4.from_translation(Vector3(1, 2, 3)), Vector3(1, 2, 3))",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1] | (1, 2, 3)"},
        {"Math.merge_boxes(pose, unit, Matrix4x4.from_translation(Vector3(4, 0, 0)), unit)",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 2, 0, 0, 1] | (3, 1, 1)"},
        // A pose without extents is ignored.
        {"Math.merge_boxes(pose, unit, Matrix4x4.from_translation(Vector3(4, 0, 0)))",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 0, 0, 0, 1] | (1, 1, 1)"},
        // A quarter-turned reference: the second box's x extent lands on the local y axis.
        {"Math.merge_boxes(Matrix4x4(0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0), unit,\n"
         "  Matrix4x4.from_translation(Vector3(0, 4, 0)), Vector3(2, 1, 1))",
         "[0, 1, 0, 0; -1, 0, 0, 0; 0, 0, 1, 0; 0, 2, 0, 1] | (3, 2, 1)"},
    });
}

TEST_F(ScriptMathModuleTest, RandomNumbers) {
    // A fixed starting state makes the next draw predictable.
    global_random() = 0;
    EXPECT_EQ(eval("Math.random()"), "0.23606797");
    EXPECT_EQ(global_random(), 1013904223u);
    // `next_random` takes the state as its argument and returns the new one first. The fraction is
    // the new state, read as unsigned, over 2^32: 1013904223 gives 0.236. A range of 1 to 10 then
    // gives 1 + floor(2.36) = 3, and 5 to 8 gives 5 + floor(0.94) = 5. The widest range gives
    // 506952096 instead of 506952111 because the fraction is an f32, which holds the state as
    // 1013904192.
    expect_cases({
        {"Math.next_random(0)", "1013904223 | 0.23606797"},
        {"Math.next_random(0, 10)", "1013904223 | 3"},
        {"Math.next_random(0, 5, 8)", "1013904223 | 5"},
        // The state comes back as a signed 32-bit integer and is read back by its low 32 bits.
        {"Math.next_random(1013904223)", "1196435762 | 0.2785669"},
        {"Math.next_random(1196435762)", "-775096599 | 0.81953377"},
        {"Math.next_random(-775096599)", "-1426500812 | 0.6678669"},
        {"Math.next_random(0, 0, 2147483647)", "1013904223 | 506952096"},
        {"Math.random(1), Math.random(5, 5), Math.random(-3, -3)", "1 | 5 | -3"},
        {"Math.random(0)", "error: Integer random max range must be >= 1."},
        {"Math.random(3, 2)", "error: Integer random max value must be >= min value."},
        {"Math.next_random(0, 0)", "error: Integer random max range must be >= 1."},
    });
    // Refused draws leave the state alone.
    global_random() = 7;
    // The error text is dropped here, as the cases above check it; what counts is that the state
    // stays 7.
    eval("Math.random(0)");
    EXPECT_EQ(global_random(), 7u);
    // Both ends of the range are inclusive. The loop returns the first value outside 2 to 4, so a
    // failure shows the offending number.
    EXPECT_EQ(eval("(function() for i = 1, 1000 do local r = Math.random(2, 4)\n"
                   "  if r ~= 2 and r ~= 3 and r ~= 4 then return r end end return 'ok' end)()"),
              "ok");
}

TEST_F(ScriptMathModuleTest, IsValidAndNoise) {
    // `calculate_perlin_value_N` takes a count and then four arguments for each value; a count of
    // zero or below returns nothing, and too few arguments are an error. The octave count is the
    // third of the four. 2^40 is reported as 2147483647, so it was clamped to the i32 range before
    // the check. `v ~= v` is true for NaN alone, so the case with arguments below -2^31 must
    // return NaN, and return at all.
    expect_cases({
        {"Math.is_valid(), Math.is_valid(1, -2, 3e38), Math.is_valid(1, math.huge)", "true | true | false"},
        {"Math.is_valid(-math.huge)", "error: Invalid float in get_float."},
        {"Math.calculate_perlin_value(0, 0.5, 1, 0), Math.calculate_perlin_value(0.5, 0.5, 1, 0)",
         "0.89357424 | 0.47680056"},
        {"Math.calculate_perlin_value_N(2, 0, 0.5, 1, 0, 0.5, 0.5, 1, 0)", "0.89357424 | 0.47680056"},
        {"select('#', Math.calculate_perlin_value_N(0)), select('#', Math.calculate_perlin_value_N(-1))",
         "0 | 0"},
        {"Math.calculate_perlin_value_N(2, 0, 0.5, 1, 0)", "error: number expected"},
        // Octave counts come from the script: huge ones are refused instead of looping for ever.
        {"type(Math.calculate_perlin_value(0.3, 0.5, 32, 1))", "number"},
        {"Math.calculate_perlin_value(0.3, 0.5, 33, 1)", "error: Perlin octave count 33 is above 32"},
        {"Math.calculate_perlin_value(0, 0.5, 2^31 - 1, 0)",
         "error: Perlin octave count 2147483647 is above 32"},
        {"Math.calculate_perlin_value_N(1, 0, 0.5, 2^40, 0)",
         "error: Perlin octave count 2147483647 is above 32"},
        {"(function() local v = Math.calculate_perlin_value(-2^31 - 1, -2^31 - 1, -2^31 - 1, -2^31 - 1, "
         "-2^31 - 1, -2^31 - 1) return v ~= v end)()",
         "true"},
        {"select('#', Math.calculate_perlin_value_N(-2^31 - 1, -2^31 - 1, -2^31 - 1, -2^31 - 1, -2^31 - 1, "
         "-2^31 - 1))",
         "0"},
    });
}

// Built on `LuaTest`, not on the math fixture: that one loads the math modules itself and would
// hide whether `load_lua_api` registers them.
class ScriptMathRegistrationTest : public LuaTest {};

TEST_F(ScriptMathRegistrationTest, LoadLuaApiRegistersTheMathModulesFirst) {
    TestAllocator script("script");
    load_lua_api(*env, nullptr, script); // no application: the modules that read one stay empty
    // `script` is a local allocator, so the global pointers are cleared before it goes out of
    // scope.
    physics_script_globals::application = nullptr;
    physics_script_globals::script_allocator = nullptr;
    unload_core_api(); // the localizer cache lives on `script`
    // Runs after the unload, as the module tables live in the Lua state. The addition needs the
    // operators of Vector3 as well as its table: z is 3 + 1 = 4.
    EXPECT_EQ(run("for _, name in ipairs({'Vector3', 'Vector3Box', 'LightUserData', 'Quaternion', "
                  "'QuaternionBox',\n"
                  "    'Matrix4x4', 'Matrix4x4Box', 'Math'}) do\n"
                  "  assert(tarrowen[name]._name == name, name)\n"
                  "end\n"
                  "local v = tarrowen.Vector3(1, 2, 3) + tarrowen.Vector3(1, 1, 1)\n"
                  "assert(v.z == 4 and tarrowen.Math.is_valid(v.x))"),
              "");
}
