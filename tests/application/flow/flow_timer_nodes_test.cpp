/*
 * Runs delay and timer nodes against a world's event queue and counts how often a log node behind
 * them fires. FlowWriter builds a small graph with its instance image, FlowInstance holds the
 * result, and trigger() enters a node at a chosen port. Queued events arrive when step() moves
 * time forward or when a test flushes the queue itself.
 */
#include "../world/world_test_support.h"
#include "application/flow/flow_test_support.h"
#include "application/level/level.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using W = FlowWriter;

enum : u32 { INTERVAL = 32, REPEAT = 36, ON_START = 40, STATE = 44, DELAY = 68 };

// Delays and timers over a world's event queue, in a flow without a unit.
class FlowTimerTest : public WorldTest {
protected:
    FlowTimerTest() {
        make_world(false);
        environment.world = world.get();
    }
    // Advances world time by dt and delivers what came due.
    void step(float dt) {
        // Time moves before delivery, so an event falling due within this dt arrives in the same
        // step, not the next one.
        world->update_animations(dt, {nullptr, nullptr});
        world->update_flow_events();
    }
    u32 fired() const { return u32(flow_log.unit_events.size()); }
    void trigger(flow::FlowContext &c, u32 node, u32 port = 0) {
        flow::trigger_node(&c, flow::node(c.data, node), W::entry(node, port));
    }

    TestAllocator environment_allocator;
    FlowEnvironment environment{environment_allocator};
};

TEST_F(FlowTimerTest, EveryDelayFiresAfterItsTimeAndAnUnsetOneWaitsASecond) {
    W w;
    const u32 log = w.add_node(LOG_NODE_TYPE, {1, 0});
    const u32 delay = w.add_node(6, {DELAY, 1, log});
    const u32 unset = w.add_node(6, {flow::NOT_CONNECTED, 1, log});
    w.set_image(DELAY, 0.5f);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context(&environment);
    // Triggers of one node do not replace each other: three queue three events. The steps end at
    // 0.4, 0.6 and 1.1 seconds, so the count goes 0, 3, then 4 with the unset delay.
    for (int i = 0; i < 3; ++i)
        trigger(c, delay);
    trigger(c, unset);
    EXPECT_EQ(fired(), 0u) << "nothing fires when triggered";
    step(0.4f);
    EXPECT_EQ(fired(), 0u);
    step(0.2f);
    EXPECT_EQ(fired(), 3u);
    step(0.5f);
    EXPECT_EQ(fired(), 4u);
}

TEST_F(FlowTimerTest, AOneShotTimerFiringOnStartFiresTwiceAndAnUnsetIntervalIs0_03333) {
    W w;
    const u32 log = w.add_node(LOG_NODE_TYPE, {1, 0});
    const u32 timer =
        w.add_node(170, {flow::NOT_CONNECTED, REPEAT, ON_START, STATE, STATE + 4, STATE + 8, 1, log});
    w.set_image<u32>(ON_START, 1);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context(&environment);
    trigger(c, timer, 1);
    EXPECT_EQ(fired(), 1u) << "at start";
    step(0.0333f);
    EXPECT_EQ(fired(), 1u);
    step(0.0001f);
    EXPECT_EQ(fired(), 2u) << "one interval later";
    for (int i = 0; i < 5; ++i)
        step(0.1f);
    EXPECT_EQ(fired(), 2u) << "then it stops by itself";
    u32 running;
    memcpy(&running, f.bytes() + STATE, 4);
    EXPECT_EQ(running, 0u);
}

TEST_F(FlowTimerTest, ARepeatingTimerTicksUntilStoppedAndDiscardsTheQueuedTick) {
    W w;
    const u32 log = w.add_node(LOG_NODE_TYPE, {1, 0});
    const u32 timer = w.add_node(170, {INTERVAL, REPEAT, ON_START, STATE, STATE + 4, STATE + 8, 1, log});
    w.set_image(INTERVAL, 1.0f);
    w.set_image<u32>(REPEAT, 1);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context(&environment);
    trigger(c, timer, 1);
    EXPECT_EQ(fired(), 0u);
    for (int i = 0; i < 3; ++i)
        step(1.01f);
    EXPECT_EQ(fired(), 3u);
    // Stop (port 2) and restart (port 1) happen at about 3.53. The old tick would fall due near
    // 4.03 and must not count at 4.13; the new one is due at 4.53 and arrives by 5.13.
    step(0.5f);
    trigger(c, timer, 2);
    trigger(c, timer, 1); // restarts at once; the old tick is skipped
    step(0.6f);
    EXPECT_EQ(fired(), 3u);
    step(1.0f);
    EXPECT_EQ(fired(), 4u);
}

// A repeating timer at interval 0 queues itself at every delivery: the flush ends at its limit.
TEST_F(FlowTimerTest, AZeroIntervalTimerDoesNotHoldTheFrame) {
    W w;
    const u32 log = w.add_node(LOG_NODE_TYPE, {1, 0});
    // INTERVAL is connected and left at 0 in the image, which counts as a real 0; an unconnected
    // input would give 0.03333.
    const u32 timer = w.add_node(170, {INTERVAL, REPEAT, ON_START, STATE, STATE + 4, STATE + 8, 1, log});
    w.set_image<u32>(REPEAT, 1);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context(&environment);
    trigger(c, timer, 1);
    world->flush_flow_events();
    EXPECT_EQ(fired(), u32(FlowEventQueues::MAX_FLUSH));
    // A tick is still queued when the flush reaches its limit. A timer that kept running would
    // refill the ring here.
    trigger(c, timer, 2);
    world->flush_flow_events();
    EXPECT_EQ(world->flow_events.ring_count(), 0u) << "the stop discarded the last tick";
}

} // namespace
} // namespace tarrowen::test
