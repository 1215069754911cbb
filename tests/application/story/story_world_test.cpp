/*
 * Plays stories over two real units of a world and checks what reaches them: node transforms, a
 * light parameter, events and animation clips. The fixture loads the animation resources, spawns
 * the units and hands both to the storyteller in play. A step first advances the story time and
 * then applies the story at that time, after which the tests look at the scene graph, the lights
 * and the blender. The story bytes are read in place, so the fixture holds them while the story
 * plays.
 */
#include "application/story/story_clips.h"
#include "application/story/storyteller_impl.h"
#include "application/unit/unit_parameters.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/scene/light.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"
#include "support/story_writer.h"

#include "../world/world_test_support.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

const u32 NODE_1 = 1001; // the name of identity_graph's second node
const u32 TRACK = 7;

// Stories over units of a world without physics: unit 0 is a plain two-node unit with a light,
// unit 1 an animated unit whose state machine plays "idle" on one layer.
class StoryWorldTest : public WorldTest {
protected:
    // Order matters: the types are registered before resources are added, and the skeleton, clips
    // and state machine exist before the unit that names them is spawned.
    StoryWorldTest() : skeleton(write_bones({{"root", "b1"}, {2}})) {
        for (const char *type : {"bones", "animation", "state_machine"})
            resources.register_type(type);
        add("bones", "skeleton", skeleton.data);
        for (const char *name : {"idle", "walk", "run"}) {
            ClipSource c;
            c.bone_count = 2;
            c.length = 4.0f;
            // The resource keeps pointing at this block's data; a deque does not move its earlier
            // elements as it grows.
            clips.emplace_back(write_animation_clip(c));
            add("animation", name, clips.back().data);
        }
        StateSource s;
        s.type = STATE_RANDOM;
        s.animations = {IdString64("idle").id()};
        s.program = {expression_constant(1.0f), EXPRESSION_END};
        StateMachineSource m;
        m.layers.push_back({{s}, 0});
        m.bone_weight_sets = {std::vector<float>(2, 1.0f)};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 id("machine");
        machine = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add("state_machine", "machine", machine);

        make_world(false);
        UnitWriter plain;
        plain.lights = 1;
        units[0] = spawn(unit_resource("plain", 2, nullptr, plain));
        UnitWriter animated;
        animated.has_animation = 1;
        animated.bones = IdString64("skeleton").id();
        animated.state_machine = "machine";
        units[1] = spawn(unit_resource("animated", 2, nullptr, animated));
        teller = world->storyteller;
    }
    // The world goes first because its animated unit still uses the machine, and because the clips
    // and the skeleton, as members of this class, would otherwise be destroyed before the world in
    // the base class.
    ~StoryWorldTest() override {
        world.reset();
        animation_state_machine_resource::destroy(nullptr, machine, allocator, nullptr);
    }

    // Replaces the bytes of the story played before, so a test can have only one story playing at
    // a time. Units are addressed by their index in `units`.
    u32 play(const StoryWriter &w, const Matrix4x4 &pose = identity()) {
        story = w.write();
        return teller->play(nullptr, story.data(), pose, 2, units);
    }
    // The order counts: update applies whatever time update_time has just set, so a step of 0
    // applies the current time again.
    void step(float dt) {
        teller->update_time(dt);
        teller->update();
    }
    LocalTransform &local(u32 unit, u32 node) { return units[unit]->scene_graph.local[node]; }
    // Compares bit by bit, so even a rounding difference or a -0 for a 0 counts as a change.
    static bool same(const LocalTransform &a, const LocalTransform &b) { return !memcmp(&a, &b, sizeof a); }

    ClipBlock skeleton;
    std::deque<ClipBlock> clips;
    AnimationStateMachineResource *machine;
    Unit *units[2];
    Storyteller *teller;
    std::vector<u8> story;
};

TEST_F(StoryWorldTest, PositionChannelsMoveTheNodeInTheStoryFrameAndLeaveTheRest) {
    LocalTransform &node = local(0, 1);
    // A rotation and a scale other than identity, so that rebuilding them from the position
    // channels would show.
    node.rot = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    node.scale = {2, 2, 2};
    const LocalTransform before = node;
    StoryWriter w;
    // Channels 0, 1 and 2 are x, y and z. The keys give (5, 6, 7) in the story frame, which lies
    // at x = 10, so the node ends at (15, 6, 7).
    for (u32 c = 0; c < 3; ++c)
        w.curves.push_back(StoryWriter::channel(0, NODE_1, c, {{0, 5.0f + c}}));
    w.curves.push_back(StoryWriter::channel(0, 0xDEAD, 0, {{0, 99}})); // no such node: skipped
    StoryWriter::Curve light;
    // Kind 1 targets a unit parameter instead of a node, here the intensity of light 0.
    light.target_kind = 1;
    light.target = {unit_parameters::LIGHT, 0, unit_parameters::LIGHT_INTENSITY};
    light.keys = {{0, 0.25f}};
    w.curves.push_back(light);
    // Clears the marks left by spawning, so that those seen below come from the story.
    units[0]->scene_graph.changed.words[0] = 0;
    play(w, at(10, 0, 0));
    step(0.1f);
    EXPECT_FLOAT_EQ(node.pos.x, 15);
    EXPECT_FLOAT_EQ(node.pos.y, 6);
    EXPECT_FLOAT_EQ(node.pos.z, 7);
    EXPECT_EQ(memcmp(&node.rot, &before.rot, sizeof node.rot), 0) << "rotation exactly as it was";
    EXPECT_EQ(memcmp(&node.scale, &before.scale, sizeof node.scale), 0);
    EXPECT_TRUE(units[0]->scene_graph.is_changed(1));
    EXPECT_FALSE(units[0]->scene_graph.is_changed(0));
    EXPECT_TRUE(same(local(0, 0), LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}}));
    EXPECT_FLOAT_EQ(units[0]->lights[0]->state.intensity, 0.25f)
        << "other targets go to the parameter setter";
    // A moved unit also has to be on the world's list of moving units, not just marked in its own
    // scene graph.
    EXPECT_NE(units[0]->moving_index, u32(UNIT_NOT_LISTED));
}

