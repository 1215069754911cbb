/*
 * Turns the serialised bytes of a state machine into an AnimationStateMachineResource and refuses
 * data whose parts do not fit together. `load` allocates the resource and calls `read`, which
 * works in two steps: Reader fills the fields in stream order, then Checker tests the indices,
 * list lengths and expressions that tie them together. Both write a fault into the caller's
 * `problem` buffer, and `load` puts that text in its error. The checks run only after a complete
 * read, because a failed Reader fills the rest with zeros.
 */
#include "engine/animation/animation_state_machine_resource.h"
#include "engine/animation/animation_constraint.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/expression_language.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {
namespace animation_state_machine_resource {

namespace {

// Serialised sizes of the smallest element of each list: counts are bounded by them, so that a
// count the remaining bytes cannot back is refused before anything is allocated.
enum : u32 {
    // These sums must follow the read functions below: two words and a byte make 9 here, three
    // words and two bytes make 14 for a range. A value above the real size would refuse good data;
    // one below it only loosens the bound.
    EVENT_TRANSITION_BYTES = 9,
    TRANSITION_BYTES = 16,
    RANGE_BYTES = 14,
    TIMED_ENTRY_BYTES = 12,
    SELECTOR_MIN_BYTES = 8,
    LAYER_MIN_BYTES = 8,
    RAGDOLL_SETUP_MIN_BYTES = 8,
    // For an element that holds lists, the minimum is its fixed fields plus one count word per
    // list, as if the lists were empty. A weight set is a single list, hence 4.
    WEIGHT_SET_MIN_BYTES = 4,
    // An empty state: its name, its loop byte and 21 words of scalars and list counts.
    STATE_MIN_BYTES = 8 + 1 + 21 * 4,
};

// Arrays hold exactly the counts read, so the memory a resource takes follows its bytes.
template <typename T> void size_exactly(Array<T> &array, u32 n) {
    array.set_capacity(n);
    array.resize(n);
}

// Reads through the archive, but only what the archive still holds: past the first shortfall it
// records the problem and yields zeros, so the parse runs out without a fatal error in the middle.
struct Reader {
    InputArchive &archive;
    char *problem;
    bool failed = false;

