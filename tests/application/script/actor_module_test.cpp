/*
 * Runs Lua snippets against actors in a live physics world and compares what they return, or the
 * error they raise, with expected text. `run` gives an empty string on success, `eval` gives the
 * returned value as text, and `locked_step` runs code while the world is updating. The case tables
 * share the fixture's actors and run from top to bottom, so a row often starts from the state the
 * row before it left. Where a call breaks two rules at once, the error that comes back shows which
 * rule is checked first.
 */
#include "engine/physics/actor.h"
#include "support/script_world.h"

#include <cmath>

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The flag, kind, mass and damping getters refuse with this text during an update; the other
// bindings use `LOCKED`. Both are matched as parts of the script error.
const char LOCKED_GETTER[] = "Illegal to call use PhysicWorld when thread is locked";
const char LOCKED[] =
    "Trying to access an actor belonging to a physics world that's currently being updated.";
// A kinematic actor counts as dynamic, so it passes this rule but fails the one for physical
// actors.
const char NEEDS_DYNAMIC[] = "Actor needs to be dynamic";
const char NEEDS_PHYSICAL[] = "Actor needs to be physical, i.e. dynamic and non-kinematic";

// A crate unit `c` in mid-air whose actor is `a`, a kinematic crate `k` whose actor is `kin`, and
// the free static box `ground`.
class ActorModuleTest : public ScriptPhysicsTest {
protected:
    // The unit type must be added before a crate can be spawned from it. The script chunk comes
    // last and needs `pw` and `Vector3` to be globals already; it adds the module names that the
    // snippets use.
    ActorModuleTest() {
        add_box_unit("units/crate");
        crate = spawn("units/crate", at(0, 0, 10));
        set_unit("c", crate);
        set_actor("a", unit(crate).actors[0]);
        const UnitReference k = spawn("units/crate", at(5, 0, 10));
        // Made kinematic from C++, so the fixture does not depend on the script binding that is
        // itself checked further down.
        physics().set_kinematic(unit(k).actors[0], true);
        set_unit("k", k);
        set_actor("kin", unit(k).actors[0]);
        EXPECT_EQ(run("Actor, ActorBox = tarrowen.Actor, tarrowen.ActorBox "
                      "Quaternion, Matrix4x4 = tarrowen.Quaternion, tarrowen.Matrix4x4 "
                      "ground = PhysicsWorld.spawn_box(pw, Vector3(0, 0, 0), Vector3(1, 1, 1))"),
                  "");
    }

    // The pointer is untyped, so the caller must pass a real Actor: the type name given here is
    // what scripts go by. Setting the global pops the handle, which leaves the Lua stack as it
    // was.
    void set_actor(const char *name, void *a) {
        push_script_object(env->L, a, "Actor");
        lua_setglobal(env->L, name);
    }
    // Looks the actor up through the unit at each call, so it must not be used once the crate has
    // been destroyed.
    Actor &a() { return *unit(crate).actors[0]; }

    UnitReference crate;
};

TEST_F(ActorModuleTest, RegistersFiftyFunctionsAndACallableBox) {
    // The 50 are the 11 getters and 37 other calls listed in the next test, plus the two
    // deprecated getters. A new binding changes this number and belongs in one of those lists.
    EXPECT_EQ(eval("local n = 0 for k, v in pairs(Actor) do if type(v) == 'function' then n = n + 1 end end "
                   "return n"),
              "50");
    // The type itself is called to make a box, and both methods are found through the box.
    EXPECT_EQ(eval("local b = ActorBox(a) return type(b.unbox) .. type(b.store) .. tostring(b:unbox() == a)"),
              "functionfunctiontrue");
}

