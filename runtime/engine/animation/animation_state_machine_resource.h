#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// A compiled "state_machine" resource: the layers of an animation state machine, their states and
// how events and variables move a layer between them. Loaded by deserialising (every list is an
// Array on the resource allocator) and never written afterwards; the machines built on it read it
// from the job workers without locks.
//
// Serialised form, little-endian without gaps: the nine sections of AnimationStateMachineResource
// in member order; every array is a u32 count followed by its elements, every element its fields
// in member order at their own width (a u8 takes one byte). The format has no version word.

enum StateType : u32 {
    STATE_RANDOM = 0,        // one animation drawn by `random_weights`
    STATE_EMPTY = 1,         // nothing: the layer fades out
    STATE_BLEND = 2,         // every animation at once, weighted by `weight_expressions`
    STATE_VARIABLE_TIME = 3, // the first animation at the time of variable `time_variable`
    STATE_RAGDOLL = 4,       // a captured pose while the setup's actors move the unit
    // Higher kinds load; the machine leaves the layer playing what it plays.
};

enum TransitionMode : u32 {
    TRANSITION_IMMEDIATE = 0,
    TRANSITION_AT_END = 1,
    TRANSITION_MATCH_MARKER = 2,
    TRANSITION_AT_NEXT_MARKER = 3,
    TRANSITION_KEEP_PHASE = 4,
    TRANSITION_MIRROR_PHASE = 5,
    // Higher modes load; taking one is a fatal error of the machine.
};

enum TimedEntryKind : u32 {
    TIMED_EMIT_EVENT = 0,  // an animation event for the game when the time is reached
    TIMED_RAISE_EVENT = 1, // an event of the machine itself when the time is reached
    TIMED_ON_EXIT = 2,
    TIMED_ON_ENTER = 3,
};

// 9 bytes serialised. `selected` 0: `index` is a transition of the state, else one of its selectors.
struct StateEventTransition {
    u32 event;
    u32 index;
    u8 selected;
};

// 16 bytes serialised.
struct StateTransition {
    u32 target; // state index in the same layer
    float blend_time;
    u32 mode;   // TransitionMode
    u32 marker; // sync marker id the current clip must be at, 0 for none
};

// 14 bytes serialised.
struct StateTransitionRange {
    u32 transition; // 0xFFFFFFFF: the range takes no transition
    float low;
    float high;
    u8 low_exclusive;
    u8 high_exclusive;
};

// A switch: the expression's value picks the first range that holds it.
struct StateTransitionSelector {
    explicit StateTransitionSelector(Allocator &a) : expression(0), ranges(a) {}
    u32 expression; // offset into the state's `program`
    Array<StateTransitionRange> ranges;
};

// 12 bytes serialised. Stored order: ON_ENTER entries, then EMIT/RAISE by ascending time, then ON_EXIT.
struct StateTimedEntry {
    float time; // seconds of the state's first animation
    u32 value;
    u32 kind; // TimedEntryKind
};

struct StateMachineState {
    // Every field 0 and every list empty, but the bone mode: position and rotation.
    explicit StateMachineState(Allocator &a)
        : animations(a), random_weights(a), event_map(a), transitions(a), selectors(a), timed_entries(a),
          program(a), weight_expressions(a), constraints(a) {}

    u64 name = 0;          // not read by the runtime
    u32 type = 0;          // StateType
    Array<u64> animations; // IdString64 names of "animation" resources; the first is the reference
    // Variant thresholds: cumulative upper bounds of each animation's share of [0, 1], ascending.
    Array<float> random_weights;
    u32 random_mode = 0; // variant mode: 0 keep, 1 draw at every loop, 2 the same but never the current
    u8 loop = 0;
    u32 blend_mode = 0;
    Array<StateEventTransition> event_map; // the event transitions, tried in order
    Array<StateTransition> transitions;
    Array<StateTransitionSelector> selectors; // the switches
    Array<StateTimedEntry> timed_entries;
    u32 exit_event = 0; // the end event, 0 for none
    float exit_lead = 0.0f;
    Array<u32> program;            // the words of every expression of the state
    Array<u32> weight_expressions; // BLEND: one expression offset per animation
    u32 speed_expression = 0;
    u32 root_mode = 0;       // AnimationBlenderRootMode
    u32 bone_mode = 3;       // AnimationBlenderBoneMode
    u32 bone_weight_set = 0; // the blend mask; 0xFFFFFFFF for none
    Array<u32> constraints;  // records of the constraint table active in the state
    u32 time_variable = 0;
    u32 layer_mask = 0;    // the synchronised layers, a bit per layer
    u32 ragdoll_setup = 0; // 0xFFFFFFFF for none
};

struct StateMachineLayer {
    explicit StateMachineLayer(Allocator &a) : states(a) {}
    Array<StateMachineState> states;
    u32 initial_state = 0xFFFFFFFF; // the default state; 0xFFFFFFFF starts without one
};

// A ragdoll actor set: IdString32 names of actors of the unit.
struct RagdollActorSetup {
    explicit RagdollActorSetup(Allocator &a) : dynamic_actors(a), kinematic_actors(a) {}
    Array<u32> dynamic_actors; // simulated
    Array<u32> kinematic_actors;
};

struct AnimationStateMachineResource {
    explicit AnimationStateMachineResource(Allocator &a)
        : layers(a), events(a), variable_names(a), variable_defaults(a), bone_weight_sets(a), target_names(a),
          target_positions(a), constraint_table(a), ragdoll_setups(a) {}

    Array<StateMachineLayer> layers;
    Array<u32> events; // IdString32, ascending: searched by halving
    Array<u32> variable_names;
    Array<float> variable_defaults;       // the variable values, one per name
    Array<Array<float>> bone_weight_sets; // the blend masks, a weight per bone, root first
    Array<u32> target_names;
    Array<Vector3> target_positions; // relative to the unit, one per target name
    // u32 record count, a u32 byte offset per record, then the records, each starting with its
    // u32 constraint type. Empty, or a count of 0, means the machine has no constraints.
    Array<u8> constraint_table;
    Array<RagdollActorSetup> ragdoll_setups;
};

namespace animation_state_machine_resource {

enum : u32 {
    NO_INDEX = 0xFFFFFFFF,
    MAX_LAYERS = 32,           // the machine's per-layer scratch and seed blocks
    MAX_BLEND_ANIMATIONS = 32, // the machine's per-layer weight scratch
    PROBLEM_SIZE = 160,
};

// Reads the serialised form into `resource` (whose arrays must be empty) and checks it: every
// count against the bytes left before anything is allocated for it, every index against its
// array, the constraint table's offsets against its bytes and every expression with the
// expression language's validation. False with a description in `problem` when the data is
// damaged; the resource may then hold part of it and only needs destroying.
bool read(AnimationStateMachineResource &resource, InputArchive &archive, char (&problem)[PROBLEM_SIZE]);

// The resource type's callbacks. Damaged data is a fatal error naming the resource, raised after
// everything read so far has been released.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *user_data, void *resource, Allocator &allocator, void *context);

// The constraint table's record count: 0 when it is empty.
u32 constraint_count(const AnimationStateMachineResource &resource);

// The words of the state's expression at `offset`, or null for a state without expression code,
// which evaluates to 0 (such a state's offsets are all 0).
inline const u32 *expression(const StateMachineState &state, u32 offset) {
    return state.program.empty() ? nullptr : state.program.data() + offset;
}

} // namespace animation_state_machine_resource

} // namespace tarrowen
