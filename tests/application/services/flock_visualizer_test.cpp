/*
 * Runs FlockVisualizer, first directly and then through its Lua class, on flock members that the
 * tests place by hand. Each visualize call matches members to slots and slots to display units,
 * and picks an animation slot from the speed; the tests read those arrays and the nodes of the
 * units. The poser is a static shared by all visualizers, so the fixture swaps in a fake and puts
 * the saved one back at the end.
 */
#include "application/services/flock_visualizer.h"
#include "application/services/if_flock_visualizer.h"
#include "engine/physics/flock.h"
#include "engine/physics/flock_agent.h"
#include "support/material_resource.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Templates are posed by a fake: it records each call and writes the template's node 1 so that
// display units can be seen copying it.
struct PoseCall {
    UnitReference unit;
    u32 variable;
    float value, time;
};
// Global because the fake's functions capture nothing and have no other way to reach it; the
// fixture empties it for each test.
std::vector<PoseCall> pose_calls;

// Copies into a std::vector, which gmock's matchers can walk through and print.
template <typename T> std::vector<T> vec(const Array<T> &a) {
    return std::vector<T>(a.begin(), a.end());
}

class FlockVisualizerTest : public ScriptWorldTest {
protected:
    FlockVisualizerTest() : members(allocator) {
        saved = FlockVisualizer::poser;
        // The lookup gives 7 for "speed" and 0 for other names, so a test can see that the number
        // found is the one handed on to the pose.
        FlockVisualizer::poser = {
            [](Unit &, IdString32 name) { return name == IdString32("speed") ? 7u : 0u; },
            [](Unit &unit, u32 variable, float value, float time) {
                pose_calls.push_back({unit.reference, variable, value, time});
                // The constant 1 in z marks a posed node even where value and time are both 0, as
                // for the first template.
                unit.scene_graph.local[1].pos = {value, time, 1};
                unit.scene_graph.world[1].m[3][0] = value;
            }};
        pose_calls.clear();
        // The two models have three and two nodes, so one can be posed from a template that lacks
        // its last node.
        add_unit("units/high", {{"root"}, {"b1", 0}, {"b2", 1}});
        add_unit("units/low", {{"root"}, {"b1", 0}});
        add_resource("material", "materials/red", &red);
        add_resource("material", "materials/blue", &blue);
    }
    ~FlockVisualizerTest() override {
        // The visualizer was built on the world of the base class, so it is destroyed before the
        // base destructor runs.
        visualizer.reset();
        FlockVisualizer::poser = saved;
    }

    // A member moving along +y at the speed, at the position.
    FlockAgent &add_member(Vector3 position, float speed = 0.0f, u32 mode = FlockAgent::GO_TO) {
        FlockAgent a = {};
        a.position = position;
        // Dividing by 0.2 lets callers give the speed in the measure that next_level takes: 0.8 is
        // stored as a velocity of 4.
        a.velocity = {0, speed / 0.2f, 0};
        a.heading = {0, 1, 0};
        a.up = {0, 0, 1};
        a.mode = mode;
        members.push_back(a);
        // The reference points into the array, and a later add may move the array, so use it at
        // once.
        return members.back();
    }
    FlockVisualizer &make(i64 first = 0) {
        // `first` is the index of the member that slot 0 shows; slot i shows member first + i. A
        // second call replaces the earlier visualizer.
        visualizer = std::make_unique<FlockVisualizer>(allocator, members, *world, first);
        return *visualizer;
    }
    // Goes from slot to unit index to unit. The slot must have a unit: a hidden one holds -1,
    // which the cast would turn into a huge index.
    Unit &shown(u32 slot) { return unit(visualizer->units[u32(visualizer->assigned[slot])]); }

    FlockTemplatePoser saved;
    Array<FlockAgent> members;
    std::unique_ptr<FlockVisualizer> visualizer;
    // Units without meshes never look into their material.
    SingleMaterialResource red{nullptr}, blue{nullptr};
};

TEST_F(FlockVisualizerTest, WithoutDisplayUnitsNothingHappens) {
    add_member({0, 0, 0}, 0.0f, FlockAgent::HOLD);
    make().visualize();
    EXPECT_EQ(members[0].mode, u32(FlockAgent::HOLD));
}