TEST_F(ActorModuleTest, WhileTheWorldUpdatesGettersAndOtherBindingsRefuseWithTheirOwnText) {
    const char *getters[] = {"is_collision_enabled",
                             "is_scene_query_enabled",
                             "is_gravity_enabled",
                             "is_update_enabled",
                             "is_static",
                             "is_dynamic",
                             "is_kinematic",
                             "is_physical",
                             "mass",
                             "linear_damping",
                             "angular_damping"};
    // Each call gets a step of its own, because the error it raises would end a shared chunk
    // before the next call.
    for (const char *name : getters)
        EXPECT_THAT(locked_step(std::string("Actor.") + name + "(a)"), HasSubstr(LOCKED_GETTER)) << name;
    // Several calls leave out required arguments, such as `add_impulse(a)` without a vector. They
    // still report the lock, so that rule is checked before the arguments are read.
    const char *others[] = {"set_collision_enabled(a, true)",
                            "set_scene_query_enabled(a, true)",
                            "set_gravity_enabled(a, true)",
                            "set_update_enabled(a, true)",
                            "disable_collision(a)",
                            "enable_collision(a)",
                            "disable_gravity(a)",
                            "enable_gravity(a)",
                            "set_kinematic(a, true)",
                            "set_linear_damping(a, 1)",
                            "set_angular_damping(a, 1)",
                            "position(a)",
                            "rotation(a)",
                            "pose(a)",
                            "center_of_mass(a)",
                            "teleport_position(a, Vector3(0, 0, 0))",
                            "teleport_rotation(a, Quaternion.identity())",
                            "teleport_pose(a, Matrix4x4.identity())",
                            "velocity(a)",
                            "set_velocity(a, Vector3(0, 0, 0))",
                            "angular_velocity(a)",
                            "set_angular_velocity(a, Vector3(0, 0, 0))",
                            "point_velocity(a, Vector3(0, 0, 0))",
                            "add_impulse(a)",
                            "add_impulse_at(a)",
                            "add_velocity(a)",
                            "add_velocity_at(a)",
                            "add_torque_impulse(a)",
                            "add_angular_velocity(a)",
                            "push(a)",
                            "push_at(a)",
                            "is_sleeping(a)",
                            "wake_up(a)",
                            "put_to_sleep(a)",
                            "unit(a)",
                            "node(a)",
                            "set_collision_filter(a, 'only_a')"};
    for (const char *call : others)
        EXPECT_THAT(locked_step(std::string("Actor.") + call), HasSubstr(LOCKED)) << call;
    // The box is made outside the update, since `ActorBox(a)` is itself refused during one.
    EXPECT_EQ(run("box = ActorBox(a)"), "");
    for (const char *call : {"ActorBox(a)", "box:store(a)", "box:unbox()"})
        EXPECT_THAT(locked_step(call), HasSubstr(LOCKED)) << call;

    // The two deprecated getters answer and warn at every call.
    EXPECT_EQ(
        locked_step("assert(Actor.collision_disabled(a) == false) assert(Actor.gravity_disabled(a) == false) "
                    "Actor.collision_disabled(a) Actor.gravity_disabled(a)"),
        "");
    // The first four lines come from the refused calls in the loop above, which warn before they
    // raise the lock error. The last four come from two rounds of the two getters, so a warning is
    // repeated each time and follows call order.
    EXPECT_THAT(lines("Lua"),
                ElementsAre("Actor.disable_collision() is deprecated, use Actor.set_collision_enabled() and "
                            "Actor.set_scene_query_enabled()",
                            "Actor.enable_collision() is deprecated, use Actor.set_collision_enabled() and "
                            "Actor.set_scene_query_enabled()",
                            "Actor.disable_gravity() is deprecated, use Actor.set_gravity_enabled()",
                            "Actor.enable_gravity() is deprecated, use Actor.set_gravity_enabled()",
                            "Actor.collision_disabled() is deprecated, use Actor.is_collision_enabled() or "
                            "Actor.is_scene_query_enabled()",
                            "Actor.gravity_disabled() is deprecated, use Actor.is_gravity_enabled()",
                            "Actor.collision_disabled() is deprecated, use Actor.is_collision_enabled() or "
                            "Actor.is_scene_query_enabled()",
                            "Actor.gravity_disabled() is deprecated, use Actor.is_gravity_enabled()"));
}

