/*
 * Tests loading, destroying and evaluating state machine data from bytes built in memory.
 * machine() gives one valid source; each test writes it out, whole or after one small change, and
 * hands the bytes to the fixture's load(). A sound load is checked by turning the resource back
 * into a source and writing it again, a refused one by the captured crash report. The resource has
 * an allocator of its own in each test, so an empty block list afterwards proves that everything
 * was released. The last test runs the expression evaluator on its own.
 */
#include "engine/animation/animation_state_machine_resource.h"

#include "engine/animation/animation_expression.h"
#include "foundation/config/global_allocators.h"
#include "release_order_allocator.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "game_data/state_machine_writer.h"
#include "support/test_allocator.h"

#include <functional>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace asmr = tarrowen::animation_state_machine_resource;

namespace {

// Remembers the largest block it handed out.
class LargestBlock : public TestAllocator {
public:
    // The size is noted before the base class is called, so a request counts as soon as it is
    // made.
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (size > largest) largest = size;
        return TestAllocator::allocate(size, alignment);
    }
    // High-water mark in bytes of a single request, not a total; it starts at 0 and is never
    // reset, so each load under test needs a fresh object.
    u64 largest = 0;
};

// Copies the elements, so the result stays valid after the resource and its allocator's blocks are
// gone.
template <typename T> std::vector<T> to_vector(const Array<T> &a) {
    return std::vector<T>(a.begin(), a.end());
}

// The resource back in the writer's terms: written again, it must give the bytes it came from.
StateMachineSource to_source(const AnimationStateMachineResource &r) {
    // A field added to the resource and the writer has to be copied here too. Otherwise it is
    // written back with the source's default and the byte comparison fails, or passes unnoticed if
    // the data held that default.
    StateMachineSource m;
    for (const StateMachineLayer &layer : r.layers) {
        LayerSource l;
        l.initial_state = layer.initial_state;
        for (const StateMachineState &s : layer.states) {
            StateSource o;
            o.name = s.name;
            o.type = s.type;
            o.animations = to_vector(s.animations);
            o.random_weights = to_vector(s.random_weights);
            o.random_mode = s.random_mode;
            o.loop = s.loop;
            o.blend_mode = s.blend_mode;
            o.event_map = to_vector(s.event_map);
            o.transitions = to_vector(s.transitions);
            // Selectors own a nested array of ranges, so they are rebuilt one by one instead of
            // being copied whole like the flat records.
            for (const StateTransitionSelector &selector : s.selectors)
                o.selectors.push_back({selector.expression, to_vector(selector.ranges)});
            o.timed_entries = to_vector(s.timed_entries);
            o.exit_event = s.exit_event;
            o.exit_lead = s.exit_lead;
            o.program = to_vector(s.program);
            o.weight_expressions = to_vector(s.weight_expressions);
            o.speed_expression = s.speed_expression;
            o.root_mode = s.root_mode;
            o.bone_mode = s.bone_mode;
            o.bone_weight_set = s.bone_weight_set;
            o.constraints = to_vector(s.constraints);
            o.time_variable = s.time_variable;
            o.layer_mask = s.layer_mask;
            o.ragdoll_setup = s.ragdoll_setup;
            l.states.push_back(o);
        }
        m.layers.push_back(l);
    }
    m.events = to_vector(r.events);
    m.variable_names = to_vector(r.variable_names);
    m.variable_defaults = to_vector(r.variable_defaults);
    for (const Array<float> &w : r.bone_weight_sets)
        m.bone_weight_sets.push_back(to_vector(w));
    m.target_names = to_vector(r.target_names);
    m.target_positions = to_vector(r.target_positions);
    m.constraint_table = to_vector(r.constraint_table);
    for (const RagdollActorSetup &s : r.ragdoll_setups)
        m.ragdoll_setups.push_back({to_vector(s.dynamic_actors), to_vector(s.kinematic_actors)});
    return m;
}

// Used as a raw program word: a constant in an expression is the bit pattern of its float, so this
// word pushes 1.0 on the stack.
const u32 K = 0x3F800000; // 1.0f