TEST_F(FlockVisualizerTest, AMemberToHideIsHiddenOnceAndSkippedAfterwards) {
    add_member({0, 0, 0}, 0.0f, FlockAgent::HOLD);
    FlockVisualizer &v = make();
    v.add_unit(IdString64("units/low"), IdString64());
    // Kept now because the slot loses its unit below, after which shown(0) could not find it.
    const UnitReference display = v.units[0];
    v.visualize();
    // The mode is overwritten in the flock itself, and this mark is what lets the next call skip
    // the member.
    EXPECT_EQ(members[0].mode, u32(FlockVisualizer::HIDDEN_MEMBER));
    EXPECT_EQ(v.assigned[0], -1);

    members[0].position = {5, 5, 5};
    v.visualize();
    EXPECT_EQ(unit(display).scene_graph.local[0].pos.x, 0.0f) << "a hidden member is not posed";
    EXPECT_EQ(v.animation_slots[0], -1);
}

TEST_F(FlockVisualizerTest, SpeedLevelsFollowThePreviousLevel) {
    struct Case {
        u32 from;
        float speed;
        u32 to;
    };
    // The limits depend on the level before, so a speed close to a limit does not flicker: 0.41
    // lifts level 1 to 2, but level 2 stays at 0.3 and falls to 1 at 0.2. A jump may pass over a
    // level, as 0.8 does from 0 and 0.05 from 2.
    for (const Case c :
         {Case{0, 0.5f, 1}, Case{0, 0.8f, 2}, Case{0, 0.15f, 0}, Case{1, 0.04f, 0}, Case{1, 0.41f, 2},
          Case{1, 0.2f, 1}, Case{2, 0.2f, 1}, Case{2, 0.05f, 0}, Case{2, 0.3f, 2}})
        EXPECT_EQ(FlockVisualizer::next_level(c.from, c.speed), c.to) << c.from << " at " << c.speed;

    // Through the update: at rest, then fast, then slower; the phase is the slot mod 5.
    for (u32 i = 0; i < 2; ++i)
        add_member({0, 10, 0});
    FlockVisualizer &v = make();
    for (u32 i = 0; i < 2; ++i)
        v.add_unit(IdString64("units/low"), IdString64());
    v.visualize();
    EXPECT_THAT(vec(v.animation_slots), ElementsAre(0, 1));
    members[1].velocity = {0, 0.5f / 0.2f, 0};
    v.visualize();
    // The animation slot is level * 5 plus the phase. For slot 1 that gives 1 at rest, 5 + 1 = 6
    // at level 1 and 10 + 1 = 11 at level 2.
    EXPECT_EQ(v.animation_slots[1], 6);
    members[1].velocity = {0, 0.8f / 0.2f, 0};
    v.visualize();
    EXPECT_EQ(v.animation_slots[1], 11);
    members[1].velocity = {0, 0.2f / 0.2f, 0};
    v.visualize();
    EXPECT_EQ(v.animation_slots[1], 6);
}

