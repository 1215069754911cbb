/*
 * Drives small state machines through events and time steps and checks the layer state, the
 * blender's records and the emitted events. Each test registers clips, describes states as a
 * StateMachineSource, has the fixture build the machine from it, and then alternates event() with
 * step(), whose result is the list of event ids emitted in that update. Clip lengths and step
 * sizes are chosen so that the expected times can be worked out by hand. Tests that build a
 * machine in a loop clear the fixture's list after each round, which ends the life of the
 * reference they held.
 */
#include "animation_state_machine_fixture.h"

#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Stands both for a layer without a state and for a layer without a playing record.
const u32 NONE = AnimationStateMachine::NONE;

// The step by which the machine's seeds are expected to advance. Unsigned arithmetic wraps modulo
// 2^32, which is part of the sequence; lcg(0) is 1013904223.
u32 lcg(u32 x) {
    return x * 1664525u + 1013904223u;
}

// One layer of the given states, entering the first.
StateMachineSource one_layer(std::vector<StateSource> states, std::vector<u32> events = {}) {
    // The events have to be passed in ascending order, as the loader refuses a list that descends.
    StateMachineSource m;
    m.layers.push_back({std::move(states), 0});
    m.events = std::move(events);
    return m;
}

// Only entries of existing layers are written, so the layer must be one the machine has; any other
// would read an uninitialised element.
u32 state_of(const AnimationStateMachine &m, u32 layer) {
    u32 states[AnimationStateMachine::MAX_LAYERS];
    m.get_layer_states(states, AnimationStateMachine::MAX_LAYERS);
    return states[layer];
}

TEST_F(StateMachineTest, TheFirstMachineDrawsItsSeedsInOrderAndEntersInitialStatesAtFullWeight) {
    add_clip("walk", 1.0f);
    StateMachineSource src;
    src.layers.push_back({{playing(STATE_RANDOM, {"walk"})}, NONE});
    src.layers.push_back({{playing(STATE_RANDOM, {"walk"})}, 0});
    AnimationStateMachine &m = machine(src);
    // This is lcg(0), the first draw. Each layer seed continues the chain from the one before, so
    // layer 1 is two steps past the machine's seed.
    EXPECT_EQ(m.machine_seed, 1013904223u);
    EXPECT_EQ(m.seeds[0], lcg(1013904223u));
    EXPECT_EQ(m.seeds[1], lcg(lcg(1013904223u)));

    u32 states[3] = {7, 7, 7};
    EXPECT_EQ(m.get_layer_states(states, 3), 2u);
    // The third element keeps its 7: with room for three, only the two existing layers are
    // written.
    EXPECT_THAT(states, ElementsAre(NONE, 0u, 7u));
    // Layer 0 plays nothing; layer 1 enters with blend time 0, so at full weight at once.
    ASSERT_EQ(m.blender->layers.size(), 1u);
    // The blender has a layer only for what plays, so its index 0 holds machine layer 1. The id
    // gives the machine's number, not the position.
    EXPECT_EQ(m.blender->layers[0].id, 1u);
    EXPECT_EQ(m.blender->find_animation(m.layers[1].playing_id)->weight(), 1.0f);
    EXPECT_EQ(m.layers[0].playing_id, NONE);
}

// Where a transition out of a 1 s state "from" at `at` seconds leaves layer 0.
struct TransitionCase {
    const char *name;
    u32 mode;
    u32 marker;
    bool from_has_markers;
    float at;
    // A count of 0 marks a case without a parameter, for which the test passes a null pointer.
    AnimationEventParameter parameter;
    u32 state;   // after the event
    double time; // of the layer after the event
};

