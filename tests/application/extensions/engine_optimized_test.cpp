/*
 * Runs Lua snippets against the EngineOptimized script functions and checks the values they return
 * as well as the engine state they leave behind. A fixture spawns a box unit and sets short Lua
 * globals; tests pass snippets to run, which gives an error text or an empty string, or to eval,
 * which gives the result as text. Main path, utility and bone LOD queries depend on registrations
 * made earlier in the same test, so statement order matters. A derived fixture adds a camera and
 * two animated unit types for stepping the bone LOD registry update by update.
 */
#include "application/extensions/bone_lod_registry.h"
#include "application/extensions/extension_module_state.h"
#include "application/extensions/utility_consideration.h"
#include "engine/animation/animation_blender.h"
#include "engine/scene/camera.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "support/script_world.h"

#include <gmock/gmock.h>
#include <memory>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// The offset goes into the fourth row, which is where a row-vector transform keeps its
// translation; the rest stays identity, so a unit spawned with it is moved but not turned.
Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class EngineOptimizedTest : public ScriptWorldTest {
protected:
    // Setup is checked with EXPECT because ASSERT returns from the enclosing function, which a
    // constructor does not allow. A failure here is reported and the test body still runs. The
    // snippets below rely on the globals E, V, B, Q and box set here.
    EngineOptimizedTest() {
        add_unit("units/box");
        box = spawn("units/box");
        set_unit("box", box);
        EXPECT_EQ(run("E = tarrowen.EngineOptimized V = tarrowen.Vector3 B = tarrowen.Vector3Box "
                      "Q = tarrowen.Quaternion"),
                  "");
    }
    // Clears both registrations while the Lua state of the base class still exists. Other tests
    // count on this: MainPathSectionsAndQueries expects no path at its start, and IdsAndErrors
    // expects no registry.
    ~EngineOptimizedTest() override { run("E.unregister_main_path() E.bone_lod_destroy()"); }

    UnitReference box;
};

// The string "31 6" holds the function counts of the two tables, so adding or removing a script
// function means changing it. The select('#', ...) idiom counts returned values, which tells
// returning nothing apart from returning nil.
TEST_F(EngineOptimizedTest, TablesHoldEveryFunctionInPlace) {
    EXPECT_EQ(
        eval("local n, m = 0, 0 for _, v in pairs(E) do if type(v) == 'function' then n = n + 1 end end "
             "for _, v in pairs(tarrowen.EngineOptimizedManagers) do if type(v) == 'function' then m = m + 1 "
             "end end "
             " return n .. ' ' .. m"),
        "31 6");
    // No "navigation" plug-in in this process: the hook does nothing.
    EXPECT_EQ(eval("return select('#', E.TEST_TEST(nil))"), "0");
}

