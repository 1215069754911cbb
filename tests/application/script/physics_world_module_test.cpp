/*
 * Runs PhysicsWorld and Raycast calls from Lua against a real scene and checks both the returned
 * text and the C++ actors, units and lists behind them. The fixture puts a box at the origin and
 * keeps `ground`, `from` and `down` as Lua globals, on which most rays are built. Immediate
 * queries answer within the call, whereas callbacks of deferred ones arrive with the next frame,
 * so those tests cast first, advance a frame and then look. Lua handles can outlive the actors,
 * rays and worlds they name, and several tests destroy an object at an awkward moment to see that
 * its handle is refused or reads as nil.
 */
#include "engine/physics/actor.h"
#include "support/script_handles.h"
#include "support/script_world.h"

#include <float.h>

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Tests look for this text inside the error, so whatever Lua puts in front of it does not matter.
// The wording has to match the bindings letter for letter.
const char WORLD_LOCKED[] = "Illegal to call use PhysicWorld when thread is locked";

// A static box of half extent 1 at the origin as the global `ground`, and rays straight down
// onto it from 10 above.
class PhysicsWorldModuleTest : public ScriptPhysicsTest {
protected:
    // With a half extent of 1 the top of the box lies at z = 1, so a ray from z = 10 hits it at
    // distance 9. Many expected numbers below rest on this.
    PhysicsWorldModuleTest() {
        EXPECT_EQ(run("ground = PhysicsWorld.spawn_box(pw, Vector3(0, 0, 0), Vector3(1, 1, 1)) "
                      "from, down = Vector3(0, 0, 10), Vector3(0, 0, -1)"),
                  "");
    }

    // Fetches the actor behind a Lua global. The cast is not checked, so the global has to hold an
    // Actor.
    Actor *actor_global(const char *name) {
        lua_getglobal(env->L, name);
        Actor *a = static_cast<Actor *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
        return a;
    }
    // Gives Lua a handle to an actor that was not spawned by a chunk, such as one that belongs to
    // a unit.
    void set_actor(const char *name, Actor *a) {
        push_script_object(env->L, a, "Actor");
        lua_setglobal(env->L, name);
    }
    // A static actor is no PxRigidDynamic, so the conversion gives null and the answer is false.
    static bool is_kinematic(const Actor *a) {
        const physx::PxRigidDynamic *body = a->px_actor->is<physx::PxRigidDynamic>();
        return body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
    }
    // A unit "units/crate" (a dynamic box of half extent 0.5) at the position, as the global.
    Unit &crate(const char *global, float x, float y, float z, const char *shape = "group_a") {
        // The unit type is added on the first call alone. Later calls in the same test reuse it
        // and ignore their shape argument, so a test that needs a second shape has to add a unit
        // type under another name.
        if (!crate_added++) add_box_unit("units/crate", 0.5f, "dynamic", shape);
        const UnitReference r = spawn("units/crate", at(x, y, z));
        set_unit(global, r);
        return unit(r);
    }

    int crate_added = 0;
};

TEST_F(PhysicsWorldModuleTest, RegistersItsFunctions) {
    // Counts just the functions in the table. The number has to be changed along with the set of
    // bindings.
    EXPECT_EQ(
        eval("local n = 0 for k, v in pairs(PhysicsWorld) do if type(v) == 'function' then n = n + 1 end "
             "end return n"),
        "30");
    EXPECT_EQ(eval("return type(tarrowen.Raycast.cast) .. type(tarrowen.Raycast.__gc)"), "functionfunction");
    // Methods through the handle.
    EXPECT_EQ(eval("return (pw:raycast(from, down))"), "true");
}