TEST_F(StateMachineTest, TransitionsStartTheNewStateWhereTheirModeSays) {
    const AnimationEventParameter none = {0, 0, 0};
    // Phase times length gives the new time: 0.25 * 2 s = 0.5 when kept, (1 - 0.25) * 2 s = 1.5
    // when mirrored. A parameter of 0.3 replaces the phase and gives 0.6; one of another kind is
    // ignored. For markers the one nearest to the current time counts: at 0.5 that is 8, which
    // "to" has at 1.2; at 0.1 it is 9, which "to" lacks, so it starts at 0. If a transition names
    // marker 8 and another is nearer, or the clip has none, the state stays.
    const TransitionCase cases[] = {
        {"immediate", TRANSITION_IMMEDIATE, 0, true, 0.5f, none, 1, 0.0},
        {"keep phase", TRANSITION_KEEP_PHASE, 0, true, 0.25f, none, 1, 0.5},
        {"keep phase, parameter", TRANSITION_KEEP_PHASE, 0, true, 0.5f, {1, 0, 0.3f}, 1, 0.6},
        {"mirror phase", TRANSITION_MIRROR_PHASE, 0, true, 0.25f, none, 1, 1.5},
        {"parameter of another kind", TRANSITION_MIRROR_PHASE, 0, true, 0.25f, {1, 1, 0.3f}, 1, 1.5},
        {"match marker present", TRANSITION_MATCH_MARKER, 0, true, 0.5f, none, 1, 1.2},
        {"match marker absent", TRANSITION_MATCH_MARKER, 0, true, 0.1f, none, 1, 0.0},
        {"marker at hand", TRANSITION_IMMEDIATE, 8, true, 0.5f, none, 1, 0.0},
        {"other marker at hand", TRANSITION_IMMEDIATE, 8, true, 0.05f, none, 0, 0.05},
        {"marker on a clip without markers", TRANSITION_IMMEDIATE, 8, false, 0.5f, none, 0, 0.5},
    };
    for (const TransitionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // "from" has markers 9 at 0.1 and 8 at 0.6; "to" (2 s) has marker 8 at 1.2 and none of id 9.
        add_clip("from", 1.0f,
                 c.from_has_markers ? std::vector<AnimationSyncMarker>{{0.1f, 9}, {0.6f, 8}}
                                    : std::vector<AnimationSyncMarker>{});
        add_clip("to", 2.0f, {{0.4f, 7}, {1.2f, 8}});
        StateSource from = playing(STATE_RANDOM, {"from"});
        on_event(from, 5, {1, 0.0f, c.mode, c.marker});
        AnimationStateMachine &m = machine(one_layer({from, playing(STATE_RANDOM, {"to"})}, {5}));
        step(m, c.at);
        // An exact comparison works because one step from 0 adds just this float. The check after
        // the event needs a tolerance for the scaled phase.
        ASSERT_EQ(m.layers[0].time, double(c.at));
        m.event(5, c.parameter.count ? &c.parameter : nullptr);
        EXPECT_EQ(state_of(m, 0), c.state);
        EXPECT_NEAR(m.layers[0].time, c.time, 1e-6);
        // Releases this round's machine before the next round registers clips under the same
        // names; m must not be used after it.
        machines.clear();
    }
}

TEST_F(StateMachineTest, AnAtEndTransitionWithABlendLongerThanTheTimeLeftFiresInTheNextUpdate) {
    add_clip("from", 1.0f);
    add_clip("to", 1.0f);
    StateSource from = playing(STATE_RANDOM, {"from"});
    // A blend of 0.8 s that ends with the clip would have to start at 1 - 0.8 = 0.2 s. The event
    // comes at 0.5 s, when that moment has passed.
    on_event(from, 5, {1, 0.8f, TRANSITION_AT_END, 0});
    AnimationStateMachine &m = machine(one_layer({from, playing(STATE_RANDOM, {"to"})}, {5}));
    step(m, 0.5f);
    m.event(5);
    EXPECT_EQ(state_of(m, 0), 0u);
    // The event only marks the transition as pending. The next update carries it out, however
    // short its step is.
    EXPECT_TRUE(m.layers[0].pending);
    step(m, 0.01f);
    EXPECT_EQ(state_of(m, 0), 1u);
    EXPECT_FALSE(m.layers[0].pending);
}

TEST_F(StateMachineTest, SelectorRangesHoldTheirBoundsExclusivelyOrInclusively) {
    struct Case {
        float low, high;
        u8 low_exclusive, high_exclusive;
        u32 state;
    };
    // The selector's value is 1 in every case. It is inside [1, 2] and [0, 1], is shut out when
    // the bound it sits on is exclusive, and misses [2, 3]. State 0 as the result means that no
    // range matched and the event did nothing.
    const Case cases[] = {
        {1, 2, 0, 0, 1}, {1, 2, 1, 0, 0}, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 0}, {2, 3, 0, 0, 0},
    };
    add_clip("a", 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.low << " " << c.high << " " << int(c.low_exclusive) << int(c.high_exclusive));
        StateSource s = playing(STATE_RANDOM, {"a"});
        // The selector's expression, the constant 1, follows the speed expression.
        s.program.push_back(expression_constant(1.0f));
        s.program.push_back(EXPRESSION_END);
        s.transitions.push_back({1, 0.0f, TRANSITION_IMMEDIATE, 0});
        // Offset 2, because the speed expression that playing() puts first takes words 0 and 1.
        s.selectors.push_back({2, {{0, c.low, c.high, c.low_exclusive, c.high_exclusive}}});
        s.event_map.push_back({5, 0, 1});
        AnimationStateMachine &m = machine(one_layer({s, playing(STATE_RANDOM, {"a"})}, {5}));
        m.event(5);
        EXPECT_EQ(state_of(m, 0), c.state);
        machines.clear();
    }
}

