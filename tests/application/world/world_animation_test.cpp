/*
 * Checks how a world gives its units animation: a blender when the bones resource is loaded, a
 * state machine on top of it when the unit names one, and simple animations that play without
 * either. The fixture writes skeletons, clips and machines into memory and registers them by name,
 * and spawning a unit looks them up. update_animations() then advances everything, and events come
 * out in flow_log. Tests also check that destroying a unit takes its blender, machine and simple
 * animations with it.
 */
#include "world_test_support.h"

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "support/captured_log.h"
#include "game_data/state_machine_writer.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// Without a function the update runs its simple animation callbacks inline. The callback test
// passes a real function to get the job path.
const UpdateCallback NO_CALLBACK = {nullptr, nullptr};

// Owns the animation data behind the units. Resources are registered as bare pointers into its
// members, so the world must be gone before they are.
class WorldAnimationTest : public WorldTest {
protected:
    WorldAnimationTest() : skeleton(write_bones({{"root", "b1"}, {2}})) {
        resources.register_type("bones");
        add("bones", "skeleton", skeleton.data);
    }
    // `bones` may name a resource that is not registered, such as "missing". The unit then has no
    // blender but can still play its simple animation.
    const UnitResource &animated(const char *name, const char *bones, u32 nodes = 2) {
        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64(bones).id();
        // Track 1 moves along x one unit a second over two seconds; track 0 drives no node.
        ClipSource c;
        c.bone_count = 2;
        c.length = 2.0f;
        // Each key's x equals its time, so the position of node 1 can be read directly as the
        // playback time.
        for (float t = 0.5f; t <= 2.0f; t += 0.5f)
            c.keys.push_back({CLIP_POSITION, 1, t, {t, 0, 0}});
        w.simple_animation = write_animation_clip(c);
        w.simple_animation_groups = {{7, {0, 1}}};
        return unit_resource(name, nodes, nullptr, w);
    }
    static const i32 *group(const Unit &u) {
        return reinterpret_cast<const i32 *>(u.resource->simple_animation_groups[0].indices.data());
    }
    void play(Unit &u, float from, float to, bool loop, SimpleAnimationCallbackFunction callback) {
        SimpleAnimationParameters p = {};
        p.from = from;
        p.to = to;
        p.start = SimpleAnimationPlayer::UNSET;
        p.speed = 1.0f;
        p.loop = loop;
        p.callback.function = callback;
        Unit *unit = &u;
        // The pointer itself is copied into the callback's storage, not the unit. The callback
        // receives the address of that storage and must copy the pointer out again; the unit has
        // to be alive when it runs.
        memcpy(p.callback.data, &unit, sizeof unit);
        world->simple_animation_player->play(u.scene_graph, u.resource->simple_animation.data(), group(u), p,
                                             {0, 0, 1});
    }

    ~WorldAnimationTest() override {
        // Units in the world may still run these machines, so the world goes before the resources
        // are destroyed.
        world.reset();
        for (AnimationStateMachineResource *r : machines)
            animation_state_machine_resource::destroy(nullptr, r, allocator, nullptr);
    }

    // A "state_machine" resource of one layer entering a state that plays `clip` and emits `event`
    // on entry; its bone weight set has `weights` entries.
    void add_machine(const char *name, const char *clip, u32 event, u32 weights = 2) {
        StateSource s;
        s.type = STATE_RANDOM;
        s.animations = {IdString64(clip).id()};
        s.program = {expression_constant(1.0f), EXPRESSION_END};
        s.timed_entries = {{0.0f, event, TIMED_ON_ENTER}};
        StateMachineSource m;
        m.layers.push_back({{s}, 0});
        // Two weights match the two bones of "skeleton". Passing 1 makes a machine that the world
        // refuses for that skeleton.
        m.bone_weight_sets = {std::vector<float>(weights, 1.0f)};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 id(name);
        // The registry holds just the pointer, so the block is also kept in `machines` for the
        // destructor to free.
        machines.push_back(static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &id, in.archive, allocator, nullptr)));
        add("state_machine", name, machines.back());
    }
    const UnitResource &machine_unit(const char *name, const char *machine) {
        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64("skeleton").id();
        w.state_machine = machine;
        return unit_resource(name, 2, &FLOW, w);
    }
    // Registers the state machine type along with the clips, so call it before add_machine(). The
    // clips are stored in order: clips[0] is "walk" and clips[1] is "run".
    void add_clips() {
        resources.register_type("state_machine");
        resources.register_type("animation");
        for (const char *name : {"walk", "run"}) {
            ClipSource c;
            c.bone_count = 2;
            clips.emplace_back(write_animation_clip(c));
            add("animation", name, clips.back().data);
        }
    }

    // Knows events 61 and 62, the ones the test machines emit on entry, so that they can reach
    // flow_log.
    static inline const FlowWriter FLOW = recording_flow({61, 62});
    ClipBlock skeleton;
    // A deque leaves its elements where they are when it grows, so the block registered for "walk"
    // stays put when "run" is added.
    std::deque<ClipBlock> clips;
    std::vector<AnimationStateMachineResource *> machines;
};

