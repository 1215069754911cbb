/*
 * Tests the AI and husk locomotion functions that scripts call, from argument checks and defaults
 * to whole update steps with navigation, movers, turning and falling. The fixture fills the shared
 * module state by hand and registers one crate, id 0. Tests drive it through Lua and read the
 * outcome from the scene graph, the mover, the tables or the numbers of
 * ai_locomotion_get_debug_info. The state's navigation table is left unset, so a test that needs
 * the mesh sets it first. The destructor clears the state after each test.
 */
#include "application/extensions/extension_module_state.h"
#include "application/extensions/locomotion_math.h"
#include "application/network/game_session_config.h"
#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "foundation/utility/math_helpers.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using namespace extensions;
using testing::HasSubstr;

// The navigation mesh of the fake query table covers x below 10.
bool fake_triangle_from_pos(void *, const float *p, float above, float below, float *altitude, float *,
                            float *, float *) {
    // The altitude handed back is the height that came in, so the fake mesh has no height of its
    // own and leaves a unit's z alone. Both reaches must arrive as 1.
    EXPECT_EQ(above, 1.0f);
    EXPECT_EQ(below, 1.0f);
    *altitude = p[2];
    return p[0] < 10.0f;
}

// Found within reach below x = 20, at x = 9.5.
bool fake_inside_pos_from_outside_pos(void *, const float *p, float above, float below, float near, float far,
                                      void *, float *out) {
    // Checks just the sum of the four reaches, so a change in how the 8 is split between them
    // would pass here.
    EXPECT_EQ(above + below + near + far, 8.0f);
    out[0] = 9.5f;
    out[1] = p[1];
    out[2] = p[2];
    return p[0] < 20.0f;
}

// Plain p + dt * v with no clamping at the mesh edge; a step can therefore carry a unit past x =
// 10.
void fake_move_on_navmesh(void *, const float *p, const float *v, float dt, void *, float *out) {
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] + dt * v[i];
}

// The bits of the floats are copied as they are. An assignment could convert the value to the
// parameter's own type, and the range read back from it would be wrong.
NetworkTypeDef range_type(float lo, float hi) {
    NetworkTypeDef t = {};
    memcpy(&t.parameter_a, &lo, 4);
    memcpy(&t.parameter_b, &hi, 4);
    return t;
}

// A module made ready as `init_extensions` would, over this test's physics world and a fake
// navigation table; `crate` is a registered unit (id `id`) standing on the static floor, whose
// top is at z = 0, with a mover `mover` at its root.
class ExtensionsModuleTest : public ScriptPhysicsTest {
protected:
    ExtensionsModuleTest() {
        // Comes before the floor and any mover, because both name entries that the replaced
        // properties provide: "fixed" and "group_a" for the floor, the overlap filter for the
        // mover.
        use_properties_with_environment_filter();
        add_box_unit("units/floor", 50.0f, "fixed", "group_a");
        // The size 50 reaches from the centre to a face, so a centre at z = -50 puts the top at 0.
        spawn("units/floor", at(0, 0, -50));
        add_unit("units/crate", {{"root"}}, UnitWriter{});
        crate = spawn("units/crate", at(0, 0, 0));
        set_unit("crate", crate);
        navigation.triangle_from_pos = fake_triangle_from_pos;
        navigation.inside_pos_from_outside_pos = fake_inside_pos_from_outside_pos;
        navigation.move_on_navmesh = fake_move_on_navmesh;
        ExtensionModuleState &s = module_state();
        s.physics_world = &physics();
        // This is the world pointer passed to the queries, and the fakes ignore it. The query
        // table is a separate field, `navigation`, which tests set themselves.
        s.navigation_world = &navigation;
        s.ai = make_new<AiLocomotionTables>(memory_globals::default_allocator(),
                                            memory_globals::default_allocator());
        // The first registration in new tables, so `id` is 0; record() relies on that.
        EXPECT_EQ(run("E = tarrowen.EngineOptimizedExtensions Vector3 = tarrowen.Vector3 "
                      "id = E.ai_locomotion_register_extension(crate, 20, 3, nil)"),
                  "");
    }
    ~ExtensionsModuleTest() override {
        // The script call comes first because it works on the module state that the last line
        // overwrites. The reset also drops the pointer to this fixture's `navigation` member,
        // which would otherwise dangle in the next test.
        run("E.destroy_extensions()");
        if (mover) physics().destroy_mover(mover);
        module_state() = ExtensionModuleState{};
    }