// The bindings are called with the world and nothing else. If one of them read its arguments
// before checking the lock, the error would be about a missing argument and the expected text
// would not be found.
TEST_F(PhysicsWorldModuleTest, EveryBindingRefusesTheLockedWorldBeforeReadingItsArguments) {
    const char *bindings[] = {"set_kinematic",
                              "clear_kinematic",
                              "raycast",
                              "make_raycast",
                              "spawn_sphere",
                              "spawn_box",
                              "spawn_plane",
                              "destroy",
                              "set_debug_draw",
                              "set_gravity",
                              "apply_wind",
                              "wake_actors",
                              "break_joints",
                              "set_observer",
                              "immediate_raycast",
                              "immediate_raycast_actors",
                              "commit_actor_proximity_shape",
                              "commit_actor_proximity_shape_from_unit",
                              "prepare_actors_for_raycast",
                              "prepare_actors_for_overlap",
                              "find_best_unit_in_cone",
                              "overlap",
                              "immediate_overlap",
                              "linear_sphere_sweep",
                              "linear_capsule_sweep",
                              "linear_obb_sweep"};
    for (const char *name : bindings)
        EXPECT_THAT(locked_step(std::string("PhysicsWorld.") + name + "(pw)"), HasSubstr(WORLD_LOCKED))
            << name;
    // The ray is made while the world is unlocked, because make_raycast() itself refuses a locked
    // one. Its cast then has to make the same check on its own.
    EXPECT_EQ(run("r = PhysicsWorld.make_raycast(pw)"), "");
    EXPECT_THAT(locked_step("r:cast(from, down)"), HasSubstr(WORLD_LOCKED));
    // This function also refuses during the update, but with a text of its own, which keeps it out
    // of the list above.
    EXPECT_THAT(locked_step("PhysicsWorld.out_of_world_units(pw)"),
                HasSubstr("Trying to access physics world while it is being updated."));
    // Unlocked again after the step.
    EXPECT_EQ(run("PhysicsWorld.set_gravity(pw, Vector3(0, 0, -9.8))"), "");
}

// The world counts as an argument. The box gets five, so its two template names are ignored and it
// stays static, while the sphere gets six and becomes dynamic.
TEST_F(PhysicsWorldModuleTest, SpawningReadsTemplatesOnlyWithSixArguments) {
    EXPECT_EQ(
        run("five = PhysicsWorld.spawn_box(pw, Vector3(5, 0, 0), Vector3(1, 1, 1), 'dynamic', 'group_b') "
            "six = PhysicsWorld.spawn_sphere(pw, Vector3(9, 0, 0), 1, 'dynamic', 'group_b', 'wood') "
            "plane = PhysicsWorld.spawn_plane(pw, Vector3(0, 0, -5), Vector3(0, 0, 1))"),
        "");
    EXPECT_EQ(actor_global("five")->px_actor->getType(), physx::PxActorType::eRIGID_STATIC);
    EXPECT_EQ(actor_global("six")->px_actor->getType(), physx::PxActorType::eRIGID_DYNAMIC);
    EXPECT_EQ(actor_global("six")->name_id, 0x53AC7422u);
    // The ground of the fixture, the box, the sphere and the plane.
    EXPECT_EQ(physics().script_actors.size(), 4u);
    // Only the sphere went into group b.
    EXPECT_EQ(
        eval("local hit, p, d, n, a = pw:raycast(Vector3(9, 0, 10), down, 'collision_filter', 'only_b') "
             "return a == six"),
        "true");
    EXPECT_EQ(eval("return (pw:raycast(Vector3(5, 0, 10), down, 'collision_filter', 'only_b'))"), "false");
    // Nothing but the plane lies below x = 20, so this hit shows that the plane is in the scene.
    EXPECT_EQ(eval("return (pw:raycast(Vector3(20, 0, 10), down))"), "true");
}

// An actor can be destroyed through the world that spawned it and no other, and not at all in this
// way if it belongs to a unit. The refused calls must leave both worlds' lists as they were, which
// is checked before the valid call.
TEST_F(PhysicsWorldModuleTest, DestroyTakesOnlyFreeActorsOfItsOwnWorld) {
    Unit &u = crate("c", 5, 0, 0);
    set_actor("unit_actor", u.actors[0]);
    EXPECT_THAT(run("PhysicsWorld.destroy(pw, unit_actor)"),
                HasSubstr("Attemted to destroy Unit-owned actor using PhysicsWorld.destroy(). Use "
                          "Unit.destroy_actor() to destroy actors inside Units."));

    // The second world is made from C++ and handed to Lua as `pw2`, so that actors of two worlds
    // can be mixed in one call.
    World *other = application.new_world(env, WorldConfig{}, "other");
    push_userdata(env->L, other->physics_world, "PhysicsWorld");
    lua_setglobal(env->L, "pw2");
    EXPECT_EQ(run("elsewhere = PhysicsWorld.spawn_box(pw2, Vector3(0, 0, 0), Vector3(1, 1, 1))"), "");
    EXPECT_THAT(run("PhysicsWorld.destroy(pw, elsewhere)"),
                HasSubstr("Actor belongs to another physics world."));
    EXPECT_THAT(run("PhysicsWorld.break_joints(pw, ground, elsewhere)"),
                HasSubstr("Actor belongs to another physics world."));
    EXPECT_EQ(other->physics_world->script_actors.size(), 1u);
    EXPECT_EQ(physics().script_actors.size(), 1u);

    EXPECT_EQ(run("PhysicsWorld.destroy(pw2, elsewhere)"), "");
    EXPECT_TRUE(other->physics_world->script_actors.empty());
    // The Lua global still holds the handle after the actor is gone. Using it again has to raise
    // an error and must not reach freed memory.
    EXPECT_THAT(run("PhysicsWorld.destroy(pw2, elsewhere)"), HasSubstr("Accessing a released Actor."));
    application.release_world(other);
}