    // Keeps the first message, since later shortfalls only follow from it. Returns false so that
    // callers can fail and return in one statement.
    bool fail(const char *text) {
        if (!failed) snprintf(problem, PROBLEM_SIZE, "%s", text);
        failed = true;
        return false;
    }
    // After a failure nothing more is taken from the archive, even if a smaller read would still
    // fit; the fields would no longer line up with the stream.
    bool take(void *destination, u64 bytes) {
        if (failed) return false;
        if (bytes > archive.remaining()) return fail("the data ends inside a record");
        if (bytes) archive.read(destination, u32(bytes));
        return true;
    }
    template <typename T> T value() {
        T v{};
        if (!take(&v, sizeof v)) memset(&v, 0, sizeof v);
        return v;
    }
    // A count, refused when its elements cannot fit in the bytes left.
    u32 count(u32 element_bytes) {
        const u32 n = value<u32>();
        if (failed) return 0;
        // The product is taken in 64 bits: 0x10000000 elements of 16 bytes would wrap to 0 in 32
        // bits and pass. With 100 bytes left, 10 transitions (160 bytes) are refused and 6 (96
        // bytes) go through.
        if (u64(n) * element_bytes > archive.remaining()) {
            fail("a count exceeds the bytes left in the data");
            // Zero makes the caller's list empty, so its loop ends at once and the parse unwinds
            // quickly.
            return 0;
        }
        return n;
    }
    // Arrays of plain words, read in one piece.
    template <typename T> void words(Array<T> &array) {
        // The element size doubles as the bound, so the array is not sized before the archive is
        // known to hold its contents.
        const u32 n = count(sizeof(T));
        size_exactly(array, n);
        if (n && !take(array.data(), u64(n) * sizeof(T))) array.clear();
    }
};

void read_event_map(Reader &r, Array<StateEventTransition> &out) {
    size_exactly(out, r.count(EVENT_TRANSITION_BYTES));
    for (StateEventTransition &e : out) {
        e.event = r.value<u32>();
        e.index = r.value<u32>();
        // Decides which list `index` refers to: nonzero means `selectors`, zero means
        // `transitions`. Both are read later, so the range check waits for Checker.
        e.selected = r.value<u8>();
    }
}

void read_transitions(Reader &r, Array<StateTransition> &out) {
    size_exactly(out, r.count(TRANSITION_BYTES));
    for (StateTransition &t : out) {
        t.target = r.value<u32>();
        t.blend_time = r.value<float>();
        t.mode = r.value<u32>();
        t.marker = r.value<u32>();
    }
}

void read_selectors(Reader &r, Array<StateTransitionSelector> &out) {
    size_exactly(out, r.count(SELECTOR_MIN_BYTES));
    for (StateTransitionSelector &s : out) {
        s.expression = r.value<u32>();
        size_exactly(s.ranges, r.count(RANGE_BYTES));
        for (StateTransitionRange &range : s.ranges) {
            range.transition = r.value<u32>();
            range.low = r.value<float>();
            range.high = r.value<float>();
            range.low_exclusive = r.value<u8>();
            range.high_exclusive = r.value<u8>();
        }
    }
}

void read_timed_entries(Reader &r, Array<StateTimedEntry> &out) {
    size_exactly(out, r.count(TIMED_ENTRY_BYTES));
    for (StateTimedEntry &e : out) {
        e.time = r.value<float>();
        e.value = r.value<u32>();
        e.kind = r.value<u32>();
    }
}

// The order of these reads is the stream layout. Adding, removing or moving one needs the same
// change in the data's writer and, if the size changes, in STATE_MIN_BYTES.
void read_state(Reader &r, StateMachineState &s) {
    s.name = r.value<u64>();
    s.type = r.value<u32>();
    r.words(s.animations);
    r.words(s.random_weights);
    s.random_mode = r.value<u32>();
    s.loop = r.value<u8>();
    s.blend_mode = r.value<u32>();
    read_event_map(r, s.event_map);
    read_transitions(r, s.transitions);
    read_selectors(r, s.selectors);
    read_timed_entries(r, s.timed_entries);
    s.exit_event = r.value<u32>();
    s.exit_lead = r.value<float>();
    r.words(s.program);
    r.words(s.weight_expressions);
    s.speed_expression = r.value<u32>();
    s.root_mode = r.value<u32>();
    s.bone_mode = r.value<u32>();
    s.bone_weight_set = r.value<u32>();
    r.words(s.constraints);
    s.time_variable = r.value<u32>();
    s.layer_mask = r.value<u32>();
    s.ragdoll_setup = r.value<u32>();
}

void read_sections(Reader &r, AnimationStateMachineResource &m) {
    size_exactly(m.layers, r.count(LAYER_MIN_BYTES));
    for (StateMachineLayer &layer : m.layers) {
        size_exactly(layer.states, r.count(STATE_MIN_BYTES));
        for (StateMachineState &state : layer.states)
            read_state(r, state);
        // Stored after the layer's states, unlike the counts, which come before their elements.
        layer.initial_state = r.value<u32>();
    }
    r.words(m.events);
    r.words(m.variable_names);
    r.words(m.variable_defaults);
    size_exactly(m.bone_weight_sets, r.count(WEIGHT_SET_MIN_BYTES));
    for (Array<float> &weights : m.bone_weight_sets)
        r.words(weights);
    r.words(m.target_names);
    r.words(m.target_positions);
    r.words(m.constraint_table);
    size_exactly(m.ragdoll_setups, r.count(RAGDOLL_SETUP_MIN_BYTES));
    for (RagdollActorSetup &setup : m.ragdoll_setups) {
        r.words(setup.dynamic_actors);
        r.words(setup.kinematic_actors);
    }
}

// Checks after a complete read; the first fault names where it lies.
struct Checker {
    const AnimationStateMachineResource &m;
    char *problem;
    // Where the check stands, used by `fail` to build the message. NO_INDEX in `layer` means the
    // machine as a whole, and in `state` the layer as a whole.
    u32 layer = 0, state = 0;