    void use_properties_with_environment_filter() {
        namespace w = physics_properties_writer;
        w::Properties p;
        p.actors = {{IdString32("fixed").id(), 0, 0.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}};
        p.shapes = {{IdString32("group_a").id(), 0, 1, 0x3FFFFFFFFFFFFFFFull}};
        p.filters = {{IdString32("filter_environment_overlap").id(), 0, 1}};
        p.materials = {{IdString32("wood").id(), 0.5f, 0.5f, 0.0f, 500.0f, 0, 0}};
        ArchiveOver in(allocator, w::write(p));
        const IdString64 name("global");
        // The old properties stop being current before they are destroyed, so the current pointer
        // never refers to freed memory. The new ones go into the same `properties` member,
        // replacing the old pointer there.
        physics_properties::set_current(nullptr);
        physics_properties::destroy(nullptr, properties, allocator, nullptr);
        properties = static_cast<PhysicsProperties *>(
            physics_properties::load(nullptr, &name, in.archive, allocator, nullptr));
        physics_properties::set_current(properties);
    }

    // Creates a mover at height z above the floor and makes it the crate's active one. Call it at
    // most once per test: the destructor destroys only the mover stored last.
    void give_mover(float z) {
        const MoverDesc d = {IdString32("default").id(),
                             1.8f,
                             0.4f,
                             IdString32("filter_environment_overlap").id(),
                             0.707f,
                             Mover::NONE,
                             Mover::NONE};
        mover = physics().create_mover(d, {0, 0, z}, &unit(crate));
        unit(crate).active_mover = mover;
    }

    // Free moving without gravity.
    void make_free() {
        // Type 0 needs neither the navigation table nor a mover, so tests using this helper set up
        // neither. With gravity off, the root moves only by the velocities the test gives.
        EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_set_affected_by_gravity(id, "
                      "false)"),
                  "");
    }
    // Refers to the live transform, so each call sees the result of the latest update.
    const Vector3 &root() { return unit(crate).scene_graph.local[0].pos; }
    float yaw() {
        return quaternion_yaw(math::quaternion_from_matrix3x3(unit(crate).scene_graph.local[0].rot));
    }
    AiLocomotionExtension &record() { return module_state().ai->records[0]; }

    UnitReference crate;
    Mover *mover = nullptr;
    NavigationQueries navigation = {};
};

TEST_F(ExtensionsModuleTest, ModuleHoldsAllFunctions) {
    // Counts the functions in the script table, so adding or removing one means changing this
    // number.
    EXPECT_EQ(eval("local n = 0 for _, v in pairs(E) do if type(v) == 'function' then n = n + 1 end end "
                   "return n"),
              "72");
    // Disabling an extension is destroying it: one function under two names.
    EXPECT_EQ(
        eval("return tostring(rawequal(E.ai_locomotion_set_disabled, E.ai_locomotion_destroy_extension))"),
        "true");
}

TEST_F(ExtensionsModuleTest, FrameFunctions) {
    const char MISSING[] = "Missing parameters to init_extensions.";
    EXPECT_THAT(run("E.init_extensions(pw, nil)"), HasSubstr(MISSING));
    EXPECT_THAT(run("E.init_extensions(pw, nil, nil, nil)"), HasSubstr(MISSING));
    EXPECT_EQ(eval("return select('#', E.ai_locomotion_unregister_extension(id, 'x', {}))"), "0");
    // The array holds 0 to 5, so Lua index 1 gives 0 and index 6 gives 5.
    EXPECT_EQ(eval("local a = E.test_return_array() return #a .. ' ' .. a[1] .. ' ' .. a[6]"), "6 0 5");
    EXPECT_EQ(eval("local got E.ai_locomotion_test_callback({locomotion_callback_test = function(a, b) "
                   "got = a .. ',' .. b end}) return got"),
              "3,6");
    EXPECT_THAT(run("E.ai_locomotion_test_callback({})"), HasSubstr("locomotion_callback_test"));
    // A second init frees the old tables (the leak checker would see them otherwise).
    EXPECT_EQ(run("E.init_husk_extensions() E.init_husk_extensions() E.destroy_husk_extensions()"), "");
}

