/*
 * Exercises the queues that hold flow events until they fire. Events with zero delay go into a
 * ring that a flush empties, while the others wait apart in fire-time order; an update fires the
 * due ones first and then the ring. Some tests drive a queue directly with times of their own, the
 * others go through a world, where update_animations moves the clock before the flow events are
 * updated. Results are read from the shared flow log in firing order.
 */
#include "../flow/flow_test_support.h"
#include "world_test_support.h"

#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using FlowEventQueuesTest = WorldTest;

enum : u32 { EVENTS = 40 };

std::vector<u32> fired_indices() {
    std::vector<u32> out;
    for (const auto &f : flow_log.unit_events)
        out.push_back(f.index);
    return out;
}

// A level-like flow (no unit) whose entry i notes i.
struct LevelFlow {
    FlowInstance flow{numbered_flow(EVENTS).build()};
    TestAllocator environment_allocator;
    FlowEnvironment environment{environment_allocator};
    flow::FlowContext context() { return flow.context(&environment); }
};

TEST_F(FlowEventQueuesTest, ZeroDelayWaitsForTheFlushAndEqualTimesWaitAnUpdate) {
    TestAllocator a;
    FlowEventQueues q(a);
    LevelFlow level;
    q.queue(0.0f, 5.0f, level.context(), 1);
    q.queue(1.0f, 5.0f, level.context(), 2); // fires strictly after 6.0
    EXPECT_EQ(q.ring_count(), 1u);
    EXPECT_EQ(q.ring_capacity(), 16u);
    EXPECT_EQ(q.delayed_count(), 1u);

    q.flush();
    EXPECT_THAT(fired_indices(), testing::ElementsAre(1u));
    q.update(6.0f);
    EXPECT_THAT(fired_indices(), testing::ElementsAre(1u));
    q.update(6.5f);
    EXPECT_THAT(fired_indices(), testing::ElementsAre(1u, 2u));
}

TEST_F(FlowEventQueuesTest, TheSeventeenthEventGrowsTheRingInOrder) {
    TestAllocator a;
    FlowEventQueues q(a);
    LevelFlow level;
    // Move the head so that the full ring wraps before it grows.
    for (u32 i = 0; i < 10; ++i)
        q.queue(0.0f, 0.0f, level.context(), 20 + i);
    // Firing these ten leaves the head at slot 10 of 16, so the next 16 events fill slots 10 to 15
    // and then 0 to 9, and the seventeenth forces the ring to grow while wrapped.
    q.flush();
    flow_log.unit_events.clear();
    for (u32 i = 0; i < 17; ++i)
        q.queue(0.0f, 0.0f, level.context(), i);
    EXPECT_EQ(q.ring_capacity(), 32u);
    for (u32 i = 0; i < 17; ++i)
        EXPECT_EQ(q.ring_at(i).entry, i);
    q.flush();
    std::vector<u32> expected(17);
    for (u32 i = 0; i < 17; ++i)
        expected[i] = i;
    EXPECT_EQ(fired_indices(), expected);
}

// Events fired while flushing land in the same ring and fire in the same flush.
TEST_F(FlowEventQueuesTest, EventsQueuedByAFiringFireInTheSameFlush) {
    make_world();
    // The handler captures nothing, so what it uses must be static. The pointer is assigned apart
    // from its declaration because a static initializer would run only once and keep the first
    // run's world.
    static World *w;
    w = world.get();
    static LevelFlow level;
    flow_log.on_event = [](Unit *, u32 i) {
        if (i < 3) w->queue_flow_event(0.0f, level.context(), i + 1);
    };
    world->queue_flow_event(0.0f, level.context(), 1);
    world->flush_flow_events();
    EXPECT_THAT(fired_indices(), testing::ElementsAre(1u, 2u, 3u));
}

