/*
 * Checks the poser that FlockVisualizer holds by default, on a spawned unit with a real skeleton,
 * clip and state machine. The fixture writes these resources in memory and registers them; the
 * test then looks up a variable, poses the unit and reads back the variable and the bone.
 */
#include "application/services/flock_visualizer.h"
#include "application/world/world_test_support.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The engine's poser on a unit whose machine plays "walk": bone 1 moves along x one unit a second.
class FlockTemplatePoserTest : public WorldTest {
protected:
    FlockTemplatePoserTest() : skeleton(write_bones({{"root", "b1"}, {2}})) {
        for (const char *type : {"bones", "state_machine", "animation"})
            resources.register_type(type);
        add("bones", "skeleton", skeleton.data);
        ClipSource c;
        c.bone_count = 2;
        c.length = 2.0f;
        // Keys lie at 0.5, 1, 1.5 and 2 seconds with x equal to the time, so x shows directly how
        // far the clip has advanced. Steps of 0.5 are exact in a float, so the key at 2 is not
        // missed.
        for (float t = 0.5f; t <= 2.0f; t += 0.5f)
            c.keys.push_back({CLIP_POSITION, 1, t, {t, 0, 0}});
        clip = std::make_unique<ClipBlock>(write_animation_clip(c));
        add("animation", "walk", clip->data);

        StateSource s;
        s.type = STATE_RANDOM;
        s.animations = {IdString64("walk").id()};
        s.program = {expression_constant(1.0f), EXPRESSION_END};
        StateMachineSource m;
        m.layers.push_back({{s}, 0});
        m.bone_weight_sets = {std::vector<float>(2, 1.0f)};
        m.variable_names = {IdString32("speed").id()};
        m.variable_defaults = {0.0f};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 id("walker_machine");
        machine = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add("state_machine", "walker_machine", machine);
    }
    ~FlockTemplatePoserTest() override {
        // The world goes first because its units still use the machine. The machine was loaded by
        // hand from this allocator, so it is also destroyed by hand.
        world.reset();
        animation_state_machine_resource::destroy(nullptr, machine, allocator, nullptr);
    }

    ClipBlock skeleton;
    std::unique_ptr<ClipBlock> clip;
    AnimationStateMachineResource *machine = nullptr;
};

TEST_F(FlockTemplatePoserTest, TheEnginesPoserAdvancesTheMachineAndWritesTheBlendersPose) {
    make_world(false);
    UnitWriter w;
    w.has_animation = 1;
    w.bones = IdString64("skeleton").id();
    w.state_machine = "walker_machine";
    UnitResource &resource = unit_resource("walker", 2, nullptr, w);
    // Nodes named as the bones, so that the blender's pose reaches them.
    resource.scene_graph.names[0] = IdString32("root").id();
    resource.scene_graph.names[1] = IdString32("b1").id();
    Unit &walker = *spawn(resource);
    ASSERT_NE(walker.animation_state_machine, nullptr);

    const FlockTemplatePoser &poser = FlockVisualizer::poser;
    const u32 speed = poser.find_variable(walker, IdString32("speed"));
    ASSERT_NE(speed, FlockTemplatePoser::NONE);
    EXPECT_EQ(poser.find_variable(walker, IdString32("none")), FlockTemplatePoser::NONE);
    // The state's program is a constant that reads no variable, so setting speed to 0.5 does not
    // change the pace: 0.4 seconds at one unit a second put bone 1 at x = 0.4.
    poser.pose(walker, speed, 0.5f, 0.4f);
    EXPECT_EQ(walker.animation_state_machine->variable(speed), 0.5f);
    EXPECT_NEAR(walker.scene_graph.local[1].pos.x, 0.4f, 1e-5f);

    // Without a machine or a blender nothing is posed.
    Unit &still = *spawn(unit_resource("still", 2));
    EXPECT_EQ(poser.find_variable(still, IdString32("speed")), FlockTemplatePoser::NONE);
    // NONE is what the lookup gives for such a unit, so pose must accept it as a variable and
    // leave the nodes as they are.
    poser.pose(still, FlockTemplatePoser::NONE, 1.0f, 0.4f);
    EXPECT_EQ(still.scene_graph.local[1].pos.x, 0.0f);
}

} // namespace
} // namespace tarrowen::test