TEST_F(ExtensionsModuleTest, NewExtensionDefaults) {
    EXPECT_EQ(eval("local v = E.ai_locomotion_get_velocity(id) local s = "
                   "E.ai_locomotion_get_animation_translation_scale(id) return table.concat({"
                   "tostring(E.ai_locomotion_is_falling(id)), E.ai_locomotion_get_rotation_speed(id), "
                   "E.ai_locomotion_get_rotation_speed_modifier(id), s.x, s.y, s.z, v.x, v.y, v.z}, ' ')"),
              "false 10 1 1 1 1 0 0 0");
    // From the tests here: the first number counts active units, the second free ids, the fourth
    // units off the mesh, the fifth units on it and the ninth running rotation speed blends. A
    // type 2 unit with gravity shows in the sixth and eighth.
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "1 0 0 0 1 0 0 0 0 0");
    // An explicit nil brings back the 20 given at registration, while leaving the argument out is
    // an error, as the check further down shows.
    EXPECT_EQ(run("E.ai_locomotion_set_gravity(id, 3) E.ai_locomotion_set_gravity(id, nil)"), "");
    EXPECT_FLOAT_EQ(module_state().ai->records[0].gravity, 20.0f);
    EXPECT_THAT(run("E.ai_locomotion_set_gravity(id)"), HasSubstr("number expected"));
    EXPECT_THAT(run("E.ai_locomotion_set_rotation_speed(id)"), HasSubstr("number expected"));
}

TEST_F(ExtensionsModuleTest, BadIdsAreRefused) {
    const char BAD[] = "bad extension id requested";
    // Just id 0 exists, so 1 is one past the end and -1 is below the range. 70000 does not fit in
    // the 16 bits of an id and must not be cut down to some smaller one.
    for (const char *call :
         {"E.ai_locomotion_get_velocity(1)", "E.ai_locomotion_ai_ready(-1, 3)",
          "E.ai_locomotion_set_disabled(1)", "E.ai_locomotion_get_animation_rotation_scale(1)",
          "E.ai_locomotion_teleport_to(70000, Vector3(0, 0, 0))"})
        EXPECT_THAT(run(call), HasSubstr(BAD)) << call;
    // Released: only the scale getters still answer.
    EXPECT_EQ(run("E.ai_locomotion_destroy_extension(id)"), "");
    // Destroying an extension just queues its id, so the release step has to run before the id is
    // refused.
    release_pending(*module_state().ai);
    EXPECT_THAT(run("E.ai_locomotion_is_falling(id)"), HasSubstr(BAD));
    EXPECT_THAT(run("E.ai_locomotion_set_disabled(id)"), HasSubstr(BAD));
    EXPECT_EQ(eval("return E.ai_locomotion_get_animation_rotation_scale(id)"), "1");
}

// Id 1, already queued by the script, is released without a warning.
TEST_F(ExtensionsModuleTest, AUnitDestroyedBeforeReleaseIsReleasedByTheNextStep) {
    // The same crate is registered a second time and gets id 1, which is queued at once. Id 0
    // stays active and unqueued, so its lost unit is the one the warning names.
    EXPECT_EQ(run("E.ai_locomotion_register_extension(crate, 20, 3, nil) E.ai_locomotion_set_disabled(1)"),
              "");
    world->destroy_unit(&unit(crate));
    release_step(*module_state().ai);
    EXPECT_THAT(
        lines("EngineExtension"),
        testing::ElementsAre("AI locomotion extension 0 lost its unit before it was released; released now"));
    // Nothing is active any more and both ids are free.
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "0 2 0 0 0 0 0 0 0 0");
    EXPECT_THAT(run("E.ai_locomotion_is_falling(id)"), HasSubstr("bad extension id requested"));
}