// The projection onto the line is clamped to the segment. In the first case the dot product and
// the squared length are both 100, which gives the end point exactly; in the last it is 30 of 100,
// so x is 3. With a = b the squared length is zero, and the answer has to be a rather than the
// result of a division by zero.
TEST_F(EngineOptimizedTest, ClosestPointOnLine) {
    const char *const cases[][2] = {
        {"V(10, 5, 0), V(0, 0, 0), V(10, 0, 0)", "10 0 0"}, // t' = |d|^2
        {"V(-1, 3, 0), V(0, 0, 0), V(10, 0, 0)", "0 0 0"},  // behind a
        {"V(4, 4, 4), V(1, 1, 1), V(1, 1, 1)", "1 1 1"},    // a = b
        {"V(3, 2, 0), V(0, 0, 0), V(10, 0, 0)", "3 0 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("local p = E.closest_point_on_line(") + c[0] +
                       ") return p.x .. ' ' .. p.y .. ' ' .. p.z"),
                  c[1])
            << c[0];
    EXPECT_THAT(run("E.closest_point_on_line(1, V(0, 0, 0), V(1, 0, 0))"), HasSubstr("Vector3"));
}

// Five points along x, with their path distances and section ids. Points 1 and 2 form section 1,
// points 3 to 5 section 2, and the stretch from 10 to 12 joins the two. The expected values below
// are worked out from these numbers.
const char PATH[] = "E.register_main_path({B(0, 0, 0), B(10, 0, 0), B(12, 0, 0), B(20, 0, 0), B(30, 0, 0)}, "
                    "{0, 10, 12, 20, 30}, {1, 1, 2, 2, 2}, 2) ";

TEST_F(EngineOptimizedTest, MainPathSectionsAndQueries) {
    // Before any registration every query returns nothing.
    EXPECT_EQ(
        eval("return select('#', E.main_path_total_length()) + select('#', E.point_on_mainpath(3)) + "
             "select('#', E.closest_pos_at_main_path(V(0, 0, 0))) + select('#', E.main_path_next_break(0))"),
        "0");
    ASSERT_EQ(run(PATH), "");
    EXPECT_EQ(eval("return E.main_path_total_length()"), "30");
    // The argument is a zero-based point index. The results are the section id, the zero-based
    // index of that section's last point, and its position: point 0 gives section 1 ending at
    // point 1 (x = 10), point 3 gives section 2 ending at point 4.
    EXPECT_EQ(eval("local a, b, p = E.main_path_next_break(0) local c, d = E.main_path_next_break(3) "
                   "return table.concat({a, b, p.x, c, d}, ' ')"),
              "1 1 10 2 4");
    const char *const points[][2] = {
        {"5", "5 1"},   {"10", "12 2"}, // a point's own distance lands on the next segment
        {"11", "12 2"},                 // a boundary segment is never interpolated
        {"15", "15 2"}, {"-2", "-2 1"}, // extrapolated back along the first segment
    };
    for (const auto &c : points)
        EXPECT_EQ(eval(std::string("local p, s = E.point_on_mainpath(") + c[0] + ") return p.x .. ' ' .. s"),
                  c[1])
            << c[0];
    // A point's own distance belongs to the segment after it, and none follows the last point, so
    // the full length 30 already gives nothing, just like 31.
    EXPECT_EQ(eval("return select('#', E.point_on_mainpath(30)) + select('#', E.point_on_mainpath(31))"),
              "0");
    // Each result lists x, path distance, fraction of the whole length, zero-based segment index
    // and section. For x = 25 that is 25 / 30 = 0.83 on segment 3. The gsub strips trailing zeros,
    // turning 0.40 into 0.4; its second result is dropped because further values follow it in the
    // table.
    const char *const closest[][2] = {
        {"V(11.5, 1, 0)", "12 12 0.4 1 2"},  // past the break distance 11: the next section's start
        {"V(10.5, 1, 0)", "10 10 0.33 1 1"}, // before it: the current section's end
        {"V(10, 0, 0)", "10 10 0.33 0 1"},   // ties go to the earlier segment
        {"V(25, -3, 0)", "25 25 0.83 3 2"},
    };
    for (const auto &c : closest)
        EXPECT_EQ(
            eval(std::string("local p, d, f, i, s = E.closest_pos_at_main_path(") + c[0] +
                 ") return table.concat({p.x, d, string.format('%.2f', f):gsub('0+$', ''), i, s}, ' ')"),
            c[1])
            << c[0];
    // The optional range is one-based, unlike the returned segment index. Points 3 to 5 start at x
    // = 12, so the origin maps to that point, on segment 2. The range 5 to 5 spans no segment and
    // gives nothing.
    EXPECT_EQ(eval("local p, d, f, i = E.closest_pos_at_main_path(V(0, 0, 0), 3, 5) return p.x .. ' ' .. i"),
              "12 2");
    EXPECT_EQ(eval("return select('#', E.closest_pos_at_main_path(V(0, 0, 0), 5, 5))"), "0");
    EXPECT_THAT(run("E.closest_pos_at_main_path(V(0, 0, 0), 0)"),
                HasSubstr(" => index 0 is less than minimal index value 1"));
    EXPECT_THAT(run("E.main_path_next_break(5)"), HasSubstr("outside the main path's 5 points"));
    EXPECT_THAT(run("E.main_path_next_break(-1)"), HasSubstr("outside the main path's 5 points"));
}

// Covers replacing a path, refusing bad section data and accepting an empty path. A refusal also
// drops the path registered before it: PATH is in place when the first fault runs, yet no length
// is returned afterwards.
TEST_F(EngineOptimizedTest, MainPathRegistrationFaults) {
    // A second, larger path gets storage of its own size.
    ASSERT_EQ(run("E.register_main_path({B(0, 0, 0), B(1, 0, 0)}, {0, 1}, {1, 1}, 1)"), "");
    ASSERT_EQ(run(PATH), "");
    EXPECT_EQ(eval("local a, b = E.main_path_next_break(4) return a .. ' ' .. b .. ' ' .. "
                   "E.main_path_total_length()"),
              "2 4 30");
    // Each entry supplies the last two arguments, the section ids and the section count, for a
    // path of three points. The entries with nil ids show that the count is checked against the
    // points even when there are no ids to check.
    const char *const faults[][2] = {
        {"{1, 1, 3}, 2", "section id outside 1 to the section count"},
        {"{1, 0, 1}, 2", "section id outside 1 to the section count"},
        {"{2, 2, 2}, 2", "the first section id is not 1"},
        // More sections than points, up to counts that would size arrays of gigabytes.
        {"{1, 2, 3}, 4", "register_main_path: 4 sections for 3 points (each section holds a point)"},
        {"nil, 1e6", "register_main_path: 1000000 sections for 3 points"},
        {"nil, 2^31", "register_main_path: 2147483648 sections for 3 points"},
    };
    for (const auto &c : faults) {
        EXPECT_THAT(
            run(std::string("E.register_main_path({B(0, 0, 0), B(1, 0, 0), B(2, 0, 0)}, {0, 1, 2}, ") + c[0] +
                ")"),
            HasSubstr(c[1]))
            << c[0];
        // A refused path is not kept.
        EXPECT_EQ(eval("return select('#', E.main_path_total_length())"), "0");
    }
    // Without section ids the path is one section.
    ASSERT_EQ(run("E.register_main_path({B(0, 0, 0), B(4, 0, 0)}, {0, 4}, nil, 1)"), "");
    EXPECT_EQ(eval("local s, e = E.main_path_next_break(0) return s .. ' ' .. e"), "1 1");
    // Points that are not a table make an empty path: no query answers.
    ASSERT_EQ(run("E.register_main_path(12345, {0, 4}, nil, 1)"), "");
    // An empty path is accepted with one section, as just above, but any larger count here exceeds
    // the points and is refused.
    EXPECT_THAT(run("E.register_main_path(nil, nil, nil, 1e6)"), HasSubstr("1000000 sections for 0 points"));
    EXPECT_THAT(run("E.register_main_path(nil, nil, nil, 2)"), HasSubstr("2 sections for 0 points"));
    EXPECT_EQ(eval("return select('#', E.point_on_mainpath(1)) + select('#', E.closest_pos_at_main_path(V(0, "
                   "0, 0)))"),
              "0");
}

// A spline is a flat list of x, y pairs, and the input is divided by max_value before the lookup.
// With max_value 10 and the points (0, 1) and (1, 0), an input of 5 becomes 0.5 and gives 0.5; 20
// is held at the right end and gives 0, -3 at the left end and gives 1.
TEST_F(EngineOptimizedTest, UtilityConsiderations) {
    ASSERT_EQ(run("list = {{spline = {0, 0, 0.5, 1, 1, 1}, max_value = 1}, 'skipped', "
                  "{spline = {0, 1, 1, 0}, max_value = 10}, {spline = {0.5, 1}, max_value = 1}, "
                  "{is_condition = true}, {is_condition = true, invert = true}, {spline = {0, 0, 1, 1}}} "
                  "E.register_utility_consideration(nil, list) E.setup_behaviour_considerations(4)"),
              "");
    // Six of the seven list entries are tables and take one slot each; the string takes none.
    // Counting back five from the last slot finds the first of them without assuming that the
    // table was empty before this test.
    const i32 base = utility_consideration::last_index() - 5;
    EXPECT_EQ(eval("return table.concat({list[1].engine_spline_index, list[3].engine_spline_index, "
                   "list[7].engine_spline_index}, ' ')"),
              std::to_string(base) + " " + std::to_string(base + 1) + " " + std::to_string(base + 5));
    // The offset is the slot relative to base, so it skips the string: offset 1 is list[3] and
    // offset 5 is list[7]. Offset 2 has a spline of one point, which forms no line and gives 0.
    // Offsets 3 and 4 are conditions that differ only in invert, so their results mirror each
    // other.
    const struct {
        int offset;
        const char *call, *value, *want;
    } cases[] = {
        {0, "utility_from_spline", "0.5", "1"}, {0, "utility_from_spline", "0.25", "0.5"},
        {1, "utility_from_spline", "5", "0.5"}, {1, "utility_from_spline", "20", "0"},
        {1, "utility_from_spline", "-3", "1"},  {2, "utility_from_spline", "0.5", "0"},
        {3, "calculate_utility", "0", "1"},     {3, "calculate_utility", "-1e11", "0"},
        {4, "calculate_utility", "0", "0"},     {4, "calculate_utility", "-1e11", "1"},
        {5, "utility_from_spline", "7", "1"},   {5, "utility_from_spline", "-7", "0"}, // no max_value
        {1, "calculate_utility", "5", "0.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval("return E." + std::string(c.call) + "(" + std::to_string(base + c.offset) + ", " +
                       c.value + ")"),
                  c.want)
            << c.offset << " " << c.call << " " << c.value;
    // One slot past the last registered one, and then a negative index: both must raise an error
    // instead of reading the table.
    EXPECT_THAT(run("E.utility_from_spline(" + std::to_string(base + 6) + ", 1)"),
                HasSubstr("never registered"));
    EXPECT_THAT(run("E.calculate_utility(-1, 1)"), HasSubstr("never registered"));
    EXPECT_THAT(run("local s = {} for i = 1, 50 do s[i] = i end E.register_utility_consideration(nil, "
                    "{{spline = s}})"),
                HasSubstr("at most 48 numbers, not 50"));
    EXPECT_THAT(run("E.register_utility_consideration(nil, {{spline = {0, 1, 2}}})"),
                HasSubstr("3 numbers is odd"));
    EXPECT_THAT(run("E.register_utility_consideration(nil, {{invert = 1}})"), HasSubstr("boolean expected"));
    // The table's 64 slots: one past them is refused, not written.
    EXPECT_THAT(run("for i = 1, 64 do E.register_utility_consideration(nil, {{}}) end"),
                HasSubstr("at most 64 considerations"));
    EXPECT_EQ(utility_consideration::last_index(), 63);
}

// The z rotation of node 0, in degrees.
float yaw(const Unit &u) {
    // Row 0 is the rotated x axis, so its angle in the xy plane is the yaw; the factor is 180 /
    // pi. The result wraps at 180 degrees, where either sign may come out, which is why the
    // half-turn check takes the absolute value.
    const auto &r = u.scene_graph.local[0].rot.m;
    return std::atan2(r[0][1], r[0][0]) * 57.29578f;
}

// The steps build on each other, as each call starts from the rotation the previous one left on
// the box.
TEST_F(EngineOptimizedTest, AllUpdateUnitsTurnsToFace) {
    Unit &u = unit(box);
    ASSERT_EQ(run("t = {[box] = {_wanted_velocity = V(0, 0, 5)}} E.all_update_units(0.1, t)"), "");
    EXPECT_FLOAT_EQ(yaw(u), 0.0f); // no horizontal movement: not turned
    // The velocity towards -x turns y (forward) to -x: a quarter turn anticlockwise.
    ASSERT_EQ(run("t[box]._wanted_velocity = V(-2, 0, 0) E.all_update_units(0.1, t)"), "");
    EXPECT_NEAR(yaw(u), 90.0f, 1e-3f);
    // A wanted rotation is used once; the next call follows the velocity again.
    ASSERT_EQ(run("t[box]._wanted_rotation = Q(V(0, 0, 1), math.pi) E.all_update_units(0.1, t)"), "");
    EXPECT_NEAR(std::fabs(yaw(u)), 180.0f, 1e-3f);
    EXPECT_EQ(eval("return tostring(t[box]._wanted_rotation)"), "nil");
    ASSERT_EQ(run("E.all_update_units(0.1, t)"), "");
    EXPECT_NEAR(yaw(u), 90.0f, 1e-3f);
    EXPECT_TRUE(u.scene_graph.is_changed(0));
    // Lerp: modifier x speed x dt above 1 sets exactly; below it goes part way, the short way.
    ASSERT_EQ(run("t[box] = {_wanted_velocity = V(2, 0, 0), _lerp_rotation = true, _rotation_speed = 20, "
                  "_rotation_speed_modifier = 1} E.all_update_units(0.1, t)"),
              "");
    EXPECT_NEAR(yaw(u), -90.0f, 1e-3f);
    ASSERT_EQ(
        run("t[box]._wanted_velocity = V(0, 2, 0) t[box]._rotation_speed = 5 E.all_update_units(0.1, t)"),
        "");
    // The factor is now 1 x 5 x 0.1 = 0.5, halfway from -90 to the 0 degrees of a velocity along
    // +y.
    EXPECT_NEAR(yaw(u), -45.0f, 1e-2f);
    // From -45 towards 170: the short way goes through 180, not through 0.
    ASSERT_EQ(run("t[box]._wanted_rotation = Q(V(0, 0, 1), math.rad(170)) t[box]._rotation_speed = 1 "
                  "E.all_update_units(0.1, t)"),
              "");
    // The short way from -45 to 170 covers 145 degrees downwards, so one step must lower the yaw;
    // the long way would raise it.
    EXPECT_LT(yaw(u), -45.0f);
    EXPECT_THAT(run("E.all_update_units(0.1, {[box] = {_wanted_velocity = 3}})"), HasSubstr("Vector3"));
    // Arguments that are not tables, and an empty table, are accepted without an error.
    EXPECT_EQ(run("E.all_update_units(0.1, 5) E.update_position_lookup(5) E.update_position_lookup({})"), "");
}

// No animation plays on the walker, so the root motion is zero and the wanted rotation equals the
// current one. The box entry is a number at first and is skipped; once it is a table, the missing
// blender raises an error.
TEST_F(EngineOptimizedTest, RootMotionAndPositionLookup) {
    const ClipBlock bones(write_bones({{"root"}, {1}}));
    add_resource("bones", "units/walker_bones", bones.data);
    UnitWriter w;
    w.has_animation = 1;
    w.bones = IdString64("units/walker_bones").id();
    add_unit("units/walker", {{"root"}}, w);
    const UnitReference walker = spawn("units/walker", translation(3, 4, 5));
    set_unit("walker", walker);
    // A turn of 45 degrees about z: the components are the sine and cosine of 22.5 degrees.
    math::matrix3x3_from_quaternion(&unit(walker).scene_graph.local[0].rot, {0, 0, 0.38268343f, 0.9238795f});
    ASSERT_EQ(
        run("t = {[walker] = {_animation_rotation_scale = 1, _animation_translation_scale = B(1, 1, 1)}, "
            "[box] = 3} E.animation_update_units(0.5, t)"),
        "");
    // A quaternion and its negation are the same rotation, so the magnitudes are compared. The
    // sign of z * w is checked as well, since it tells a turn of 45 degrees from one of -45.
    EXPECT_EQ(eval("local v = t[walker]._wanted_velocity local _, _, z, w = "
                   "Q.to_elements(t[walker]._wanted_rotation) "
                   "return string.format('%g %g %g %.4f %.4f', v.x, v.y, v.z, math.abs(z), math.abs(w)) .. "
                   "tostring(z * w > 0)"),
              "0 0 0 0.3827 0.9239true"); // the current rotation, either sign
    EXPECT_THAT(run("E.animation_update_units(0.5, {[box] = {_animation_rotation_scale = 1, "
                    "_animation_translation_scale = B(1, 1, 1)}})"),
                HasSubstr("has no animation blender"));
    // The keys choose the units and the old values are overwritten with positions whatever their
    // type, here a boolean and a number.
    ASSERT_EQ(run("p = {[walker] = true, [box] = 1} E.update_position_lookup(p)"), "");
    EXPECT_EQ(eval("return p[walker].x .. ' ' .. p[walker].z .. ' ' .. p[box].y"), "3 5 0");
    world->destroy_unit(&unit(walker));
    EXPECT_THAT(run("E.update_position_lookup(p)"), HasSubstr("Accessing a deleted unit."));
    EXPECT_THAT(run("E.all_update_units(0.1, {[walker] = {}})"), HasSubstr("Accessing a deleted unit."));
}

// Distances are squared: 49 and 64 stand for 7 and 8 units. A near unit at 60 lies between the two
// and gets the undecided value instead of a new level, which stops units near a threshold from
// flipping back and forth. A hidden unit that is still not visible gets the same value.
TEST(BoneLodState, NextStateKeepsTheHysteresisBand) {
    const u8 U = BONE_LOD_UNDECIDED;
    const struct {
        u8 state;
        bool visible;
        float d2;
        u8 want;
    } cases[] = {
        {U, true, 64.0f, BONE_LOD_NEAR}, // the far test is strict
        {U, true, 64.5f, BONE_LOD_FAR},
        {BONE_LOD_NEAR, true, 60.0f, U},
        {BONE_LOD_FAR, true, 49.0f, U}, // at exactly the near threshold a far unit stays far
        {BONE_LOD_FAR, true, 48.0f, BONE_LOD_NEAR},
        {BONE_LOD_HIDDEN, true, 55.0f, U},
        {BONE_LOD_HIDDEN, true, 70.0f, BONE_LOD_FAR},
        {BONE_LOD_FAR, false, 1.0f, BONE_LOD_HIDDEN},
        {U, false, 1.0f, BONE_LOD_HIDDEN},
        {BONE_LOD_HIDDEN, false, 1.0f, U},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bone_lod::next_state(c.state, c.visible, c.d2, 49.0f, 64.0f), c.want)
            << int(c.state) << " " << c.visible << " " << c.d2;
}

// Units "units/arm" (bone LOD table 3, 2, 0) and "units/stub" (3, 1: too few levels to be culled),
// seen by a camera at the origin looking along +y.
class BoneLodTest : public EngineOptimizedTest {
protected:
    BoneLodTest()
        : arm_bones(write_bones({{"root", "upper", "tip"}, {3, 2, 0}})),
          stub_bones(write_bones({{"root", "upper", "tip"}, {3, 1}})) {
        // The camera follows node 0 of the box, which stands at the origin; moving the box would
        // change the distances and visibility these tests expect.
        camera = std::make_unique<Camera>(
            allocator, &unit(box).scene_graph, 0,
            CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0});
        add_resource("bones", "units/arm_bones", arm_bones.data);
        add_resource("bones", "units/stub_bones", stub_bones.data);
        // The id given to the writer must hash the same path that add_resource used above, or the
        // unit would not find its bones. Each node names its parent by index, making the chain
        // root, upper, tip.
        for (const char *name : {"arm", "stub"}) {
            UnitWriter w;
            w.has_animation = 1;
            w.bones = IdString64((std::string("units/") + name + "_bones").c_str()).id();
            add_unit((std::string("units/") + name).c_str(), {{"root"}, {"upper", 0}, {"tip", 1}}, w);
        }
        push_script_object(env->L, camera.get(), "Camera");
        lua_setglobal(env->L, "camera");
    }
    // Drops the registry while the camera and bone blocks still exist, as members are destroyed
    // after this body. The base destructor then makes the same call again.
    ~BoneLodTest() override { run("E.bone_lod_destroy()"); }

    // Needs the Lua table ids, which each test creates along with bone_lod_init. The global u is
    // left pointing at the unit added last.
    UnitReference add(const char *name, float x, float y, float z) {
        const UnitReference r = spawn(name, translation(x, y, z));
        set_unit("u", r);
        EXPECT_EQ(run("ids[#ids + 1] = E.bone_lod_register_extension(u)"), "");
        return r;
    }
    // The index is a position in the entries, not an extension id, and bone_lod_init must have run
    // first, since the registry is dereferenced.
    u8 state(u32 index) const { return bone_lod::state().registry->entries[index].state; }
    u32 bones_of(UnitReference r) { return unit(r).animation_blender->active_bones; }

    ClipBlock arm_bones, stub_bones;
    std::unique_ptr<Camera> camera;
};

// An update handles at most five entries and does not wrap round within a call. With six arms the
// first call covers 0 to 4, the second only 5, and the third starts again at 0.
TEST_F(BoneLodTest, BatchesOfFiveAndLevels) {
    ASSERT_EQ(run("E.bone_lod_init(49, 64, 0) ids = {}"), "");
    std::vector<UnitReference> arms;
    for (int i = 0; i < 6; ++i)
        arms.push_back(add("units/arm", 0, 5, 0));
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(state(i), i < 5 ? BONE_LOD_NEAR : BONE_LOD_UNDECIDED) << i;
    // At y = 20 the squared distance is 400, well past 64, so an arm turns far only when its own
    // batch comes up.
    for (int i = 0; i < 6; ++i)
        unit(arms[i]).scene_graph.local[0].pos = {0, 20, 0};
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    EXPECT_EQ(state(5), BONE_LOD_FAR);
    EXPECT_EQ(state(0), BONE_LOD_NEAR);
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    EXPECT_EQ(state(0), BONE_LOD_FAR);
    EXPECT_EQ(bones_of(arms[0]), 2u);
    // Behind the camera: hidden, no bones animated.
    unit(arms[1]).scene_graph.local[0].pos = {0, -20, 0};
    // Two calls are needed: the batch of entry 5 is next, and entry 1 is reached only by the call
    // after it.
    ASSERT_EQ(run("E.bone_lod_update(world, camera) E.bone_lod_update(world, camera)"), "");
    EXPECT_EQ(state(1), BONE_LOD_HIDDEN);
    EXPECT_EQ(bones_of(arms[1]), 0u);
}

// Squared distances of 25 and 900 fall on either side of the thresholds, so the stubs get the 3
// and 1 bones of their two levels although both stand behind the camera.
TEST_F(BoneLodTest, FewLevelsSkipCullingAndUseTheirLastLevel) {
    ASSERT_EQ(run("E.bone_lod_init(49, 64, 0) ids = {}"), "");
    const UnitReference stub = add("units/stub", 0, -5, 0);
    const UnitReference far_stub = add("units/stub", 0, -30, 0);
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    EXPECT_EQ(state(0), BONE_LOD_NEAR); // behind the camera yet never culled
    EXPECT_EQ(state(1), BONE_LOD_FAR);
    EXPECT_EQ(bones_of(stub), 3u);
    EXPECT_EQ(bones_of(far_stub), 1u);
    // A world with occlusion on but no occlusion data sees every point.
    world->occlusion_queries_enabled = 1;
    const UnitReference arm = add("units/arm", 0, 5, 0);
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    EXPECT_EQ(state(2), BONE_LOD_NEAR);
    EXPECT_EQ(bones_of(arm), 3u);
    world->occlusion_queries_enabled = 0;
}

// Without a registry, all three calls give the same error as a bad id does later.
TEST_F(BoneLodTest, IdsAndErrors) {
    for (const char *call : {"E.bone_lod_register_extension(box)", "E.bone_lod_unregister_extension(0)",
                             "E.bone_lod_set_ignore_umbra(0, true)"})
        EXPECT_THAT(run(call), HasSubstr("bad extension id requested")) << call;
    // No entries: the arguments are not read.
    ASSERT_EQ(run("E.bone_lod_init(49, 64, 0) E.bone_lod_update(nil, nil) ids = {}"), "");
    std::vector<UnitReference> arms;
    for (int i = 0; i < 3; ++i)
        arms.push_back(add("units/arm", 0, 5, 0));
    // The freed id 1 is handed out again. The global u still names the third arm, so that unit now
    // has two entries, and only ids 0 to 2 are valid.
    EXPECT_EQ(eval("E.bone_lod_unregister_extension(1) return E.bone_lod_register_extension(u)"), "1");
    for (const char *call : {"E.bone_lod_unregister_extension(3)", "E.bone_lod_set_ignore_umbra(-1, true)"})
        EXPECT_THAT(run(call), HasSubstr("bad extension id requested")) << call;
    EXPECT_THAT(run("E.bone_lod_set_ignore_umbra(0, 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("E.bone_lod_update(world, {})"), HasSubstr("Camera"));
    // The NaN is refused before the registry is replaced: the entries checked below are still the
    // earlier ones.
    EXPECT_THAT(run("E.bone_lod_init(49, 0/0, 0)"), HasSubstr("Invalid float in get_float."));
    // A dead unit is skipped and dropped at its batch.
    world->destroy_unit(&unit(arms[0]));
    ASSERT_EQ(run("E.bone_lod_update(world, camera)"), "");
    // Of the three entries only that of the destroyed arm goes; the two left both belong to the
    // third arm.
    EXPECT_EQ(bone_lod::state().registry->entries.size(), 2u);
    EXPECT_EQ(state(0), BONE_LOD_NEAR);
    // A second init starts an empty registry (the old one is released: the leak check would see it).
    ASSERT_EQ(run("E.bone_lod_init(49, 64, 0)"), "");
    EXPECT_EQ(bone_lod::state().registry->entries.size(), 0u);
}

} // namespace
} // namespace tarrowen::test