// The mode is accepted when the data is loaded and becomes fatal only when an event takes the
// transition.
TEST_F(StateMachineTest, AnUnknownTransitionModeIsFatal) {
    add_clip("a", 1.0f);
    StateSource s = playing(STATE_RANDOM, {"a"});
    on_event(s, 5, {0, 0.0f, 6, 0});
    AnimationStateMachine &m = machine(one_layer({s}, {5}));
    CrashCapture crash;
    crash.exit_code_of([&] { m.event(5); });
    ASSERT_EQ(crash.reports.size(), 1u);
    // Message and details are joined, so the checks do not depend on which of the two holds each
    // piece.
    const std::string text = crash.reports[0].message + crash.reports[0].details;
    EXPECT_THAT(text, HasSubstr("Unhandled transition mode."));
    EXPECT_THAT(text, HasSubstr("runtime/engine/animation/animation_state_machine:"));
    EXPECT_THAT(text, HasSubstr("tarrowen::AnimationStateMachine::event"));
}

TEST_F(StateMachineTest, SetLayerTimeSkipsTheTimedEventsItJumpsOverAndIgnoresTimesNotAboveZero) {
    add_clip("a", 1.0f);
    StateSource s = playing(STATE_RANDOM, {"a"});
    s.timed_entries = {{0.2f, 21, TIMED_EMIT_EVENT},
                       {0.5f, 22, TIMED_EMIT_EVENT},
                       {0.8f, 23, TIMED_EMIT_EVENT},
                       {0.0f, 24, TIMED_ON_EXIT}};
    on_event(s, 5, {0, 0.0f, TRANSITION_IMMEDIATE, 0});
    AnimationStateMachine &m = machine(one_layer({s}, {5}));
    step(m, 0.1f);
    for (float t : {0.0f, -1.0f}) {
        EXPECT_EQ(m.set_layer_time(0, t), 0.0f);
        // A refused time returns 0 and leaves the layer where the step had put it.
        EXPECT_EQ(m.layers[0].time, double(0.1f));
    }
    EXPECT_EQ(m.set_layer_time(0, 0.9f), 0.9f);
    // The jump also silences the clip's own events once, apart from the state's timed entries
    // checked below.
    EXPECT_EQ(m.blender->find_animation(m.layers[0].playing_id)->events_mode,
              u32(ANIMATION_EVENTS_MUTE_ONCE));
    // The layer moves from 0.9 to 0.95. The entries at 0.2, 0.5 and 0.8 lie behind it and must not
    // be made up for.
    EXPECT_THAT(step(m, 0.05f), ElementsAre());
    // The exit record belongs to leaving the state: the jump past every timed event keeps it.
    m.event(5);
    // The event enters the same state again at time 0, and 0.05 s do not reach the entry at 0.2,
    // so the exit record stands alone.
    EXPECT_THAT(step(m, 0.05f), ElementsAre(24u));
}

// Layer 0 plays the state under test; layer 1 walks through EMPTY states A, B, C on events 31 and
// 32, so that the events layer 0 raises show as layer 1's state.
StateMachineSource with_witness(StateSource tested) {
    StateMachineSource m = one_layer({std::move(tested)}, {31, 32});
    StateSource a, b, c;
    // 31 leads from A to B, 32 from B to C, and 31 again from B back to A or from C to B. C
    // therefore proves 31 followed by 32, and a 31 raised twice shows as a return to A.
    on_event(a, 31, {1, 0.0f, TRANSITION_IMMEDIATE, 0});
    on_event(b, 32, {2, 0.0f, TRANSITION_IMMEDIATE, 0});
    on_event(b, 31, {0, 0.0f, TRANSITION_IMMEDIATE, 0});
    on_event(c, 31, {1, 0.0f, TRANSITION_IMMEDIATE, 0});
    m.layers.push_back({{a, b, c}, 0});
    return m;
}