// Two layers. Layer 0: a blend state driven by both variables, with an event transition, a switch
// of two ranges (one of them taking no transition) and timed entries, and a random state with
// markers; layer 1: a variable-time state and a ragdoll state with a mask, constraints and a
// setup, starting in state 1. Every value differs from its neighbours, so that a swap shows.
StateMachineSource machine() {
    StateMachineSource m;
    StateSource blend;
    blend.name = 0x1111222233334444ull;
    blend.type = STATE_BLEND;
    blend.animations = {0xA1, 0xA2};
    blend.loop = 1;
    blend.blend_mode = 1;
    // The last member chooses the table that the index refers to: 0 means transition 0, 1 means
    // selector 0. Event 0x500 thus takes the transition directly, while 0x600 goes through the
    // selector.
    blend.event_map = {{0x500, 0, 0}, {0x600, 0, 1}};
    blend.transitions = {{1, 0.25f, TRANSITION_AT_END, 0x77}};
    // The expression starts at word 6 of the program. The first range leaves out its lower bound
    // and leads to transition 0; the second leaves out its upper bound, and its index 0xFFFFFFFF
    // stands for no transition.
    blend.selectors = {{6, {{0, -1.0f, 0.5f, 1, 0}, {0xFFFFFFFF, 0.5f, 2.0f, 0, 1}}}};
    blend.timed_entries = {
        {0.0f, 11, TIMED_ON_ENTER}, {0.5f, 12, TIMED_EMIT_EVENT}, {0.0f, 13, TIMED_ON_EXIT}};
    blend.exit_event = 0x600;
    blend.exit_lead = 0.125f;
    // 0: variable 0; 2: variable 1; 4: 1.0; 6: v0 + v1.
    blend.program = {expression_variable(0),
                     EXPRESSION_END,
                     expression_variable(1),
                     EXPRESSION_END,
                     K,
                     EXPRESSION_END,
                     expression_variable(0),
                     expression_variable(1),
                     expression_operator(0),
                     EXPRESSION_END};
    // Offsets in words into the program, one for each animation: 0xA1 is weighted by variable 0
    // and 0xA2 by variable 1.
    blend.weight_expressions = {0, 2};
    blend.speed_expression = 4;
    blend.root_mode = 7;
    blend.bone_mode = 5;
    blend.bone_weight_set = 0xFFFFFFFF;
    blend.layer_mask = 2;

    StateSource random;
    random.type = STATE_RANDOM;
    random.animations = {0xB1, 0xB2, 0xB3};
    // Rising thresholds, one for each variant and ending at 1, not separate weights: the steps
    // between them are 0.25, 0.25 and 0.5.
    random.random_weights = {0.25f, 0.5f, 1.0f};
    random.random_mode = 2;
    random.transitions = {{0, 0.5f, TRANSITION_MATCH_MARKER, 0}};
    random.event_map = {{0x500, 0, 0}};
    random.program = {K, EXPRESSION_END};
    random.bone_weight_set = 1;

    StateSource timed;
    timed.type = STATE_VARIABLE_TIME;
    timed.animations = {0xC1};
    // The last of the two variables, so the index one higher is the first to be refused in the
    // damage cases.
    timed.time_variable = 1;
    timed.program = {expression_variable(1), EXPRESSION_END};
    timed.ragdoll_setup = 0; // not a ragdoll state: not an index here

    StateSource ragdoll;
    ragdoll.type = STATE_RAGDOLL;
    ragdoll.bone_weight_set = 0;
    // Indices into the constraint table, in an order other than the table's. Any change that
    // leaves fewer than two records there also makes index 1 invalid.
    ragdoll.constraints = {1, 0};
    ragdoll.ragdoll_setup = 0;
    ragdoll.root_mode = 3;

    m.layers = {{{blend, random}, 0}, {{timed, ragdoll}, 1}};
    // The list has to ascend. 0x900 is mapped by no state, so the list may hold more than the
    // states use.
    m.events = {0x500, 0x600, 0x900};
    m.variable_names = {0xD1, 0xD2};
    m.variable_defaults = {0.75f, -2.5f};
    m.bone_weight_sets = {{1.0f, 0.5f, 0.0f}, {0.25f}};
    m.target_names = {0xE1};
    m.target_positions = {{1.0f, 2.0f, 3.0f}};
    // Two records, the number the ragdoll state's indices need. The first argument is a bone
    // weight set, here the last of the two that exist.
    m.constraint_table = constraint_table_of({aim_constraint_record(1, 0, 2), spring_constraint_record(1)});
    m.ragdoll_setups = {{{0xF1, 0xF2}, {0xF3}}};
    return m;
}

