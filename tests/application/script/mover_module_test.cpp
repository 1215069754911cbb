/*
 * Drives the Mover script functions against a real physics world and compares what they return,
 * log or raise. The fixture creates its movers directly in that world and hands them to Lua as
 * globals, so it also has to destroy them. Chunks within a test share these movers, and several
 * expectations build on where an earlier chunk left one. The last test covers the times when a
 * mover may not be used: during a physics step, after its destruction and after the release of its
 * world.
 */
#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "support/script_world.h"

#include <cmath>

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const char MOVER_LOCKED[] =
    "Trying to access a mover belonging to a physics world that's currently being updated.";

// A mover `m` of height 2 and radius 0.55 standing at the origin on the static unit box `ground`,
// whose top is at z = 0; `free` is a mover in the air that belongs to no unit.
class MoverModuleTest : public ScriptPhysicsTest {
protected:
    // The owner unit stands at (20, 20, 20), well away from the mover it owns. The floor box
    // reaches 50 up from its centre at z = -50, which puts its top at 0. `free` has to be created
    // last, since a later test takes it from the back of `movers`.
    MoverModuleTest() {
        add_box_unit("units/crate");
        owner = spawn("units/crate", at(20, 20, 20));
        set_unit("owner", owner);
        add_box_unit("units/floor", 50.0f, "fixed", "group_a");
        push_script_object(env->L, unit(spawn("units/floor", at(0, 0, -50))).actors[0], "Actor");
        lua_setglobal(env->L, "ground");
        EXPECT_EQ(run("Mover, Actor = tarrowen.Mover, tarrowen.Actor"), "");
        set_mover("m", mover(0, 0, 0, &unit(owner)));
        set_mover("free", mover(0, 0, 30, nullptr));
    }
    // Runs before the base fixture is torn down, while the physics world still exists.
    ~MoverModuleTest() override {
        for (Mover *m : movers)
            physics().destroy_mover(m);
    }

    Mover *mover(float x, float y, float z, Unit *unit_owner) {
        // 0.707 is the cosine of the steepest slope, whereas scripts read and set the angle in
        // radians: acos(0.707) is about 0.7855.
        const MoverDesc d = {0, 2, 0.55f, IdString32("only_a").id(), 0.707f, Mover::NONE, Mover::NONE};
        movers.push_back(physics().create_mover(d, {x, y, z}, unit_owner));
        return movers.back();
    }
    void set_mover(const char *name, Mover *m) {
        push_script_object(env->L, m, "Mover");
        lua_setglobal(env->L, name);
    }

    UnitReference owner;
    // Holds the movers still to be destroyed. One destroyed by a test must be taken out, or the
    // destructor would destroy it again.
    std::vector<Mover *> movers;
};

