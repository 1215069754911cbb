/*
 * Drives a manager of animation state machines through creation, destruction and per-frame
 * updates, and checks the event records it gathers. The machines come from small sources whose
 * event ids tell them apart, so a list of ids shows both which machine spoke and in what order.
 * Updates run with a thread pool or with a null one. The blenders and the player are stepped by
 * the test itself where a run spans several frames.
 */
#include "animation_state_machine_fixture.h"

#include "engine/animation/animation_state_machine_manager.h"
#include "foundation/thread/thread_pool.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class StateMachineManagerTest : public StateMachineTest {
protected:
    // Runs before the base destructor, which destroys the loaded resources these machines were
    // created from.
    ~StateMachineManagerTest() override { clear(state_machines); }
    static void clear(AnimationStateMachineManager &m) {
        // Relies on destroy() taking the machine out of the array; otherwise the loop would not
        // end.
        while (!m.machines.empty())
            m.destroy(m.machines.back());
    }
    // Returns null when the manager refuses the source. The resource stays in `loaded` either way
    // and is freed with the fixture.
    AnimationStateMachine *create(AnimationStateMachineManager &m, const StateMachineSource &source) {
        return m.create(load(source), IdString64("machine"), blender(), unit, graph, bones.data,
                        IdString64("skeleton"));
    }

    AnimationStateMachineManager state_machines{&resources, {}};
};

// A state that emits `first` on entry and `first + 1` 0.05 s in, playing a clip chosen anew at
// every loop.
StateMachineSource emitting(u32 first) {
    StateSource s = playing(STATE_RANDOM, {"a", "b"});
    s.random_weights = {0.5f, 1.0f};
    s.random_mode = 1;
    s.timed_entries = {{0.0f, first, TIMED_ON_ENTER}, {0.05f, first + 1, TIMED_EMIT_EVENT}};
    StateMachineSource m;
    m.layers.push_back({{s}, 0});
    return m;
}

TEST_F(StateMachineManagerTest, AWorldWithoutMachinesAddsNoRecords) {
    ThreadPool pool(2, manager);
    state_machines.update(&pool, 0.1f);
    state_machines.update(nullptr, 0.1f);
    EXPECT_TRUE(state_machines.events.empty());
}

TEST_F(StateMachineManagerTest, RecordsComeMachineByMachineQueuedThenLayersThenBlender) {
    add_clip("a", 0.5f);
    add_clip("b", 0.5f);
    AnimationStateMachine *first = create(state_machines, emitting(10));
    AnimationStateMachine *second = create(state_machines, emitting(20));
    // The ids expected below assume this order, so a mismatch stops the test here.
    ASSERT_THAT(std::vector(state_machines.machines.begin(), state_machines.machines.end()),
                ElementsAre(first, second));
    first->blender->events.push_back(13);
    second->blender->events.push_back(23);
    state_machines.update(nullptr, 0.1f);
    // One 0.1 s step passes the 0.05 s mark, so entry and timed event (10, 11) come out together;
    // 13 was pushed before the update yet follows them.
    EXPECT_THAT(event_ids(state_machines.events, unit), ElementsAre(10u, 11u, 13u, 20u, 21u, 23u));
    EXPECT_TRUE(first->blender->events.empty());
}

TEST_F(StateMachineManagerTest, DestroyingAMachineKeepsTheOthersInCreationOrder) {
    add_clip("a", 0.5f);
    add_clip("b", 0.5f);
    AnimationStateMachine *m[3] = {create(state_machines, emitting(1)), create(state_machines, emitting(2)),
                                   create(state_machines, emitting(3))};
    state_machines.destroy(m[1]);
    EXPECT_THAT(std::vector(state_machines.machines.begin(), state_machines.machines.end()),
                ElementsAre(m[0], m[2]));
}

TEST_F(StateMachineManagerTest, OneAndFourWorkersGiveTheSameStream) {
    add_clip("a", 0.1f);
    add_clip("b", 0.13f);
    std::vector<u32> streams[2];
    const u32 workers[2] = {1, 4};
    for (u32 run = 0; run < 2; ++run) {
        // Both runs must start from the same seeds, or their random clip choices could differ
        // whatever the worker count.
        animation_state_machine::reset_seeds();
        ThreadPool pool(workers[run], manager);
        AnimationStateMachineManager local(&resources, {});
        for (u32 i = 0; i < 24; ++i)
            create(local, emitting(100 * i));
        for (int frame = 0; frame < 20; ++frame) {
            local.update(&pool, 0.04f);
            player->update();
            for (AnimationStateMachine *m : local.machines)
                m->blender->update_time(0.04f);
        }
        streams[run] = event_ids(local.events, unit);
        clear(local);
    }
    // 20 frames of 0.04 s make 0.8 s, at least six loops of even the longer clip. Needing over
    // four records per machine on average proves the runs got well past the entry events.
    EXPECT_GT(streams[0].size(), 24u * 4);
    EXPECT_EQ(streams[0], streams[1]);
}

TEST_F(StateMachineManagerTest, BoneWeightsShorterThanTheSkeletonGiveNoMachine) {
    add_clip("a", 0.5f);
    add_clip("b", 0.5f);
    StateMachineSource source = emitting(1);
    // The skeleton has three bones, so the second set is one weight short although the first fits.
    source.bone_weight_sets = {{1, 1, 1}, {1, 1}};
    CapturedLog log;
    EXPECT_EQ(create(state_machines, source), nullptr);
    EXPECT_TRUE(state_machines.machines.empty());
    EXPECT_THAT(log.text, HasSubstr(IdString64("machine").to_string()));
    EXPECT_THAT(log.text, HasSubstr(IdString64("skeleton").to_string()));
    source.bone_weight_sets = {{1, 1, 1}};
    EXPECT_NE(create(state_machines, source), nullptr);
}

} // namespace
} // namespace tarrowen::test