class StateMachineResourceTest : public WithGlobalAllocators {
protected:
    // Reads the bytes as a resource. The archive uses the fixture's allocator and the resource the
    // caller's, so the blocks counted in a test belong to the resource alone. The caller owns the
    // result and has to destroy it with the same allocator.
    AnimationStateMachineResource *load(const std::vector<u8> &bytes, Allocator &resource_allocator,
                                        u64 *position = nullptr) {
        ArchiveOver over(archive_allocator, bytes);
        // Must stay the same text as in damaged_text(), which builds the expected message from it.
        const IdString64 name("units/hero/hero");
        void *r = asmr::load(nullptr, &name, over.archive, resource_allocator, nullptr);
        // Copied out here because the archive ends with this function, while the resource lives
        // on.
        if (position) *position = over.archive.position;
        return static_cast<AnimationStateMachineResource *>(r);
    }

    // The engine holds no name texts here: the name shows as its id.
    static std::string damaged_text() {
        return std::string("state_machine `") + IdString64("units/hero/hero").to_string() + "` is damaged";
    }

    TestAllocator archive_allocator;
};

// Compares bytes instead of single fields: source to bytes, bytes to resource, resource to source,
// and to bytes again. A field that load() drops or swaps with a neighbour changes the second set
// of bytes.
TEST_F(StateMachineResourceTest, RoundTripsEveryField) {
    const StateMachineSource source = machine();
    const std::vector<u8> bytes = write_state_machine(source);
    TestAllocator a;
    u64 position = 0;
    AnimationStateMachineResource *r = load(bytes, a, &position);
    ASSERT_NE(r, nullptr);
    // The reader has to stop exactly at the end; bytes left unread would not show in the
    // comparison that follows.
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(write_state_machine(to_source(*r)), bytes);

    // Spot checks of the packed records and the arrays' allocator.
    const StateMachineState &blend = r->layers[0].states[0];
    EXPECT_EQ(blend.event_map[1].index, 0u);
    EXPECT_EQ(blend.event_map[1].selected, 1);
    EXPECT_EQ(blend.selectors[0].ranges[1].transition, 0xFFFFFFFFu);
    EXPECT_EQ(blend.selectors[0].ranges[1].high_exclusive, 1);
    EXPECT_EQ(r->layers[1].initial_state, 1u);
    // The innermost arrays must use the resource's allocator as well, or their blocks would escape
    // the leak check at the end.
    EXPECT_EQ(&blend.selectors[0].ranges.allocator(), &a);
    EXPECT_EQ(asmr::constraint_count(*r), 2u);

    asmr::destroy(nullptr, r, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST_F(StateMachineResourceTest, PackedRecordsTakeTheirFieldWidths) {
    // An empty state is 93 bytes; each event transition adds 9, each switch range 14.
    StateMachineSource m;
    m.layers = {{{StateSource{}}, 0}};
    const size_t base = write_state_machine(m).size();
    // 4 for the layer count, then 4 for the layer's state count, 93 for the state and 4 for the
    // initial state, then eight empty sections of one 4-byte count each: 137 bytes.
    EXPECT_EQ(base, 4 + (4 + 93 + 4) + 8 * 4);
    m.layers[0].states[0].transitions = {{0, 0.0f, 0, 0}};
    m.layers[0].states[0].event_map = {{1, 0, 0}};
    // The transition takes 16 bytes, four 4-byte fields. The event entry takes 4 + 4 + 1 = 9
    // without padding, so the total is 162.
    EXPECT_EQ(write_state_machine(m).size(), base + 16 + 9);
    m.layers[0].states[0].program = {K, EXPRESSION_END};
    m.layers[0].states[0].selectors = {{0, {{0, 0.0f, 1.0f, 0, 0}}}};
    // Two program words make 8 bytes, the selector's offset and range count another 8, and the
    // range 4 + 4 + 4 + 1 + 1 = 14, which brings the total to 192.
    EXPECT_EQ(write_state_machine(m).size(), base + 16 + 9 + 8 + 8 + 14);
}

TEST_F(StateMachineResourceTest, EmptySectionsAndAStatelessLayerLoad) {
    TestAllocator a;
    {
        StateMachineSource m;
        // Four zero bytes are a table that holds just its own record count, zero. The block below
        // leaves out even that.
        m.constraint_table = {0, 0, 0, 0};
        AnimationStateMachineResource *r = load(write_state_machine(m), a);
        EXPECT_TRUE(r->layers.empty() && r->events.empty() && r->variable_names.empty() &&
                    r->variable_defaults.empty() && r->bone_weight_sets.empty() && r->target_names.empty() &&
                    r->target_positions.empty() && r->ragdoll_setups.empty());
        EXPECT_EQ(to_vector(r->constraint_table), std::vector<u8>(4, 0));
        EXPECT_EQ(asmr::constraint_count(*r), 0u);
        asmr::destroy(nullptr, r, a, nullptr);
    }
    {
        StateMachineSource m; // not even the constraint table's count
        // 0xFFFFFFFF is accepted as an initial state although the layer has one state only: it
        // means that no state is entered.
        m.layers = {{{StateSource{}}, 0xFFFFFFFF}};
        AnimationStateMachineResource *r = load(write_state_machine(m), a);
        EXPECT_EQ(r->layers[0].initial_state, 0xFFFFFFFFu);
        EXPECT_EQ(r->layers[0].states[0].bone_mode, 3u);
        // With an empty table there is no count to read, and the answer still has to be 0.
        EXPECT_EQ(asmr::constraint_count(*r), 0u);
        asmr::destroy(nullptr, r, a, nullptr);
    }
    EXPECT_TRUE(a.blocks.empty());
}

// Builds the expected list of freed pointers by walking the resource backwards, then compares it
// with what the allocator saw. The list has to be complete before destroy(), since afterwards the
// arrays can no longer be read.
TEST_F(StateMachineResourceTest, DestroyReleasesNestedArraysFirstAndSectionsInReverse) {
    ReleaseOrderAllocator a;
    AnimationStateMachineResource *r = load(write_state_machine(machine()), a);
    ASSERT_NE(r, nullptr);

    std::vector<void *> expected;
    // An array with no capacity owns no block and so leaves no entry in the list of frees.
    auto add = [&](const auto &array) {
        if (array.capacity()) expected.push_back((void *)array.data());
    };
    // Counts down with an unsigned index: the test comes before the decrement, so size 2 visits 1
    // and 0, and size 0 skips the body.
    for (u32 i = r->ragdoll_setups.size(); i-- > 0;) {
        add(r->ragdoll_setups[i].kinematic_actors);
        add(r->ragdoll_setups[i].dynamic_actors);
    }
    add(r->ragdoll_setups);
    add(r->constraint_table);
    add(r->target_positions);
    add(r->target_names);
    for (u32 i = r->bone_weight_sets.size(); i-- > 0;)
        add(r->bone_weight_sets[i]);
    add(r->bone_weight_sets);
    add(r->variable_defaults);
    add(r->variable_names);
    add(r->events);
    // Layers are loaded first and so released last. For machine() this visits layer 1 before layer
    // 0, and within a layer the last state first.
    for (u32 l = r->layers.size(); l-- > 0;) {
        const Array<StateMachineState> &states = r->layers[l].states;
        for (u32 s = states.size(); s-- > 0;) {
            const StateMachineState &st = states[s];
            add(st.constraints);
            add(st.weight_expressions);
            add(st.program);
            add(st.timed_entries);
            for (u32 i = st.selectors.size(); i-- > 0;)
                add(st.selectors[i].ranges);
            add(st.selectors);
            add(st.transitions);
            add(st.event_map);
            add(st.random_weights);
            add(st.animations);
        }
        // The block of states may go only after the arrays inside the states, because it holds the
        // members that point to them.
        add(states);
    }
    add(r->layers);
    // The object itself comes last, as the section arrays are members of it.
    expected.push_back(r);

    asmr::destroy(nullptr, r, a, nullptr);
    // Comparing whole lists checks the order and also catches a block released twice or not at
    // all.
    EXPECT_EQ(a.freed, expected);
    EXPECT_TRUE(a.blocks.empty());

    // Cleared so that the check below sees only the null call, which must free nothing.
    a.freed.clear();
    asmr::destroy(nullptr, nullptr, a, nullptr);
    EXPECT_TRUE(a.freed.empty());
}

// Data the machines may use as it is: the reader must not refuse it.
TEST_F(StateMachineResourceTest, LoadsWhatTheMachineHandlesItself) {
    const struct {
        const char *what;
        std::function<void(StateMachineSource &)> change;
    } cases[] = {
        {"an unknown transition mode",
         [](StateMachineSource &m) { m.layers[0].states[0].transitions[0].mode = 7; }},
        {"an unknown state kind", [](StateMachineSource &m) { m.layers[1].states[1].type = 9; }},
        {"an expression deeper than the stack",
         [](StateMachineSource &m) {
             // Forty constants would need forty stack entries where evaluation has 32. Loading
             // accepts this, and the evaluator handles the overflow by returning 0, as the last
             // test shows for 33.
             std::vector<u32> deep(40, K);
             deep.push_back(EXPRESSION_END);
             m.layers[0].states[1].program = deep;
         }},
        {"an empty constraint table",
         [](StateMachineSource &m) {
             // The state's constraint list has to go with the table, or its indices 1 and 0 would
             // lie outside and the load would be refused.
             m.constraint_table.clear();
             m.layers[1].states[1].constraints.clear();
         }},
        {"a chain of the most particles",
         [](StateMachineSource &m) {
             // 1363 particles are the upper limit; 1364 is refused in the next test. The second
             // record keeps the ragdoll state's index 1 valid.
             m.constraint_table =
                 constraint_table_of({chain_constraint_record(std::vector<u32>(1363, 1)), {7, 0, 0, 0}});
         }},
        {"an unknown constraint type", // fatal only when a state attaches it
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({{7, 0, 0, 0}, {8, 0, 0, 0}});
         }},
        {"a ragdoll state without a setup",
         [](StateMachineSource &m) { m.layers[1].states[1].ragdoll_setup = 0xFFFFFFFF; }},
        {"a state without expression code",
         [](StateMachineSource &m) { m.layers[0].states[1].program.clear(); }},
        {"one variant among equal events",
         [](StateMachineSource &m) {
             // Ascending order allows equal neighbours. 0x600 is no longer listed although the
             // blend state still maps it, and that does not stop the load. A single animation
             // needs no thresholds.
             m.events = {0x500, 0x500};
             m.layers[0].states[1].animations = {0xB1};
             m.layers[0].states[1].random_weights = {};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh source, so the changes do not add up.
        StateMachineSource m = machine();
        c.change(m);
        TestAllocator a;
        AnimationStateMachineResource *r = load(write_state_machine(m), a);
        ASSERT_NE(r, nullptr);
        asmr::destroy(nullptr, r, a, nullptr);
        EXPECT_TRUE(a.blocks.empty());
    }
}

// Each case makes one change and expects one crash report with the resource's name and the given
// text. Several cases share a text because the same check is reached by different routes. Most
// values are the first one out of range, such as index 2 where two entries exist, so they also pin
// the limit.
TEST_F(StateMachineResourceTest, DamagedDataIsFatalAndLeaksNothing) {
    using Change = std::function<void(StateMachineSource &)>;
    // The explicit reference as return type matters: without it the lambda would return a copy and
    // the change would be lost.
    auto state = [](StateMachineSource &m, u32 layer, u32 index) -> StateSource & {
        return m.layers[layer].states[index];
    };
    const struct {
        const char *problem;
        Change change;
    } cases[] = {
        {"the initial state lies outside the layer",
         [](StateMachineSource &m) { m.layers[1].initial_state = 2; }},
        {"a transition targets a state outside the layer",
         [&](StateMachineSource &m) { state(m, 0, 1).transitions[0].target = 2; }},
        {"names a transition or selector the state lacks",
         [&](StateMachineSource &m) { state(m, 0, 0).event_map[0].index = 1; }},
        {"names a transition or selector the state lacks",
         [&](StateMachineSource &m) { state(m, 0, 0).event_map[1].index = 1; }},
        {"a selector range names a transition the state lacks",
         [&](StateMachineSource &m) { state(m, 0, 0).selectors[0].ranges[0].transition = 1; }},
        {"the bone weight set does not exist",
         [&](StateMachineSource &m) { state(m, 0, 1).bone_weight_set = 2; }},
        {"the time variable does not exist",
         [&](StateMachineSource &m) { state(m, 1, 0).time_variable = 2; }},
        {"the ragdoll setup does not exist",
         [&](StateMachineSource &m) { state(m, 1, 1).ragdoll_setup = 1; }},
        {"a constraint index lies outside", [&](StateMachineSource &m) { state(m, 1, 1).constraints = {2}; }},
        {"a constraint index lies outside",
         [](StateMachineSource &m) {
             // The table is well formed but has no records, so the ragdoll state's indices have
             // nothing to refer to.
             m.constraint_table = {0, 0, 0, 0};
         }},
        {"the speed expression is damaged",
         [&](StateMachineSource &m) { state(m, 0, 0).speed_expression = 10; }},
        {"the speed expression is damaged",
         [&](StateMachineSource &m) { state(m, 1, 1).speed_expression = 1; }},
        {"a weight expression is damaged",
         [&](StateMachineSource &m) { state(m, 0, 0).program[0] = expression_variable(2); }},
        {"a weight expression is damaged",
         [&](StateMachineSource &m) { state(m, 0, 0).program[2] = expression_operator(31); }},
        {"a selector's expression is damaged",
         [&](StateMachineSource &m) { state(m, 0, 0).program.pop_back(); }}, // runs off the end
        {"one weight expression per animation",
         [&](StateMachineSource &m) { state(m, 0, 0).weight_expressions = {0}; }},
        {"the variant thresholds do not match",
         [&](StateMachineSource &m) { state(m, 0, 1).random_weights = {1.0f}; }},
        {"the state plays no animation", [&](StateMachineSource &m) { state(m, 1, 0).animations.clear(); }},
        {"the variable names and values differ",
         [](StateMachineSource &m) { m.variable_defaults.pop_back(); }},
        {"the target names and positions differ", [](StateMachineSource &m) { m.target_positions.clear(); }},
        {"the events are not in ascending order",
         [](StateMachineSource &m) {
             m.events = {0x600, 0x500};
         }},
        {"the constraint table is shorter than its count",
         [](StateMachineSource &m) {
             // Two bytes cannot hold the 4-byte count.
             m.constraint_table = {1, 0};
         }},
        {"the constraint table's offsets run past its end",
         [](StateMachineSource &m) { m.constraint_table = {3, 0, 0, 0, 8, 0, 0, 0}; }},
        {"a constraint record lies outside the constraint table",
         [](StateMachineSource &m) { m.constraint_table[8] = u8(m.constraint_table.size() - 3); }},
        {"more than 32 layers", [](StateMachineSource &m) { m.layers.resize(33); }},
        {"a constraint record runs past the constraint table",
         [](StateMachineSource &m) {
             // The new table has one record, so the ragdoll state's index 1 is now invalid too.
             // The expected text is about the record, which means that the records are checked
             // before the states' indices. The one-record cases below rely on the same order.
             m.constraint_table = constraint_table_of({constraint_record({1, 0, 0}, {})});
         }},
        {"a constraint record runs past the constraint table",
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({chain_constraint_record({1, 2})});
             m.constraint_table.resize(m.constraint_table.size() - 12); // into the tip particle
         }},
        {"a constraint record is not on a 4-byte boundary",
         [](StateMachineSource &m) {
             // Count 1, offset 9, and one filler byte, so that the record really starts at byte 9:
             // inside the table, but off the 4-byte boundary.
             m.constraint_table = {1, 0, 0, 0, 9, 0, 0, 0, 0};
             const std::vector<u8> r = position_constraint_record(0, 0);
             m.constraint_table.insert(m.constraint_table.end(), r.begin(), r.end());
         }},
        {"a constraint's bone weight set does not exist",
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({aim_constraint_record(2, 0, 1)});
         }},
        {"a constraint's target does not exist",
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({ik_constraint_record(0, 1, 1)});
         }},
        {"a constraint expression is damaged", // an offset past the table
         [](StateMachineSource &m) {
             // The expression code has two words, 0 and 1, so the last offset, 2, points just past
             // it.
             m.constraint_table = constraint_table_of(
                 {rotation_constraint_record(0, 1, {0, 0, 0, 0, 0, 2}, {K, EXPRESSION_END})});
         }},
        {"a constraint expression is damaged", // a variable the machine lacks
         [](StateMachineSource &m) {
             m.constraint_table =
                 constraint_table_of({spring_constraint_record(1, {expression_variable(2), EXPRESSION_END})});
         }},
        {"a constraint expression is damaged", // a particle's expression runs off the end
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({chain_constraint_record({1}, {K})});
         }},
        {"a chain constraint's particle count is out of range",
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({chain_constraint_record({})});
         }},
        {"a chain constraint's particle count is out of range",
         [](StateMachineSource &m) {
             m.constraint_table = constraint_table_of({chain_constraint_record(std::vector<u32>(1364, 1))});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problem);
        StateMachineSource m = machine();
        c.change(m);
        // Declared outside the captured call, so that its block list can still be read after the
        // crash.
        TestAllocator a;
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { load(write_state_machine(m), a); }), EXIT_CODE_CRASH);
        // Stops the test here if there is no report, since the next lines read the first one.
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr(damaged_text()));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(c.problem));
        // The load has to release the half-built resource before it reports the damage.
        EXPECT_TRUE(a.blocks.empty());
    }
}

