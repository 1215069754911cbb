/*
 * Drives the script functions for animation blenders, state machines and tags, and checks both
 * their results and the text of their errors. The fixture builds one animated entity step by step:
 * a transform, a scene graph, then a state machine loaded from a resource written in memory.
 * Scripts see the entity as the global e and reach the components through handles such as blenders
 * and machines. Variables and constraint targets are numbered from 1 in scripts, and the find
 * functions turn names into those numbers.
 */
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "engine/scene_graph/scene_graph.h"
#include "entity_script_test_support.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"

#include <algorithm>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// An entity `e` with a graph and a blender over the bones "root" and "b1" (LOD levels of 2 and 1
// bones), the animation "anims/walk", and a state machine with the event "jump", the variables
// "speed" (1.5) and "lean" (0) and the constraint target "look" at (1, 2, 3).
class EntityAnimationModuleTest : public EntityScriptTest<ScriptWorldTest> {
protected:
    // The bone and clip blocks are members, so their data stays in place while the tests run.
    EntityAnimationModuleTest()
        : bones(write_bones({{"root", "b1"}, {2, 1}})), walk(write_animation_clip(clip())) {
        add_resource("animation", "anims/walk", walk.data);
        e = make_entity("e");
        world->transform_component->create(e);
        SceneGraph source(allocator, 2);
        // Node 0 is the root at the origin and node 1 its child, one unit up in y. The names are
        // stored as hashes of the same bone names that the bones block uses.
        for (u32 k = 0; k < 2; ++k) {
            source.local[k] =
                LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, float(k), 0}, {1, 1, 1}};
            source.links[k] = k ? SCENE_GRAPH_CHILD : SCENE_GRAPH_ROOT;
            source.names[k] = IdString32(k ? "b1" : "root").id();
        }
        SceneGraphComponent &graphs = *world->scene_graph_component;
        graphs.set_scene(graphs.create(e), source);

        // The smallest machine that serves the tests: one layer with a single empty state, and one
        // weight set that gives both bones the full weight of 1.
        StateSource empty;
        StateMachineSource m;
        m.layers.push_back({{empty}, 0});
        m.bone_weight_sets = {std::vector<float>(2, 1.0f)};
        m.events = {IdString32("jump").id()};
        // Names and defaults are paired by position, so speed with 1.5 is variable 1 in scripts
        // and lean with 0 is variable 2.
        m.variable_names = {IdString32("speed").id(), IdString32("lean").id()};
        m.variable_defaults = {1.5f, 0.0f};
        m.target_names = {IdString32("look").id()};
        m.target_positions = {{1, 2, 3}};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 name("machines/walker");
        machine_resource = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, allocator, nullptr));
        // No separate step makes a blender; the tests find one on the entity after this call.
        world->state_machine_component->create_state_machine(e, *machine_resource, name, bones.data);
    }
    ~EntityAnimationModuleTest() override {
        // The world goes first because its state machine was built on the resource destroyed
        // below. Clearing the pointer keeps the released world from being used again.
        application.release_world(world);
        world = nullptr;
        animation_state_machine_resource::destroy(nullptr, machine_resource, allocator, nullptr);
    }
    static ClipSource clip() {
        ClipSource c;
        c.bone_count = 2;
        c.length = 2.0f;
        // One position per bone, equal to the offsets of the scene graph nodes.
        c.positions = {{0, 0, 0}, {0, 1, 0}};
        return c;
    }
    // The result of the lookup is dereferenced unchecked, so the entity must have a blender.
    AnimationBlender &blender() { return *world->blender_component->blender(e); }

    ClipBlock bones;
    ClipBlock walk;
    Entity e;
    AnimationStateMachineResource *machine_resource = nullptr;
};

