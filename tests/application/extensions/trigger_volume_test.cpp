/*
 * Drives the volume functions of EngineOptimizedExtensions from Lua against a loaded level and
 * checks which callbacks run, in what order and with what arguments. The fixture loads the level
 * and defines the script helpers; a test adds crates to the type 'crates', registers the volume
 * 'pit' for that type and calls `volume_update`, which dispatches enters and exits. Callbacks
 * write to `log`, and `text()` returns and empties it, so a check sees only what came after the
 * previous one. The system lives in the script global `sys`; tests that need a fresh one destroy
 * it and make it again.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/scene/material.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// A level "levels/pit" loaded at x = 10 with one volume "pit" over the triangle (-1, -1), (1, -1),
// (0, 1), z from -1 to 1; units "units/crate" spawn by `crate(x, y)` in world space and `move(u, x, y)`
// moves them. `log` collects the callbacks' texts.
class TriggerVolumeTest : public ScriptWorldTest {
protected:
    TriggerVolumeTest() : material(memory_globals::default_allocator(), nullptr), materials(&material) {
        resources.register_type("level");
        add_resource("material", "core/editor_slave/materials/prototype_set", &materials);
        add_resource("material", "core/editor_slave/materials/volume", &materials);
        add_unit("units/crate");
        LevelWriter pit;
        pit.volumes = {{{{-1, -1}, {1, -1}, {0, 1}}, {{0, 1, 2}}, IdString32("pit").id()}};
        ArchiveOver in(allocator, pit.write());
        const IdString64 id("levels/pit");
        level_block = level_resource::load(nullptr, &id, in.archive, allocator, nullptr);
        add_resource("level", "levels/pit", level_block);
        // With the level at x = 10 the triangle covers x from 9 to 11, so throughout the tests a
        // crate at (10, 0) is inside, while one at x = 0 or x = 30 is outside. `{crates = 4}`
        // names the one volume type and lets an update test four of its units.
        EXPECT_EQ(run("World = tarrowen.World Unit = tarrowen.Unit Vector3 = tarrowen.Vector3 "
                      "E = tarrowen.EngineOptimizedExtensions "
                      "level = World.load_level(world, 'levels/pit', Vector3(10, 0, 0)) "
                      "function crate(x, y) return World.spawn_unit(world, 'units/crate', Vector3(x, y or 0, "
                      "0)) end "
                      "function move(u, x, y) Unit.set_local_position(u, 1, Vector3(x, y or 0, 0)) "
                      "World.update_unit(world, u) end "
                      "log = {} function say(t) log[#log + 1] = t end "
                      "function text() local t = table.concat(log, ' ') log = {} return t end "
                      "sys = E.volume_init_system(nil, {crates = 4})"),
                  "");
    }
    ~TriggerVolumeTest() override {
        // The system goes first, then the levels, then the block they were loaded from, so no
        // level outlives its resource. The guard covers a fixture whose script failed before it
        // set `sys`.
        run("if sys then E.volume_destroy_system(sys) end");
        // The loop ends only because `destroy_level` takes the level off `levels`.
        while (!world->levels.empty())
            world->destroy_level(world->levels.back());
        level_resource::destroy(nullptr, level_block, allocator, nullptr);
    }

    Material material;
    SingleMaterialResource materials;
    void *level_block = nullptr;
};

// The crates stand at y from -0.5 to -0.05 in steps of 0.05, all within the triangle at x = 10.
// The filter's log therefore shows which units an update looked at, without any of them being
// missed for its position.
TEST_F(TriggerVolumeTest, EachUpdateTestsTheNextBatchOfUnits) {
    // Ten units inside; the filter names each unit it sees.
    EXPECT_EQ(run("names = {} for i = 0, 9 do local u = crate(10, -0.5 + 0.05 * i) names[u] = i "
                  "E.volume_on_add_extension(sys, u, 'crates') end "
                  "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, nil, "
                  "function(u) say(names[u]) return true end)"),
              "");
    // Ten units at four an update give 4, 4 and 2: the third update stops at the end of the list
    // instead of filling up from its start, and the fourth begins again with unit 0.
    for (const char *batch : {"0 1 2 3", "4 5 6 7", "8 9", "0 1 2 3"}) {
        EXPECT_EQ(run("E.volume_update(sys, 1, 2)"), "");
        EXPECT_EQ(eval("return text()"), batch);
    }
}

TEST_F(TriggerVolumeTest, EnterAndExitRunOnceWithTheirArguments) {
    // The two values given to `volume_update` reach the enter callback in reverse order: an update
    // with 1, 2 logs "2 1", followed by the context 'ctx'. The exit callback gets only the unit
    // and the context.
    EXPECT_EQ(run("u = crate(0, 0) E.volume_on_add_extension(sys, u, 'crates') "
                  "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 'ctx', "
                  "function(unit, b, a, c) say('enter ' .. tostring(unit == u) .. ' ' .. b .. ' ' .. a .. ' "
                  "' .. c) end, "
                  "function(unit, c) say('exit ' .. tostring(unit == u) .. ' ' .. c) end)"),
              "");
    // Columns are the script to run, the text it must log and whether the volume then holds a
    // unit. The rows depend on their order, since each starts from where the one before left the
    // crate.
    const char *const steps[][3] = {
        {"E.volume_update(sys, 1, 2)", "", "false"}, // outside
        {"move(u, 10, 0) E.volume_update(sys, 1, 2)", "enter true 2 1 ctx", "true"},
        {"E.volume_update(sys, 1, 2)", "", "true"}, // staying calls nothing
        {"move(u, 30, 0) E.volume_update(sys, 1, 2)", "exit true ctx", "false"},
        {"E.volume_update(sys, 1, 2)", "", "false"},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(run(step[0]), "") << step[0];
        EXPECT_EQ(eval("return text()"), step[1]) << step[0];
        EXPECT_EQ(eval("return tostring(E.volume_has_any_units_inside(sys, 'pit'))"), step[2]) << step[0];
    }
}

TEST_F(TriggerVolumeTest, FilterAndInvertDecideInside) {
    // The filter sees to it that a unit standing in the triangle can still count as not inside;
    // invert makes the unit at 30 the one that enters.
    const char *const cases[][3] = {
        // invert, filter, unit x -> inside
        {"nil", "nil", "10"},
        {"nil", "function() return false end", "nothing"},
        {"true", "nil", "30"},
        {"true", "function() return true end", "30"},
    };
    for (const auto &c : cases) {
        // A new system for each row drops the units and the registration of the row before. Crates
        // from earlier rows remain in the world but belong to no type of the new system.
        EXPECT_EQ(
            run(std::string("E.volume_destroy_system(sys) sys = E.volume_init_system(nil, {crates = 4}) "
                            "a = crate(10, 0) b = crate(30, 0) E.volume_on_add_extension(sys, a, 'crates') "
                            "E.volume_on_add_extension(sys, b, 'crates') "
                            "E.volume_register_volume(sys, level, 'pit', 'crates', ") +
                c[0] + ", 0, function(u) say(u == a and '10' or '30') end, nil, " + c[1] +
                ") E.volume_update(sys, 0, 0)"),
            "")
            << c[0] << " " << c[1];
        // An empty log becomes the word 'nothing', so a row that expects no enter reads clearly in
        // the table and in a failure.
        EXPECT_EQ(eval("local t = text() return t == '' and 'nothing' or t"), c[2]) << c[0] << " " << c[1];
    }
    EXPECT_EQ(run("E.volume_destroy_system(sys) sys = E.volume_init_system(nil, {crates = 4}) "
                  "E.volume_on_add_extension(sys, crate(10, 0), 'crates') "
                  "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, nil, function() return "
                  "1 end)"),
              "");
    // The filter's result must be a real boolean: 1 counts as true in Lua but is refused here, and
    // only when the update calls the filter, not at registration.
    EXPECT_THAT(run("E.volume_update(sys, 0, 0)"), HasSubstr("boolean expected"));
}

TEST_F(TriggerVolumeTest, ExitsRunLastQueuedFirstAndUnregisteringExitsAtOnceOrInTheDispatch) {
    // Both crates enter in the first update without a log entry, as no enter callback is given;
    // moving both out makes the second update queue two exits.
    EXPECT_EQ(run("a = crate(10, 0) b = crate(10, 0) E.volume_on_add_extension(sys, a, 'crates') "
                  "E.volume_on_add_extension(sys, b, 'crates') "
                  "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, "
                  "function(u) say(u == a and 'a' or 'b') end) E.volume_update(sys, 0, 0) "
                  "move(a, 30) move(b, 30) E.volume_update(sys, 0, 0)"),
              "");
    // `a` was added first, so its exit is queued first and runs last.
    EXPECT_EQ(eval("return text()"), "b a");
    // Unregistered from outside an update: both exits at once.
    EXPECT_EQ(run("move(a, 10) move(b, 10) E.volume_update(sys, 0, 0) "
                  "E.volume_unregister_volume(sys, level, 'pit', 'crates') say('after')"),
              "");
    // 'after' comes last, so both exits ran inside the unregister call itself and did not wait for
    // another update.
    EXPECT_EQ(eval("return text()"), "b a after");
    // Both crates still stand at x = 10; the volume is empty because its registration is gone, not
    // because anything moved.
    EXPECT_EQ(eval("return tostring(E.volume_has_any_units_inside(sys, 'pit'))"), "false");
    // From b's enter (queued last, so run first): a's queued enter is dropped, and the exits run later
    // in the same dispatch, last queued first.
    EXPECT_EQ(run("E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, function(u) "
                  "say('enter') if u == b then E.volume_unregister_volume(sys, level, 'pit', 'crates') "
                  "say('unregistered') end end, function(u) say(u == a and 'exit a' or 'exit b') end) "
                  "E.volume_update(sys, 0, 0)"),
              "");
    // The single 'enter' is b's. `a` gets an exit although its enter callback never ran, so an
    // exit callback cannot count on a matching enter.
    EXPECT_EQ(eval("return text()"), "enter unregistered exit b exit a");
    // Unregistering what is not registered is ignored.
    EXPECT_EQ(run("E.volume_unregister_volume(sys, level, 'pit', 'crates')"), "");
}

TEST_F(TriggerVolumeTest, AllUnitsInside) {
    // The crates are not added to `sys` and no update runs, so the answers below come from the
    // units passed in the call and not from recorded enters.
    EXPECT_EQ(run("a = crate(10, 0) b = crate(30, 0) "
                  "E.volume_register_volume(sys, level, 'pit', 'crates', true, 0)"),
              "");
    // With no units the answer is true, and so it is for a name under which nothing is registered,
    // even with `b`, which stands outside the pit. One unit outside is enough for false.
    const char *const cases[][2] = {
        {"E.volume_has_all_units_inside(sys, 'pit')", "true"},
        {"E.volume_has_all_units_inside(sys, 'elsewhere', b)", "true"},
        {"E.volume_has_all_units_inside(sys, 'pit', a)", "true"}, // invert does not apply
        {"E.volume_has_all_units_inside(sys, 'pit', a, b)", "false"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("return tostring(") + c[0] + ")"), c[1]) << c[0];
}

TEST_F(TriggerVolumeTest, Errors) {
    // The rows share the fixture's `sys`. Removing a unit that was never added is an error here,
    // unlike unregistering a volume that is not registered, which is ignored.
    const char *const cases[][2] = {
        {"E.volume_init_system(nil, {crates = 0})",
         "'updates_per_frame' must be a positive non-zero integer"},
        {"E.volume_init_system(nil, {[{}] = 2})", "Volume type names must be strings"},
        {"E.volume_register_volume(sys, level, 'attic', 'crates', nil, 0)",
         "Couldn't register volume called 'attic' (volume not found)"},
        {"E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, 5)",
         "'on_enter' must be 'nil' or a function"},
        {"E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, 5)",
         "'on_exit' must be 'nil' or a function"},
        {"E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, nil, 5)",
         "'filter' must be 'nil' or a function"},
        {"E.volume_register_volume(sys, level, 'pit', 'boats', nil, 0)", "Unknown volume type 'boats'"},
        {"E.volume_on_remove_extension(sys, crate(0, 0), 'crates')", "Couldn't unregister unit"},
        {"local u = crate(0, 0) World.destroy_unit(world, u) E.volume_on_add_extension(sys, u, 'crates')",
         "Accessing a deleted unit."},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c[0]), HasSubstr(c[1])) << c[0];
    // None of the failed registrations was kept.
    EXPECT_EQ(run("E.volume_on_add_extension(sys, crate(10, 0), 'crates') E.volume_update(sys, 0, 0)"), "");
    // The crate at x = 10 stands in the pit, so a registration left over from the rows above would
    // make this true.
    EXPECT_EQ(eval("return tostring(E.volume_has_any_units_inside(sys, 'pit'))"), "false");
}

TEST_F(TriggerVolumeTest, FailingCallbacksNameTheirKind) {
    // The text fills the last three arguments of the registration: enter, exit and filter. Exit is
    // tested apart below, because it needs a unit that has already entered.
    const char *const cases[][2] = {
        {"function() error('x') end, nil, nil", "Failed to run callback function in 'volume_on_enter'"},
        {"nil, nil, function() error('x') end", "Failed to run callback function in 'volume_filter'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            run(std::string("E.volume_destroy_system(sys) sys = E.volume_init_system(nil, {crates = 4}) "
                            "u = crate(10, 0) E.volume_on_add_extension(sys, u, 'crates') "
                            "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, ") +
                c[0] + ")"),
            "");
        // The error comes out of the update that ran the callback. The next round then destroys
        // this system, so it must still be destroyable after a failed dispatch.
        EXPECT_THAT(run("E.volume_update(sys, 0, 0)"), HasSubstr(c[1])) << c[0];
    }
    EXPECT_EQ(
        run("E.volume_destroy_system(sys) sys = E.volume_init_system(nil, {crates = 4}) "
            "u = crate(10, 0) E.volume_on_add_extension(sys, u, 'crates') "
            "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, nil, function() error('x') end) "
            "E.volume_update(sys, 0, 0)"),
        "");
    // The crate entered in the update above, so unregistering runs its exit at once and the
    // callback's error surfaces from this call.
    EXPECT_THAT(run("E.volume_unregister_volume(sys, level, 'pit', 'crates')"),
                HasSubstr("Failed to run callback function in 'volume_on_exit'"));
}

TEST_F(TriggerVolumeTest, ADestroyedUnitLeavesItsTypeWithOneWarning) {
    // The unit is destroyed without `volume_on_remove_extension`, before any update has seen it;
    // the first update has to notice this by itself.
    EXPECT_EQ(
        run("u = crate(10, 0) E.volume_on_add_extension(sys, u, 'crates') "
            "E.volume_register_volume(sys, level, 'pit', 'crates', nil, 0, function() say('enter') end, "
            "function() say('exit') end) World.destroy_unit(world, u) "
            "E.volume_update(sys, 0, 0) E.volume_update(sys, 0, 0)"),
        "");
    EXPECT_EQ(eval("return text()"), "");
    // Two updates ran but exactly one line is expected: the first drops the unit from the type, so
    // the second no longer meets it.
    EXPECT_THAT(lines("EngineExtension"),
                testing::ElementsAre("A unit of volume type 'crates' was destroyed; it leaves the type"));
    // The unit has already left the type, so removing it fails just as for a unit that was never
    // added.
    EXPECT_THAT(run("E.volume_on_remove_extension(sys, u, 'crates')"), HasSubstr("Couldn't unregister unit"));
}

} // namespace
} // namespace tarrowen::test