TEST_F(ExtensionsModuleTest, AnimationDrivenCodes) {
    // Without a game object nothing is returned.
    EXPECT_EQ(eval("return select('#', E.ai_locomotion_set_animation_driven(id, true, false, true))"), "0");
    // Sets the start state for the table: not animation driven, game object 42, and gravity back
    // on, since the two-argument call has just turned it off.
    EXPECT_EQ(run("E.ai_locomotion_set_animation_driven(id, false) E.ai_locomotion_ai_ready(id, 42) "
                  "E.ai_locomotion_set_affected_by_gravity(id, true)"),
              "");
    // The cases run in order on one extension, and each result depends on the state the one before
    // left. The numbers are the code, the game object and how many values came back. Repeating the
    // same arguments returns nothing. Code 4 appears where gravity alone changed, as from "true,
    // true" to "true" and from "false" to "false, true".
    struct Case {
        const char *arguments, *result;
    } cases[] = {
        {"true, true, true", "1 42 4"}, // with the root position and rotation
        {"true, true, true", "nothing"},
        {"true, true", "2 42 4"},
        {"true", "4 42 2"}, // two arguments turn gravity off
        {"true", "nothing"},
        {"false", "3 42 2"},
        {"false, true", "4 42 2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(eval(std::string("local r = {E.ai_locomotion_set_animation_driven(id, ") + c.arguments +
                       ")} if #r == 0 then return 'nothing' end return table.concat({r[1], r[2], #r}, ' ')"),
                  c.result)
            << c.arguments;
    }
}

TEST_F(ExtensionsModuleTest, MovementTypesWithNavigationAndMover) {
    // Type 2 needs a mover and type 1 needs the navigation table; with neither set up, both
    // switches raise an error. The switch to type 0 in the next script goes through first, which
    // leaves the unit free moving.
    EXPECT_THAT(run("E.ai_locomotion_set_movement_type(id, 2)"), HasSubstr("has no mover"));
    EXPECT_THAT(run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_set_movement_type(id, 1)"),
                HasSubstr("EngineOptimizedExtensions: no navigation plug-in is loaded"));
    module_state().navigation = &navigation;
    // x = 20 is past the mesh edge at 10, so the switch to type 1 puts the unit in the list of
    // those outside.
    EXPECT_EQ(run("E.ai_locomotion_teleport_to(id, Vector3(20, 0, 0), nil) "
                  "E.ai_locomotion_set_movement_type(id, 1)"),
              "");
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "1 0 0 1 0 0 0 0 0 0");

    // Type 2 on the ground: the root follows the mover, which is not falling.
    give_mover(0.0f);
    EXPECT_EQ(eval("return select('#', E.ai_locomotion_set_movement_type(id, 2))"), "0");
    // The unit was teleported to x = 20, but the mover was made at x = 0, and the root takes the
    // mover's place.
    EXPECT_FLOAT_EQ(unit(crate).scene_graph.local[0].pos.x, mover->position.x);
    EXPECT_EQ(eval("return E.ai_locomotion_is_falling(id)"), "false");
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "1 0 0 0 0 1 0 1 0 0");

    // Lifted 5 m at once, then types 0 and 2 again: falling.
    EXPECT_EQ(run("E.ai_locomotion_set_mover_displacement(id, Vector3(0, 0, 5), 0.5)"), "");
    EXPECT_NEAR(mover->position.z, 5.0f, 0.01f);
    // The switch to type 2 is what tests for ground, so the type has to change away and back
    // before the lifted mover counts as falling.
    EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_set_movement_type(id, 2)"), "");
    EXPECT_EQ(eval("return E.ai_locomotion_is_falling(id)"), "true");
    EXPECT_NEAR(unit(crate).scene_graph.local[0].pos.z, 5.0f, 0.01f);

    // A non-vector clears the displacement.
    EXPECT_EQ(run("E.ai_locomotion_set_mover_displacement(id, nil)"), "");
    // A duration of -1 marks that no displacement is running.
    EXPECT_FLOAT_EQ(module_state().ai->records[0].displacement_duration, -1.0f);
    EXPECT_THAT(run("E.ai_locomotion_set_active_mover(crate, 'other')"), HasSubstr("has no mover `other`"));
}

TEST_F(ExtensionsModuleTest, UpdateRefusesAStepOfNoLength) {
    // Zero and negative steps are both refused with the same message; a missing step is a plain
    // argument error.
    EXPECT_THAT(run("E.ai_locomotion_update(1, 0)"), HasSubstr("Zero dt."));
    EXPECT_THAT(run("E.ai_locomotion_update(1, -0.1)"), HasSubstr("Zero dt."));
    EXPECT_THAT(run("E.ai_locomotion_update(1)"), HasSubstr("number expected"));
}

