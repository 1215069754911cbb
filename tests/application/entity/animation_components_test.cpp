/*
 * Checks how animation results travel between entity components: a state machine drives a blender,
 * the player samples the blender's clips, and the blender's update writes to the entity's scene
 * graph and transform. The fixture builds the components on one allocator and one entity manager
 * and wires them to each other by pointer. Bones, clips and state machines are written to memory
 * by the game_data writers, so no files are needed. For blending, player and blender updates must
 * alternate.
 */
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "engine/scene_graph/scene_graph.h"
#include "entity_test_fixture.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_arena.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"
#include "support/archive_over.h"
#include "support/captured_log.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace {

// Makes a pose without rotation; the scale is the same on all three axes.
LocalTransform at(float x, float y, float z, float scale = 1.0f) {
    return {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {x, y, z}, {scale, scale, scale}};
}

// This thread's scratch memory for as long as the fixture's members live.
struct ThreadArena {
    ThreadArena() { memory_globals::create_thread_arena(); }
    ~ThreadArena() { memory_globals::destroy_thread_arena(); }
};

// Entities with transforms, scene graphs of the nodes "root" and "b1", blenders over the bones
// "root" and "b1", and state machines.
class AnimationComponentsTest : public EntityTest {
protected:
    AnimationComponentsTest() : skeleton(write_bones({{"root", "b1"}, {2}})), source(a, 2) {
        // Set in the body because transforms is constructed before graphs, while graphs takes the
        // address of transforms: the two point at each other.
        transforms.scene_graphs = &graphs;
        // The same two nodes as in the skeleton, with "b1" as the child of "root" and one unit
        // along y from it. The names are stored as hashes.
        source.local[0] = at(0, 0, 0);
        source.local[1] = at(0, 1, 0);
        source.links[0] = SCENE_GRAPH_ROOT;
        source.links[1] = SCENE_GRAPH_CHILD;
        source.names[0] = IdString32("root").id();
        source.names[1] = IdString32("b1").id();
    }
    // An entity with a transform at the pose and a scene graph.
    Entity animated(const LocalTransform &pose) {
        const Entity e = entities.create(this);
        transforms.set_local_linked(transforms.create(e), 0, TransformComponent::NO_NODE, pose);
        graphs.set_scene(graphs.create(e), source);
        return e;
    }
    // Builds a machine of one layer with one empty state and a single set of bone weights, then
    // loads it through the resource loader. The weights argument is the length of that set: 2
    // covers the skeleton, 1 falls short. The reference holds only until the next call, which
    // destroys the resource kept in loaded.
    const AnimationStateMachineResource &machine_resource(u32 weights) {
        StateSource empty;
        StateMachineSource m;
        m.layers.push_back({{empty}, 0});
        m.bone_weight_sets = {std::vector<float>(weights, 1.0f)};
        ArchiveOver in(a, write_state_machine(m));
        const IdString64 name("walker");
        loaded.reset(static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, a, nullptr)));
        return *loaded;
    }

    // Carries the allocator along, since a resource has to be destroyed with the one it was loaded
    // with.
    struct ResourceDeleter {
        Allocator *a;
        void operator()(AnimationStateMachineResource *r) const {
            animation_state_machine_resource::destroy(nullptr, r, *a, nullptr);
        }
    };

    // The order of these members is a rule. Each component comes after those whose address it
    // takes, and destruction runs backwards: the components go first, then the resource, clips and
    // skeleton they refer to, and the thread's scratch memory last of all.
    ThreadArena arena;
    ClipBlock skeleton;
    SceneGraph source;
    std::vector<std::unique_ptr<ClipBlock>> clips;
    std::unique_ptr<AnimationStateMachineResource, ResourceDeleter> loaded{nullptr, {&a}};
    ResourceManager resources{nullptr, nullptr, a};
    AnimationPlayer player{a, nullptr};
    TransformComponent transforms{a, entities, nullptr};
    SceneGraphComponent graphs{a, entities, nullptr, nullptr, &transforms};
    AnimationBlenderComponent blenders{a,       entities, &resources,  player,
                                       nullptr, nullptr,  &transforms, &graphs};
    AnimationStateMachineComponent machines{
        "entity_state_machines", a, entities, &resources, &graphs, &blenders};
};

TEST_F(AnimationComponentsTest, ABlenderThatSampledNothingTouchesNeitherGraphNorTransform) {
    const Entity e = animated(at(1, 2, 3));
    u32 instance;
    ASSERT_TRUE(blenders.create_for_entity(instance, e, skeleton.data));
    // Setting up the entity may have marked its graph as changed. Clearing that first means an
    // entry in dirty below can only stem from the blender's update.
    graphs.flush();
    blenders.update(0.1f);
    EXPECT_TRUE(graphs.dirty.empty());
    EXPECT_EQ(transforms.local[transforms.lookup(e)].transform.pos.x, 1.0f);
}