TEST_F(StateMachineTest, TwoRaisedEventsInOneUpdateRaiseTheFirstNowAndTheSecondNext) {
    add_clip("a", 1.0f);
    StateSource s = playing(STATE_RANDOM, {"a"});
    s.timed_entries = {{0.1f, 31, TIMED_RAISE_EVENT}, {0.2f, 32, TIMED_RAISE_EVENT}};
    AnimationStateMachine &m = machine(with_witness(s));
    // One step passes both entries, at 0.1 and 0.2. Only 31 reaches layer 1 now; 32 waits for the
    // next update. Raised in the opposite order, 32 would be lost in A and the witness would never
    // reach C.
    step(m, 0.3f);
    EXPECT_EQ(state_of(m, 1), 1u);
    step(m, 0.01f);
    EXPECT_EQ(state_of(m, 1), 2u);
}

TEST_F(StateMachineTest, TheExitEventIsRaisedOncePerEntryItsLeadBeforeTheEnd) {
    add_clip("a", 1.0f);
    StateSource s = playing(STATE_RANDOM, {"a"});
    s.exit_event = 31;
    s.exit_lead = 0.3f;
    on_event(s, 5, {0, 0.0f, TRANSITION_IMMEDIATE, 0});
    StateMachineSource src = with_witness(s);
    // Replaces the witness's list, since event 5 has to be in it and the order has to ascend.
    src.events = {5, 31, 32};
    AnimationStateMachine &m = machine(src);
    step(m, 0.25f);
    step(m, 0.25f);
    EXPECT_EQ(state_of(m, 1), 0u);
    step(m, 0.25f); // 0.75 > 1 - 0.3
    EXPECT_EQ(state_of(m, 1), 1u);
    // Eight quarter steps take the layer through two more loops. A second 31 would send the
    // witness from B back to A.
    for (int i = 0; i < 8; ++i) // looping on does not raise it again
        step(m, 0.25f);
    EXPECT_EQ(state_of(m, 1), 1u);
    // Entering the state again allows the exit event once more. Three steps reach 0.75 s, past
    // 0.7, and the 31 raised there takes the witness from B to A.
    m.event(5);
    for (int i = 0; i < 3; ++i)
        step(m, 0.25f);
    EXPECT_EQ(state_of(m, 1), 0u);
}

TEST_F(StateMachineTest, ReenteringAStateRestartsItWithItsEnterRecords) {
    add_clip("a", 1.0f);
    StateSource s = playing(STATE_RANDOM, {"a"});
    s.timed_entries = {{0.0f, 51, TIMED_ON_ENTER}, {0.2f, 52, TIMED_EMIT_EVENT}, {0.0f, 53, TIMED_ON_EXIT}};
    on_event(s, 5, {0, 0.0f, TRANSITION_IMMEDIATE, 0});
    AnimationStateMachine &m = machine(one_layer({s}, {5}));
    // The initial state's enter record comes out in the first update, ahead of the entry at 0.2 s.
    EXPECT_THAT(step(m, 0.5f), ElementsAre(51u, 52u));
    const u32 first = m.layers[0].playing_id;
    m.event(5);
    EXPECT_EQ(m.layers[0].time, 0.0);
    // Entering the same state still makes a new playing record; the old one is not rewound.
    EXPECT_NE(m.layers[0].playing_id, first);
    // Leaving comes before entering: the exit record of the old visit, the enter record of the new
    // one, then the entry passed on the way to 0.5 s.
    EXPECT_THAT(step(m, 0.5f), ElementsAre(53u, 51u, 52u));
}

TEST_F(StateMachineTest, AVariableTimeStateClampsItsVariableStandsStillAndMutesClipEvents) {
    add_clip("a", 2.0f);
    StateMachineSource src = one_layer({playing(STATE_VARIABLE_TIME, {"a"})});
    src.variable_names = {IdString32("t").id()};
    src.variable_defaults = {5.0f};
    AnimationStateMachine &m = machine(src);
    // The reference is kept across the steps because a change of the variable moves the same
    // record and makes no new one.
    const PlayingAnimation &r = *m.blender->find_animation(m.layers[0].playing_id);
    EXPECT_EQ(r.events_mode, u32(ANIMATION_EVENTS_OFF));
    // The clip lasts 2 s, so 5 is held at 2 and -1 at 0, while 0.5 is used as it is.
    for (auto [value, clamped] : {std::pair{5.0f, 2.0}, {-1.0f, 0.0}, {0.5f, 0.5}}) {
        m.set_variable(m.find_variable(IdString32("t").id()), value);
        step(m, 0.1f);
        EXPECT_EQ(player->instance(r.instances[0]).reset_time, clamped);
        // The time comes from the variable alone; a speed above 0 would let the clip drift between
        // updates.
        EXPECT_EQ(r.speed, 0.0f);
        EXPECT_EQ(m.layers[0].speed, 0.0f);
    }
}