// Wanted velocity every frame, then nothing (kept), an external push (one update), then nothing
// (stopped).
TEST_F(ExtensionsModuleTest, ExternalVelocityActsForOneUpdate) {
    // Steps are 0.1 s long, so a speed of 1 adds 0.1. In the third step the push replaces the kept
    // wanted velocity: y gains 0.2 while x stays. In the last one both are set in the same frame
    // and add up, giving 0.1 on each axis.
    make_free();
    struct Step {
        const char *script;
        float x, y;
    } steps[] = {
        {"E.ai_locomotion_set_wanted_velocity(id, Vector3(1, 0, 0))", 0.1f, 0.0f},
        {"", 0.2f, 0.0f},
        {"E.ai_locomotion_set_external_velocity(id, Vector3(0, 2, 0))", 0.2f, 0.2f},
        {"", 0.2f, 0.2f},
        {"", 0.2f, 0.2f},
        {"E.ai_locomotion_set_wanted_velocity(id, Vector3(1, 0, 0)) "
         "E.ai_locomotion_set_external_velocity(id, Vector3(0, 1, 0))",
         0.3f, 0.3f},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(run(std::string(step.script) + " E.ai_locomotion_update(0, 0.1)"), "") << step.script;
        EXPECT_NEAR(root().x, step.x, 1e-5f) << step.script;
        EXPECT_NEAR(root().y, step.y, 1e-5f) << step.script;
    }
}

TEST_F(ExtensionsModuleTest, TurningByFlatSpeedAndInterpolation) {
    make_free();
    EXPECT_EQ(run("Quaternion = tarrowen.Quaternion"), "");
    // The share of the turn done in one update is speed * dt, at most 1. With the default speed
    // 10, 0.05 s gives half of the quarter turn, while 0.2 s would give 2 and ends exactly on the
    // target. A unit also turns to face its motion, but not when it is slow: 0.09 leaves the yaw
    // at 0 and 0.11 turns it.
    const float QUARTER = 1.5707964f;
    struct Case {
        const char *script;
        float dt, yaw;
    } cases[] = {
        {"E.ai_locomotion_set_wanted_rotation(id, Quaternion(Vector3(0, 0, 1), math.pi / 2))", 0.05f,
         QUARTER / 2},
        {"E.ai_locomotion_set_wanted_rotation(id, Quaternion(Vector3(0, 0, 1), math.pi / 2))", 0.2f, QUARTER},
        {"E.ai_locomotion_set_wanted_velocity(id, Vector3(0.09, 0, 0))", 0.2f, 0.0f},
        // Local +y along +x.
        {"E.ai_locomotion_set_wanted_velocity(id, Vector3(0.11, 0, 0))", 0.2f, -QUARTER},
        {"E.ai_locomotion_set_wanted_velocity(id, Vector3(0, -0.5, 0))", 0.2f, 2 * QUARTER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(std::string("E.ai_locomotion_teleport_to(id, Vector3(0, 0, 0), Quaternion.identity()) "
                                  "E.ai_locomotion_set_wanted_velocity(id, Vector3(0, 0, 0)) ") +
                      c.script + " E.ai_locomotion_update(0, " + std::to_string(c.dt) + ")"),
                  "")
            << c.script;
        // Signs are dropped because half a turn can come out as either plus or minus pi. The
        // matrix checks after the loop pin down the direction of the last case.
        EXPECT_NEAR(std::fabs(yaw()), std::fabs(c.yaw), 1e-4f) << c.script << " dt " << c.dt;
    }
    const Matrix3x3 &r = unit(crate).scene_graph.local[0].rot;
    EXPECT_NEAR(r.m[1][1], -1.0f, 1e-5f); // +y along the last motion, -y
    EXPECT_NEAR(r.m[2][2], 1.0f, 1e-5f);
}

TEST_F(ExtensionsModuleTest, RotationSpeedModifierBlendsBackToOne) {
    make_free();
    EXPECT_EQ(
        run("E.ai_locomotion_set_rotation_speed_modifier(id, 0.2, 1, 10) E.ai_locomotion_update(10.5, 0.1)"),
        "");
    // Halfway through a blend of 1 s that started at time 10: 0.2 + (1 - 0.2) * 0.5 = 0.6.
    EXPECT_EQ(eval("return string.format('%.3f', E.ai_locomotion_get_rotation_speed_modifier(id))"), "0.600");
    EXPECT_EQ(eval("return select(9, E.ai_locomotion_get_debug_info())"), "1");
    EXPECT_EQ(run("E.ai_locomotion_update(11, 0.1)"), "");
    EXPECT_EQ(eval("return E.ai_locomotion_get_rotation_speed_modifier(id) .. ' ' .. "
                   "select(9, E.ai_locomotion_get_debug_info())"),
              "1 0");
    // A blend of no length ends at once.
    EXPECT_EQ(
        run("E.ai_locomotion_set_rotation_speed_modifier(id, 0.2, 0, 5) E.ai_locomotion_update(5, 0.1)"), "");
    // Start and update are both at time 5 and the length is 0, so a plain elapsed / length would
    // be 0 / 0. The modifier must come out as 1.
    EXPECT_EQ(eval("return E.ai_locomotion_get_rotation_speed_modifier(id)"), "1");
}