TEST_F(AnimationComponentsTest, RootRotationAloneTurnsTheTransformAndKeepsPositionAndScale) {
    const Entity e = animated(at(1, 2, 3, 2.0f));
    u32 instance;
    ASSERT_TRUE(blenders.create_for_entity(instance, e, skeleton.data));
    AnimationBlender &b = *blenders.blenders[instance];
    // The root turns 90 degrees about z over the first second and moves up; root motion is the
    // change since the last sample.
    const float h = sqrtf(0.5f);
    ClipSource c;
    c.bone_count = 2;
    c.length = 2.0f;
    c.positions = {{0, 0, 0}, {0, 1, 0}};
    // The rotation is a quaternion with w last. Half of 90 degrees is 45, whose sine and cosine
    // are both sqrt(0.5), hence h in z and in w. The second key lifts the root to z = 4 at the
    // same moment.
    c.keys = {{CLIP_ROTATION, 0, 1.0f, {0, 0, h, h}}, {CLIP_POSITION, 0, 1.0f, {0, 0, 4}}};
    clips.push_back(std::make_unique<ClipBlock>(write_animation_clip(c)));
    b.crossfade(clips.back()->data, 0, 0.0f, true, 0, nullptr, 0);
    // Only the rotation of the root is passed on, so its rise to 4 must not show: z stays at the
    // entity's own 3.
    b.root_mode = ANIMATION_OUTPUT_ROTATION;
    // Two samples are needed, because a change has to be measured against an earlier one. The
    // first round moves time on by one second, to where the keys lie; the second adds nothing and
    // lets the new sample reach the transform.
    player.update();
    blenders.update(1.0f);
    player.update();
    blenders.update(0.0f);
    const LocalTransform &t = transforms.local[transforms.lookup(e)].transform;
    EXPECT_NEAR(t.pos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(t.pos.z, 3.0f, 1e-5f);
    EXPECT_NEAR(t.scale.y, 2.0f, 1e-5f);
    EXPECT_NEAR(t.rot.m[0][1], 1.0f, 1e-5f); // x turned onto y
    EXPECT_NEAR(t.rot.m[0][0], 0.0f, 1e-5f);
}

TEST_F(AnimationComponentsTest, AStateMachineMakesTheMissingBlenderAndASecondReplacesTheFirst) {
    const Entity e = animated(at(0, 0, 0));
    const AnimationStateMachineResource &r = machine_resource(2);
    // The entity has no blender at this point, so this call has to create one for the skeleton.
    const u32 i = machines.create_state_machine(e, r, IdString64("walker"), skeleton.data);
    ASSERT_NE(machines.state_machines[i], nullptr);
    AnimationBlender *blender = blenders.blender(e);
    ASSERT_NE(blender, nullptr);
    EXPECT_EQ(machines.state_machines[i]->blender, blender);
    EXPECT_EQ(machines.state_machines[i]->scene_graph, graphs.scene_graph(e));
    // Creating again for the same entity reuses the instance index and the blender; the machine in
    // that slot is what gets replaced.
    EXPECT_EQ(machines.create_state_machine(e, r, IdString64("walker"), skeleton.data), i);
    EXPECT_EQ(blenders.blender(e), blender);
    machines.update(0.1f);

    CapturedLog log;
    // One weight for two bones: the call still returns an instance, but its slot holds no machine.
    // Code that uses the index must therefore check the pointer.
    const u32 short_weights =
        machines.create_state_machine(e, machine_resource(1), IdString64("walker"), skeleton.data);
    EXPECT_EQ(machines.state_machines[short_weights], nullptr);
    EXPECT_THAT(log.text, HasSubstr("fewer bones"));
}

TEST_F(AnimationComponentsTest, ABlenderNeedsTheEntitysSceneGraph) {
    const Entity bare = entities.create(this);
    CapturedLog log;
    // Starts at 7 so that the 0 checked below must have been written by the failing call. Instance
    // 0 stands for none, as in lookup.
    u32 instance = 7;
    EXPECT_FALSE(blenders.create_for_entity(instance, bare, skeleton.data));
    EXPECT_EQ(instance, 0u);
    EXPECT_EQ(blenders.lookup(bare), 0u);
    EXPECT_THAT(log.text, HasSubstr("no scene graph"));
}

} // namespace