TEST_F(EntityAnimationModuleTest, CrossfadeDefaultsAndArguments) {
    EXPECT_EQ(error_of("blenders:crossfade(e, 'anims/run')"), "Animation not loaded: 'anims/run'");
    ASSERT_EQ(run("first = blenders:crossfade(e, 'anims/walk')"), "");
    // eval hands back text, so the animation id has to be parsed before the blender can be asked
    // for it.
    const u32 first = u32(std::stoul(eval("return first")));
    ASSERT_NE(blender().find_animation(first), nullptr);
    EXPECT_EQ(blender().find_animation(first)->weight(), 1.0f); // no crossfade time
    EXPECT_EQ(blender().layers[0].id, 0u);
    // The arguments after the name are the layer, the fade time and a boolean. The calls with 999
    // show that an unknown animation id is ignored without an error.
    ASSERT_EQ(run("second = blenders:crossfade(e, 'anims/walk', 1, 0.25, false) "
                  "blenders:set_speed(e, second, 2) blenders:set_time(e, second, 0.5) "
                  "blenders:set_speed(e, 999, 3) blenders:set_time(e, 999, 1)"),
              "");
    const PlayingAnimation *second = blender().find_animation(u32(std::stoul(eval("return second"))));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->speed, 2.0f);
    EXPECT_EQ(blender().layers.back().id, 1u);
    // No update runs after the crossfade, so the fade of 0.25 is still in progress.
    EXPECT_EQ(eval("return blenders:is_crossfading(e)"), "true");
    EXPECT_THAT(run("blenders:crossfade(e, 'anims/walk', 1, 0.25, 1)"), HasSubstr("boolean expected"));
}

TEST_F(EntityAnimationModuleTest, ModesDeltaTransformAndBonesLod) {
    // Lua's .. joins the digits of 3 and 6, so one text checks two enum values.
    EXPECT_EQ(eval("return AnimationBlenderRootMode.DELTA_POSITION_AND_ROTATION .. "
                   "AnimationBlenderBoneMode.ROTATION_AND_SCALE"),
              "36");
    ASSERT_EQ(run("blenders:set_root_mode(e, AnimationBlenderRootMode.DELTA_POSITION_AND_ROTATION) "
                  "blenders:set_bone_mode(e, 42)"),
              "");
    // The bone mode 42 comes back as it was set, so the number is not checked against the enum.
    EXPECT_EQ(eval("return list(blenders:root_mode(e), blenders:bone_mode(e))"), "3,42");
    // The root motion is written straight into the blender, since no update runs here to produce
    // it. The next two checks read the same values under different root modes.
    blender().root_translation = {1, 2, 3};
    blender().root_scale = {2, 2, 2};
    blender().root_rotation = {0, 0, 0, 1};
    // Elements 1 to 9 are the axes and 10 to 12 the position. In this mode the result is the
    // identity, although translation and scale are set.
    EXPECT_EQ(eval("return list(Matrix4x4.to_elements(blenders:delta_transform(e)))"),
              "1,0,0,0,1,0,0,0,1,0,0,0");
    ASSERT_EQ(run("blenders:set_root_mode(e, AnimationBlenderRootMode.IGNORE)"), "");
    // With IGNORE the whole root motion shows: the scale of 2 on the diagonal and 1, 2, 3 at the
    // end.
    EXPECT_EQ(eval("return list(Matrix4x4.to_elements(blenders:delta_transform(e)))"),
              "2,0,0,0,2,0,0,0,2,1,2,3");
    // The fixture has levels of 2 and 1 bones, so level 1 leaves one bone active, and both 2 and
    // -1 fall outside the range 0 to 1.
    EXPECT_EQ(error_of("blenders:set_bones_lod(e, 1)"), "");
    EXPECT_EQ(blender().active_bones, 1u);
    EXPECT_EQ(error_of("blenders:set_bones_lod(e, 2)"), "Lod level 2 does not exist in blender");
    EXPECT_EQ(error_of("blenders:set_bones_lod(e, -1)"), "Lod level -1 does not exist in blender");
}