TEST_F(WorldAnimationTest, UnitsNamingLoadedBonesGetABlenderThatGoesWithThem) {
    make_world(false);
    Unit *unit = spawn(animated("walker", "skeleton"));
    Unit *plain = spawn(animated("ghost", "missing"));
    ASSERT_NE(unit->animation_blender, nullptr);
    EXPECT_EQ(plain->animation_blender, nullptr);
    const AnimationBlenderManager &m = *world->animation_blenders;
    // Two units were spawned with has_animation set, yet there is one blender: the flag alone is
    // not enough without loaded bones.
    ASSERT_EQ(m.blenders.size(), 1u);
    const AnimationBlender &b = *unit->animation_blender;
    EXPECT_EQ(b.unit, unit);
    EXPECT_EQ(b.player, &world->animation_player);
    EXPECT_EQ(b.max_start_time, 0.0f);
    EXPECT_EQ(b.max_drift, 0.0f);
    EXPECT_EQ(b.clock_fidelity, 1.0f);
    // The binding points into the unit's scene graph, which is why it and the blender must not
    // outlive the unit.
    EXPECT_EQ(m.bindings[0]->graph, &unit->scene_graph);
    world->destroy_unit(unit);
    EXPECT_TRUE(m.blenders.empty());
}

TEST_F(WorldAnimationTest, BlenderEventsFireAsFlowEventsOfTheirUnit) {
    const FlowWriter flow = recording_flow({77});
    make_world(false);
    UnitWriter w;
    w.has_animation = 1;
    w.bones = IdString64("skeleton").id();
    Unit *unit = spawn(unit_resource("walker", 2, &flow, w));
    ASSERT_NE(unit->animation_blender, nullptr);
    // Queued by hand in place of a playing clip. The update passes it on as a flow event of the
    // unit that owns the blender.
    unit->animation_blender->events.push_back(77);
    // Drops whatever the spawn logged, so that the single entry below can come from the update
    // alone.
    flow_log.unit_events.clear();
    world->update_animations(0.1f, NO_CALLBACK);
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].unit, unit);
    EXPECT_EQ(flow_log.unit_events[0].index, 77u);
}

TEST_F(WorldAnimationTest, UnitsWithAStateMachineGetOneThatDrivesTheirBlenderAndRaisesTheirEvents) {
    add_clips();
    add_machine("walker_machine", "walk", 61);
    add_machine("runner_machine", "run", 62);
    make_world(false);
    Unit *unit = spawn(machine_unit("walker", "walker_machine"));
    AnimationStateMachine *m = unit->animation_state_machine;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->blender, unit->animation_blender);
    EXPECT_EQ(m->unit, unit);
    ASSERT_EQ(world->state_machines->machines.size(), 1u);
    flow_log.unit_events.clear();
    // The entry event of the first state arrives with this update and not during the spawn, since
    // the log was emptied just before.
    world->update_animations(0.1f, NO_CALLBACK);
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].unit, unit);
    EXPECT_EQ(flow_log.unit_events[0].index, 61u);

    // Replacing starts the new machine on a cleared blender.
    unit->set_animation_state_machine(IdString64("runner_machine"));
    // Still one machine: the old one was removed, not left running beside the new one.
    ASSERT_EQ(world->state_machines->machines.size(), 1u);
    m = unit->animation_state_machine;
    ASSERT_EQ(unit->animation_blender->layers.size(), 1u);
    ASSERT_EQ(unit->animation_blender->layers[0].records.size(), 1u);
    // The single record plays "run", so nothing of the "walk" layer is left in the blender.
    EXPECT_EQ(unit->animation_blender->layers[0].records[0].clips[0], clips[1].data);
    flow_log.unit_events.clear();
    world->update_animations(0.1f, NO_CALLBACK);
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].index, 62u);

    // Disabling removes the machine and empties the blender's layers, but the blender stays, ready
    // for the machine that enabling creates.
    unit->disable_animation_state_machine();
    EXPECT_EQ(unit->animation_state_machine, nullptr);
    EXPECT_TRUE(unit->animation_blender->layers.empty());
    unit->enable_animation_state_machine();
    EXPECT_NE(unit->animation_state_machine, nullptr);
    world->destroy_unit(unit);
    EXPECT_TRUE(world->state_machines->machines.empty());
}

