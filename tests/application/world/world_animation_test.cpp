#include "world_test_support.h"

#include "engine/animation/animation_blender.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "support/animation_clip_writer.h"
#include "support/bones_writer.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

const UpdateCallback NO_CALLBACK = {nullptr, nullptr};

class WorldAnimationTest : public WorldTest {
protected:
    WorldAnimationTest() : skeleton(write_bones({{"root", "b1"}, {2}})) {
        resources.register_type("bones");
        add("bones", "skeleton", skeleton.data);
    }
    const UnitResource &animated(const char *name, const char *bones, u32 nodes = 2) {
        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64(bones).id();
        // Track 1 moves along x one unit a second over two seconds; track 0 drives no node.
        ClipSource c;
        c.bone_count = 2;
        c.length = 2.0f;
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
        memcpy(p.callback.data, &unit, sizeof unit);
        world->simple_animation_player->play(u.scene_graph, u.resource->simple_animation.data(), group(u), p,
                                             {0, 0, 1});
    }

    ClipBlock skeleton;
};

TEST_F(WorldAnimationTest, UnitsNamingLoadedBonesGetABlenderThatGoesWithThem) {
    make_world(false);
    Unit *unit = spawn(animated("walker", "skeleton"));
    Unit *plain = spawn(animated("ghost", "missing"));
    ASSERT_NE(unit->animation_blender, nullptr);
    EXPECT_EQ(plain->animation_blender, nullptr);
    const AnimationBlenderManager &m = *world->animation_blenders;
    ASSERT_EQ(m.blenders.size(), 1u);
    const AnimationBlender &b = *unit->animation_blender;
    EXPECT_EQ(b.unit, unit);
    EXPECT_EQ(b.player, &world->animation_player);
    EXPECT_EQ(b.max_start_time, 0.0f);
    EXPECT_EQ(b.max_drift, 0.0f);
    EXPECT_EQ(b.clock_fidelity, 1.0f);
    EXPECT_EQ(m.bindings[0]->graph, &unit->scene_graph);
    world->destroy_unit(unit);
    EXPECT_TRUE(m.blenders.empty());
}

TEST_F(WorldAnimationTest, BlenderEventsFireAsFlowEventsOfTheirUnit) {
    static const FlowData flow = {};
    make_world(false);
    UnitWriter w;
    w.has_animation = 1;
    w.bones = IdString64("skeleton").id();
    Unit *unit = spawn(unit_resource("walker", 2, &flow, w));
    ASSERT_NE(unit->animation_blender, nullptr);
    unit->animation_blender->events.push_back(77);
    flow_log.unit_events.clear();
    world->update_animations(0.1f, NO_CALLBACK);
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].unit, unit);
    EXPECT_EQ(flow_log.unit_events[0].index, 77u);
}

// Where node 1 stood when the callback ran.
float seen_x = -1.0f;

TEST_F(WorldAnimationTest, SimpleAnimationCallbacksRunAtOnceInlineAndAfterTheOutputInTheJob) {
    for (bool job : {false, true}) {
        SCOPED_TRACE(job);
        make_world(false);
        Unit *unit = spawn(animated("door", "missing"));
        play(*unit, 0, 1, true, [](void *data) {
            Unit *u;
            memcpy(&u, data, sizeof u);
            seen_x = u->scene_graph.local[1].pos.x;
        });
        const UpdateCallback callback = {[](void *) {}, nullptr};
        seen_x = -1.0f;
        for (int i = 0; i < 3; ++i)
            world->update_animations(0.6f, job ? callback : NO_CALLBACK);
        // The third update wraps from 1.2 to 0 and moves on to 0.6; the job's callback sees the
        // new pose, the inline one the pose of the update before.
        EXPECT_NEAR(seen_x, job ? 0.6f : 1.2f, 1e-3f);
        EXPECT_NEAR(unit->scene_graph.local[1].pos.x, 0.6f, 1e-3f);
        EXPECT_TRUE(unit->scene_graph.is_changed(1));
        EXPECT_FALSE(unit->scene_graph.is_changed(0));
        world.reset();
    }
}

TEST_F(WorldAnimationTest, DestroyingAUnitStopsItsSimpleAnimations) {
    make_world(false);
    const UnitResource &r = animated("door", "missing");
    Unit *door = spawn(r), *other = spawn(r);
    play(*door, 0, 1, false, nullptr);
    play(*other, 0, 1, false, nullptr);
    world->destroy_unit(door);
    EXPECT_EQ(world->simple_animation_player->entry_count(), 1u);
    EXPECT_TRUE(world->simple_animation_player->plays(other->scene_graph));
    EXPECT_EQ(world->animation_player.instances.size(), 1u);
}

} // namespace
} // namespace tarrowen::test
