/*
 * Runs short Lua chunks against the Unit script table and checks both what they return and what
 * they leave in the scene graph. The fixture spawns one unit and puts it and the module tables in
 * Lua globals; tests then reach engine state through local() and script state through eval(), v3()
 * and number(). Script indices start at 1 and engine indices at 0, so script node 2 is local(1).
 * That shift is script_index_offset, which outlives a test and so has to be restored.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "foundation/utility/temp_printf.h"
#include "support/script_world.h"

#include <cmath>

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// A unit "units/arm" of three nodes (root, upper under root, lower under upper) as the global `u`,
// with the module tables as globals.
class UnitModuleTest : public ScriptWorldTest {
protected:
    UnitModuleTest() {
        add_unit("units/arm", {{"root"}, {"upper", 0}, {"lower", 1}});
        arm = spawn("units/arm");
        set_unit("u", arm);
        EXPECT_EQ(
            run("Unit = tarrowen.Unit VisibilityContexts = tarrowen.VisibilityContexts "
                "Vector3 = tarrowen.Vector3 Quaternion = tarrowen.Quaternion Matrix4x4 = tarrowen.Matrix4x4"),
            "");
    }
    // ArgumentsFollowTheModuleConventions leaves the offset at 0. Without this reset, later tests
    // in the same process would count script indices from 0.
    ~UnitModuleTest() override { script_index_offset = 1; }

    // Takes the engine's zero-based index and returns a reference, so writing through it changes
    // the unit itself.
    LocalTransform &local(u32 node) { return unit(arm).scene_graph.local[node]; }
    // Components of a returned math value, as text.
    std::string v3(const std::string &expression) {
        // Passing the expression as an argument evaluates it once, though three components are
        // read. With %g, 4.0 is written as "4".
        return eval("return (function(v) return string.format('%g %g %g', Vector3.x(v), Vector3.y(v), "
                    "Vector3.z(v)) end)(" +
                    expression + ")");
    }

    // The value of a Lua expression as a number.
    double number(const std::string &expression) {
        EXPECT_EQ(run_chunk(*env, ("return " + expression).c_str(), 1), "") << expression;
        // Reads the number straight from the stack instead of through text, so that a float can be
        // compared exactly. The pop below keeps the stack balanced.
        const double d = lua_tonumber(env->L, -1);
        lua_pop(env->L, 1);
        return d;
    }

    UnitReference arm;
};

TEST_F(UnitModuleTest, RegistersItsFunctionsAndConstants) {
    // A function added to or taken from Unit changes the first count, a numeric constant the
    // second.
    EXPECT_EQ(eval("local f, n = 0, 0 for k, v in pairs(Unit) do if type(v) == 'function' then f = f + 1 "
                   "elseif type(v) == 'number' then n = n + 1 end end return f .. ' ' .. n"),
              "172 8");
    EXPECT_EQ(eval("return Unit.IK_CONSTRAINT"), "6");
    EXPECT_EQ(eval("return Unit.ANIMATION_OVERRIDE_PERCENT_SYNC"), "0");
    EXPECT_EQ(eval("return VisibilityContexts.ALL_CONTEXTS"), "255");
    EXPECT_EQ(eval("return VisibilityContexts.OCCLUDER_CONTEXT"), "4");
    // select('#') counts returned values, which tells "no value" apart from a returned nil.
    EXPECT_EQ(eval("return select('#', Unit.draw_tree(u, 1, 'x'))"), "0");
}

TEST_F(UnitModuleTest, DeprecatedRotationAndScaleWarnOnEveryCallAndReturnBoth) {
    // Three different factors, so that y gives 3 only if the components keep their order.
    local(1).scale = {2, 3, 4};
    EXPECT_EQ(eval("local q, s = Unit.local_rotation_and_scale(u, 2) "
                   "return select('#', Unit.local_rotation_and_scale(u, 2)) .. ' ' .. Vector3.y(s)"),
              "2 3");
    const std::string message =
        "warning: 2012-08-16: Use local_rotation() and local_scale() instead of local_rotation_and_scale().";
    // The chunk calls the function twice, so the same warning has to appear twice.
    EXPECT_THAT(lines("Lua", true), ElementsAre(message, message));
}

TEST_F(UnitModuleTest, ArgumentsFollowTheModuleConventions) {
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"Unit.local_position(u, 0)", " => index 0 is less than minimal index value 1"},
        {"Unit.world_position(u, -3)", " => index -3 is less than minimal index value 1"},
        {"Unit.local_position(actor, 1)", "bad argument #1 to 'local_position' (Unit expected"},
        // A value of the wrong kind is named as the engine names it, not as Lua's "userdata".
        {"Unit.alive(world)", "bad argument #1 to 'alive' (Unit expected, got World)"},
        {"Unit.local_position({}, 1)", "bad argument #1 to 'local_position' (Unit expected, got table)"},
        {"trw.World.units(u)", "bad argument #1 to 'units' (World expected, got Unit)"},
        {"trw.Localizer.lookup(u, 'menu')", "bad argument #1 to 'lookup' (Localizer expected, got Unit)"},
        {"Unit.has_node(u, 7)", ""},
        {"Unit.set_local_position(u, 1, Quaternion.identity())", "Vector3 expected"},
        {"Unit.set_local_rotation(u, 1, Vector3(1, 2, 3))", "Vector4 expected"},
        {"Unit.set_local_pose(u, 1, Vector3(1, 2, 3))", "Matrix4x4 expected"},
    };
    // The third case needs a global of script type Actor, so it is set before the loop runs.
    push_stand_in("Actor");
    lua_setglobal(env->L, "actor");
    for (const Case &c : cases) {
        const std::string error = run(c.code);
        // An empty error text marks a call that must succeed, such as has_node with an index past
        // the last node.
        if (c.error[0] == 0)
            EXPECT_EQ(error, "") << c.code;
        else
            EXPECT_THAT(error, HasSubstr(c.error)) << c.code;
    }
    // After Lua's location prefix, the text begins with the empty first field.
    const std::string index_error = run("Unit.local_position(u, 0)");
    EXPECT_THAT(index_error.substr(index_error.find(":1: ") + 4), StartsWith(" => index 0"));

    EXPECT_EQ(eval("return Unit.node(u, 'lower')"), "3");
    // With offset 0 the same node moves from 3 to 2, and index 0, refused above, names the root.
    script_index_offset = 0;
    EXPECT_EQ(eval("return Unit.node(u, 'lower')"), "2");
    EXPECT_EQ(v3("Unit.local_scale(u, 0)"), "1 1 1");
}

TEST_F(UnitModuleTest, PosesKeepWhatTheyDoNotReplace) {
    local(1).pos = {1.25f, -2.5f, 3.0f};
    local(1).scale = {0.5f, 2.0f, 3.0f};
    ASSERT_EQ(run("Unit.set_local_rotation(u, 2, Quaternion.axis_angle(Vector3(0, 0, 1), 0.7))"), "");
    EXPECT_EQ(local(1).pos.x, 1.25f);
    EXPECT_EQ(local(1).pos.y, -2.5f);
    EXPECT_EQ(local(1).pos.z, 3.0f);
    EXPECT_EQ(local(1).scale.x, 0.5f);
    EXPECT_EQ(local(1).scale.y, 2.0f);
    EXPECT_EQ(local(1).scale.z, 3.0f);
    // A turn of 0.7 about z puts sin(0.7), about 0.644, in row 0, column 1. The transposed matrix
    // would hold -0.644 there.
    EXPECT_NEAR(local(1).rot.m[0][1], std::sin(0.7f), 1e-6);

    // Rows 1-3: the rotation rows times the matching scale; row 4: the position and 1.
    ASSERT_EQ(run("pose = Unit.local_pose(u, 2)"), "");
    const float scale[3] = {0.5f, 2.0f, 3.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // For example, r = 3, c = 0 expects the x position 1.25, r = 1, c = 3 expects 0, and r
            // = 1, c = 1 expects rot.m[1][1] * 2. Indexing from pos.x relies on x, y and z lying
            // next to each other.
            const float expected = r == 3   ? (c < 3 ? (&local(1).pos.x)[c] : 1.0f)
                                   : c == 3 ? 0.0f
                                            : local(1).rot.m[r][c] * scale[r];
            EXPECT_EQ(number(temp_printf("Matrix4x4.element(pose, %d, %d)", r + 1, c + 1)), expected)
                << r << c;
        }

    ASSERT_EQ(run("Unit.set_local_position(u, 3, Vector3(4, 5, 6))"), "");
    next_frame();
    EXPECT_EQ(v3("Unit.local_position(u, 3)"), "4 5 6");
}

TEST_F(UnitModuleTest, TheSceneGraphAnswersByScriptIndex) {
    EXPECT_EQ(eval("return Unit.num_scene_graph_items(u)"), "3");
    // An explicit nil stands for the first node, while leaving the argument out is an error.
    EXPECT_EQ(eval("return Unit.scene_graph_parent(u, nil)"), "nil") << "node 0 is a root";
    EXPECT_EQ(eval("return Unit.scene_graph_parent(u, 3)"), "2");
    EXPECT_THAT(run("Unit.scene_graph_parent(u)"), HasSubstr("bad argument #2"));

    EXPECT_THAT(run("Unit.scene_graph_link(u, 3)"),
                HasSubstr("bad argument #3 to 'scene_graph_link' (number expected, got no value)"));
    EXPECT_EQ(eval("return Unit.scene_graph_parent(u, 3)"), "2") << "a refused call changes nothing";
    // Here nil as the parent detaches the node; as the case above shows, it must be written out.
    ASSERT_EQ(run("Unit.scene_graph_link(u, 3, nil)"), "");
    EXPECT_EQ(eval("return Unit.scene_graph_parent(u, 3)"), "nil");
    ASSERT_EQ(run("Unit.scene_graph_link(u, 3, 1)"), "");
    EXPECT_EQ(eval("return Unit.scene_graph_parent(u, 3)"), "1");
}

TEST_F(UnitModuleTest, WorldAndWorldPosesComeFromTheUnit) {
    const UnitReference moved = spawn("units/arm", at(7, 8, 9));
    set_unit("moved", moved);
    EXPECT_EQ(v3("Unit.world_position(moved, 1)"), "7 8 9");
    EXPECT_EQ(eval("return Unit.level(moved)"), "nil");
    // The unit hands back a different Lua object for the same world. Scripts must therefore
    // compare worlds with ==, which goes through the shared metatable; rawequal tells them apart.
    EXPECT_EQ(eval("local w = Unit.world(moved) return getmetatable(w) == getmetatable(world) and not "
                   "rawequal(w, world) "
                   "and w == world"),
              "true");
    EXPECT_EQ(eval("return Vector3.z(Matrix4x4.translation(Unit.world_pose(moved, 1)))"), "9");
}

} // namespace
} // namespace tarrowen::test