TEST_F(StateMachineTest, BlendWeightsBelowZeroBecomeZeroOnUpdate) {
    add_clip("a", 1.0f);
    add_clip("b", 2.0f);
    StateSource s = playing(STATE_BLEND, {"a", "b"});
    s.program.insert(s.program.end(),
                     {expression_constant(-0.5f), EXPRESSION_END, expression_constant(0.7f), EXPRESSION_END});
    // Words 0 and 1 are the speed expression, so the two weights start at 2 and 4.
    s.weight_expressions = {2, 4};
    AnimationStateMachine &m = machine(one_layer({s}));
    const PlayingAnimation &r = *m.blender->find_animation(m.layers[0].playing_id);
    // Entering the state stores the weight as evaluated, still negative. The limit at 0 is applied
    // by the update, as the check after the step shows.
    EXPECT_EQ(r.weights[0], -0.5f);
    EXPECT_EQ(r.sync_lengths[1], 2.0f);
    EXPECT_EQ(m.layers[0].length, 1.0f);
    step(m, 0.1f);
    EXPECT_EQ(r.weights[0], 0.0f);
    EXPECT_EQ(r.weights[1], 0.7f);
}

TEST_F(StateMachineTest, RandomStatesChooseAgainAtEachLoopByTheirMode) {
    for (u32 mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        const void *clips[3] = {add_clip("a", 0.1f), add_clip("b", 0.1f), add_clip("c", 0.1f)};
        StateSource s = playing(STATE_RANDOM, {"a", "b", "c"});
        // Thresholds that give each clip about a third of the range from 0 to 1.
        s.random_weights = {0.34f, 0.67f, 1.0f};
        s.random_mode = mode;
        AnimationStateMachine &m = machine(one_layer({s}));
        const u32 id = m.layers[0].playing_id;
        const void *current = m.blender->find_animation(id)->clips[0];
        u32 loops = 0, changes = 0;
        // 60 steps of 0.035 s cover 2.1 s, about 21 loops of a 0.1 s clip. A step is shorter than
        // the clip, so at most one loop ends in each and the two counters can be compared.
        for (int i = 0; i < 60; ++i) {
            const u32 before = m.layers[0].loop_count;
            step(m, 0.035f);
            const PlayingAnimation *r = m.blender->find_animation(id);
            ASSERT_NE(r, nullptr); // the choice replaces the clip in the same record
            if (m.layers[0].loop_count != before) ++loops;
            if (r->clips[0] != current) ++changes;
            EXPECT_THAT(clips, testing::Contains(r->clips[0]));
            current = r->clips[0];
        }
        EXPECT_GT(loops, 5u);
        // Mode 0 keeps the first choice. In mode 2 every loop has to change the clip, so the same
        // one never plays twice in a row.
        EXPECT_EQ(changes, mode == 0 ? 0u : loops);
        machines.clear();
    }
}