TEST_F(StoryWorldTest, ScaleAndAngleChannelsWorkInTheStoryFrame) {
    const float quarter = 1.5707963f;
    StoryWriter w;
    // Channel 3 is the x scale and channel 7 the angle about the story's y axis.
    w.curves = {StoryWriter::channel(0, 0, 3, {{0, 0}}), StoryWriter::channel(0, 0, 7, {{0, quarter}})};
    // The story frame is turned a quarter about z: its y axis is the world's -x.
    play(w, {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    step(0.1f);
    const LocalTransform &node = local(0, 0);
    EXPECT_FLOAT_EQ(node.scale.x, 1e-6f) << "a scale of 0 is kept just above it";
    EXPECT_FLOAT_EQ(node.scale.y, 1);
    // Rows are axes. The quarter turn about y gives x = (0, 0, -1), y = (0, 1, 0), z = (1, 0, 0)
    // in the story frame; the frame then sends its x to the world's y and its y to the world's -x,
    // which makes these rows.
    const float expected[3][3] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(node.rot.m[r][c], expected[r][c], 1e-6f) << r << ", " << c;
}

TEST_F(StoryWorldTest, ADestroyedUnitIsSkippedAndItsEventsStillFire) {
    StoryWriter w;
    w.curves = {StoryWriter::channel(0, 0, 0, {{0, 1}, {1, 2}})};
    w.tracks = {{TRACK, 0, {0.0f}}};
    w.clips = {{IdString64("walk").id(), 0, 0.0f, 1.0f, 0}};
    const u32 id = play(w);
    u32 fired = 0;
    // A callback is a plain function with a block of bytes for data, so the lambda cannot capture;
    // the counter's address travels in those bytes and is copied out again with memcpy.
    StoryCallback c = {[](void *data, const PlayingStory &, float, float) {
                           u32 *n;
                           memcpy(&n, data, sizeof n);
                           ++*n;
                       },
                       {}};
    u32 *counter = &fired;
    memcpy(c.data, &counter, sizeof counter);
    teller->set_event_callback(id, TRACK, c);
    // The curve and the clip both aim at this unit, while the event belongs to the story and needs
    // no unit.
    world->destroy_unit(units[0]);
    step(0.5f);
    EXPECT_EQ(fired, 1u);
}

TEST_F(StoryWorldTest, ActiveClipsStartOnceAboveTheStateMachineAndTheMachineComesBackAfterThem) {
    Unit &unit = *units[1];
    AnimationBlender &blender = *unit.animation_blender;
    ASSERT_NE(unit.animation_state_machine, nullptr);
    StoryWriter w;
    w.end = 1.0f;
    // A clip is its animation, unit index, start, duration and loop flag: "walk" covers 0.5 up to
    // 1.5, "run" has a duration of 0.
    w.clips = {{IdString64("walk").id(), 1, 0.5f, 1.0f, 1}, {IdString64("run").id(), 1, 0.0f, 0.0f, 0}};
    const u32 id = play(w);
    // A reference to the live record, not a copy, so the checks below see each step's changes.
    const PlayingStory &s = *static_cast<StorytellerImpl *>(teller)->stories()[0];
    const AnimationStateMachine *own = unit.animation_state_machine;
    step(0.25f);
    EXPECT_TRUE(s.applied_clips.empty()) << "before its start, and a clip of no length never plays";
    EXPECT_EQ(unit.animation_state_machine, own) << "nothing changed: the machine stays";

    // The time is now 0.75, which is 0.25 into "walk".
    step(0.5f);
    ASSERT_EQ(s.applied_clips.size(), 1u);
    const u32 walk = s.applied_clips[0].animation;
    PlayingAnimation *playing = blender.find_animation(walk);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->speed, 0.0f) << "the story drives its time";
    // The clips get a layer of their own above those of the state machine.
    ASSERT_EQ(blender.layers.back().id, own->num_layers() + 1);
    EXPECT_EQ(blender.layers.back().records.size(), 1u);
    EXPECT_DOUBLE_EQ(world->animation_player.instance(playing->instances[0]).reset_time, 0.25);

    // 1.25 is 0.75 into the clip, but the clip's time is limited by the story's end at 1.0, and
    // 1.0 - 0.5 leaves 0.5.
    teller->set_time(id, 1.25f);
    step(0.0f);
    EXPECT_EQ(s.applied_clips[0].animation, walk) << "started once";
    EXPECT_EQ(blender.layers.back().records.size(), 1u);
    EXPECT_DOUBLE_EQ(world->animation_player.instance(playing->instances[0]).reset_time, 0.5)
        << "0.75 into the clip, but the story ends 0.5 into it";

    step(0.25f); // 1.5: start + duration is past the clip
    EXPECT_TRUE(s.applied_clips.empty());
    EXPECT_EQ(blender.find_animation(walk), nullptr) << "the blender was cleared";
    ASSERT_NE(unit.animation_state_machine, nullptr) << "and the machine rebuilt";
}

} // namespace
} // namespace tarrowen::test