TEST_F(ActorModuleTest, StateFlagsKindsAndDamping) {
    // The rows build on each other: `collision_disabled` answers true because the row before
    // switched collision off. `enable_collision` and `disable_collision` also switch scene
    // queries, while `set_collision_enabled` is checked for collision alone. The centre of mass
    // reads 10 because the crate still hangs at its spawn height. `ground` belongs to no unit, so
    // asking for one gives nil and not an error.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"Actor.set_collision_enabled(a, false) return Actor.is_collision_enabled(a)", "false"},
        {"return Actor.collision_disabled(a)", "true"},
        {"Actor.enable_collision(a) return tostring(Actor.is_collision_enabled(a)) .. "
         "tostring(Actor.is_scene_query_enabled(a))",
         "truetrue"},
        {"Actor.disable_collision(a) return Actor.is_scene_query_enabled(a)", "false"},
        {"Actor.set_gravity_enabled(a, false) return tostring(Actor.is_gravity_enabled(a)) .. "
         "tostring(Actor.gravity_disabled(a))",
         "falsetrue"},
        {"Actor.enable_gravity(a) return Actor.is_gravity_enabled(a)", "true"},
        {"Actor.set_update_enabled(a, false) return Actor.is_update_enabled(a)", "false"},
        {"return Actor.set_update_enabled(a, 1)", "boolean expected"},
        {"return tostring(Actor.is_static(ground)) .. tostring(Actor.is_dynamic(ground)) .. "
         "tostring(Actor.is_kinematic(ground)) .. tostring(Actor.is_physical(ground))",
         "truefalsefalsefalse"},
        {"return tostring(Actor.is_dynamic(kin)) .. tostring(Actor.is_kinematic(kin)) .. "
         "tostring(Actor.is_physical(kin)) .. tostring(Actor.is_physical(a))",
         "truetruefalsetrue"},
        {"Actor.set_linear_damping(a, 0.25) Actor.set_angular_damping(a, 0.5) return "
         "Actor.linear_damping(a) .. ' ' .. Actor.angular_damping(a)",
         "0.25 0.5"},
        {"return Actor.mass(a) > 0", "true"},
        {"return Actor.mass(ground)", NEEDS_DYNAMIC},
        {"return Actor.set_angular_damping(ground, 1)", NEEDS_DYNAMIC},
        {"return Actor.set_linear_damping(a, 'x')", "number expected"},
        {"return Actor.center_of_mass(ground)", NEEDS_DYNAMIC},
        {"return Vector3.z(Actor.center_of_mass(a))", "10"},
        {"return Actor.unit(a) == c", "true"},
        {"return Actor.unit(ground)", "nil"},
        {"return Actor.node(a)", "1"},
        {"return Actor.set_collision_filter(a, 'nope')", "No such collision filter nope"},
        {"return Actor.position(c)", "Actor expected, got Unit"},
        {"return Actor.position(nil)", "Actor expected, got nil"},
    };
    // A failing snippet yields its error text in place of a value, so one comparison serves both
    // kinds of row. It looks for a part of the text, as an error may carry more than the message.
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // The setters check the kind before the lock rule, the getters after it.
    EXPECT_THAT(locked_step("Actor.set_linear_damping(ground, 1)"), HasSubstr(NEEDS_DYNAMIC));
    // `ground` breaks both rules here, the kind and the lock, so the message reveals the order.
    EXPECT_THAT(locked_step("Actor.linear_damping(ground)"), HasSubstr(LOCKED_GETTER));
    // `center_of_mass` reads a value but follows the setters' order: kind first, then lock.
    EXPECT_THAT(locked_step("Actor.center_of_mass(ground)"), HasSubstr(NEEDS_DYNAMIC));
}

TEST_F(ActorModuleTest, CollisionFilterReachesEveryShape) {
    physx::PxShape *shape = nullptr;
    // Fetches a single shape, the first one of the crate's actor.
    a().px_actor->getShapes(&shape, 1, 0);
    // These are copies taken before the change. PhysX keeps separate filter data for scene queries
    // and for simulation, and the new filter has to reach both.
    const physx::PxFilterData query = shape->getQueryFilterData(),
                              simulation = shape->getSimulationFilterData();
    EXPECT_EQ(run("Actor.set_collision_filter(a, 'only_b')"), "");
    EXPECT_FALSE(shape->getQueryFilterData() == query);
    EXPECT_FALSE(shape->getSimulationFilterData() == simulation);
}