TEST_F(StateMachineTest, IndicesFromOutsideAreCheckedAndABadOneChangesNothing) {
    add_clip("a", 1.0f);
    StateMachineSource src;
    src.layers.push_back({{playing(STATE_RANDOM, {"a"}), playing(STATE_RANDOM, {"a"})}, 0});
    src.layers.push_back({{playing(STATE_RANDOM, {"a"})}, 0});
    src.variable_names = {IdString32("v").id()};
    src.variable_defaults = {0.5f};
    src.target_names = {IdString32("aim").id()};
    src.target_positions = {{1, 2, 3}};
    AnimationStateMachine &m = machine(src);
    const u32 playing0 = m.layers[0].playing_id;
    CapturedLog log;
    // The first entry of bad_state is valid, and still layer 0 must not change: the list is
    // checked as a whole before any of it is applied. The other list has three entries for two
    // layers.
    const u32 bad_state[2] = {1, 4}, too_many[3] = {1, 0, 0};
    m.set_state(2, 0, 0.0f);
    m.set_state(0, 2, 0.0f);
    m.set_layer_states(bad_state, 2);
    m.set_layer_states(too_many, 3);
    m.set_variable(1, 9.0f);
    m.set_target_position(1, {0, 0, 0});
    // Reading a variable that does not exist gives 0; the writes above only leave text in the log.
    EXPECT_EQ(m.variable(3), 0.0f);
    EXPECT_EQ(m.layers[0].playing_id, playing0);
    EXPECT_EQ(state_of(m, 0), 0u);
    EXPECT_EQ(m.variable(0), 0.5f);
    // Row 3 holds the position, so this is the z of the target that the refused call tried to
    // overwrite.
    EXPECT_EQ(m.target(0).m[3][2], 3.0f);
    EXPECT_THAT(log.text, HasSubstr(IdString64("machine").to_string()));
    EXPECT_THAT(log.text, HasSubstr("Animation"));

    // NONE in this list means that the layer is left alone, not that it is emptied: layer 1 stays
    // in state 0.
    const u32 good[2] = {1, NONE};
    m.set_layer_states(good, 2);
    EXPECT_EQ(state_of(m, 0), 1u);
    EXPECT_EQ(state_of(m, 1), 0u);

    // Seed lists of another length copy what both have.
    const u32 short_list[1] = {77}, long_list[3] = {1, 2, 3};
    const u32 second = m.seeds[1];
    // One seed for two layers sets the first and keeps the second. The list of three further down
    // fills both and its last value is ignored.
    m.set_seeds(short_list, 1);
    EXPECT_EQ(m.seeds[0], 77u);
    EXPECT_EQ(m.seeds[1], second);
    m.set_seeds(long_list, 3);
    u32 seeds[2];
    EXPECT_EQ(m.get_seeds(seeds, 2), 2u);
    EXPECT_THAT(seeds, ElementsAre(1u, 2u));
}

TEST_F(StateMachineTest, ZeroLengthAnimationsGiveNoInfiniteOrNanTimes) {
    add_clip("zero", 0.0f);
    add_clip("one", 1.0f);
    StateSource blend = playing(STATE_BLEND, {"zero", "one"});
    blend.program.insert(blend.program.end(), {expression_constant(1.0f), EXPRESSION_END});
    // Both clips share the expression at word 2, so they blend with equal weight although one has
    // no length.
    blend.weight_expressions = {2, 2};
    StateSource random = playing(STATE_RANDOM, {"one", "zero"});
    random.random_weights = {0.0f, 1.0f}; // always the zero-length one
    on_event(blend, 5, {1, 0.0f, TRANSITION_KEEP_PHASE, 0});
    AnimationStateMachine &m = machine(one_layer({blend, random}, {5}));
    EXPECT_THAT(m.blender->find_animation(m.layers[0].playing_id)->sync_lengths[1], 1.0f);
    step(m, 0.3f);
    // Keeping the phase needs a division by a clip length, and the clip chosen here has length 0.
    // The ratio has to come out as 1.
    m.event(5);
    EXPECT_EQ(m.layers[0].length_ratio, 1.0f);
    for (int i = 0; i < 3; ++i)
        step(m, 0.3f);
    EXPECT_TRUE(std::isfinite(m.layers[0].time));
    EXPECT_EQ(m.set_layer_time(0, 0.5f), 0.5f);
}

struct RagdollCall {
    bool activate;
    std::vector<u32> dynamic_actors, kinematic_actors;
};
// Kept at namespace level because the hook lambdas capture nothing. It outlives a test, so it has
// to be cleared before the machine is built.
std::vector<RagdollCall> ragdoll_calls;

void record_ragdoll(bool activate, const u32 *d, u32 dn, const u32 *k, u32 kn) {
    // Copies the actor lists, so the record does not depend on the pointers after the hook
    // returns.
    ragdoll_calls.push_back({activate, std::vector<u32>(d, d + dn), std::vector<u32>(k, k + kn)});
}