// An event that queues itself again at delay 0 would hold the flush for ever.
TEST_F(FlowEventQueuesTest, AFlushDeliversAtMostItsLimitAndTheRestWaitsForTheNext) {
    make_world();
    static World *w;
    static LevelFlow level;
    static u32 count;
    w = world.get();
    count = 0;
    flow_log.on_event = [](Unit *, u32 i) {
        ++count;
        w->queue_flow_event(0.0f, level.context(), i);
    };
    CapturedLog log;
    world->queue_flow_event(0.0f, level.context(), 5);
    world->flush_flow_events();
    // One event starts the chain and each delivery queues one more, so after MAX_FLUSH deliveries
    // exactly one is still in the ring. The second flush starts from that one and again stops at
    // the limit.
    EXPECT_EQ(count, u32(FlowEventQueues::MAX_FLUSH));
    EXPECT_EQ(world->flow_events.ring_count(), 1u);
    EXPECT_NE(log.text.find("queued more than 65536 events in one flush"), std::string::npos) << log.text;
    world->flush_flow_events();
    EXPECT_EQ(count, 2 * u32(FlowEventQueues::MAX_FLUSH));
    // The handler goes first, so nothing queues again. The event still waiting is then removed
    // under a null level, as this flow's environment was never given one.
    flow_log.on_event = nullptr;
    world->flow_events.remove_level_events(nullptr);
}

TEST_F(FlowEventQueuesTest, EventsOfDeadOrReplacedUnitsAreDroppedAndLevelEventsFire) {
    make_world();
    const FlowWriter flow = numbered_flow(EVENTS);
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *dead = spawn(r), *replaced = spawn(r), *alive = spawn(r);
    LevelFlow level;

    world->queue_flow_event(0.5f, dead->flow, 1);
    world->destroy_unit(dead);
    world->queue_flow_event(0.0f, replaced->flow, 2);
    world->queue_flow_event(0.0f, alive->flow, 3);
    world->queue_flow_event(0.0f, level.context(), 4);
    // As when the slot was issued again: the queued reference's generation no longer matches.
    unit_reference::set_generation_for_tests(replaced->reference & 0xFFFF, (replaced->reference >> 16) + 1);

    // Moves the clock to 1.0, past the dead unit's event at 0.5. That event is therefore due, and
    // its absence below comes from the unit being gone and not from its delay.
    world->update_animations(1.0f, {nullptr, nullptr});
    world->update_flow_events();
    EXPECT_THAT(fired_indices(), testing::ElementsAre(3u, 4u));
}

TEST_F(FlowEventQueuesTest, RemovingAUnitsEventsKeepsTheRestInFireTimeOrder) {
    make_world();
    const FlowWriter flow = numbered_flow(EVENTS);
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *gone = spawn(r), *kept = spawn(r);
    const float delays[] = {0.9f, 0.2f, 0.7f, 0.4f, 0.6f, 0.1f, 0.8f, 0.3f};
    // Each entry number is ten times its delay, so 0.7 becomes entry 7 and the log shows fire
    // times directly. Even positions go to the kept unit (9, 7, 6, 8) and odd ones to the other
    // (2, 4, 1, 3), so removal takes events from among the kept ones.
    for (u32 i = 0; i < 8; ++i)
        world->queue_flow_event(delays[i], (i % 2 ? gone : kept)->flow, u32(delays[i] * 10 + 0.5f));
    world->queue_flow_event(0.0f, gone->flow, 30);
    world->queue_flow_event(0.0f, kept->flow, 31);
    world->remove_unit_flow_events(gone);

    world->update_animations(2.0f, {nullptr, nullptr});
    world->update_flow_events();
    EXPECT_THAT(fired_indices(), testing::ElementsAre(6u, 7u, 8u, 9u, 31u));
}

TEST_F(FlowEventQueuesTest, RemovingALevelsEventsLeavesOtherLevelsAndUnits) {
    TestAllocator a;
    FlowEventQueues q(a);
    // Made-up addresses serve as identities only: the queue may compare them but must not follow
    // them.
    Level *const first = reinterpret_cast<Level *>(uintptr_t(0x100));
    Level *const second = reinterpret_cast<Level *>(uintptr_t(0x200));
    LevelFlow in_first, in_second;
    in_first.environment.level = first;
    in_second.environment.level = second;
    // The second level gets entry 0 at delay 0, entry 2 at 0.2 and entry 4 at 0.4; the first gets
    // 1, 3 and 5, with 3 in the ring. Both stores thus hold events of both levels. Entry 0 fires
    // last because the update takes due delayed events before the ring.
    for (u32 i = 0; i < 6; ++i) {
        q.queue(i % 3 ? 0.1f * float(i) : 0.0f, 0.0f, (i % 2 ? in_first : in_second).context(), i);
    }
    q.remove_level_events(first);
    q.update(10.0f);
    EXPECT_THAT(fired_indices(), testing::ElementsAre(2u, 4u, 0u));
}

} // namespace
} // namespace tarrowen::test