TEST_F(ActorModuleTest, SetKinematicChecksMeshShapesFirstAndRebuildsTheUnitsList) {
    // The plane carries a mesh shape with simulation enabled and is not dynamic, so it can break
    // both rules of `set_kinematic`.
    EXPECT_EQ(run("plane = PhysicsWorld.spawn_plane(pw, Vector3(0, 0, -5), Vector3(0, 0, 1))"), "");
    // The message prints ids as text. The second is a default id: the plane was spawned directly
    // in the physics world, not as part of a unit.
    const std::string mesh_message = std::string("Actor '") + IdString32(0x9899FF2Bu).to_string() + "' in '" +
                                     IdString64().to_string() +
                                     "' must be kinematic, because it contains mesh shapes with simulation "
                                     "enabled";
    // Passing false breaks the mesh rule and the dynamic rule together, and the mesh text wins.
    // Passing true satisfies the mesh rule, so the same plane then fails for not being dynamic.
    // `ground` is a box, so false takes it straight to the dynamic rule.
    EXPECT_THAT(run("Actor.set_kinematic(plane, false)"), HasSubstr(mesh_message));
    EXPECT_THAT(run("Actor.set_kinematic(plane, true)"), HasSubstr(NEEDS_DYNAMIC));
    EXPECT_THAT(run("Actor.set_kinematic(ground, false)"), HasSubstr(NEEDS_DYNAMIC));
    EXPECT_THAT(run("Actor.set_kinematic(a)"), HasSubstr("boolean expected"));

    Unit &u = unit(crate);
    // The list holds the unit's actors that the simulation moves, so the crate's one actor is in
    // it until it turns kinematic.
    ASSERT_EQ(u.simulated_actors.size(), 1u);
    EXPECT_EQ(run("Actor.set_kinematic(a, true)"), "");
    EXPECT_EQ(eval("return Actor.is_kinematic(a)"), "true");
    EXPECT_TRUE(u.simulated_actors.empty());
    // Unchanged in the physics world, the list is still rebuilt.
    u.simulated_actors.push_back(&a());
    // The actor is kinematic already, so this call changes nothing in physics. The entry pushed by
    // hand must still disappear.
    EXPECT_EQ(run("Actor.set_kinematic(a, true)"), "");
    EXPECT_TRUE(u.simulated_actors.empty());
    EXPECT_EQ(run("Actor.set_kinematic(a, false)"), "");
    // The actor returns although the list was empty, so the rebuild does not work from the list's
    // old contents.
    EXPECT_EQ(u.simulated_actors.size(), 1u);
}

TEST_F(ActorModuleTest, PoseAndTeleports) {
    // A quaternion of length 2 about z by 90 degrees.
    const float h = std::sqrt(0.5f);
    // Set on the PhysX actor itself, past the script functions; the last argument keeps the call
    // from waking the body. Both quaternion parts are about 1.414 here, and the first row expects
    // 0.707, the value at length 1.
    a().px_actor->setGlobalPose(physx::PxTransform(physx::PxVec3(1, 2, 3), physx::PxQuat(0, 0, 2 * h, 2 * h)),
                                false);
    // A turn of 90 degrees about z takes the x axis to +y and the y axis to -x, hence 1.000 and
    // -1.000. Signs are dropped for quaternion parts because q and -q are the same rotation. "123"
    // and "46" are coordinates joined without a separator. Teleporting works on the static
    // `ground` too. In `teleport_pose(7, 8)` both arguments are wrong and the second is blamed, so
    // the pose is read before the actor.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"local x, y, z, w = Quaternion.to_elements(Actor.rotation(a)) return string.format('%.3f %.3f', "
         "math.abs(z), math.abs(w))",
         "0.707 0.707"},
        {"local p = Actor.position(a) return Vector3.x(p) .. Vector3.y(p) .. Vector3.z(p)", "123"},
        {"local m = Actor.pose(a) return string.format('%.3f %.3f', Vector3.y(Matrix4x4.x(m)), "
         "Vector3.x(Matrix4x4.y(m)))",
         "1.000 -1.000"},
        {"Actor.teleport_position(a, Vector3(4, 5, 6)) local p = Actor.position(a) return Vector3.x(p) .. "
         "Vector3.z(p)",
         "46"},
        {"Actor.teleport_rotation(a, Quaternion.identity()) local x, y, z, w = "
         "Quaternion.to_elements(Actor.rotation(a)) return string.format('%.3f %.3f', z, math.abs(w))",
         "0.000 1.000"},
        {"Actor.teleport_pose(a, Matrix4x4.from_translation(Vector3(7, 8, 9))) return "
         "Vector3.y(Actor.position(a))",
         "8"},
        {"Actor.teleport_position(ground, Vector3(0, 0, -1)) return Vector3.z(Actor.position(ground))", "-1"},
        {"return Actor.teleport_rotation(a, Vector3(0, 0, 0))", "Vector4 expected"},
        {"return Actor.teleport_pose(7, 8)", "bad argument #2"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // A NaN rotation is taken without a float error.
    LuaStack{env->L, 0, 0}.push_vector4({NAN, 0, 0, 1});
    // Takes the pushed value off the stack and gives the next snippet a name for it.
    lua_setglobal(env->L, "nan_rotation");
    EXPECT_EQ(run("Actor.teleport_rotation(a, nan_rotation)"), "");
}

