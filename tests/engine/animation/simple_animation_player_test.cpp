/*
 * Tests SimpleAnimationPlayer, which plays ranges of clips on the nodes of scene graphs. Each play
 * makes a record, found again by its graph and node list, that drives one instance in the shared
 * animation player. A frame takes three steps in order: simple.update moves the records' times,
 * player->update samples the clips, and simple.apply writes the tracks to the nodes. The tests
 * follow a record through its end, looping, reverse play, stopping and replaying.
 */
#include "animation_blender_fixture.h"

#include "engine/animation/simple_animation_player.h"
#include "engine/scene_graph/scene_graph.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

const float UNSET = SimpleAnimationPlayer::UNSET;

class SimplePlayerTest : public BlenderTest {
protected:
    SimplePlayerTest() : simple(*player), graph(allocator, 3), other(allocator, 3) {}

    // A finished or looping range calls its callback, so the default is a function that does
    // nothing.
    static SimpleAnimationParameters range(float from, float to, bool loop = false) {
        SimpleAnimationParameters p = {};
        p.from = from;
        p.to = to;
        p.start = UNSET;
        p.speed = 1.0f;
        p.loop = loop;
        p.callback.function = [](void *) {};
        return p;
    }
    // Three tracks: a two-second clip moving each track's x from 0 to 2.
    const void *tracks() {
        ClipSource c;
        c.bone_count = 3;
        c.length = 2.0f;
        for (u32 b = 0; b < 3; ++b)
            for (float t = 0.5f; t <= 2.0f; t += 0.5f)
                c.keys.push_back({CLIP_POSITION, b, t, {t, 0, 0}});
        return clip(c);
    }
    // Collects the time after each update, so a test can compare the whole course including the
    // step on which the range stops.
    std::vector<float> run(const i32 *nodes, float dt, int updates) {
        std::vector<float> times;
        for (int i = 0; i < updates; ++i) {
            simple.update(dt, nullptr);
            times.push_back(simple.time(graph, nodes));
        }
        return times;
    }

    SimpleAnimationPlayer simple;
    SceneGraph graph, other;
    const SimpleAnimationMergeOptions merge = {0, 0, 1};
    // Track 0 drives node 1, track 1 node 2 and track 2 node 0. A record keeps the pointer to this
    // list, so the list must outlive it.
    const i32 nodes[3] = {1, 2, 0};
};

TEST_F(SimplePlayerTest, ARangeStopsAtItsEndAndIsRemovedWithOneCallbackAnUpdateLater) {
    SimpleAnimationParameters p = range(0, 1);
    u32 calls = 0;
    u32 *counter = &calls; // the callback's data holds the counter's address
    memcpy(p.callback.data, &counter, sizeof counter);
    p.callback.function = [](void *data) { ++**static_cast<u32 **>(data); };
    simple.play(graph, tracks(), nodes, p, merge);
    // The third step would reach 1.2 and is held at 1. The record stays for this update, so its
    // final pose can still be applied, and goes in the next one.
    EXPECT_THAT(run(nodes, 0.4f, 3), testing::ElementsAre(0.4f, 0.8f, 1.0f));
    EXPECT_EQ(calls, 0u);
    simple.update(0.4f, nullptr);
    EXPECT_EQ(simple.entry_count(), 0u);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(player->instances.size(), 0u);
    // A graph and node list without a record read as time 0.
    EXPECT_EQ(simple.time(graph, nodes), 0.0f);
}

TEST_F(SimplePlayerTest, ALoopRestartsAtItsStartAnUpdateAfterPassingTheEnd) {
    SimpleAnimationParameters p = range(0, 1, true);
    Array<SimpleAnimationCallback> deferred(allocator);
    simple.play(graph, tracks(), nodes, p, merge);
    for (int i = 0; i < 3; ++i)
        simple.update(0.4f, &deferred);
    // Unlike a range that stops, a loop isn't held at its end: it shows 1.2 for one update. The
    // next starts again from 0 and adds its step, giving 0.4 and not 0.6 or 1.6.
    EXPECT_NEAR(simple.time(graph, nodes), 1.2f, 1e-6f);
    EXPECT_TRUE(deferred.empty());
    simple.update(0.4f, &deferred);
    EXPECT_NEAR(simple.time(graph, nodes), 0.4f, 1e-6f);
    EXPECT_EQ(deferred.size(), 1u); // deferred, not called
}