TEST_F(WorldAnimationTest, AStateMachineWithBoneWeightsForFewerBonesIsNotCreated) {
    add_clips();
    add_machine("short_machine", "walk", 61, 1);
    make_world(false);
    // Must exist before the spawn, since the message is logged while the unit is being set up.
    CapturedLog log;
    Unit *unit = spawn(machine_unit("walker", "short_machine"));
    // A refused machine does not stop the unit: it spawns and keeps its blender, and the log names
    // the skeleton that did not fit.
    EXPECT_EQ(unit->animation_state_machine, nullptr);
    EXPECT_NE(unit->animation_blender, nullptr);
    EXPECT_TRUE(world->state_machines->machines.empty());
    EXPECT_TRUE(log.contains(IdString64("skeleton").to_string()));
}

// Where node 1 stood when the callback ran.
float seen_x = -1.0f;

TEST_F(WorldAnimationTest, SimpleAnimationCallbacksRunAtOnceInlineAndAfterTheOutputInTheJob) {
    for (bool job : {false, true}) {
        SCOPED_TRACE(job);
        make_world(false);
        Unit *unit = spawn(animated("door", "missing"));
        // The player takes a plain function pointer, so the lambda can capture nothing and reports
        // through the global seen_x.
        play(*unit, 0, 1, true, [](void *data) {
            Unit *u;
            memcpy(&u, data, sizeof u);
            seen_x = u->scene_graph.local[1].pos.x;
        });
        const UpdateCallback callback = {[](void *) {}, nullptr};
        seen_x = -1.0f;
        // Time goes to 0.6 and then to 1.2. That is past the end at 1, but the overshoot stands
        // until the next update handles the loop.
        for (int i = 0; i < 3; ++i)
            world->update_animations(0.6f, job ? callback : NO_CALLBACK);
        // The third update wraps from 1.2 to 0 and moves on to 0.6; the job's callback sees the
        // new pose, the inline one the pose of the update before.
        EXPECT_NEAR(seen_x, job ? 0.6f : 1.2f, 1e-3f);
        EXPECT_NEAR(unit->scene_graph.local[1].pos.x, 0.6f, 1e-3f);
        EXPECT_TRUE(unit->scene_graph.is_changed(1));
        // Track 0 drives no node, so node 0 must not be marked as changed.
        EXPECT_FALSE(unit->scene_graph.is_changed(0));
        world.reset();
    }
}

TEST_F(WorldAnimationTest, DestroyingAUnitStopsItsSimpleAnimations) {
    make_world(false);
    const UnitResource &r = animated("door", "missing");
    // Both units share one resource and therefore one clip, so the animations to stop must be
    // picked by the unit's scene graph.
    Unit *door = spawn(r), *other = spawn(r);
    play(*door, 0, 1, false, nullptr);
    play(*other, 0, 1, false, nullptr);
    world->destroy_unit(door);
    EXPECT_EQ(world->simple_animation_player->entry_count(), 1u);
    EXPECT_TRUE(world->simple_animation_player->plays(other->scene_graph));
    // The player's entry and its instance in the world's animation player are separate records,
    // and both must go.
    EXPECT_EQ(world->animation_player.instances.size(), 1u);
}

} // namespace
} // namespace tarrowen::test