// The fake mesh ends at x = 10; off it, positions below x = 20 find a way back.
TEST_F(ExtensionsModuleTest, OffTheMeshAUnitWalksBackOrIsReported) {
    module_state().navigation = &navigation;
    EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_teleport_to(id, Vector3(11, 0, "
                  "1), nil) "
                  "E.ai_locomotion_set_movement_type(id, 1)"),
              "");
    EXPECT_EQ(eval("return E.ai_locomotion_update(0, 0.1)"), "nil");
    // The way back leads to x = 9.5, and at speed 3 a step of 0.1 s covers 0.3: 11 becomes 10.7,
    // and three more steps give 9.8.
    EXPECT_NEAR(root().x, 10.7f, 1e-5f);
    EXPECT_EQ(eval("local v = E.ai_locomotion_get_velocity(id) return v.x .. ' ' .. v.y .. ' ' .. v.z"),
              "-3 0 0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run("E.ai_locomotion_update(0, 0.1)"), "");
    EXPECT_NEAR(root().x, 9.8f, 1e-4f);
    // At 9.8 the unit is already over the mesh, but it still counts as outside; the next update
    // moves it to the inside list.
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "1 0 0 1 0 0 0 0 0 0");
    // Back on the mesh: no velocity left, and it stays.
    EXPECT_EQ(run("E.ai_locomotion_update(0, 0.1)"), "");
    EXPECT_EQ(eval("return table.concat({E.ai_locomotion_get_debug_info()}, ' ')"), "1 0 0 0 1 0 0 0 0 0");
    EXPECT_NEAR(root().x, 9.8f, 1e-4f);
    EXPECT_FALSE(record().flags & AI_RETURNING_TO_NAVMESH);
    EXPECT_EQ(eval("return E.ai_locomotion_get_velocity(id).x"), "0");

    EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_teleport_to(id, Vector3(30, 0, "
                  "1), nil) "
                  "E.ai_locomotion_set_movement_type(id, 1)"),
              "");
    // From x = 30 the fake finds no way back, since that ends at 20. The unit is reported on every
    // update, not just the first, and stays where it is.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            eval("local r = E.ai_locomotion_update(0, 0.1) return #r .. ' ' .. tostring(r[1] == crate)"),
            "1 true");
    EXPECT_FLOAT_EQ(root().x, 30.0f);
}

TEST_F(ExtensionsModuleTest, OutOfRangeUnitsAreReportedAndVelocityIsClamped) {
    // The module state keeps pointers to these two, so they must live for as long as the test runs
    // updates.
    const NetworkTypeDef position = range_type(-64, 64), velocity = range_type(-20, 20);
    module_state().position_type = &position;
    module_state().velocity_type = &velocity;
    make_free();
    EXPECT_EQ(eval("local r = E.ai_locomotion_update(0, 0.01) return tostring(r)"), "nil");
    // NaN is tried as well because it compares false with both bounds, so a check for "below low
    // or above high" would let it pass.
    for (float x : {70.0f, NAN, -65.0f}) {
        unit(crate).scene_graph.local[0].pos.x = x;
        EXPECT_EQ(
            eval("local r = E.ai_locomotion_update(0, 0.01) return #r .. ' ' .. tostring(r[1] == crate)"),
            "1 true")
            << x;
    }
    // Inside the position range the unit is no longer reported. The velocity is clamped per axis
    // to 20: 30 becomes 20, -25 becomes -20 and 1 is kept.
    EXPECT_EQ(eval("E.ai_locomotion_teleport_to(id, Vector3(0, 0, 0), nil) "
                   "E.ai_locomotion_set_wanted_velocity(id, Vector3(30, -25, 1)) "
                   "local r = E.ai_locomotion_update(0, 0.01) local v = E.ai_locomotion_get_velocity(id) "
                   "return tostring(r) .. ' ' .. v.x .. ' ' .. v.y .. ' ' .. v.z"),
              "nil 20 -20 1");
}