// A kinematic actor is moved by the game and not by the simulation, so it leaves the unit's list
// of simulated actors and returns when it becomes dynamic again. The third argument is read as a
// Lua truth value: 1 switches the state on and false switches it off.
TEST_F(PhysicsWorldModuleTest, DeprecatedKinematicsWarnAndTheUnitsListFollows) {
    Unit &u = crate("c", 5, 0, 0);
    set_actor("a", u.actors[0]);
    ASSERT_EQ(u.simulated_actors.size(), 1u);
    EXPECT_EQ(run("PhysicsWorld.set_kinematic(pw, a, 1)"), "");
    EXPECT_TRUE(is_kinematic(u.actors[0]));
    EXPECT_TRUE(u.simulated_actors.empty());
    EXPECT_EQ(run("PhysicsWorld.clear_kinematic(pw, a)"), "");
    EXPECT_FALSE(is_kinematic(u.actors[0]));
    EXPECT_EQ(u.simulated_actors.size(), 1u);
    EXPECT_EQ(run("PhysicsWorld.set_kinematic(pw, a, false)"), "");
    EXPECT_FALSE(is_kinematic(u.actors[0]));
    // One line for each of the three calls, in order. The warning is not limited to the first use,
    // and the last call warns although the actor was dynamic already.
    EXPECT_THAT(
        lines("Lua"),
        ElementsAre("PhysicsWorld.set_kinematic() is deprecated, use Actor.set_kinematic() instead.",
                    "PhysicsWorld.clear_kinematic() is deprecated, use Actor.set_kinematic(false) instead.",
                    "PhysicsWorld.set_kinematic() is deprecated, use Actor.set_kinematic() instead."));
}

// The box from (4, -1, -1) to (6, 1, 1) encloses the crate at x = 5. The same call passes while
// the crate is dynamic and fails once it is kinematic, so the actor's state alone makes the
// difference.
TEST_F(PhysicsWorldModuleTest, WakingRefusesKinematicActorsAndBreakingJointsSkipsMissingNames) {
    Unit &u = crate("c", 5, 0, 0);
    EXPECT_EQ(run("PhysicsWorld.wake_actors(pw, 'only_a', Vector3(4, -1, -1), Vector3(6, 1, 1))"), "");
    EXPECT_THAT(run("PhysicsWorld.wake_actors(pw, 'nope', Vector3(4, -1, -1), Vector3(6, 1, 1))"),
                HasSubstr("Unknown colllision filter nope"));
    physics().set_kinematic(u.actors[0], true);
    EXPECT_THAT(run("PhysicsWorld.wake_actors(pw, 'only_a', Vector3(4, -1, -1), Vector3(6, 1, 1))"),
                HasSubstr("Actor needs to be dynamic and non-kinematic"));
    // A name that no actor has is passed over in silence, but leaving the name out is an error.
    EXPECT_EQ(run("PhysicsWorld.break_joints(pw, c, 'box', c, 'missing')"), "");
    EXPECT_THAT(run("PhysicsWorld.break_joints(pw, c, 'box', c)"), HasSubstr("string expected"));
}