    bool fail(const char *what) {
        if (layer == NO_INDEX)
            snprintf(problem, PROBLEM_SIZE, "%s", what);
        else if (state == NO_INDEX)
            snprintf(problem, PROBLEM_SIZE, "layer %u: %s", layer, what);
        else
            snprintf(problem, PROBLEM_SIZE, "layer %u, state %u: %s", layer, state, what);
        return false;
    }
    // For optional references. With a size of 0, only NO_INDEX passes.
    static bool index_or_none(u32 index, u32 size) { return index == NO_INDEX || index < size; }

    // An offset into the state's program: the expression must end inside it, know its opcodes and
    // read only variables the machine has. A state without code has only the null expression.
    bool expression(const StateMachineState &s, u32 offset) {
        if (s.program.empty()) return offset == 0;
        if (offset >= s.program.size()) return false;
        u32 depth = 0;
        // A stack deeper than the machine's is legal: the evaluation then gives 0.
        return expression_language::validate(s.program.data() + offset, s.program.size() - offset,
                                             m.variable_defaults.size(), depth);
    }

    bool check_state(const StateMachineState &s, u32 state_count) {
        const u32 animations = s.animations.size();
        if ((s.type == STATE_RANDOM || s.type == STATE_BLEND || s.type == STATE_VARIABLE_TIME) &&
            animations == 0)
            return fail("the state plays no animation");
        // A single animation leaves nothing to choose between, so thresholds are demanded only
        // from two upwards.
        if (s.type == STATE_RANDOM && animations > 1 && s.random_weights.size() != animations)
            return fail("the variant thresholds do not match the animations");
        if (s.type == STATE_BLEND) {
            // The limit is also the size of `LayerScratch::weights`, which holds one weight per
            // blended animation.
            if (animations > MAX_BLEND_ANIMATIONS) return fail("a blend state has more than 32 animations");
            if (s.weight_expressions.size() != animations)
                return fail("a blend state needs one weight expression per animation");
        }
        // NO_INDEX is not accepted here, so a listed transition leads to a state of its own layer.
        // A selector range below may name none.
        for (const StateTransition &t : s.transitions)
            if (t.target >= state_count) return fail("a transition targets a state outside the layer");
        for (const StateEventTransition &e : s.event_map)
            if (e.index >= (e.selected ? s.selectors.size() : s.transitions.size()))
                return fail("an event transition names a transition or selector the state lacks");
        for (const StateTransitionSelector &selector : s.selectors) {
            if (!expression(s, selector.expression)) return fail("a selector's expression is damaged");
            for (const StateTransitionRange &range : selector.ranges)
                if (!index_or_none(range.transition, s.transitions.size()))
                    return fail("a selector range names a transition the state lacks");
        }
        // Checked for states of every type, not just blends, so an offset left in another state
        // must be valid too.
        for (u32 offset : s.weight_expressions)
            if (!expression(s, offset)) return fail("a weight expression is damaged");
        if (!expression(s, s.speed_expression)) return fail("the speed expression is damaged");
        if (!index_or_none(s.bone_weight_set, m.bone_weight_sets.size()))
            return fail("the bone weight set does not exist");
        // Zero when the table is empty, so a state that then names a constraint is refused.
        const u32 constraints = constraint_count(m);
        for (u32 c : s.constraints)
            if (c >= constraints) return fail("a constraint index lies outside the constraint table");
        // Such a state must name a variable; NO_INDEX does not pass, whereas a ragdoll state may
        // go without a setup.
        if (s.type == STATE_VARIABLE_TIME && s.time_variable >= m.variable_defaults.size())
            return fail("the time variable does not exist");
        if (s.type == STATE_RAGDOLL && !index_or_none(s.ragdoll_setup, m.ragdoll_setups.size()))
            return fail("the ragdoll setup does not exist");
        return true;
    }