TEST_F(ActorModuleTest, VelocitiesAndImpulses) {
    // The x velocity is carried down the table: 1, then 3, 4, 5 and 6, as an impulse equal to the
    // mass adds 1 m/s. A push with mass 0 adds nothing. With the actor's own mass it adds half the
    // given velocity, so 2 takes it from 6 to 7 and 4 takes it from 7 to 9. The point velocity is
    // 1 - 2 * 1 = -1. When several arguments are bad the last is blamed, so they are read from the
    // back.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"Actor.set_velocity(a, Vector3(1, 0, 0)) return Vector3.x(Actor.velocity(a))", "1"},
        {"Actor.set_angular_velocity(a, Vector3(0, 0, 2)) return Vector3.z(Actor.angular_velocity(a))", "2"},
        // 1 m/s plus the spin of 2 rad/s about z, 1 m off the centre along y.
        {"return Vector3.x(Actor.point_velocity(a, Vector3(0, 1, 10)))", "-1"},
        {"Actor.set_angular_velocity(a, Vector3(0, 0, 0)) Actor.add_velocity(a, Vector3(2, 0, 0)) "
         "return Vector3.x(Actor.velocity(a))",
         "3"},
        {"Actor.add_impulse(a, Vector3(Actor.mass(a), 0, 0)) return Vector3.x(Actor.velocity(a))", "4"},
        {"Actor.add_velocity_at(a, Vector3(1, 0, 0), Actor.center_of_mass(a)) return "
         "Vector3.x(Actor.velocity(a))",
         "5"},
        {"Actor.add_impulse_at(a, Vector3(Actor.mass(a), 0, 0), Actor.center_of_mass(a)) return "
         "Vector3.x(Actor.velocity(a))",
         "6"},
        {"Actor.push(a, Vector3(2, 0, 0), 0) return Vector3.x(Actor.velocity(a))", "6"},
        {"Actor.push(a, Vector3(2, 0, 0), Actor.mass(a)) return Vector3.x(Actor.velocity(a))", "7"},
        {"Actor.push_at(a, Vector3(4, 0, 0), Actor.mass(a), Actor.center_of_mass(a)) return "
         "Vector3.x(Actor.velocity(a))",
         "9"},
        {"Actor.add_angular_velocity(a, Vector3(0, 0, 1)) return Vector3.z(Actor.angular_velocity(a))", "1"},
        {"Actor.add_torque_impulse(a, Vector3(0, 0, 1)) return Vector3.z(Actor.angular_velocity(a)) > 1",
         "true"},
        // Off the centre an impulse also turns the body.
        {"Actor.set_angular_velocity(a, Vector3(0, 0, 0)) Actor.add_impulse_at(a, Vector3(0, 1, 0), "
         "Vector3(1, 0, 10)) return Vector3.z(Actor.angular_velocity(a)) > 0",
         "true"},
        {"return Actor.velocity(ground)", NEEDS_DYNAMIC},
        {"return Vector3.x(Actor.velocity(kin))", "0"},
        // Static and kinematic actors take nothing and read nothing more.
        {"Actor.add_impulse(ground, 'x') Actor.add_impulse(kin, 'x') Actor.push_at(kin) return 'ok'", "ok"},
        {"return Actor.add_impulse_at(a, 'x', 'y')", "bad argument #3"},
        {"return Actor.push(a, 'x', 'y')", "bad argument #3"},
        {"return Actor.push_at(a, 'x', 1, 'y')", "bad argument #4"},
        {"return Actor.add_impulse(a, 'x')", "bad argument #2"},
    };
    // Reordering, removing or inserting a row changes the velocity that the later rows expect.
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // Unlike the damping getters, `velocity` checks the kind before the lock.
    EXPECT_THAT(locked_step("Actor.velocity(ground)"), HasSubstr(NEEDS_DYNAMIC));
}

TEST_F(ActorModuleTest, Sleep) {
    // Waking and putting to sleep need a physical actor, so a kinematic one is refused. Asking
    // whether it sleeps needs just a dynamic one; for `kin` the row checks that an answer comes,
    // not which.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"Actor.put_to_sleep(a) return Actor.is_sleeping(a)", "true"},
        {"Actor.wake_up(a) return Actor.is_sleeping(a)", "false"},
        {"return Actor.wake_up(kin)", NEEDS_PHYSICAL},
        {"return Actor.put_to_sleep(ground)", NEEDS_PHYSICAL},
        {"return type(Actor.is_sleeping(kin))", "boolean"},
        {"return Actor.is_sleeping(ground)", NEEDS_DYNAMIC},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // The kind is checked before the lock here as well.
    EXPECT_THAT(locked_step("Actor.wake_up(kin)"), HasSubstr(NEEDS_PHYSICAL));
}