// The test position is the mover's after each move; the crate starts on the floor (z = 0) or in
// the air (z = 5).
TEST_F(ExtensionsModuleTest, FallingIsTestedOnlyInTheAirAndAfterAQuarterMetre) {
    give_mover(0.0f);
    EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 2)"), "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            run("E.ai_locomotion_set_wanted_velocity(id, Vector3(1, 0, 0)) E.ai_locomotion_update(0, 0.1)"),
            "");
    // 10000 is the value before any test has run; three moves along the floor have left it
    // untouched.
    EXPECT_EQ(record().last_fall_check_position.x, 10000.0f);
    EXPECT_EQ(eval("return E.ai_locomotion_is_falling(id)"), "false");
    EXPECT_NEAR(root().x, 0.3f, 0.01f);

    // In the air without gravity: it stays falling.
    EXPECT_EQ(
        run("E.ai_locomotion_set_movement_type(id, 0) E.ai_locomotion_teleport_to(id, Vector3(0, 0, 5), nil) "
            "E.ai_locomotion_set_affected_by_gravity(id, false)"),
        "");
    // The mover is put at the teleport target by hand, because type 2 takes the root's position
    // from the mover.
    mover->set_position({0, 0, 5});
    EXPECT_EQ(run("E.ai_locomotion_set_movement_type(id, 2)"), "");
    EXPECT_EQ(eval("return E.ai_locomotion_is_falling(id)"), "true");
    // Each update moves the mover 0.1. The first one tests at 0.1; 0.2 and 0.3 are less than 0.25
    // away from there, 0.4 is 0.3 away and is tested, and 0.5 is too near again.
    const float tested_at[] = {0.1f, 0.1f, 0.1f, 0.4f, 0.4f};
    for (float x : tested_at) {
        EXPECT_EQ(
            run("E.ai_locomotion_set_wanted_velocity(id, Vector3(1, 0, 0)) E.ai_locomotion_update(0, 0.1)"),
            "");
        EXPECT_NEAR(record().last_fall_check_position.x, x, 0.01f);
    }
    EXPECT_EQ(eval("return E.ai_locomotion_is_falling(id)"), "true");
}

TEST_F(ExtensionsModuleTest, HuskIdsAndRegistrationAreChecked) {
    EXPECT_THAT(run("E.ai_husk_locomotion_get_velocity(0)"),
                HasSubstr("init_husk_extensions was not called"));
    EXPECT_EQ(run("E.init_husk_extensions()"), "");
    // The crate has no state machine: refused, nothing added.
    EXPECT_THAT(run("E.ai_husk_locomotion_register_extension(crate, 3, 0, nil)"),
                HasSubstr("has no animation state machine"));
    EXPECT_EQ(module_state().husks->entries.size(), 0u);
    // Entries go straight into the table because registration needs a state machine the crate
    // lacks. The ids are 0 and 1.
    const u32 first = module_state().husks->add(), second = module_state().husks->add();
    module_state().husks->lookup(second).animation_rotation_scale = 2.0f;
    // Removing id 0 leaves id 1 as the sole entry, now in slot 0. The getter for id 1 must still
    // find its scale of 2, so a lookup by slot instead of by id would fail.
    module_state().husks->remove(first);
    for (const char *call : {"E.ai_husk_locomotion_get_velocity(0)", "E.ai_husk_locomotion_get_velocity(2)",
                             "E.ai_husk_locomotion_set_is_network_driven(-1, true)",
                             "E.ai_husk_locomotion_unregister_extension(0)"})
        EXPECT_THAT(run(call), HasSubstr("bad extension id requested")) << call;
    EXPECT_EQ(eval("return E.ai_husk_locomotion_get_animation_rotation_scale(1)"), "2");
    EXPECT_THAT(run("E.ai_husk_locomotion_set_is_network_driven(1, 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("E.ai_husk_locomotion_set_is_constrained(1, true)"), HasSubstr("Vector3"));
    // The call above failed on its missing vector, and it must do so before it writes to the
    // record.
    EXPECT_FALSE(module_state().husks->lookup(1).constrained);
    EXPECT_EQ(run("E.ai_husk_locomotion_unregister_extension(1)"), "");
    EXPECT_THAT(run("E.ai_husk_locomotion_get_velocity(1)"), HasSubstr("bad extension id requested"));
    EXPECT_EQ(run("E.destroy_husk_extensions()"), "");
}

} // namespace
} // namespace tarrowen::test