// Expected results are the number of returned values followed by the first one. 'any' returns a
// single boolean, and a closest hit returns five values: hit, position, distance, normal and
// actor. A closest miss returns just false. Names are case sensitive. Where options contradict
// each other the last one wins, so 'any', 'closest' gives five values and 'all', 'any' gives one.
TEST_F(PhysicsWorldModuleTest, RayOptions) {
    struct Case {
        const char *options, *result;
    } cases[] = {
        {"'types', 'all'", "Unknown raycast types all"},
        {"'types', 'Statics'", "Unknown raycast types Statics"},
        {"'sideways'", "Unknown raycast parameter sideways"},
        {"'Closest'", "Unknown raycast parameter Closest"},
        {"'collision_filter', 'nope'", "Unknown collision filter nope"},
        {"'max_hits', -1", "max_hits cannot be negative: -1"},
        {"'any'", "1 true"},
        {"'all', 'any'", "1 true"},
        {"'any', 'closest'", "5 true"},
        {"'types', 'dynamics'", "1 false"},
        {"'types', 'dynamics', 'types', 'statics', 'use_global_table', 'max_hits', 3", "5 true"},
        {"'collision_filter', 'only_b'", "1 false"},
    };
    for (const Case &c : cases) {
        const std::string call = std::string("pw:raycast(from, down, ") + c.options + ")";
        // The call is made twice in one chunk, once to count its results and once for the first of
        // them.
        EXPECT_THAT(eval("return select('#', " + call + ") .. ' ' .. tostring((" + call + "))"),
                    HasSubstr(c.result))
            << c.options;
    }
    // Entries of an 'all' result hold no hit flag, so distance is at index 2 and the actor at
    // index 4, one less than in the flat results.
    EXPECT_EQ(eval("local all = pw:raycast(from, down, 'all') return #all .. ' ' .. all[1][2] .. ' ' .. "
                   "tostring(all[1][4] == ground)"),
              "1 9 true");
    // The limit is checked when the ray is made, before anything is cast. The immediate form has
    // the same check.
    EXPECT_THAT(run("PhysicsWorld.make_raycast(pw, 'all', 'max_hits', -2)"),
                HasSubstr("max_hits cannot be negative: -2"));
    EXPECT_THAT(run("pw:immediate_raycast(from, down, 'all', 'max_hits', -3)"),
                HasSubstr("max_hits cannot be negative: -3"));
}