TEST_F(StateMachineTest, RagdollStatesHandTheirActorsToPhysicsAndTakeThePoseBack) {
    add_clip("a", 1.0f);
    StateSource ragdoll;
    ragdoll.type = STATE_RAGDOLL;
    ragdoll.ragdoll_setup = 0;
    // The 0.2 s blend matters: with no blend time there would be nothing to fade from, and the
    // captured pose could not be seen beside the walk.
    on_event(ragdoll, 6, {0, 0.2f, TRANSITION_IMMEDIATE, 0});
    StateSource walk = playing(STATE_RANDOM, {"a"});
    on_event(walk, 5, {1, 0.0f, TRANSITION_IMMEDIATE, 0});
    StateMachineSource src = one_layer({walk, ragdoll}, {5, 6});
    src.ragdoll_setups = {{{11, 12}, {13}}};
    // Hooks that the test does not set stay null.
    AnimationStateMachineHooks hooks = {};
    hooks.activate_ragdoll = [](void *, const u32 *d, u32 dn, const u32 *k, u32 kn) {
        record_ragdoll(true, d, dn, k, kn);
    };
    hooks.deactivate_ragdoll = [](void *, const u32 *d, u32 dn, const u32 *k, u32 kn) {
        record_ragdoll(false, d, dn, k, kn);
    };
    ragdoll_calls.clear();
    AnimationStateMachine &m = machine(src, hooks);
    graph.world[1].m[3][0] = 2.0f; // b1, a child of the root
    m.event(5);
    ASSERT_EQ(ragdoll_calls.size(), 1u);
    EXPECT_TRUE(ragdoll_calls[0].activate);
    EXPECT_THAT(ragdoll_calls[0].dynamic_actors, ElementsAre(11u, 12u));
    EXPECT_THAT(ragdoll_calls[0].kinematic_actors, ElementsAre(13u));
    // A ragdoll state plays no clip. The blender holds a record of the pose instead, with no clips
    // and the bone positions taken from the scene graph at this moment. With a blend of 0 the
    // walk's record is gone.
    EXPECT_EQ(m.layers[0].playing_id, NONE);
    ASSERT_EQ(m.blender->layers[0].records.size(), 1u);
    const PlayingAnimation &pose = m.blender->layers[0].records[0];
    EXPECT_EQ(pose.clip_count, 0u);
    EXPECT_EQ(pose.positions[1].x, 2.0f);

    // Moves the bone as physics would, so that the pose taken on leaving differs from the one
    // taken on entering: 3 against 2.
    graph.world[1].m[3][0] = 3.0f;
    m.event(6);
    ASSERT_EQ(ragdoll_calls.size(), 2u);
    EXPECT_FALSE(ragdoll_calls[1].activate);
    EXPECT_THAT(ragdoll_calls[1].dynamic_actors, ElementsAre(11u, 12u));
    // The pose captured on leaving is what the walk fades in over.
    ASSERT_EQ(m.blender->layers[0].records.size(), 2u);
    // Fetched again through the blender, because the event added a record and a reference from
    // before it may no longer hold.
    EXPECT_EQ(m.blender->layers[0].records[0].positions[1].x, 3.0f);
}

TEST_F(StateMachineTest, SyncMarkersAroundTheLoop) {
    const void *c = add_clip("m", 1.0f, {{0.2f, 1}, {0.5f, 2}, {0.9f, 3}});
    using M = AnimationStateMachine;
    // 0.4 is 0.1 away from the marker at 0.5 and 0.2 away from the one at 0.2. The last argument
    // says whether the search may pass the clip's end.
    EXPECT_EQ(M::nearest_marker(c, 0.4, false).id, 2u);
    EXPECT_EQ(M::nearest_marker(c, 0.02, true).id, 3u); // 0.9 - 1 is nearer than 0.2
    EXPECT_EQ(M::nearest_marker(c, 0.02, false).id, 1u);
    // Nothing follows 0.95 in the clip, so the search goes on from the start and finds marker 1 at
    // 0.2. Without the wrap the result has id 0, which stands for no marker.
    EXPECT_EQ(M::next_marker(c, 0.95, true).id, 1u);
    EXPECT_EQ(M::next_marker(c, 0.95, false).id, 0u);
    // Marker 1 lies before 0.5, so it is found only if the search may wrap.
    EXPECT_EQ(M::find_marker(c, 1, 0.5, true).time, 0.2f);
    EXPECT_EQ(M::find_marker(c, 1, 0.5, false).id, 0u);
    // Without a clip the search gives the same empty result as one that finds nothing.
    EXPECT_EQ(M::nearest_marker(nullptr, 0.0, true).id, 0u);
}

} // namespace
} // namespace tarrowen::test