TEST_F(FlockVisualizerTest, DisplayUnitsFollowTheirMemberWithTheSlotsScale) {
    // The four values fit 0.9 + 0.02 * (slot mod 11), so neighbours differ in size and slot 11
    // starts again at 0.9.
    EXPECT_FLOAT_EQ(FlockVisualizer::slot_scale(0), 0.9f);
    EXPECT_FLOAT_EQ(FlockVisualizer::slot_scale(5), 1.0f);
    EXPECT_FLOAT_EQ(FlockVisualizer::slot_scale(10), 1.1f);
    EXPECT_FLOAT_EQ(FlockVisualizer::slot_scale(11), 0.9f);

    FlockVisualizer &v = make();
    for (u32 i = 0; i < 6; ++i) {
        // Heading tilted towards up: only its part across up counts.
        add_member({float(i), 10, 0}).heading = {0, 2, 2};
        v.add_unit(IdString64("units/low"), IdString64());
    }
    v.visualize();
    // Slot 5 has a scale of exactly 1, so the rotation can be compared with plain unit rows.
    const LocalTransform &root = shown(5).scene_graph.local[0];
    EXPECT_EQ(root.pos.x, 5.0f);
    EXPECT_FLOAT_EQ(root.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(shown(0).scene_graph.local[0].scale.z, 0.9f);
    // Rows: forward x up, forward, up.
    EXPECT_THAT(root.rot.m[0], ElementsAre(1, 0, 0));
    // Taking the part along up (0, 0, 1) out of the heading (0, 2, 2) leaves (0, 2, 0), which has
    // the length 1 after normalizing. The row before is its cross product with up, (1, 0, 0).
    EXPECT_THAT(root.rot.m[1], ElementsAre(0, 1, 0));
    EXPECT_THAT(root.rot.m[2], ElementsAre(0, 0, 1));
}

TEST_F(FlockVisualizerTest, MembersBehindTheCameraSortLast) {
    add_member({0, -1, 0}); // behind, near: 2 * 1 + 100
    add_member({0, 5, 0});  // in front, farther: 25
    add_member({0, 9, 0});  // in front: 81
    FlockVisualizer &v = make();
    for (u32 i = 0; i < 3; ++i)
        v.add_unit(IdString64("units/low"), IdString64());
    v.set_camera({0, 0, 0}, {0, 1, 0});
    v.visualize();
    // The order holds slots with the smallest key first: 25, 81 and 102 give slots 1, 2 and 0.
    // Without the extra for being behind, slot 0 would come first.
    EXPECT_THAT(vec(v.order), ElementsAre(1, 2, 0));
}

TEST_F(FlockVisualizerTest, TheNearestMemberTakesTheMostDetailedUnitAndItsMaterialStays) {
    add_member({0, 9, 0});
    add_member({0, 1, 0});
    FlockVisualizer &v = make();
    v.add_unit(IdString64("units/high"), IdString64("materials/red"));
    v.add_unit(IdString64("units/low"), IdString64("materials/blue"));
    const UnitReference old_high = v.units[0], old_low = v.units[1];
    v.set_camera({0, 0, 0}, {0, 1, 0});
    v.visualize();

    // Indexed by slot, with the unit as the value: member 1 is nearest and takes unit 0, the first
    // one added, and member 0 gets unit 1.
    EXPECT_THAT(vec(v.assigned), ElementsAre(1, 0));
    EXPECT_EQ(unit_reference::dereference(old_high), nullptr) << "respawned";
    EXPECT_EQ(unit_reference::dereference(old_low), nullptr);
    EXPECT_EQ(shown(1).resource->name, IdString64("units/high"));
    // The material belongs to the slot and not to the model: slot 1 was added with blue and keeps
    // it while it changes from low to high. This is why the units had to be spawned again.
    EXPECT_EQ(shown(1).material, &blue);
    EXPECT_EQ(shown(0).material, &red);
    EXPECT_EQ(shown(1).scene_graph.local[0].pos.y, 1.0f);
    // The replaced units must leave the world, or each change of places would add two more.
    EXPECT_EQ(world->units.size(), 2u);

    // Units of one material only change places.
    members[0].position = {0, 0.5f, 0};
    const UnitReference kept = v.units[0];
    // Writes the visualizer's own tables so that both slots share material 0. With nothing to
    // change on the units, a swap needs no new spawn.
    v.material_names.clear();
    v.materials[0] = v.materials[1] = 0;
    v.material_names.push_back(IdString64("materials/red"));
    v.visualize();
    // Member 0 is now at distance 0.5 and member 1 still at 1, so the slots trade units.
    EXPECT_THAT(vec(v.assigned), ElementsAre(0, 1));
    EXPECT_EQ(v.units[0], kept);
}

TEST_F(FlockVisualizerTest, ClearingStartsAgainAtSlotZero) {
    add_member({0, 1, 0});
    FlockVisualizer &v = make();
    v.add_unit(IdString64("units/low"), IdString64());
    v.add_unit(IdString64("units/low"), IdString64());
    const UnitReference first = v.units[0];
    v.clear_units();
    EXPECT_EQ(unit_reference::dereference(first), nullptr);
    EXPECT_TRUE(world->units.empty());
    v.add_unit(IdString64("units/high"), IdString64());
    // One entry, not three: the two slots from before the clear are gone from each of the arrays.
    EXPECT_THAT(vec(v.assigned), ElementsAre(0));
    EXPECT_THAT(vec(v.order), ElementsAre(0));
    // -1 means that no animation has been picked yet; the first visualize call does that.
    EXPECT_THAT(vec(v.animation_slots), ElementsAre(-1));
    v.visualize();
    EXPECT_EQ(shown(0).scene_graph.local[0].pos.y, 1.0f);
}

TEST_F(FlockVisualizerTest, TemplatesPoseDisplayUnitsThatHaveOne) {
    Unit &template_0 = unit(spawn("units/low"));
    Unit &template_1 = unit(spawn("units/low"));
    FlockVisualizer &v = make(1);
    Unit *templates[2] = {&template_0, &template_1};
    v.set_templates(templates, 2);
    // Setting the templates poses each of them once, before any visualize call.
    ASSERT_EQ(pose_calls.size(), 2u);
    EXPECT_EQ(pose_calls[1].unit, template_1.reference);
    EXPECT_EQ(pose_calls[1].variable, 7u);
    EXPECT_EQ(pose_calls[1].value, 0.0f);
    EXPECT_FLOAT_EQ(pose_calls[1].time, 0.2f);

    // Members 1 and 2 are shown (member 3 is past the flock): slot 0 at rest takes template 0 into
    // the node both have; slot 1 moving fast picks slot 11, which has no template.
    add_member({0, 0, 0}, 0.0f, FlockAgent::HOLD);
    add_member({0, 1, 0});
    add_member({0, 2, 0}, 0.8f);
    for (u32 i = 0; i < 3; ++i)
        v.add_unit(IdString64("units/high"), IdString64());
    v.visualize();
    // Slot 0 is at rest and gets 0. Slot 1 at speed 0.8 is at level 2, so 10 + 1 = 11. Slot 2
    // would show member 3, which does not exist, and stays at -1.
    EXPECT_THAT(vec(v.animation_slots), ElementsAre(0, 11, -1));
    const SceneGraph &posed = unit(v.units[0]).scene_graph;
    // The fake wrote the time into y, which is 0 for template 0, so z is what proves that the node
    // was copied.
    EXPECT_EQ(posed.local[1].pos.y, 0.0f);
    EXPECT_EQ(posed.local[1].pos.z, 1.0f);
    EXPECT_EQ(posed.local[2].pos.z, 0.0f) << "the template has no such node";
    EXPECT_EQ(unit(v.units[1]).scene_graph.local[1].pos.z, 0.0f);
    EXPECT_EQ(unit(v.units[2]).scene_graph.local[0].pos.y, 0.0f) << "no member";
}

// The Lua class over a flock that the Flock module made, whose agents the test sets.
class FlockVisualizerScriptTest : public FlockVisualizerTest {
protected:
    FlockVisualizerScriptTest() {
        script_interface_flock_visualizer::load(*env);
        EXPECT_EQ(run("flock = tarrowen.Flock()"), "");
        lua_getglobal(env->L, "flock");
        // The userdata holds a pointer to the flock, not the flock itself. Lua keeps ownership, so
        // the pointer is good for as long as the global `flock` refers to it.
        flock = *static_cast<Flock **>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
    }
    // Drops the Lua objects and collects them now, while the world and the Lua state that they
    // need still exist.
    ~FlockVisualizerScriptTest() override { run("v = nil flock = nil collectgarbage()"); }

    Flock *flock = nullptr;
};

TEST_F(FlockVisualizerScriptTest, TheClassCreatesAndDrivesAVisualizer) {
    flock->agents.push_back(add_member({0, 3, 0}, 0.5f));
    set_unit("template", spawn("units/low"));
    ASSERT_EQ(run("FV = tarrowen.FlockVisualizer v = FV(flock, world, 0)"
                  "v:add_unit('units/low', 'materials/red')"
                  "v:set_templates({template})"
                  "v:set_camera(tarrowen.Vector3(0, 0, 0), tarrowen.Vector3(0, 1, 0))"
                  "v:visualize(1 / 30)"),
              "");
    // The template was spawned first and is unit 0; the display unit that the script added is unit
    // 1.
    ASSERT_EQ(world->units.size(), 2u);
    EXPECT_EQ(world->units[1]->scene_graph.local[0].pos.y, 3.0f);
    EXPECT_EQ(pose_calls.size(), 1u);

    struct Case {
        const char *code, *error;
    };
    // Each piece of code must fail with a message that contains the text, and a failure must leave
    // `v` usable for the next case.
    for (const Case c : {
             Case{"FV(world, world, 0)", "Flock expected"},
             Case{"v:set_templates({1})", "Unit expected"},
             Case{"v:set_templates({template}) v:visualize(-math.huge)", "Invalid float in get_float."},
             Case{"v:set_camera(template, template)", "Vector3"},
         })
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    // Destroys the template while Lua still refers to it, so the call below must notice a dead
    // reference.
    world->destroy_unit(world->units[0]);
    EXPECT_THAT(run("v:set_templates({template})"), HasSubstr("Accessing a deleted unit."));

    // The template is already gone, so the display unit is the last one and clearing leaves the
    // world empty.
    EXPECT_EQ(run("v:clear_units() v = nil collectgarbage()"), "");
    EXPECT_EQ(world->units.size(), 0u);
}

} // namespace
} // namespace tarrowen::test