    // The table is a count word, that many offset words, then the records. Offsets are measured
    // from the start of the table. An empty table is valid and means no constraints.
    bool check_constraint_table() {
        const Array<u8> &table = m.constraint_table;
        if (table.empty()) return true;
        if (table.size() < 4) return fail("the constraint table is shorter than its count");
        const u32 n = constraint_count(m);
        // One word for the count plus one per offset: 3 constraints need at least 16 bytes. In 32
        // bits a count of 0xFFFFFFFF plus 1 would wrap to 0 and pass, hence the widening.
        if ((u64(n) + 1) * 4 > table.size()) return fail("the constraint table's offsets run past its end");
        for (u32 i = 0; i < n; ++i) {
            u32 offset;
            // Copied out because a byte array does not promise the alignment a `u32` read needs.
            memcpy(&offset, table.data() + 4 + u64(i) * 4, 4);
            // The record's first word must lie inside the table: in one of 40 bytes, 36 is the
            // highest offset allowed. The rest of the record is left to `check_record`, which
            // returns a message for a fault and null otherwise.
            if (u64(offset) + 4 > table.size())
                return fail("a constraint record lies outside the constraint table");
            if (const char *fault = animation_constraint::check_record(
                    table.data(), table.size(), offset, m.bone_weight_sets.size(), m.target_names.size(),
                    m.variable_defaults.size()))
                return fail(fault);
        }
        return true;
    }

    bool run() {
        layer = state = NO_INDEX;
        if (m.layers.size() > MAX_LAYERS) return fail("more than 32 layers");
        if (m.variable_names.size() != m.variable_defaults.size())
            return fail("the variable names and values differ in number");
        if (m.target_names.size() != m.target_positions.size())
            return fail("the target names and positions differ in number");
        // Equal neighbours pass; only a descending pair is refused. Starting at 1 lets lists of no
        // or one event through.
        for (u32 i = 1; i < m.events.size(); ++i)
            if (m.events[i - 1] > m.events[i]) return fail("the events are not in ascending order");
        // Comes before the states, whose constraint indices are compared with the count this call
        // has verified.
        if (!check_constraint_table()) return false;
        // The loops run on the members themselves, so a message from `check_state` names the right
        // place without being passed any position.
        for (layer = 0; layer < m.layers.size(); ++layer) {
            const StateMachineLayer &l = m.layers[layer];
            state = NO_INDEX;
            if (!index_or_none(l.initial_state, l.states.size()))
                return fail("the initial state lies outside the layer");
            for (state = 0; state < l.states.size(); ++state)
                if (!check_state(l.states[state], l.states.size())) return false;
        }
        return true;
    }
};

} // namespace

// The count is as stored and is not compared with the table's size here; `check_constraint_table`
// does that during loading.
u32 constraint_count(const AnimationStateMachineResource &resource) {
    if (resource.constraint_table.size() < 4) return 0;
    u32 n;
    memcpy(&n, resource.constraint_table.data(), 4);
    return n;
}

bool read(AnimationStateMachineResource &resource, InputArchive &archive, char (&problem)[PROBLEM_SIZE]) {
    problem[0] = 0;
    Reader reader{archive, problem};
    read_sections(reader, resource);
    // Checker's `fail` overwrites the buffer, so going on from here could replace the real cause
    // with a complaint about zeroed fields. The resource stays partly filled and is the caller's
    // to discard.
    if (reader.failed) return false;
    return Checker{resource, problem}.run();
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    AnimationStateMachineResource *resource = make_new<AnimationStateMachineResource>(allocator, allocator);
    // A local buffer, so the text is still there for the error after the resource has been
    // deleted.
    char problem[PROBLEM_SIZE];
    if (!read(*resource, archive, problem)) {
        make_delete(allocator, resource);
        TW_ERROR("state_machine `%s` is damaged: %s", name ? name->to_string() : "", problem);
    }
    return resource;
}

void destroy(void *, void *resource, Allocator &allocator, void *) {
    // The members go in reverse order, each array's elements (and their arrays) before the array.
    if (resource) make_delete(allocator, static_cast<AnimationStateMachineResource *>(resource));
}

} // namespace animation_state_machine_resource
} // namespace tarrowen