TEST_F(MoverModuleTest, ANewMoverAndItsShape) {
    // The cases run in order on the same mover, so the first must read the angle before the next
    // two change it. Substring matching lets the error cases give just the telling part of the
    // text.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return string.format('%.4f %.2f', Mover.max_slope_angle(m), Mover.radius(m))", "0.7855 0.55"},
        {"Mover.set_max_slope_angle(m, 0.78545) return string.format('%.4f', Mover.max_slope_angle(m))",
         "0.7855"},
        {"Mover.set_max_slope_angle(m, 1) return string.format('%.4f', Mover.max_slope_angle(m))", "1.0000"},
        {"return Mover.unit(m) == owner", "true"},
        {"return Mover.unit(free)", "nil"},
        {"return Vector3.z(Mover.position(free))", "30"},
        {"return Mover.set_collision_filter(m, 'nope')", "No such collision filter nope"},
        {"return Mover.position(owner)", "Mover expected"},
        {"return Mover.position(ground)", "Mover expected"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
}

TEST_F(MoverModuleTest, StandingAndFlyingFramesCountTheLastMoves) {
    // Three moves into the ground give three standing frames. After the jump to z = 10, one move
    // that touches nothing resets that count to 0 and starts the flying count at 1. With no actor
    // below, actor_colliding_down returns no value at all, not nil, hence select('#').
    EXPECT_EQ(
        eval("for i = 1, 3 do Mover.move(m, Vector3(0, 0, -0.1), 1 / 30) end "
             "return Mover.standing_frames(m) .. '/' .. Mover.flying_frames(m) .. ' ' .. "
             "tostring(Mover.collides_down(m)) .. tostring(Mover.collides_up(m)) .. "
             "tostring(Mover.collides_sides(m)) .. ' ' .. tostring(Mover.actor_colliding_down(m) == ground)"),
        "3/0 truefalsefalse true");
    EXPECT_EQ(eval("Mover.set_position(m, Vector3(0, 0, 10)) Mover.move(m, Vector3(0, 0, -0.1), 1 / 30) "
                   "return Mover.standing_frames(m) .. '/' .. Mover.flying_frames(m) .. ' ' .. "
                   "select('#', Mover.actor_colliding_down(m))"),
              "0/1 0");
    EXPECT_EQ(eval("return string.format('%.2f', Vector3.z(Mover.position(m)))"), "9.90");
    // The move of the deprecated call is the same; it warns at every call.
    EXPECT_EQ(eval("Mover.move(m, Vector3(1, 0, 0)) Mover.move(m, Vector3(1, 0, 0)) "
                   "return string.format('%.2f', Vector3.x(Mover.position(m)))"),
              "2.00");
    EXPECT_THAT(run("Mover.move(m, Vector3(1, 0, 0), 'x')"), HasSubstr("number expected"));
    EXPECT_EQ(eval("return tostring(Mover.standing(m)) .. tostring(Mover.collides_down(m))"), "falsefalse");
    const char *deprecated = "Mover.move(offset) is deprecated. Use Mover.move(offset, delta_time) instead.";
    // Three move warnings: two from the calls without a delta time and one from the call with 'x',
    // which warns before it raises its error.
    EXPECT_THAT(lines("Lua"), ElementsAre(deprecated, deprecated, deprecated,
                                          "Mover.standing() is deprecated, use Mover.collides_down()"));
}

TEST_F(MoverModuleTest, FitsAndSeparation) {
    // At z = -0.3 the mover is sunk 0.3 into the ground. fits_at then returns nothing, unless the
    // extra argument lets it shift the position, here up to z = 0. separate returns four values:
    // the hit, the actor, the offset and the corrected position, -0.3 + 0.3 = 0. It does not move
    // the mover, as the last case shows by still reading -0.3.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"local fits, at = Mover.fits_at(m, Vector3(3, 0, 1)) return tostring(fits) .. Vector3.x(at) .. "
         "Vector3.z(at)",
         "true31"},
        {"return select('#', Mover.fits_at(m, Vector3(3, 0, -0.3)))", "0"},
        {"local fits, at = Mover.fits_at(m, Vector3(3, 0, -0.3), 2) return tostring(fits) .. "
         "string.format('%.1f', Vector3.z(at))",
         "true0.0"},
        {"return select('#', Mover.separate(free))", "0"},
        {"Mover.set_position(m, Vector3(0, 0, -0.3)) local n = select('#', Mover.separate(m, 2)) "
         "local hit, actor, offset, at = Mover.separate(m, 2) return n .. tostring(hit) .. tostring(actor == "
         "ground) "
         ".. string.format(' %.1f %.1f', Vector3.z(offset), Vector3.z(at))",
         "4truetrue 0.3 0.0"},
        {"return Vector3.z(Mover.position(m))", "-0.3"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
}

TEST_F(MoverModuleTest, EveryBindingRefusesTheUpdatingWorldAndGoneMoversAreRefused) {
    const char *bindings[] = {"unit",
                              "position",
                              "set_position",
                              "move",
                              "fits_at",
                              "separate",
                              "collides_down",
                              "collides_up",
                              "collides_sides",
                              "standing_frames",
                              "flying_frames",
                              "actor_colliding_down",
                              "set_collision_filter",
                              "max_slope_angle",
                              "set_max_slope_angle",
                              "radius",
                              "standing"};
    // Each binding gets the mover alone, even those that need more arguments. The lock message
    // must still come out, so the lock has to be checked before the other arguments. A new binding
    // is covered once its name is added to the list.
    for (const char *name : bindings)
        EXPECT_THAT(locked_step(std::string("Mover.") + name + "(m)"), HasSubstr(MOVER_LOCKED)) << name;

    // The last mover is `free`. Lua still holds the global, which no longer passes as a Mover.
    physics().destroy_mover(movers.back());
    movers.pop_back();
    EXPECT_THAT(run("Mover.position(free)"), HasSubstr("Mover expected"));
    // A mover of a released world is refused without being read.
    UnitWriter writer;
    writer.movers = 1;
    add_unit("units/walker", {{"root"}}, writer);
    World *other = application.new_world(env, WorldConfig{}, "other");
    Unit *walker =
        other->spawn_unit(0, IdString64("units/walker"), IdString64(), identity(), 0, nullptr, true, 0);
    // This mover belongs to the other world's unit and goes away with that world, so it is not
    // added to `movers`.
    set_mover("elsewhere", walker->movers[0]);
    // Shows that the mover is usable before the release, so the error below comes from the release
    // itself.
    EXPECT_EQ(eval("return Mover.unit(elsewhere) ~= nil"), "true");
    application.release_world(other);
    EXPECT_THAT(run("Mover.position(elsewhere)"), HasSubstr("Accessing a released Mover."));
}

} // namespace
} // namespace tarrowen::test