// A damaged count must be compared with the bytes left before memory is requested for it. The
// largest single request shows this: a reader that allocated first would ask for far more than the
// limit, even if it failed cleanly afterwards.
TEST_F(StateMachineResourceTest, CountsBeyondTheDataAreRefusedBeforeAllocating) {
    const std::vector<u8> good = write_state_machine(machine());
    const struct {
        const char *problem;
        std::vector<u8> bytes;
        // Upper limit in bytes for one request. The shortened copies of good data get more room,
        // because they may hold sound sections that are allocated before the cut is reached.
        u64 largest_block; // the object itself and nothing the size of a count
    } cases[] = {
        {"a count exceeds the bytes left", {0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 512},
        {"a count exceeds the bytes left", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}, 512},
        {"", std::vector<u8>(good.begin(), good.end() - 1), 4096},
        {"", std::vector<u8>(good.begin(), good.begin() + 40), 4096},
        {"the data ends inside a record", {}, 512},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        LargestBlock a;
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { load(c.bytes, a); }), EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr(damaged_text()));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(c.problem));
        EXPECT_LE(a.largest, c.largest_block);
        EXPECT_TRUE(a.blocks.empty());
    }
}

TEST(AnimationExpression, EvaluatesOnAThirtyTwoEntryStack) {
    const float variables[] = {4.5f, -7.0f};
    // The caller supplies the stack, so it has to have room for STACK_SIZE entries whatever the
    // program needs.
    float stack[animation_expression::STACK_SIZE];
    u32 seed = 1;
    // Passes the shared seed on by reference, so a draw made in one run is still visible after it.
    auto run = [&](const std::vector<u32> &program) {
        return animation_expression::evaluate(program.data(), variables, stack, seed);
    };
    EXPECT_EQ(run({expression_constant(2.5f), EXPRESSION_END}), 2.5f);
    EXPECT_EQ(run({expression_variable(1), EXPRESSION_END}), -7.0f);
    EXPECT_EQ(
        run({expression_variable(0), expression_constant(2.0f), expression_operator(2), EXPRESSION_END}),
        9.0f);
    // Thirty-two constants just fill the stack, and the top entry is the result. One more
    // overflows, and the whole result becomes 0 instead of the last value that fitted.
    std::vector<u32> full(32, expression_constant(3.0f));
    full.push_back(EXPRESSION_END);
    EXPECT_EQ(run(full), 3.0f);
    std::vector<u32> over(33, expression_constant(3.0f));
    over.push_back(EXPRESSION_END);
    EXPECT_EQ(run(over), 0.0f);
    EXPECT_EQ(animation_expression::evaluate(nullptr, variables, stack, seed), 0.0f);
    // The random operation draws from the caller's seed.
    EXPECT_EQ(seed, 1u);
    run({expression_constant(0.0f), expression_constant(1.0f), expression_operator(13), EXPRESSION_END});
    // One run draws exactly once: 1 * 1664525 + 1013904223 = 1015568748.
    EXPECT_EQ(seed, 1u * 1664525u + 1013904223u);
}

} // namespace