TEST_F(EntityAnimationModuleTest, StateMachineEventsVariablesAndTargets) {
    EXPECT_EQ(eval("return list(machines:has_event(e, 'jump'), machines:has_event(e, 'fall'))"),
              "true,false");
    EXPECT_EQ(error_of("machines:trigger_event(e, 'jump')"), "");
    EXPECT_EQ(error_of("machines:trigger_event(e, 'fall')"), "State machine has no such event: 'fall'");
    EXPECT_EQ(eval("return list(machines:find_variable(e, 'speed'), machines:find_variable(e, 'lean'))"),
              "1,2");
    EXPECT_EQ(error_of("machines:find_variable(e, 'mass')"), "State machine has no variable named: 'mass'");
    EXPECT_EQ(eval("return machines:get_variable(e, 1)"), "1.5");
    EXPECT_EQ(eval("machines:set_variable(e, 2, 0.25) return machines:get_variable(e, 2)"), "0.25");
    // With two variables the valid indices are 1 and 2; the cases take the nearest index on either
    // side.
    EXPECT_EQ(error_of("machines:get_variable(e, 0)"), " => index 0 is less than minimal index value 1");
    EXPECT_EQ(error_of("machines:set_variable(e, 3, 1)"),
              " => index 3 is greater than maximal index value 2");

    EXPECT_EQ(eval("return machines:find_constraint_target(e, 'look')"), "1");
    EXPECT_EQ(error_of("machines:find_constraint_target(e, 'aim')"),
              "State machine has no constraint target named: 'aim'");
    EXPECT_EQ(error_of("machines:get_constraint_target(e, 2)"),
              " => index 2 is greater than maximal index value 1");
    // A rotation keeps the position; a position keeps the rotation.
    ASSERT_EQ(run("machines:set_constraint_target(e, 1, Quaternion.axis_angle(Vector3(0, 0, 1), math.pi)) "
                  "machines:set_constraint_target(e, 1, Vector3(4, 5, 6))"),
              "");
    // Half a turn about z negates the x and y axes, which puts -1 at elements 1 and 5. The %.0f
    // format hides the rounding error left by math.pi.
    EXPECT_EQ(eval("local a = {Matrix4x4.to_elements(machines:get_constraint_target(e, 1))} "
                   "return string.format('%.0f %.0f %g %g %g', a[1], a[5], a[10], a[11], a[12])"),
              "-1 -1 4 5 6");
    // Unlike the two forms above, a matrix replaces rotation and position together.
    ASSERT_EQ(run("machines:set_constraint_target(e, 1, Matrix4x4.identity())"), "");
    EXPECT_EQ(eval("return list(Matrix4x4.to_elements(machines:get_constraint_target(e, 1)))"),
              "1,0,0,0,1,0,0,0,1,0,0,0");
    EXPECT_THAT(run("machines:set_constraint_target(e, 1, 5)"), HasSubstr("bad argument"));
}

TEST_F(EntityAnimationModuleTest, TagsByNameAndByKey) {
    make_entity("t");
    make_entity("u");
    // The key rule splits at the dot; add_tag takes the whole string.
    ASSERT_EQ(run("TagComponent.set_property(tags, t, 'a.b', true) TagComponent.add_tag(tags, u, 'a.b')"),
              "");
    // t holds the chain a, b, so has_tag, which looks for the whole string 'a.b', finds nothing;
    // on u it is the other way round. The 0 in the last call is an instance number and is skipped.
    EXPECT_EQ(eval("return list(tags:has_tag(t, 'a.b'), tags:get_property(u, {'a', 'b'}), "
                   "tags:get_property(t, 0, 'a.b'))"),
              "false,false,true");
    ASSERT_EQ(run("tags:add_tag(t, 'x') tags:set_property(u, 0, 'x', true)"), "");
    // Without a dot both ways of tagging lead to the same tag, so t and u are both listed.
    EXPECT_EQ(eval("return #tags:get_entities('x')"), "2");
    EXPECT_EQ(
        eval(
            "tags:set_property(u, 'x', false) local l = tags:get_entities('x') return #l == 1 and l[1] == t"),
        "true");
    EXPECT_THAT(run("tags:set_property(u, 'x', 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("tags:get_property(u, 7)"), HasSubstr("Expected string or string array"));
    // A dead entity is no longer listed.
    ASSERT_EQ(run("tags:add_tag(u, 'x') EntityManager.destroy(u)"), "");
    EXPECT_EQ(eval("local l = tags:get_entities('x') return #l == 1 and l[1] == t"), "true");
    // create does nothing; instances says whether there is any tag; destroy drops them all.
    make_entity("bare");
    // The 0 comes from create; instances adds no value, as bare has no tag.
    EXPECT_EQ(eval("return list(tags:create(bare), tags:instances(bare))"), "0");
    EXPECT_EQ(eval("return list(tags:instances(t))"), "0");
    // With the tags gone instances returns nothing, and Lua fills its place in the middle of the
    // argument list with nil.
    EXPECT_EQ(eval("tags:destroy(t) return list(tags:instances(t), tags:has_tag(t, 'x'))"), "nil,false");
}

} // namespace
} // namespace tarrowen::test