TEST_F(ActorModuleTest, BoxesKeepTheirActorWhileItLives) {
    // `select('#', ...)` counts returned values, so "0" means that `unbox` returns nothing at all,
    // which is different from returning nil. Leaving the argument out makes an empty box or clears
    // a full one, while an explicit nil is an error.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return select('#', ActorBox():unbox())", "0"},
        {"local b = ActorBox(a) b:store() return select('#', b:unbox())", "0"},
        {"local b = ActorBox() b:store(ground) return b:unbox() == ground", "true"},
        {"return ActorBox(nil)", "Actor expected, got nil"},
        {"return ActorBox():store(nil)", "Actor expected, got nil"},
        {"return ActorBox.unbox({})", "ActorBox expected"},
        {"return ActorBox.store(a, a)", "ActorBox expected"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;

    // Two boxes of one actor share its reference id; the counter moves once.
    const u32 counter = physics().actors.sequence_counter;
    EXPECT_EQ(run("b1, b2 = ActorBox(a), ActorBox(a)"), "");
    // Read after both boxes exist. If the actor got its id just now, it carries the old counter
    // value and the counter has moved by one. If it had an id before, the counter stays where it
    // was. A second id for the second box would break either case.
    EXPECT_EQ(physics().actors.sequence_counter, counter + (a().sequence == counter ? 1u : 0u));
    EXPECT_EQ(eval("return b1:unbox() == a and b2:unbox() == a"), "true");

    // Once the unit goes its actor's box and handle hold nothing, also after a new actor took the
    // record: the old handle never passes for the new actor, which has its own.
    Actor *record = &a();
    // From here `record` serves for comparing addresses, as the actor it pointed to is gone.
    EXPECT_EQ(run("tarrowen.World.destroy_unit(world, c)"), "");
    EXPECT_EQ(eval("return select('#', b1:unbox())"), "0");
    EXPECT_THAT(run("Actor.position(a)"), HasSubstr("Accessing a released Actor."));
    const UnitReference again = spawn("units/crate", at(0, 0, 10));
    // The steps below prove something about reuse only if the new actor sits at the old address,
    // so the test stops here if it does not.
    ASSERT_EQ(unit(again).actors[0], record);
    set_unit("again", again);
    // The global `a` still points at this record, which is now live again. The handle must be
    // refused all the same, so the address alone cannot be what makes it valid.
    EXPECT_THAT(run("ActorBox(a)"), HasSubstr("Accessing a released Actor."));
    EXPECT_THAT(run("Actor.position(a)"), HasSubstr("Accessing a released Actor."));
    EXPECT_EQ(run("fresh = ActorBox(tarrowen.Unit.actor(again, 1))"), "");
    // The old box stays empty, the new box gives the new actor, and that actor does not compare
    // equal to the old handle, although both share one address.
    EXPECT_EQ(
        eval("return select('#', b2:unbox()) .. tostring(fresh:unbox() == tarrowen.Unit.actor(again, 1)) "
             ".. tostring(fresh:unbox() == a)"),
        "0truefalse");
}

TEST_F(ActorModuleTest, HandlesAndBoxesOfAReleasedWorldReadNothing) {
    World *other = application.new_world(env, WorldConfig{}, "other");
    // Scripts need a name for the second physics world, because `pw` stands for the fixture's own.
    push_userdata(env->L, other->physics_world, "PhysicsWorld");
    lua_setglobal(env->L, "pw2");
    EXPECT_EQ(run("elsewhere = PhysicsWorld.spawn_box(pw2, Vector3(0, 0, 0), Vector3(1, 1, 1)) "
                  "kept = ActorBox(elsewhere)"),
              "");
    // Shows that box and handle work while the second world lives, so the empty results below come
    // from its release.
    EXPECT_EQ(eval("return kept:unbox() == elsewhere"), "true");
    application.release_world(other);
    // A box whose actor is gone answers quietly with no values, whereas using the stale handle
    // raises an error. Code that must outlive an actor can therefore keep a box and count what it
    // returns.
    EXPECT_EQ(eval("return select('#', kept:unbox())"), "0");
    EXPECT_THAT(run("Actor.position(elsewhere)"), HasSubstr("Accessing a released Actor."));
    EXPECT_THAT(run("ActorBox(elsewhere)"), HasSubstr("Accessing a released Actor."));
}

} // namespace
} // namespace tarrowen::test
