/*
 * Exercises the World, Level, LevelResource and Volumetrics script tables on small resources that
 * the fixture writes in memory: a crate, a unit with a Flow and three levels. Snippets load and
 * spawn from them, and results are checked as returned text or directly in the C++ world. Two
 * themes run through the tests: a handle kept by a script after its object is gone must be
 * refused, and a lookup that finds nothing returns no value, an empty table or an error depending
 * on the function. Memory checks compare the script allocator's total before and after.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/rendering/volumetric_world.h"
#include "application/script/script_data.h"
#include "application/script/script_interface.h"
#include "engine/scene/material.h"
#include "foundation/utility/id_names.h"
#include "game_data/flow_writer.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/script_levels.h"

#include <algorithm>

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// The script world with a "units/crate" resource, an empty level "levels/empty" and the module
// tables as globals.
class WorldModuleTest : public ScriptLevelTest {
protected:
    WorldModuleTest() {
        // The crate's default script data: hp 1, armor 2.
        UnitResource &crate = const_cast<UnitResource &>(add_unit("units/crate"));
        DynamicDataStore defaults(allocator);
        const float hp = 1, armor = 2;
        defaults.set_value(0, IdString32("hp").id(), script_data::TYPE_NUMBER, 4, &hp);
        defaults.set_value(0, IdString32("armor").id(), script_data::TYPE_NUMBER, 4, &armor);
        crate.script_data = defaults.data();
        add_level("levels/empty", LevelWriter());
        // "levels/yard": three crates, the last one in the background, and one spline of two points.
        LevelWriter yard;
        // Only unit 1 belongs to the object set "walls" and carries its own hp of 5. Units 2 and 3
        // have no data in the level and fall back to the crate's hp of 1.
        for (u64 id = 1; id <= 3; ++id) {
            LevelWriter::Unit u;
            u.id = id;
            u.resource = IdString64("units/crate").id();
            if (id == 1) {
                u.object_sets = {IdString32("walls").id()};
                u.script_data = ScriptDataWriter().number({IdString32("hp").id()}, 5).write();
            }
            yard.units.push_back(u);
        }
        // One unit, counted from the end, is held back: loading gives units 1 and 2, and
        // spawn_background adds the third.
        yard.background = 1;
        // The units refer to the set by hash; this list supplies the text that object_set_names
        // returns.
        yard.object_set_names = {"walls"};
        yard.splines = {{{1, 2, 3}, {4, 5, 6}}};
        add_level("levels/yard", yard);
        // "levels/zone": two volumes named "zone" (the writer's box is -1 to 1 on each axis), navigation
        // data, and a Flow whose events "boom", "level_loaded" and "level_update" set its variable
        // "hit" (an integer at byte 36); its event node is a level-update node.
        LevelWriter zone;
        // The outline is a triangle with corners (-1, -1), (1, -1) and (0, 1). Both volumes have
        // the same shape and name, so lookups by name meet a duplicate.
        zone.volumes = {{{{-1, -1}, {1, -1}, {0, 1}}, {{0, 1, 2}}, IdString32("zone").id()},
                        {{{-1, -1}, {1, -1}, {0, 1}}, {{0, 1, 2}}, IdString32("zone").id()}};
        zone.navigation_mesh = std::vector<u8>(16, 0);
        FlowWriter f;
        // The first node points ahead to node 1, which the next call adds, so these two calls must
        // stay in this order. An event enters at the first node and goes on to the second, which
        // sets byte 36.
        const u32 event = f.add_event_node(32, {{FlowWriter::entry(1, 1)}});
        f.add_event_node(36, {{}, {}});
        // The three names share one entry, so a test can set "hit" back to 0 and see each trigger
        // on its own.
        for (const char *name : {"boom", "level_loaded", "level_update"})
            f.events.push_back({IdString32(name).id(), FlowWriter::entry(event)});
        // Puts the events in order of their name hashes, which need not be the order in which the
        // names were pushed.
        std::sort(f.events.begin(), f.events.end());
        f.variables = {{IdString32("hit").id(), 36, script_interface::SCRIPT_TYPE_INTEGER}};
        f.input_lists[3] = {event};
        // Built last, once the nodes, events, variables and input lists are all in place.
        zone.flow = f.build();
        add_level("levels/zone", zone);
        // "units/flowing": its "unit_spawned" node (which gets the unit at byte 40) sets byte 36.
        FlowWriter spawned;
        const u32 mark = spawned.add_event_node(36, {{}, {}});
        // The event goes to the node that receives the unit, and that one passes on to mark, which
        // sets byte 36. The byte therefore tells whether the spawn event was sent.
        spawned.events = {{IdString32("unit_spawned").id(),
                           FlowWriter::entry(spawned.add_node(7, {40, 1, FlowWriter::entry(mark, 1)}))}};
        UnitWriter flowing;
        flowing.flow_data = spawned.build();
        flowing.flow_instance_data.assign(spawned.image.begin(), spawned.image.end());
        add_unit("units/flowing", {{"root"}}, flowing);
        // Vector4 is an alias for the quaternion maker that takes four plain elements, which lets
        // a snippet pass a rotation that is not of unit length. The snippet assigns from left to
        // right, so Quaternion must be set before the alias reads it.
        EXPECT_EQ(run("World = tarrowen.World Unit = tarrowen.Unit Vector3 = tarrowen.Vector3 "
                      "Quaternion = tarrowen.Quaternion Matrix4x4 = tarrowen.Matrix4x4 Vector4 = "
                      "Quaternion.from_elements"),
                  "");
    }
};

// A link that would close a loop (a unit below itself, directly or through its parents), or that
// names a node the unit lacks, is a Lua error that links nothing; the world updates on.
TEST_F(WorldModuleTest, LinksMakingALoopOrNamingAMissingNodeAreRefused) {
    const UnitReference a = spawn("units/crate"), b = spawn("units/crate"), c = spawn("units/crate");
    set_unit("a", a);
    set_unit("b", b);
    set_unit("c", c);
    // Builds the chain a below b below c, once without node numbers and once with them.
    ASSERT_EQ(run("World.link_unit(world, a, b) World.link_unit(world, b, 1, c, 1)"), "");
    // The message names units through id_names, so the expected text is made the same way and does
    // not depend on how an id is shown.
    const std::string crate = id_names::text(IdString64("units/crate"));
    const std::string loop =
        "link_unit: unit `" + crate + "` linked to itself or to a unit linked below it would make a loop";
    // The first two calls link c to itself, in both forms. The third closes the loop through two
    // links, since a hangs below b and b below c, and the last one through a single link.
    for (const char *call : {"World.link_unit(world, c, c)", "World.link_unit(world, c, 1, c, 1)",
                             "World.link_unit(world, c, a)", "World.link_unit(world, b, 1, a)"})
        EXPECT_THAT(run(call), HasSubstr(loop)) << call;
    EXPECT_THAT(run("World.link_unit(world, c, 2, a, 1)"),
                HasSubstr("link_unit: node 2 of unit `" + crate + "` (1 nodes) to node 1 of unit `" + crate +
                          "` (1 nodes)"));
    EXPECT_THAT(run("World.link_unit(world, c, 1, a, 8)"), HasSubstr("to node 8 of unit"));
    // Updating the world walks the links, so a loop that had slipped in would show here. The
    // checks after it confirm that the refused calls left the first chain as it was.
    next_frame();
    next_frame();
    EXPECT_EQ(unit(c).link_parent, nullptr);
    EXPECT_EQ(unit(b).link_parent, &unit(c));
    EXPECT_EQ(unit(a).link_parent, &unit(b));
}

TEST_F(WorldModuleTest, TimeFollowsTheGameStepAndTheTimerAdvancesAlone) {
    application.game_step = 0.25f;
    const u32 frame = world->frame;
    // Called without a step, the update takes the application's game step of 0.25.
    EXPECT_EQ(run("World.update(world)"), "");
    EXPECT_EQ(eval("return World.time(world) .. ' ' .. World.delta_time(world)"), "0.25 0.25");
    EXPECT_EQ(world->frame, frame + 1);
    // The timer alone brings the time to 0.25 + 0.5 = 0.75 and also counts as a frame, hence frame
    // + 2. These steps are exact in binary, so the printed numbers are exact too.
    EXPECT_EQ(run("World.update_timer(world, 0.5)"), "");
    EXPECT_EQ(eval("return World.time(world) .. ' ' .. World.delta_time(world)"), "0.75 0.5");
    EXPECT_EQ(world->frame, frame + 2);
}

TEST_F(WorldModuleTest, SceneCallbackRunsOnlyWithPhysicsAndAnimationCallbackErrorsAreReported) {
    // This world has no physics, so the callback is not called and the counter stays at 0.
    EXPECT_EQ(run("calls = 0 World.update_scene_with_callback(world, 0.1, function() calls = calls + 1 end)"),
              "");
    EXPECT_EQ(eval("return calls"), "0");
    // A failing callback is reported and the update still completes.
    EXPECT_EQ(run("World.update_animations_with_callback(world, 0.1, function() error('boom') end)"), "");
    // A value that is no function is accepted and causes no error.
    EXPECT_EQ(run("World.update_animations_with_callback(world, 0.1, 5)"), "");
    // Three calls passed 0.1 each and yet the clock reads 0.2, so not each kind of update moves
    // it. The %g hides the rounding of 0.1.
    EXPECT_EQ(eval("return string.format('%g', World.time(world))"), "0.2");
}

TEST_F(WorldModuleTest, SpawnUnitForms) {
    // A string as argument 3 names the unit for unit_by_name.
    EXPECT_EQ(run("named = World.spawn_unit(world, 'units/crate', 'crate_1', Vector3(1, 2, 3))"), "");
    EXPECT_EQ(eval("return World.unit_by_name(world, 'crate_1') == named"), "true");
    EXPECT_EQ(eval("return select('#', World.unit_by_name(world, 'nobody'))"), "0");
    EXPECT_EQ(eval("return Vector3.y(Unit.local_position(named, 1))"), "2");
    // A quaternion of length 2 is scaled back to the identity.
    EXPECT_EQ(run("turned = World.spawn_unit(world, 'units/crate', Vector3(0, 0, 0), Vector4(0, 0, 0, 2))"),
              "");
    // The sign of w is dropped because a quaternion and its negative are the same rotation.
    EXPECT_EQ(eval("local x, y, z, w = Quaternion.to_elements(Unit.local_rotation(turned, 1)) return "
                   "math.abs(w) .. ' ' .. x"),
              "1 0");
    // nil material and no flow event; the flow event by default.
    EXPECT_EQ(run("quiet = World.spawn_unit(world, 'units/flowing', Vector3(0, 0, 0), Vector4(0, 0, 0, 1), "
                  "nil, false) loud = World.spawn_unit(world, 'units/flowing')"),
              "");
    // Four units so far: named, turned, quiet and loud.
    EXPECT_EQ(eval("return World.num_units(world) .. ' ' .. #World.units(world)"), "4 4");
    // Pushed in this order, quiet is at -2 and loud at -1 for the reads below.
    lua_getglobal(env->L, "quiet");
    lua_getglobal(env->L, "loud");
    LuaStack s = {env->L, 0, 0};
    // Byte 36 is the one the "unit_spawned" node sets: it stays 0 for the unit spawned with false
    // and is 1 for the one that got the event.
    EXPECT_EQ(static_cast<u8 *>(s.get_unit(-2)->flow.instance)[36], 0);
    EXPECT_EQ(static_cast<u8 *>(s.get_unit(-1)->flow.instance)[36], 1);
    lua_settop(env->L, 0);
    EXPECT_THAT(run("World.spawn_unit(world, 'units/crate', Vector3(0, 0, 0), nil, 5)"),
                HasSubstr("boolean"));
}

TEST_F(WorldModuleTest, SpawnUnitTableAppliesKeysInTraversalOrder) {
    // Traversal order of a table built key by key is its hash order: read it back to know it.
    EXPECT_EQ(run("t = {unit_name = 'units/crate', level_name = 'by_table'} "
                  "t.matrix = Matrix4x4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5) t.position = Vector3(1, 1, 1) "
                  "order = {} for k in pairs(t) do order[#order + 1] = k end "
                  "u = World.spawn_unit_table(world, t)"),
              "");
    // The matrix moves the unit to x = 5 and the position to x = 1, so whichever key comes last
    // decides. The order was recorded from the same unchanged table just before the spawn, so it
    // is the order the binding meets as well.
    const std::string expected = eval(
        "local last for _, k in ipairs(order) do if k == 'matrix' or k == 'position' then last = k end end "
        "return last == 'matrix' and 5 or 1");
    EXPECT_EQ(eval("return Vector3.x(Unit.local_position(World.unit_by_name(world, 'by_table'), 1))"),
              expected);
}

TEST_F(WorldModuleTest, UnloadedUnitIsFatal) {
    // An unloaded resource ends in a fatal error and not in a Lua error, so the message is taken
    // from the crash report instead of from run().
    const CrashCapture::Report report = fatal_of("World.spawn_unit(world, 'units/none')");
    EXPECT_THAT(report.message, HasSubstr("Unit not found"));
}

TEST_F(WorldModuleTest, LevelsLoadListFindAndDie) {
    // A table in the place of the position marks the old form of the call and gets an error that
    // says what has changed.
    EXPECT_THAT(run("World.load_level(world, 'levels/empty', {})"),
                HasSubstr("The callback_object parameter to World.load_level has been deprecated."));
    EXPECT_THAT(run("World.load_level_with_object_sets(world, 'levels/empty', {}, Vector3(0, 0, 0))"),
                HasSubstr("now takes a mandatory ignored_object_set_names parameter"));
    // The repeated 'y' and the set names that the level lacks are accepted without an error.
    EXPECT_EQ(run("a = World.load_level(world, 'levels/empty', Vector3(1, 0, 0), Vector4(0, 0, 0, 1), "
                  "Vector3(1, 1, 1), 'first') "
                  "b = World.load_level_with_object_sets(world, 'levels/empty', {'x'}, {'y', 'y'})"),
              "");
    EXPECT_EQ(eval("return World.num_levels(world) .. ' ' .. #World.levels(world)"), "2 2");
    EXPECT_EQ(eval("return World.level_by_name(world, 'first') == a"), "true");
    EXPECT_EQ(eval("return select('#', World.level_by_name(world, 'never'))"), "0");
    // Row 3 of the pose holds the translation, so this is the x of 1 that was passed for the first
    // level.
    EXPECT_EQ(world->levels[0]->pose.m[3][0], 1.0f);
    // A handle of a destroyed level is released (its memory is not read).
    EXPECT_EQ(run("World.destroy_level(world, a)"), "");
    EXPECT_THAT(run("World.destroy_level(world, a)"), HasSubstr("Accessing a released Level."));
    EXPECT_EQ(eval("return World.num_levels(world)"), "1");
}

TEST_F(WorldModuleTest, DataSwitchesAndEquality) {
    EXPECT_EQ(run("World.set_data(world, 'a', 'b', 7)"), "");
    EXPECT_EQ(eval("return World.get_data(world, 'a', 'b')"), "7");
    EXPECT_EQ(
        eval("return tostring(World.has_data(world, 'a', 'b')) .. ' ' .. tostring(World.has_data(world, "
             "'a', 'c'))"),
        "true false");
    // Toggled twice so that the switch, which takes no world, ends as it began. The two log lines
    // show that it started on.
    EXPECT_EQ(run("World.toggle_instance_merger() World.toggle_instance_merger()"), "");
    EXPECT_EQ(lines("MT_IM"), (std::vector<std::string>{"From on => off", "From off => on"}));
    EXPECT_EQ(eval("return World.umbra_available(world)"), "false");
    EXPECT_EQ(eval("return world == world"), "true");
}

TEST_F(WorldModuleTest, LevelUnitsSplinesAndHandles) {
    EXPECT_EQ(run("Level = tarrowen.Level l = World.load_level(world, 'levels/yard') "
                  "first, second = Level.unit_by_index(l, 1), Level.unit_by_index(l, 2)"),
              "");
    EXPECT_EQ(eval("return #Level.units(l)"), "2");
    EXPECT_EQ(run("Level.spawn_background(l)"), "");
    EXPECT_EQ(eval("return #Level.units(l)"), "3");
    // Destroys one of the level's units through the world and not through the level, which has to
    // notice it all the same.
    EXPECT_EQ(run("World.destroy_unit(world, first)"), "");
    // No hole where the destroyed unit was; its index and an index past the list give nothing.
    EXPECT_EQ(eval("local u = Level.units(l) return #u .. ' ' .. tostring(u[1] == second)"), "2 true");
    // The level has three units, so index 4 is one past the end, and index 1 belonged to the
    // destroyed one. Both calls return no value at all, not nil.
    EXPECT_EQ(eval("return select('#', Level.unit_by_index(l, 1)) .. select('#', Level.unit_by_index(l, 4))"),
              "00");
    // Indices are fixed by the level: second keeps its 2 although it is now the first entry in the
    // list of units. Do not use a position in that list as a unit index.
    EXPECT_EQ(eval("return Level.unit_index(l, second)"), "2");
    // A unit spawned on its own belongs to no level and has no index.
    EXPECT_EQ(eval("return select('#', Level.unit_index(l, World.spawn_unit(world, 'units/crate')))"), "0");
    // Splines: by index, past the count, and by an unknown name.
    EXPECT_EQ(eval("local s = Level.spline_by_index(l, 1) return Level.num_splines(l) .. ' ' .. #s .. ' ' .. "
                   "Vector3.z(s[2])"),
              "1 2 6");
    // Unlike the unit lookups, a spline that is not found gives an empty table, so a script can
    // loop over it without a check.
    EXPECT_EQ(eval("return #Level.spline_by_index(l, Level.num_splines(l) + 1) .. #Level.spline(l, 'none')"),
              "00");
    EXPECT_EQ(eval("return Level.world(l) == world"), "true");
    EXPECT_EQ(run("Level.set_data(l, 'k', true)"), "");
    EXPECT_EQ(eval("return tostring(Level.get_data(l, 'k')) .. ' ' .. tostring(Level.has_data(l, 'x'))"),
              "true false");
    EXPECT_THAT(run("Level.object_set_names(l)"), HasSubstr("Use LevelResource.object_set_names instead."));
    // After destroy_level the handle is released, for every function, and so is its navigation mesh.
    EXPECT_EQ(run("nav = Level.navigation_mesh(l) World.destroy_level(world, l)"), "");
    EXPECT_THAT(run("Level.units(l)"), HasSubstr("Accessing a released Level."));
    EXPECT_THAT(run("tarrowen.NavigationMesh.find_polygon(nav, Vector3(0, 0, 0))"),
                HasSubstr("Accessing a released NavigationMesh."));
    EXPECT_THAT(run("Level.units(5)"), HasSubstr("expected"));
}

TEST_F(WorldModuleTest, LevelFlowEventsAndVariables) {
    EXPECT_EQ(run("Level = tarrowen.Level z = World.load_level(world, 'levels/zone') "
                  "y = World.load_level(world, 'levels/yard')"),
              "");
    EXPECT_EQ(eval("return Level.flow_variable(z, 'hit')"), "0");
    // Two ways of finding nothing: the variable is unknown to zone's Flow, and yard has no Flow at
    // all.
    EXPECT_EQ(eval("return select('#', Level.flow_variable(z, 'none')) .. select('#', Level.flow_variable(y, "
                   "'hit'))"),
              "00");
    // Each trigger sets "hit"; the update reaches the zone's Flow through any level of the world.
    for (const char *trigger : {"Level.trigger_event(z, 'boom')", "Level.trigger_level_loaded(z)",
                                "Level.trigger_level_update(y)"}) {
        // The variable is reset in the same snippet, so a 1 afterwards must come from this trigger
        // and not from the one before.
        EXPECT_EQ(run(std::string("Level.set_flow_variable(z, 'hit', 0) ") + trigger), "") << trigger;
        EXPECT_EQ(eval("return Level.flow_variable(z, 'hit')"), "1") << trigger;
    }
    // An unknown event, a shutdown event that this Flow does not have and an unknown variable are
    // all passed over quietly, and "hit" keeps its 0.
    EXPECT_EQ(run("Level.set_flow_variable(z, 'hit', 0) Level.trigger_event(z, 'other') "
                  "Level.trigger_level_shutdown(z) Level.set_flow_variable(z, 'none', 5)"),
              "");
    EXPECT_EQ(eval("return Level.flow_variable(z, 'hit')"), "0");
    // A destroyed level leaves the world's level-update list.
    EXPECT_EQ(run("World.destroy_level(world, z) Level.trigger_level_update(y)"), "");
}

TEST_F(WorldModuleTest, LevelVolumesAreTestedAndSampledInWorldSpace) {
    EXPECT_EQ(run("Level = tarrowen.Level z = World.load_level(world, 'levels/zone', Vector3(10, 0, 0))"),
              "");
    EXPECT_EQ(eval("return tostring(Level.has_volume(z, 'zone')) .. tostring(Level.has_volume(z, 'none'))"),
              "truefalse");
    // The level stands at x = 10, so the first point is (0, -0.5, 0) to the volume, inside the
    // triangle. The second lies near the volume as written, but once the level is moved it is at
    // -9.5 and outside. An unknown name answers false.
    EXPECT_EQ(eval("return tostring(Level.is_point_inside_volume(z, 'zone', Vector3(10, -0.5, 0))) .. "
                   "tostring(Level.is_point_inside_volume(z, 'zone', Vector3(0.5, 0, 0))) .. "
                   "tostring(Level.is_point_inside_volume(z, 'none', Vector3(10, 0, 0)))"),
              "truefalsefalse");
    // Equal seeds give equal points and seeds; a returned seed, negative or not, goes back in.
    EXPECT_EQ(eval("local s1, p1 = Level.next_random_point_inside_volume(z, 'zone', -7) "
                   "local s2, p2 = Level.next_random_point_inside_volume(z, 'zone', -7) "
                   "local s3 = Level.next_random_point_inside_volume(z, 'zone', s1) "
                   "return tostring(s1 == s2 and Vector3.x(p1) == Vector3.x(p2) and s3 ~= s1 and "
                   "Level.is_point_inside_volume(z, 'zone', p1))"),
              "true");
    EXPECT_EQ(
        eval("return Level.is_point_inside_volume(z, 'zone', Level.random_point_inside_volume(z, 'zone'))"),
        "true");
    // Sampling has no point to give for an unknown name and raises an error, where the inside test
    // above just answers false.
    EXPECT_THAT(run("Level.random_point_inside_volume(z, 'attic')"), HasSubstr("Volume not found attic"));
    EXPECT_THAT(run("Level.next_random_point_inside_volume(z, 'attic', 1)"),
                HasSubstr("Volume not found attic"));
}

TEST_F(WorldModuleTest, NavigationMeshesLiveUntilDestroyedByTheirLevelResource) {
    EXPECT_EQ(run("LevelResource = tarrowen.LevelResource Level = tarrowen.Level "
                  "m = LevelResource.create_navigation_mesh('levels/zone') "
                  "other = LevelResource.create_navigation_mesh('levels/yard')"),
              "");
    // A spawned level has a navigation mesh of its own. It is made before the total is taken, so
    // it does not blur the comparison below.
    EXPECT_EQ(eval("return tostring(Level.navigation_mesh(World.load_level(world, 'levels/zone')) ~= nil)"),
              "true");
    const u64 with_meshes = script_allocator.total_size();
    // A mesh of another resource stays alive; a destroyed one, or any other pointer, is refused
    // without being read.
    EXPECT_THAT(run("LevelResource.destroy_navigation_mesh('levels/yard', m)"),
                HasSubstr("Navigation mesh was not created from this level resource."));
    EXPECT_EQ(run("LevelResource.destroy_navigation_mesh('levels/zone', m)"), "");
    // The smaller total shows that the memory was given back and the mesh not just forgotten.
    EXPECT_LT(script_allocator.total_size(), with_meshes);
    EXPECT_THAT(run("LevelResource.destroy_navigation_mesh('levels/zone', m)"),
                HasSubstr("Navigation mesh was not created from this level resource."));
    EXPECT_THAT(run("LevelResource.destroy_navigation_mesh('levels/zone', Vector3(0, 0, 0))"),
                HasSubstr("Navigation mesh was not created from this level resource."));
    // A number is no pointer at all and already fails the argument's type check, so the message is
    // a different one.
    EXPECT_THAT(run("LevelResource.destroy_navigation_mesh('levels/zone', 5)"),
                HasSubstr("navigation::Mesh"));
    EXPECT_EQ(run("LevelResource.destroy_navigation_mesh('levels/yard', other)"), "");
}

TEST_F(WorldModuleTest, LevelResourceAnswersWithoutSpawning) {
    EXPECT_EQ(
        run("LevelResource = tarrowen.LevelResource DynamicData = tarrowen.DynamicData y = 'levels/yard'"),
        "");
    // Script index 4 is 3 when counted from 0, and the level's three units run from 0 to 2.
    EXPECT_THAT(run("LevelResource.unit_position(y, 4)"),
                HasSubstr("Unit index 3 out of bounds in level levels/yard"));
    EXPECT_THAT(run("LevelResource.object_set_names('levels/none')"),
                HasSubstr("Level not loaded: levels/none"));
    // The pieces joined up: the set's name "walls", 1 unit in that set, 0 in an unknown one and 3
    // units made from the crate.
    EXPECT_EQ(
        eval("return LevelResource.object_set_names(y)[1] .. #LevelResource.unit_indices_in_object_set(y, "
             "'walls') .. #LevelResource.unit_indices_in_object_set(y, 'none') .. "
             "#LevelResource.unit_indices(y, 'units/crate')"),
        "walls103");
    EXPECT_EQ(eval("return LevelResource.nested_level_count(y) .. select('#', "
                   "LevelResource.nested_level_resource_name(y, 1))"),
              "00");
    // The level's value overrides the unit resource's default; other defaults stay.
    EXPECT_EQ(
        eval("return LevelResource.get_unit_data(y, 1, 'hp') .. LevelResource.get_unit_data(y, 2, 'hp') .. "
             "LevelResource.get_unit_data(y, 1, 'armor')"),
        "512");
    const u64 before = script_allocator.total_size();
    // The store is held by a local, so once the snippet has ended nothing refers to it and the
    // collector may take it.
    EXPECT_EQ(eval("local d = LevelResource.unit_data(y, 1) return DynamicData.get(d, 'hp')"), "5");
    EXPECT_GT(script_allocator.total_size(), before);
    // Collected twice because a userdata with a finaliser is finalised in one cycle and its own
    // memory freed in a later one.
    EXPECT_EQ(run("collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(script_allocator.total_size(), before);
    // The script's own DynamicData.__gc frees the store once: after it the store is released, and a
    // second call and the collector's find nothing left to free.
    EXPECT_EQ(run("d = LevelResource.unit_data(y, 1) DynamicData.__gc(d) DynamicData.__gc(d)"), "");
    EXPECT_THAT(run("DynamicData.get(d, 'hp')"), HasSubstr("Accessing a released DynamicData."));
    EXPECT_EQ(run("d = nil collectgarbage() collectgarbage()"), "");
    // Back at the earlier total, so the explicit call and the collector together freed the store
    // exactly once.
    EXPECT_EQ(script_allocator.total_size(), before);
}

TEST_F(WorldModuleTest, VolumetricsRegistersUnitsInOrder) {
    // The world starts without volumetrics, so the test makes them from the world's own allocator
    // and hands them over.
    world->volumetrics = make_new<VolumetricWorld>(world->allocator, world->allocator, world->proxy);
    EXPECT_EQ(
        run("Volumetrics = tarrowen.Volumetrics a, b = World.spawn_unit(world, 'units/crate'), "
            "World.spawn_unit(world, 'units/crate') "
            "function reg(u) Volumetrics.register_volume(u, Vector3(1, 2, 3), 4, 5, Vector3(6, 7, 8)) end"),
        "");
    // The list goes from a, b, a to b, a. A unit may be registered more than once, and one
    // unregister takes away one entry.
    EXPECT_EQ(run("reg(a) reg(b) reg(a) Volumetrics.unregister_volume(a)"), "");
    const Array<Unit *> &units = world->volumetrics->units;
    ASSERT_EQ(units.size(), 2u);
    // The first entry of a went; the order of the others stays.
    lua_getglobal(env->L, "b");
    lua_getglobal(env->L, "a");
    LuaStack s = {env->L, 0, 0};
    EXPECT_EQ(units[0], s.get_unit(-2));
    EXPECT_EQ(units[1], s.get_unit(-1));
    lua_settop(env->L, 0);
    // A unit that was never registered is ignored, and the list stays at two.
    EXPECT_EQ(run("Volumetrics.unregister_volume(World.spawn_unit(world, 'units/crate'))"), "");
    EXPECT_EQ(world->volumetrics->units.size(), 2u);
    // Taken away for one call to reach the error, then put back so that the world again holds what
    // was made for it.
    VolumetricWorld *volumetrics = world->volumetrics;
    world->volumetrics = nullptr;
    EXPECT_THAT(run("reg(a)"), HasSubstr("World must have a VolumetricWorld"));
    world->volumetrics = volumetrics;
}

TEST_F(WorldModuleTest, OcclusionQueries) {
    // A world that asked for occlusion culling but got no occlusion data sees every line clear.
    world->config.occlusion_enabled = 1;
    // The same points serve as starts and ends. Only as many results are written as there are
    // pairs, here 2, so the third entry keeps the false it was filled with.
    EXPECT_EQ(eval("local p, r = {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {false, false, false} "
                   "local n = World.umbra_has_line_of_sight_many(world, p, p, r) "
                   "return n .. tostring(r[1]) .. tostring(r[2]) .. tostring(r[3]) .. "
                   "tostring(World.umbra_has_line_of_sight(world, Vector3(0, 0, 0), Vector3(1, 0, 0)))"),
              "2truetruefalsetrue");
    EXPECT_EQ(eval("return World.umbra_available(world)"), "false");
    // With culling not asked for, the same query is a fatal error and not a clear line, so scripts
    // have to ask umbra_available first in such a world.
    world->config.occlusion_enabled = 0;
    EXPECT_THAT(fatal_of("World.umbra_has_line_of_sight(world, Vector3(0, 0, 0), Vector3(1, 0, 0))").message,
                HasSubstr("WorldApi umbra_has_line_of_sight failed, world 'main' has no umbra data"));
    give_umbra();
    EXPECT_EQ(eval("return World.umbra_available(world)"), "true");
    // Without a loaded data set every line is clear.
    EXPECT_EQ(eval("return World.umbra_has_line_of_sight(world, Vector3(0, 0, 0), Vector3(1, 0, 0))"),
              "true");
    // The result table starts empty here and is filled from index 1.
    EXPECT_EQ(eval("local p, r = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)}, {} "
                   "local n = World.umbra_has_line_of_sight_many(world, p, p, r) "
                   "return n .. tostring(r[1]) .. tostring(r[3])"),
              "3truetrue");
    // Takes the cache that give_umbra set up away from the world before the fixture is torn down.
    world->occlusion_cache = nullptr;
}

} // namespace
} // namespace tarrowen::test