TEST_F(SimplePlayerTest, ANegativeSpeedRunsTheRangeDownByJumps) {
    simple.play(graph, tracks(), nodes, range(0, 1), merge);
    simple.update(0.5f, nullptr);
    simple.set_speed(graph, nodes, -1.0f);
    EXPECT_EQ(simple.speed(graph, nodes), -1.0f);
    // With a negative speed the range ends at from: 0.5 goes to 0.3, 0.1 and then 0, where -0.1
    // would lie outside.
    EXPECT_THAT(run(nodes, 0.2f, 3), testing::Pointwise(testing::FloatNear(1e-6f), {0.3f, 0.1f, 0.0f}));
    EXPECT_EQ(simple.time(graph, nodes), 0.0f); // exactly at the end
    const SimpleAnimation &r = simple.records[0];
    // Clips can't be read backwards, so each step down is requested from the instance as a jump to
    // a time, here 0.
    EXPECT_EQ(player->instance(r.instance).reset_time, 0.0);
    simple.update(0.2f, nullptr);
    EXPECT_EQ(simple.entry_count(), 0u);
}

TEST_F(SimplePlayerTest, StoppingAGraphRemovesAllItsRecordsWhateverTheirNumber) {
    const void *c = tracks();
    // The 24 lists have equal contents but different addresses, and the address is what tells
    // their records apart.
    std::vector<std::array<i32, 3>> lists(24, {1, 2, 0});
    // Positions 0, 2 and 3 of four belong to the graph.
    simple.play(graph, c, lists[0].data(), range(0, 1), merge);
    simple.play(other, c, lists[1].data(), range(0, 1), merge);
    simple.play(graph, c, lists[2].data(), range(0, 1), merge);
    simple.play(graph, c, lists[3].data(), range(0, 1), merge);
    // Two of the graph's records stand side by side at the end, so this catches a removal loop
    // that skips the record moved into a freed place.
    simple.stop_all(graph);
    ASSERT_EQ(simple.entry_count(), 1u);
    EXPECT_EQ(simple.records[0].nodes, lists[1].data());
    EXPECT_EQ(simple.time(other, lists[1].data()), 0.0f);
    EXPECT_TRUE(simple.plays(other));
    EXPECT_FALSE(simple.plays(graph));

    // Twenty more records bring the graph to a number that a small fixed list of finds might not
    // hold.
    for (u32 i = 4; i < 24; ++i)
        simple.play(graph, c, lists[i].data(), range(0, 1), merge);
    simple.stop_all(graph);
    EXPECT_EQ(simple.entry_count(), 1u);
    EXPECT_EQ(player->instances.size(), 1u);
}

TEST_F(SimplePlayerTest, TracksAreWrittenToTheirNodesButNeverTheRootOrBeyondTheGraph) {
    // Track 0 goes to node 2, -1 gives track 1 no node, and 7 lies past the three nodes of the
    // graph, so only node 2 may change.
    const i32 list[3] = {2, -1, 7};
    simple.play(graph, tracks(), list, range(0, 2), merge);
    simple.update(1.0f, nullptr);
    player->update();
    // Clears the marks left by building the graph, so that those seen below come from apply alone.
    graph.changed.clear_all();
    const NodeTransform before = graph.local[0];
    simple.apply();
    EXPECT_NEAR(graph.local[2].pos.x, 1.0f, 1e-5f);
    EXPECT_TRUE(graph.is_changed(2));
    EXPECT_FALSE(graph.is_changed(0));
    EXPECT_FALSE(graph.is_changed(1));
    EXPECT_EQ(memcmp(&before, &graph.local[0], sizeof before), 0);
}

TEST_F(SimplePlayerTest, ReplayingKeepsTheRecordAndItsInstance) {
    const void *c = tracks();
    simple.play(graph, c, nodes, range(0, 2), merge);
    const u32 instance = simple.records[0].instance;
    simple.update(0.5f, nullptr);
    // With from and to unset, the replay takes from out of the record's current time, 0.5, and to
    // out of the clip's length, 2. The start of 1.5 counts at once, without an update.
    SimpleAnimationParameters p = range(UNSET, UNSET);
    p.start = 1.5f;
    simple.play(graph, c, nodes, p, merge);
    ASSERT_EQ(simple.entry_count(), 1u);
    EXPECT_EQ(simple.records[0].instance, instance);
    EXPECT_EQ(simple.records[0].from, 0.5f);
    EXPECT_EQ(simple.records[0].to, 2.0f);
    EXPECT_EQ(simple.time(graph, nodes), 1.5f);
}

} // namespace
} // namespace tarrowen::test
