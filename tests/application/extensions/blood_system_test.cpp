/*
 * Drives the blood system through its script functions and checks the spawn budget, the velocity a
 * ball starts with and when its unit is destroyed. The fixture defines the Lua globals `B`,
 * `spawn` and `speed_x`; the tests call them and compare the strings that come back. The budget is
 * shared by the spawns between two calls of blood_update, so a test that needs more than three
 * balls has to update in between.
 */
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// A blood system `B` of at most 3 balls a frame in the physics world; "units/ball" is one dynamic
// box actor "box", "units/fixed_ball" a fixed one and "units/dry" has no actor.
class BloodSystemTest : public ScriptPhysicsTest {
protected:
    BloodSystemTest() {
        add_box_unit("units/ball", 0.1f);
        add_box_unit("units/fixed_ball", 0.1f, "fixed");
        add_unit("units/dry");
        EXPECT_EQ(run("E = tarrowen.EngineOptimizedExtensions Q = tarrowen.Quaternion Actor = tarrowen.Actor "
                      "B = E.blood_init_system(nil, world, 'box', 3) "
                      "function spawn(name, dx, speed) return E.blood_spawn_blood_ball(B, name, "
                      "Vector3(0, 0, 5), Q.identity(), Vector3(dx, 0, 0), speed) end "
                      "function speed_x(u) return Actor.velocity(Unit.actor(u, 'box')).x end"),
                  "");
    }
    ~BloodSystemTest() override { run("if B then E.blood_destroy_system(B) end"); }
};

TEST_F(BloodSystemTest, SpawnBudgetRefillsAtUpdate) {
    EXPECT_EQ(
        eval("local a, b, c = spawn('units/ball', 1, 1), spawn('units/ball', 1, 1), spawn('units/ball', "
             "1, 1) return tostring(a ~= nil and b ~= nil and c ~= nil) .. ' ' .. "
             "tostring(spawn('units/ball', "
             "1, 1))"),
        "true nil");
    // Over the budget no argument is read.
    EXPECT_EQ(eval("return tostring(E.blood_spawn_blood_ball(B, 1, 2, 3))"), "nil");
    EXPECT_EQ(eval("E.blood_update(B) return tostring(spawn('units/ball', 1, 1) ~= nil)"), "true");
}

TEST_F(BloodSystemTest, BallsStartWithTheirVelocityOrAtRest) {
    // The direction (2, 0, 0) gives no more than its heading: the result is the speed 4, not 2 * 4
    // = 8. The zero direction in the next check has no heading and must give rest.
    EXPECT_EQ(eval("return speed_x(spawn('units/ball', 2, 4))"), "4");
    EXPECT_EQ(eval("local v = Actor.velocity(Unit.actor(spawn('units/ball', 0, 4), 'box')) "
                   "return Vector3.length(v)"),
              "0");
    // The two spawns above used 2 of the 3 in the budget. The next script updates first, since its
    // second spawn would otherwise be the fourth and be refused before its actor is looked at.
    EXPECT_TRUE(lines("EngineExtension").empty());
    // Without a dynamic actor of the name the ball spawns at rest, with one warning each.
    ASSERT_EQ(run("E.blood_update(B) spawn('units/dry', 1, 4) spawn('units/fixed_ball', 1, 4)"), "");
    const std::vector<std::string> warnings = lines("EngineExtension", true);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[0], HasSubstr("warning: blood_spawn_blood_ball: unit `units/dry` has no actor box"));
    EXPECT_THAT(warnings[1], HasSubstr("`units/fixed_ball` has no dynamic rigid body as actor box"));
}

TEST_F(BloodSystemTest, DespawnDestroysAndTheSystemDestroysTheRest) {
    ASSERT_EQ(run("kept = spawn('units/ball', 1, 1) gone = spawn('units/ball', 1, 1) "
                  "E.blood_despawn_blood_ball(B, gone)"),
              "");
    EXPECT_EQ(eval("return tostring(Unit.alive(gone)) .. ' ' .. tostring(Unit.alive(kept))"), "false true");
    // The unit died in the first despawn, so the same reference now raises an error.
    EXPECT_THAT(run("E.blood_despawn_blood_ball(B, gone)"), HasSubstr("Invalid unit"));
    EXPECT_THAT(run("E.blood_despawn_blood_ball(B, 7)"), HasSubstr("Unit"));
    // `B` is cleared so that the fixture's destructor does not destroy the system again. The ball
    // `kept` was not despawned and must go with the system.
    ASSERT_EQ(run("E.blood_destroy_system(B) B = nil"), "");
    EXPECT_EQ(eval("return tostring(Unit.alive(kept))"), "false");
}

} // namespace
} // namespace tarrowen::test
