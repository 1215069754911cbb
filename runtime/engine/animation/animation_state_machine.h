#pragma once

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class AnimationBlender;
class AnimationStateMachine;
class ConstraintSkeleton;
class ResourceManager;
class SceneGraph;
struct PlayingAnimation;

// What a machine asks of its owner. Ragdoll states switch the unit's named actors between
// animation and simulation; the constraints ask whether the unit switched their kind off. A null
// entry does nothing (without the switch reader every constraint kind runs).
struct AnimationStateMachineHooks {
    void (*activate_ragdoll)(void *unit, const u32 *dynamic_actors, u32 dynamic_count,
                             const u32 *kinematic_actors, u32 kinematic_count);
    void (*deactivate_ragdoll)(void *unit, const u32 *dynamic_actors, u32 dynamic_count,
                               const u32 *kinematic_actors, u32 kinematic_count);
    // The unit's seven constraint switches, one per constraint type (0: off).
    const u8 *(*constraint_switches)(void *unit);
};

// Where a layer is in its state; every state entry resets it.
struct StateMachineLayerState {
    u32 playing_id; // the blender record of the state's animations
    float length;   // seconds of the chosen (RANDOM) or first animation
    double time;    // seconds into that animation
    u32 loop_count; // loop counter of the first clip's instance last seen
    u32 next_timed_entry;
    u8 exit_raised;
    float length_ratio; // chosen animation's length over the first's; timed entries use time / ratio
    float speed;
    double pending_delay; // state time left until the pending transition
    u32 pending_target;
    float pending_blend_time;
    u32 pending_marker; // sync marker id the new animation starts at; 0 for none
    u8 pending;
};

// The parallel phase's results for one layer, applied to the blender by the serial phase.
struct LayerScratch {
    u8 time_set;
    float time;
    u8 weights_set;
    float weights[animation_state_machine_resource::MAX_BLEND_ANIMATIONS];
};

// The optional parameter of an event: with count >= 1 and kind 0, `value` is the phase that
// KEEP_PHASE and MIRROR_PHASE transitions start the new state at.
struct AnimationEventParameter {
    u32 count;
    u32 kind;
    float value;
};

// Drives one unit's blender from a "state_machine" resource. Each layer is in at most one state,
// played on the blender layer of the same index; events, timed entries and variables move layers
// between states. Indices handed in from outside are checked: a bad one is logged on "Animation"
// with the resource's name and changes nothing.
class AnimationStateMachine {
public:
    enum : u32 {
        MAX_LAYERS = animation_state_machine_resource::MAX_LAYERS,
        MAX_ANIMATION_LAYER_SEEDS = 32,
        NONE = 0xFFFFFFFF,
    };

    // Draws the machine seed and one seed per layer from the process-wide generator and enters
    // every layer's initial state. Without a scene graph, targets start at the unit's origin and
    // captured poses are the identity.
    AnimationStateMachine(Allocator &allocator, ResourceManager &resource_manager,
                          const AnimationStateMachineResource &resource, IdString64 resource_name,
                          AnimationBlender &blender, void *unit, SceneGraph *scene_graph, const void *bones,
                          const AnimationStateMachineHooks &hooks, IdString64 bones_name = IdString64());
    ~AnimationStateMachine();
    AnimationStateMachine(const AnimationStateMachine &) = delete;
    AnimationStateMachine &operator=(const AnimationStateMachine &) = delete;

    // False when a bone weight set of the resource has fewer weights than `bones` has bones: the
    // blender would read past it.
    static bool bone_weights_fit(const AnimationStateMachineResource &resource, const void *bones);

    u32 num_layers() const { return resource->layers.size(); }
    bool has_event(u32 id) const;
    void event(u32 id, const AnimationEventParameter *parameter = nullptr);
    // Enters `state` of the layer, leaving the current one.
    void set_state(u32 layer, u32 state, float blend_time);
    // Jumps the layer's time; the timed entries jumped over are skipped. Returns the time over the
    // length ratio, 0 (and nothing changes) for a time that is not above 0.
    float set_layer_time(u32 layer, float t);
    // The state index of each layer up to `capacity` (NONE for none); returns the layer count.
    u32 get_layer_states(u32 *out, u32 capacity) const;
    // The first `count` layers go to the given states (NONE: left alone) without blending.
    void set_layer_states(const u32 *states, u32 count);
    // One seed per layer; a list of another length copies what both have.
    u32 get_seeds(u32 *out, u32 capacity) const;
    void set_seeds(const u32 *values, u32 count);

    u32 find_variable(u32 name) const; // NONE when the resource has no such variable
    float variable(u32 index) const;
    void set_variable(u32 index, float value);
    u32 find_target(u32 name) const;
    Matrix4x4 target(u32 index) const;
    void set_target(u32 index, const Matrix4x4 &pose);
    void set_target_rotation(u32 index, const Quaternion &rotation);
    void set_target_position(u32 index, const Vector3 &position);
    // The layer's time and length; false for a bad layer.
    bool layer_info(u32 layer, double &time, float &length) const;

    float evaluate_expression(const u32 *program, u32 &seed);

    // The whole update on this thread, writing the queued and new event records to `stream`.
    void update(float dt, Array<u8> &stream);
    // The same split: the parallel phase touches only this machine, the serial phase the blender.
    void update_parallel(float dt);
    void update_serial(float dt);

    // Sync markers of a clip; none is {0, 0}.
    static AnimationSyncMarker nearest_marker(const void *clip, double t, bool loop);
    static AnimationSyncMarker next_marker(const void *clip, double t, bool loop);
    static AnimationSyncMarker find_marker(const void *clip, u32 id, double t, bool loop);

    void *unit;
    SceneGraph *scene_graph; // may be null
    const void *bones;
    // Built when the resource has constraints and the machine a scene graph and bones.
    ConstraintSkeleton *constraint_skeleton;
    ResourceManager *resource_manager;
    const AnimationStateMachineResource *resource;
    AnimationBlender *blender;
    ChildAllocator allocator; // "AnimationStateMachine"
    Array<const StateMachineState *> current_states;
    Array<u32> seeds;
    Array<float> variables;
    Array<Matrix4x4> targets;
    Array<float> stack;
    u32 machine_seed;
    Array<u8> pending_events;
    LayerScratch scratch[MAX_LAYERS];
    Array<u8> output_events;
    Array<StateMachineLayerState> layers;
    IdString64 resource_name;
    AnimationStateMachineHooks hooks;
    IdString64 bones_name;

private:
    const void *animation(u64 name);
    const void *choose_random(const StateMachineState &s, u32 &seed, const void *current, float &ratio);
    const float *bone_weights(const StateMachineState &s) const;
    void play(u32 layer, const StateMachineState &s, const void *clip, float blend_time);
    void capture_pose(u32 layer, const StateMachineState &s);
    void attach_constraints(const StateMachineState &s, PlayingAnimation &record);
    void emit(Array<u8> &stream, u32 value) const;
    bool pick_transition(u32 layer, const StateMachineState &s, u32 id, const StateTransition *&out);
    void apply_transition(u32 layer, const StateMachineState &s, const StateTransition &t,
                          const AnimationEventParameter *parameter);
    void prepare_layers();
    void finish_layers(float dt, Array<u8> &stream);
    bool check_layer(u32 layer) const;
    bool check_index(u32 index, u32 count, const char *what) const;
};

namespace animation_state_machine {
// The process-wide seed generator: x = x * 1664525 + 1013904223 from 0, one step per draw.
u32 draw_seed();
// For tests: the generator back to 0.
void reset_seeds();
} // namespace animation_state_machine

} // namespace tarrowen