// The surface lies at distance 9, so a length of 5 or 8.5 misses and 9.5 hits. The three ways to
// cast treat odd lengths differently. A Raycast object returns nothing for zero and raises an
// error for a negative length, a one-shot ray casts a minimal length and misses, and an immediate
// ray raises an error for both. A zero direction is looked at first: it makes a Raycast object
// ignore the negative length and a one-shot ray ignore the unknown option.
TEST_F(PhysicsWorldModuleTest, RayLengths) {
    EXPECT_EQ(run("r = PhysicsWorld.make_raycast(pw) far = PhysicsWorld.make_raycast(pw, 'all')"), "");
    struct Case {
        const char *code, *result;
    } cases[] = {
        // Five arguments: the length is not read.
        {"return select('#', r:cast(from, down, 5, nil))", "5"},
        {"return select('#', r:cast(from, down, 5))", "1"},
        {"return select('#', r:cast(from, down, 0))", "0"},
        {"return r:cast(from, down, -5)", "Length of raycast cannot be negative"},
        {"return select('#', r:cast(from, Vector3(0, 0, 0), -5))", "0"},
        {"return select('#', far:cast(from, Vector3(0, 0, 1)))", "0"},
        // The one-shot ray casts FLT_MIN for lengths that are not positive.
        {"return select('#', pw:raycast(from, down, -5))", "1"},
        {"return select('#', pw:raycast(from, Vector3(0, 0, 0), 'nonsense'))", "0"},
        {"return pw:immediate_raycast(from, down, 0)", "Raycast with length zero is not allowed"},
        {"return pw:immediate_raycast(from, down, -1)", "Raycast with length zero is not allowed"},
        {"return pw:immediate_raycast(from, Vector3(0, 0, 0))",
         "Raycast with zero length direction is not allowed"},
        {"return select('#', pw:immediate_raycast(from, down, 8.5))", "1"},
        {"local hit, p, d = pw:immediate_raycast(from, down, 9.5) return d", "9"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
}

// Three casts are queued from two Raycast objects, and none may call back before the frame
// advances. The number of arguments is stored with select('#', ...), because a miss of an 'all'
// ray passes none and an empty table could not tell that from a nil.
TEST_F(PhysicsWorldModuleTest, CallbacksAreDeliveredAfterTheNextUpdate) {
    EXPECT_EQ(
        run("calls = {} "
            "r = PhysicsWorld.make_raycast(pw, function(...) calls[#calls + 1] = {n = select('#', ...), ...} "
            "end, 'closest') "
            "miss = PhysicsWorld.make_raycast(pw, function(...) calls[#calls + 1] = {n = select('#', ...)} "
            "end, 'all') "
            "r:cast(from, down) r:cast(Vector3(0, 0, 20), down) miss:cast(Vector3(5, 5, 5), down)"),
        "");
    EXPECT_EQ(eval("return #calls"), "0");
    // Pinned by its pending casts: collecting the garbage leaves the objects alive.
    EXPECT_EQ(run("r, miss = nil, nil collectgarbage()"), "");
    // Results arrive in the order of the casts: the first from height 10 at distance 9, the second
    // from height 20 at distance 19, then the miss without arguments.
    next_frame();
    EXPECT_EQ(eval("return #calls .. ' ' .. calls[1].n .. ' ' .. calls[1][3] .. ' ' .. calls[2][3] .. ' ' .. "
                   "tostring(calls[2][5] == ground) .. ' ' .. calls[3].n"),
              "3 5 9 19 true 0");
    // A second frame adds no calls, so a cast is delivered once and then forgotten.
    next_frame();
    EXPECT_EQ(eval("return #calls"), "3");
}

TEST_F(PhysicsWorldModuleTest, ARaycastFinalisedByTheScriptIsFreedOnce) {
    // The script's own Raycast.__gc, on a ray with and without a pending cast: the ray is released
    // for the script, a second __gc and the collector's find nothing left to free.
    for (const char *pending : {"", "r:cast(Vector3(0, 0, 10), Vector3(0, 0, -1))"}) {
        // The finaliser is called by hand in the same chunk as the cast, before a frame could
        // deliver the result.
        ASSERT_EQ(
            run(std::string("called = 0 r = PhysicsWorld.make_raycast(pw, function() called = called + 1 "
                            "end, 'all') ") +
                pending + " tarrowen.Raycast.__gc(r)"),
            "")
            << pending;
        EXPECT_THAT(run("r:cast(Vector3(0, 0, 10), Vector3(0, 0, -1))"),
                    HasSubstr("Accessing a released Raycast."))
            << pending;
        EXPECT_EQ(run("tarrowen.Raycast.__gc(r)"), "") << pending;
        // With the ray released, its pending cast has to be dropped. The callback counter must
        // still be 0 after the frame.
        next_frame();
        EXPECT_EQ(eval("return called"), "0") << pending;
        // Lua runs an object's finaliser in one collection and frees its memory in a later one, so
        // two are needed to go through both.
        EXPECT_EQ(run("r = nil collectgarbage() collectgarbage()"), "") << pending;
    }
    // The finaliser can be reached by scripts, so it checks the type of what it is given.
    EXPECT_THAT(run("tarrowen.Raycast.__gc(pw)"), HasSubstr("Raycast expected"));
}

// Releasing a world inside its own update makes the handle unusable at once, while the world
// itself has to last until the update has finished with it. The callback records this by calling
// World.time through pcall, whose second result is the error text. The update then also ends in an
// error, since its world is gone.
TEST_F(PhysicsWorldModuleTest, AWorldReleasedByItsUpdateCallbackGoesOnceTheUpdateIsDone) {
    for (const char *update : {"update_scene_with_callback", "update_animations_with_callback"}) {
        ASSERT_EQ(
            run("Application, World = tarrowen.Application, tarrowen.World "
                "other = Application.new_world('other') "
                "PhysicsWorld.spawn_box(World.physics_world(other), Vector3(0, 0, 0), Vector3(1, 1, 1)) "
                "during = nil"),
            "");
        EXPECT_THAT(run(std::string("World.") + update +
                        "(other, 1 / 30, function() Application.release_world(other) "
                        "during = select(2, pcall(World.time, other)) end)"),
                    HasSubstr("Accessing a released world."))
            << update;
        EXPECT_THAT(eval("return during"), HasSubstr("Accessing a released world.")) << update;
        // The one world left is the fixture's own, so the released world did leave the list.
        EXPECT_EQ(application.worlds.size(), 1u) << update;
        EXPECT_THAT(run("Application.release_world(other)"), HasSubstr("Accessing a released world."))
            << update;
    }
}

// The same situation as with an update callback, but the release comes from the delivery of a
// query. Two kinds of query are combined with three kinds of update, which makes six runs, each
// with a world of its own.
TEST_F(PhysicsWorldModuleTest, AWorldReleasedByADeferredQueryGoesOnceTheUpdateIsDone) {
    // Each update of a world whose deferred query's callback releases it; the query and the update.
    const char *const queries[] = {
        "r = PhysicsWorld.make_raycast(opw, release, 'closest') r:cast(Vector3(0, 0, 10), down)",
        "PhysicsWorld.overlap(opw, release, 'shape', 'sphere', 'position', Vector3(0, 0, 0), 'size', 2)",
    };
    const char *const updates[] = {"World.update(other, 1 / 30)", "World.update_scene(other, 1 / 30)",
                                   "World.update_scene_with_callback(other, 1 / 30, function() end)"};
    for (const char *query : queries)
        for (const char *update : updates) {
            ASSERT_EQ(run(std::string("Application, World = tarrowen.Application, tarrowen.World "
                                      "other = Application.new_world('other') "
                                      "opw = World.physics_world(other) "
                                      "PhysicsWorld.spawn_box(opw, Vector3(0, 0, 0), Vector3(1, 1, 1)) "
                                      "calls, during = 0, nil "
                                      "function release() calls = calls + 1 Application.release_world(other) "
                                      "during = select(2, pcall(World.time, other)) end ") +
                          query),
                      "")
                << query;
            EXPECT_THAT(run(update), HasSubstr("Accessing a released world.")) << query << " / " << update;
            // The callback ran exactly once. Without this check a query that was never delivered
            // could go unnoticed.
            EXPECT_EQ(eval("return calls"), "1") << query << " / " << update;
            EXPECT_THAT(eval("return during"), HasSubstr("Accessing a released world.")) << update;
            EXPECT_EQ(application.worlds.size(), 1u) << query << " / " << update;
        }
}

// The spawned box is the only thing below x = 5, as the ground ends at x = 1. The reported hit
// therefore belongs to the destroyed box: the hit itself is kept, but the actor is passed as nil
// and not as a handle to something released.
TEST_F(PhysicsWorldModuleTest, AnActorDestroyedBeforeDeliveryIsNil) {
    EXPECT_EQ(run("box = PhysicsWorld.spawn_box(pw, Vector3(5, 0, 0), Vector3(1, 1, 1)) "
                  "r = PhysicsWorld.make_raycast(pw, function(hit, p, d, n, a) got = {hit, a} end) "
                  "r:cast(Vector3(5, 0, 10), down) PhysicsWorld.destroy(pw, box)"),
              "");
    next_frame();
    EXPECT_EQ(eval("return tostring(got[1]) .. ' ' .. tostring(got[2])"), "true nil");
}

TEST_F(PhysicsWorldModuleTest, ACollectedRaycastLeavesItsPendingCastsUndelivered) {
    // Collecting an object with casts pending happens only while the Lua state closes; called by
    // hand, then stripped of its finaliser, the object is gone while the world holds its casts.
    EXPECT_EQ(run("calls = 0 r = PhysicsWorld.make_raycast(pw, function() calls = calls + 1 end) "
                  "r:cast(from, down) tarrowen.Raycast.__gc(r) debug.setmetatable(r, nil) r = nil"),
              "");
    // Delivers what the world still holds for the collected ray. The frame has to pass without
    // touching the object, and the callback must not run.
    next_frame();
    EXPECT_EQ(eval("return calls"), "0");
}

TEST_F(PhysicsWorldModuleTest, ImmediateAllHitsUseThePooledTables) {
    // 130 boxes in a row along x, the ray through all of them.
    EXPECT_EQ(run("for i = 1, 130 do PhysicsWorld.spawn_box(pw, Vector3(10 + 2 * i, 0, 0), "
                  "Vector3(0.5, 0.5, 0.5)) end"),
              "");
    // The boxes stand at x = 12 to 270. From x = 10 the first face is at 11.5, a distance of 1.5,
    // and the last at 269.5, a distance of 259.5. The entries 1, 127 and 128 are kept in globals
    // to compare their identity with later results.
    EXPECT_EQ(run("t, n = pw:immediate_raycast(Vector3(10, 0, 0), Vector3(1, 0, 0), 'all') "
                  "first = t[1] keep = t[127] new = t[128]"),
              "");
    EXPECT_EQ(eval("return string.format('%d %d %.4g %.4g', n, #t, t[1][2], t[130][2])"),
              "130 130 1.5 259.5");
    // More hits than expected give a warning, but the result is not cut short.
    EXPECT_THAT(lines("Lua", true),
                ElementsAre("warning: PhysicsWorld.immediate_raycast() too many hits 130"));
    // The ray runs from x = 11 to 21 and meets the boxes at 12, 14, 16, 18 and 20; the next face
    // is at 21.5. The result is the very table of the previous call with its surplus entries
    // removed, and `first` now reads 0.5 where it read 1.5. A script that wants to keep a result
    // has to copy it before the next call.
    EXPECT_EQ(eval("local t2, n2 = pw:immediate_raycast(Vector3(11, 0, 0), Vector3(1, 0, 0), 10, 'all') "
                   "return n2 .. ' ' .. #t2 .. ' ' .. tostring(t2 == t) .. tostring(t2[1] == first) .. "
                   "tostring(t2[6] == nil) .. string.format(' %.4g', first[2])"),
              "5 5 truetruetrue 0.5");
    // This ray meets 129 boxes, enough to reach entry 128. Entry 127 is the same table as before,
    // while entry 128 is a new one, so the pool of entries ends at 127.
    EXPECT_EQ(eval("local t3 = pw:immediate_raycast(Vector3(13, 0, 0), Vector3(1, 0, 0), 260, 'all') "
                   "return tostring(t3[127] == keep) .. tostring(t3[128] == new)"),
              "truefalse");
    // Without a hit the table is not returned empty but as nil, so scripts should look at the
    // count first.
    EXPECT_EQ(eval("local t, n = pw:immediate_raycast(Vector3(0, 5, 0), Vector3(1, 0, 0), 'all') "
                   "return tostring(t) .. ' ' .. n"),
              "nil 0");
}

TEST_F(PhysicsWorldModuleTest, ImmediateRaycastActorsShortensByTheStaticHitAndPreparesProximity) {
    // Two crates above the ground: the upper one in group a, the lower one in group b.
    Unit &upper = crate("upper", 0, 0, 5, "group_a");
    add_box_unit("units/low", 0.5f, "dynamic", "group_b");
    const UnitReference low_ref = spawn("units/low", at(0, 0, 3));
    Unit &low = unit(low_ref);
    ASSERT_EQ(low.actors.size(), 1u);
    // A static slab of group b above both.
    EXPECT_EQ(
        run("PhysicsWorld.spawn_box(pw, Vector3(0, 0, 7), Vector3(1, 1, 0.2), 'fixed', 'group_b', 'wood')"),
        "");
    // Distances are measured from z = 10. The upper crate's top is at 5.5, giving 4.5, the lower
    // one's at 3.5, giving 6.5, and the slab's at 7.2, giving 2.8. With a static filter that sees
    // the slab the ray ends there, so neither crate is reported. Without one the slab does not
    // block the ray, and a dynamic filter does not report it although it is in group b. A max_hits
    // of 0 is accepted and still returns the hit.
    struct Case {
        const char *options, *result;
    } cases[] = {
        {"'dynamic_collision_filter', 'only_a'", "1 4.5;"},
        {"'dynamic_collision_filter', 'only_a', 'dynamic_collision_filter', 'only_b'", "2 4.5 6.5;"},
        {"'static_collision_filter', 'only_b', 'dynamic_collision_filter', 'only_a'", "1 2.8;"},
        {"'static_collision_filter', 'only_b'", "1 2.8;"},
        {"'max_hits', 0, 'dynamic_collision_filter', 'only_b'", "1 6.5;"},
        {"'static_collision_filter', 'nope'", "Unknown colllision filter nope"},
        {"'use_global_table'", "Unknown raycast parameter use_global_table"},
        {"'max_hits', -1", "max_hits cannot be negative: -1"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(std::string("local t, n = pw:immediate_raycast_actors(from, down, ") + c.options +
                         ") local s = tostring(n) for i = 1, n do s = s .. string.format(' %.4g', t[i][2]) "
                         "end return s .. ';'"),
                    HasSubstr(c.result))
            << c.options;
    // Proximity-managed actors are hidden from rays; with several filters the first one's hits open
    // their units' records for the others. The upper crate's actor is left visible, its record not.
    low.enable_proximity();
    upper.enable_proximity();
    upper.actors[0]->set_scene_query_enabled(true);
    const std::string one =
        "local t, n = pw:immediate_raycast_actors(from, down, 'dynamic_collision_filter', "
        "'only_a') return n";
    // With a single filter there is no later query to prepare for. The visible upper crate is
    // reported, but no proximity record is opened.
    EXPECT_EQ(eval(one), "1");
    EXPECT_FALSE(upper.proximity->committed);
    EXPECT_FALSE(low.proximity->committed);
    EXPECT_EQ(
        eval("local t, n = pw:immediate_raycast_actors(from, down, 'dynamic_collision_filter', 'only_a', "
             "'dynamic_collision_filter', 'only_b') return n"),
        "1");
    // The hit of the first filter opened the upper crate's record. The lower crate was not hit by
    // that filter, so it stays closed and hidden, which is why the second filter adds nothing to
    // the count.
    EXPECT_TRUE(upper.proximity->committed);
    EXPECT_FALSE(low.proximity->committed);
}

// The crate stands 10 ahead along y. The limit of 400 is a squared distance, so it means 20, of
// which 10 is half.
TEST_F(PhysicsWorldModuleTest, ConeProximityAndOutOfWorldUnits) {
    Unit &ahead = crate("ahead", 0, 10, 0);
    ahead.enable_proximity();
    ASSERT_NE(ahead.proximity, nullptr);
    // Straight ahead at half the maximum distance: 0.5 + 1 with both weights 1.
    EXPECT_EQ(
        eval("return PhysicsWorld.find_best_unit_in_cone(pw, Vector3(0, 0, 0), Vector3(0, 1, 0), 400, 0.1, "
             "1, 1) == ahead"),
        "true");
    // With both weights 0 the score is 0, and a unit with that score is not chosen even though it
    // lies straight ahead. Nothing is returned then, not even nil.
    EXPECT_EQ(eval("return select('#', PhysicsWorld.find_best_unit_in_cone(pw, Vector3(0, 0, 0), "
                   "Vector3(0, 1, 0), 400, 0.1, 0, 0))"),
              "0");
    // The same ray turned around, which puts the crate behind it.
    EXPECT_EQ(eval("return select('#', PhysicsWorld.find_best_unit_in_cone(pw, Vector3(0, 0, 0), "
                   "Vector3(0, -1, 0), 400, 0.1, 1, 1))"),
              "0");
    EXPECT_THAT(
        run("PhysicsWorld.find_best_unit_in_cone(pw, Vector3(0, 0, 0), Vector3(0, 1, 0), 400, 0.1, 1)"),
        HasSubstr("number expected"));

    // Committed shapes: a front-only one and one with an angle.
    EXPECT_EQ(
        run("PhysicsWorld.commit_actor_proximity_shape(pw, Vector3(0, 9, 0), Vector3(0, 1, 0), 4, true) "
            "PhysicsWorld.commit_actor_proximity_shape(pw, Vector3(0, 9, 0), Vector3(0, 1, 0), 4, 0.3, 'x')"),
        "");
    // The fifth argument is read by its type. A boolean asks for a shape that works to the front
    // and leaves the angle at 0, while a number is taken as the cone angle. The string after the
    // angle does not count as true, so the second shape is not directional.
    ASSERT_EQ(physics().proximity_shapes.size(), 2u);
    EXPECT_EQ(physics().proximity_shapes[0].directional, 1);
    EXPECT_EQ(physics().proximity_shapes[0].cone_angle, 0.0f);
    EXPECT_EQ(physics().proximity_shapes[1].directional, 0);
    EXPECT_FLOAT_EQ(physics().proximity_shapes[1].cone_angle, 0.3f);
    EXPECT_EQ(run("PhysicsWorld.commit_actor_proximity_shape_from_unit(pw, ahead, 4, 0.5, true)"), "");
    // Position and direction come from the unit itself: it stands at y = 10 and its forward axis
    // is y.
    EXPECT_EQ(physics().proximity_shapes[2].position.y, 10.0f);
    EXPECT_EQ(physics().proximity_shapes[2].direction.y, 1.0f);
    EXPECT_EQ(physics().proximity_shapes[2].directional, 1);

    // Preparing for a ray: never behind, always within the near radius in front.
    EXPECT_EQ(run("PhysicsWorld.prepare_actors_for_raycast(pw, Vector3(0, 11, 0), Vector3(0, 1, 0))"), "");
    // Seen from y = 11 the crate at 10 lies behind the ray. This has to be checked before the next
    // call, which opens the record.
    EXPECT_FALSE(ahead.proximity->committed);
    EXPECT_EQ(run("PhysicsWorld.prepare_actors_for_raycast(pw, Vector3(0, 9.1, 0), Vector3(0, 1, 0), 0)"),
              "");
    // From y = 9.1 the crate is 0.9 ahead, inside the near radius, so it is opened even though the
    // last argument is 0.
    EXPECT_TRUE(ahead.proximity->committed);

    // Units found outside the world are reported once.
    physics().out_of_world.push_back(&ahead);
    // The unit is put into the list by hand, without moving it out of the world. Reading the list
    // also empties it, which the second call shows.
    EXPECT_EQ(eval("local t = PhysicsWorld.out_of_world_units(pw) return #t .. tostring(t[1] == ahead)"),
              "1true");
    EXPECT_EQ(eval("return #PhysicsWorld.out_of_world_units(pw)"), "0");
}

} // namespace
} // namespace tarrowen::test
