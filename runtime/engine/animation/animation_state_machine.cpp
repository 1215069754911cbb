/*
 * Runs the states of each layer and drives the blender from them: set_state starts a state's
 * clips, events choose transitions, and an update moves time, raises timed events and carries out
 * delayed transitions. An update has two halves. prepare_layers evaluates weights and times into
 * scratch without touching the blender, and finish_layers applies them, so the first half can run
 * on a worker and the second must follow it. Event records raised by a state change wait in
 * pending_events and go out with the next update. States and transitions are pointers into the
 * resource, which has to outlive the machine.
 */
#include "engine/animation/animation_state_machine.h"

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_constraint.h"
#include "engine/animation/animation_event_stream.h"
#include "engine/animation/animation_expression.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_pose.h"
#include "engine/animation/bones_resource.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cmath>

namespace tarrowen {

namespace {

using animation_state_machine_resource::expression;

// An empty state has no clip to end. Its time never gets near this length in practice, so the end
// of state checks stay quiet.
const float EMPTY_LENGTH = 1e37f;
const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const IdString64 ANIMATION_TYPE("animation");

// Shared by all machines in the process, hence atomic.
std::atomic<u32> seed_generator{0};

// Zeroing the rest puts the time and the timed entry cursor at the start and drops any pending
// transition. The ratio and speed start at 1 because times are divided by the one and scaled by
// the other.
StateMachineLayerState reset_layer() {
    StateMachineLayerState s = {};
    s.playing_id = AnimationStateMachine::NONE;
    s.length = AnimationBlender::UNSET;
    s.length_ratio = 1.0f;
    s.speed = 1.0f;
    return s;
}

float clip_length(const void *clip) {
    return animation_clip::header(clip).length;
}

// A zero length must not turn into an infinite or NaN time: such ratios are 1.
float length_ratio(float length, float reference) {
    // A 3 second clip against a 2 second reference gives 1.5. Layer time divided by this ratio is
    // time on the reference clip.
    return length > 0.0f && reference > 0.0f ? length / reference : 1.0f;
}

// A bound is inclusive unless its flag excludes it, so two ranges can meet at 1.0 with just one of
// them owning it. A NaN value is in no range.
bool in_range(const StateTransitionRange &r, float v) {
    const bool above = r.low_exclusive ? v > r.low : v >= r.low;
    const bool below = r.high_exclusive ? v < r.high : v <= r.high;
    return above && below;
}

const AnimationSyncMarker NO_MARKER = {0.0f, 0};

} // namespace

// Takes one step of a linear congruential generator. When another thread gets in first, the failed
// exchange reloads x and the step is computed again, so two threads do not share a draw. The first
// draw after a reset is 1013904223.
u32 animation_state_machine::draw_seed() {
    u32 x = seed_generator.load(std::memory_order_relaxed);
    u32 next;
    do {
        next = x * 1664525u + 1013904223u;
    } while (!seed_generator.compare_exchange_weak(x, next, std::memory_order_relaxed));
    return next;
}

// After this, machines created in the same order draw the same seeds again.
void animation_state_machine::reset_seeds() {
    seed_generator.store(0);
}

AnimationStateMachine::AnimationStateMachine(Allocator &backing, ResourceManager &resource_manager,
                                             const AnimationStateMachineResource &resource,
                                             IdString64 resource_name, AnimationBlender &blender, void *unit,
                                             SceneGraph *scene_graph, const void *bones,
                                             const AnimationStateMachineHooks &hooks, IdString64 bones_name)
    : unit(unit), scene_graph(scene_graph), bones(bones), constraint_skeleton(nullptr),
      resource_manager(&resource_manager), resource(&resource), blender(&blender),
      allocator("AnimationStateMachine", backing), current_states(allocator), seeds(allocator),
      variables(allocator), targets(allocator), stack(allocator), machine_seed(0),
      pending_events(allocator), scratch{}, output_events(allocator), layers(allocator),
      resource_name(resource_name), hooks(hooks), bones_name(bones_name) {
    // The skeleton is built only if the resource has constraints and there are both a graph and
    // bones to map. Otherwise it stays null, and attach_constraints does nothing.
    if (animation_state_machine_resource::constraint_count(resource) && scene_graph && bones)
        constraint_skeleton = make_new<ConstraintSkeleton>(allocator, allocator, *scene_graph, bones);
    const u32 n = resource.layers.size();
    // A machine takes one draw for itself and one per layer, so the order in which machines are
    // built decides their seeds.
    machine_seed = animation_state_machine::draw_seed();
    current_states.resize(n);
    seeds.resize(n);
    layers.resize(n);
    for (u32 i = 0; i < n; ++i) {
        current_states[i] = nullptr;
        seeds[i] = animation_state_machine::draw_seed();
        layers[i] = reset_layer();
    }
    variables.resize(resource.variable_defaults.size());
    for (u32 i = 0; i < variables.size(); ++i)
        variables[i] = resource.variable_defaults[i];
    stack.resize(animation_expression::STACK_SIZE);
    // The resource's target positions are relative to the root node and are turned into world
    // positions once, here. Without a graph, or with an empty one, they are taken as they are.
    const Matrix4x4 &root = scene_graph && scene_graph->node_count ? scene_graph->world[0] : IDENTITY;
    targets.resize(resource.target_positions.size());
    for (u32 i = 0; i < targets.size(); ++i) {
        targets[i] = IDENTITY;
        set_target_position(i, math::transform_point(root, resource.target_positions[i]));
    }
    // Comes last because set_state evaluates expressions on the variables and the stack, and
    // writes the layer records sized above.
    for (u32 i = 0; i < n; ++i)
        if (resource.layers[i].initial_state != NONE) set_state(i, resource.layers[i].initial_state, 0.0f);
}

// The arrays go before the proxy they live on; the blender is its owner's to clear.
AnimationStateMachine::~AnimationStateMachine() {
    // Must happen in the body: the members, the allocator among them, are destroyed after it.
    if (constraint_skeleton) make_delete(allocator, constraint_skeleton);
}

// bone_weights hands out a bare pointer without a size, and the masked blend reads one weight per
// bone. A resource with a set shorter than the skeleton therefore has to be turned away
// beforehand.
bool AnimationStateMachine::bone_weights_fit(const AnimationStateMachineResource &resource,
                                             const void *bones) {
    const u32 n = bones_resource::bone_count(bones);
    for (const Array<float> &set : resource.bone_weight_sets)
        if (set.size() < n) return false;
    return true;
}

bool AnimationStateMachine::check_index(u32 index, u32 count, const char *what) const {
    if (index < count) return true;
    logging::log_error("Animation", temp_printf("State machine `%s`: %s %u does not exist",
                                                resource_name.to_string(), what, index));
    return false;
}

bool AnimationStateMachine::check_layer(u32 layer) const {
    return check_index(layer, layers.size(), "layer");
}

// Binary search for the first entry not below id, which needs the events in ascending order. For
// 20 in {10, 20, 30} the range shrinks from 0..3 to 0..1 to 1..1, and entry 1 matches.
bool AnimationStateMachine::has_event(u32 id) const {
    u32 lo = 0, hi = resource->events.size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (resource->events[mid] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < resource->events.size() && resource->events[lo] == id;
}

// Evaluations share the machine's one stack, so a machine must not evaluate on two threads at
// once. The seed is passed by reference so that its owner keeps the state of the random sequence.
float AnimationStateMachine::evaluate_expression(const u32 *program, u32 &seed) {
    return animation_expression::evaluate(program, variables.data(), stack.data(), seed);
}

const void *AnimationStateMachine::animation(u64 name) {
    ErrorContextScope context("animation:", IdString64(name));
    return resource_manager->get_void_ptr(ANIMATION_TYPE, IdString64(name));
}

// Null stands for no mask at all; set_state treats it as full weight on the root.
const float *AnimationStateMachine::bone_weights(const StateMachineState &s) const {
    return s.bone_weight_set == NONE ? nullptr : resource->bone_weight_sets[s.bone_weight_set].data();
}

void AnimationStateMachine::emit(Array<u8> &stream, u32 value) const {
    animation_event_stream::write_animation_event(stream, value, unit);
}

const void *AnimationStateMachine::choose_random(const StateMachineState &s, u32 &seed, const void *current,
                                                 float &ratio) {
    // Mode 0 picks on entry, when there is no current clip, and then stays with that pick. Neither
    // this return nor the single clip case advances the seed.
    if (s.random_mode == 0 && current) return current;
    const u32 n = s.animations.size();
    if (n == 1) {
        ratio = 1.0f;
        return animation(s.animations[0]);
    }
    float lo = 0.0f, hi = 0.0f;
    // Finds the slice (lo, hi] that the current clip takes up in the cumulative weights. Clips are
    // compared by pointer and the first match counts.
    if (current && s.random_mode == 2) {
        for (u32 j = 0; j < n; ++j) {
            if (animation(s.animations[j]) != current) continue;
            hi = s.random_weights[j];
            lo = j ? s.random_weights[j - 1] : 0.0f;
            break;
        }
    }
    seed = seed * 1664525u + 1013904223u;
    float r = (1.0f - (hi - lo)) * (float(seed) * 2.3283064e-10f);
    if (lo < r && r <= hi) r += hi - lo;
    u32 i = 0;
    // The weights are running sums, so the first one not below r picks the clip: with {0.25, 1.0},
    // r = 0.4 picks the second. If r lies past the last sum, or the lookup gives null, the last
    // clip is used.
    while (i < n && !(r <= s.random_weights[i]))
        ++i;
    const void *clip = i < n ? animation(s.animations[i]) : nullptr;
    if (!clip) clip = animation(s.animations[n - 1]);
    // The state's timed entries are measured on its first clip, so the ratio is taken against that
    // one whichever clip was picked.
    ratio = length_ratio(clip_length(clip), clip_length(animation(s.animations[0])));
    return clip;
}

void AnimationStateMachine::play(u32 layer, const StateMachineState &s, const void *clip, float blend_time) {
    StateMachineLayerState &l = layers[layer];
    l.length = clip_length(clip);
    l.playing_id =
        blender->crossfade(clip, layer, blend_time, s.loop != 0, s.blend_mode, bone_weights(s), s.layer_mask);
}

// Reads the bones' places from the scene graph and gives them to the blender as the layer's pose,
// so that blending can start from where a ragdoll has them. Nodes are found by name, and a bone
// without a node keeps the identity.
void AnimationStateMachine::capture_pose(u32 layer, const StateMachineState &s) {
    TempAllocator scratch_allocator;
    const u32 n = bones_resource::bone_count(bones);
    const u32 *names = bones_resource::bone_names(bones);
    AnimationPose pose(scratch_allocator, n);
    const u32 nodes = scene_graph ? scene_graph->node_count : 0;
    for (u32 b = 0; b < n; ++b) {
        const SceneGraph &g = *scene_graph;
        u32 node = 0;
        while (node < nodes && g.names[node] != names[b])
            ++node;
        if (node == 0 || node == nodes) continue; // the pose's identity
        Matrix4x4 m = g.world[node];
        // The pose holds local transforms, so the parent's world matrix is taken out of a child's.
        // A node linked in another way keeps its world matrix.
        if (g.link_kind(node) == SCENE_GRAPH_CHILD)
            m = math::multiply(m, math::inverse(g.world[g.parent(node)]));
        pose.positions[b] = {m.m[3][0], m.m[3][1], m.m[3][2]};
        pose.rotations[b] = math::quaternion_from_scaled_matrix4x4(m);
        float scale[3];
        // The length of each of the first three rows is the scale along that axis.
        for (u32 row = 0; row < 3; ++row)
            scale[row] =
                sqrtf(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
        pose.scales[b] = {scale[0], scale[1], scale[2]};
    }
    // The view points into temporary memory and is valid only until the release below.
    blender->set_layer_pose(pose.view(), layer, bone_weights(s), s.layer_mask);
    pose.release();
}

// Leaves the old state, resets the layer and starts the new state at time zero. Both indices are
// checked before anything changes, so a bad call has no effect beyond the log. Calling it with the
// current state restarts that state.
void AnimationStateMachine::set_state(u32 layer_index, u32 state_index, float blend_time) {
    if (!check_layer(layer_index)) return;
    const StateMachineLayer &layer = resource->layers[layer_index];
    if (!check_index(state_index, layer.states.size(), "state")) return;
    StateMachineLayerState &l = layers[layer_index];
    u32 &seed = seeds[layer_index];

    if (const StateMachineState *old = current_states[layer_index]) {
        if (old->type == STATE_RAGDOLL && old->ragdoll_setup != NONE) {
            const RagdollActorSetup &r = resource->ragdoll_setups[old->ragdoll_setup];
            // The actors are released first and the pose is captured after that, while the old
            // state's mask still applies.
            if (hooks.deactivate_ragdoll)
                hooks.deactivate_ragdoll(unit, r.dynamic_actors.data(), r.dynamic_actors.size(),
                                         r.kinematic_actors.data(), r.kinematic_actors.size());
            capture_pose(layer_index, *old);
        }
        // Starts at the cursor, so it has to run before the reset below sets that to zero. Exit
        // records go to pending_events because no stream is at hand here.
        for (u32 i = l.next_timed_entry; i < old->timed_entries.size(); ++i)
            if (old->timed_entries[i].kind == TIMED_ON_EXIT)
                emit(pending_events, old->timed_entries[i].value);
    }

    const StateMachineState &s = layer.states[state_index];
    current_states[layer_index] = &s;
    l = reset_layer();
    switch (s.type) {
    case STATE_RANDOM:
        // choose_random writes the ratio straight into the freshly reset layer, and play leaves it
        // alone.
        play(layer_index, s, choose_random(s, seed, nullptr, l.length_ratio), blend_time);
        break;
    case STATE_VARIABLE_TIME:
        play(layer_index, s, animation(s.animations[0]), blend_time);
        // This state's time is set from a variable and may jump or run backwards, so the clip's
        // own events are turned off.
        if (PlayingAnimation *r = blender->find_animation(l.playing_id))
            r->events_mode = ANIMATION_EVENTS_OFF;
        break;
    case STATE_BLEND: {
        const u32 n = s.animations.size();
        // The arrays have a fixed size, so a blend state must not have more than MAX_CLIPS
        // animations.
        const void *clips[PlayingAnimation::MAX_CLIPS];
        float weights[PlayingAnimation::MAX_CLIPS], sync[PlayingAnimation::MAX_CLIPS];
        for (u32 i = 0; i < n; ++i) {
            clips[i] = animation(s.animations[i]);
            weights[i] = evaluate_expression(expression(s, s.weight_expressions[i]), seed);
        }
        l.length = clip_length(clips[0]);
        // Clip lengths are expressed relative to the first clip, whose length is also the layer's.
        // Clips of 2 and 1 seconds give 1 and 0.5.
        for (u32 i = 0; i < n; ++i)
            sync[i] = length_ratio(clip_length(clips[i]), l.length);
        l.playing_id = blender->crossfade(n, clips, weights, sync, layer_index, blend_time, s.loop != 0,
                                          s.blend_mode, bone_weights(s), s.layer_mask);
        break;
    }
    // No clip is started, so playing_id stays NONE and the record lookup below is not expected to
    // find one.
    case STATE_EMPTY:
        blender->fade_out_layer(layer_index, blend_time);
        l.length = EMPTY_LENGTH;
        break;
    case STATE_RAGDOLL:
        if (s.ragdoll_setup != NONE) {
            const RagdollActorSetup &r = resource->ragdoll_setups[s.ragdoll_setup];
            if (hooks.activate_ragdoll)
                hooks.activate_ragdoll(unit, r.dynamic_actors.data(), r.dynamic_actors.size(),
                                       r.kinematic_actors.data(), r.kinematic_actors.size());
            capture_pose(layer_index, s);
        }
        break;
    default:
        break;
    }
    if (s.type == STATE_RANDOM || s.type == STATE_VARIABLE_TIME || s.type == STATE_BLEND) {
        const float *weights = bone_weights(s);
        // The root mode is shared by the whole blender, so a layer sets it only if it has no mask
        // or its mask gives bone 0 full weight.
        if (!weights || weights[0] == 1.0f) blender->root_mode = s.root_mode;
        blender->bone_mode = s.bone_mode;
    }

    const float speed = evaluate_expression(expression(s, s.speed_expression), seed);
    l.speed = speed < 0.0f ? 0.0f : speed;
    PlayingAnimation *record = blender->find_animation(l.playing_id);
    if (record) record->speed = l.speed;
    if (record) attach_constraints(s, *record);
    // On-enter entries must lead the list, since the loop stops at the first other kind. The
    // cursor stays there for finish_layers to go on from.
    while (l.next_timed_entry < s.timed_entries.size() &&
           s.timed_entries[l.next_timed_entry].kind == TIMED_ON_ENTER)
        emit(pending_events, s.timed_entries[l.next_timed_entry++].value);
}

// A record holds four callbacks; the constraints beyond them are not even built. A record naming
// a bone the skeleton lacks would write past the pose: it is left out.
void AnimationStateMachine::attach_constraints(const StateMachineState &s, PlayingAnimation &record) {
    if (!constraint_skeleton) return;
    const u8 *table = resource->constraint_table.data();
    for (u32 i = 0; i < s.constraints.size() && record.callback_count < PlayingAnimation::MAX_CALLBACKS;
         ++i) {
        u32 offset, bad;
        // The offsets follow a 4 byte head, so constraint 3 has its offset at byte 16. It is
        // copied out because a byte table promises no alignment.
        memcpy(&offset, table + 4 + u64(s.constraints[i]) * 4, 4);
        if (!animation_constraint::bones_fit(table + offset, constraint_skeleton->bone_count, bad)) {
            logging::log_error("Animation", temp_printf("State machine `%s`: constraint %u names bone %u, "
                                                        "past the bones of `%s`",
                                                        resource_name.to_string(), s.constraints[i], bad,
                                                        bones_name.to_string()));
            continue;
        }
        AnimationBlender::add_pose_callback(
            record, make_constraint_callback(table, s.constraints[i], *constraint_skeleton, *this));
    }
}

// Jumps the layer to time t without sending the events in between. Zero, negative and NaN times
// return 0 and change nothing, which is enough right after set_state, where the layer already
// stands at zero.
float AnimationStateMachine::set_layer_time(u32 layer, float t) {
    if (!check_layer(layer) || !(t > 0.0f)) return 0.0f;
    StateMachineLayerState &l = layers[layer];
    l.time = t;
    blender->set_time(l.playing_id, t);
    if (PlayingAnimation *r = blender->find_animation(l.playing_id))
        r->events_mode = ANIMATION_EVENTS_MUTE_ONCE;
    // Timed entries are on the first clip's scale: with t = 3 and a ratio of 1.5, entries up to
    // 2.0 are passed over.
    const float u = t / l.length_ratio;
    // The exit records belong to leaving the state, however far its time jumps.
    if (const StateMachineState *s = current_states[layer])
        while (l.next_timed_entry < s->timed_entries.size() &&
               s->timed_entries[l.next_timed_entry].kind != TIMED_ON_EXIT &&
               s->timed_entries[l.next_timed_entry].time <= u)
            ++l.next_timed_entry;
    return u;
}

// The pointer's distance from the start of the layer's states is its index. The full layer count
// is returned even if capacity is smaller, so a caller can ask for the size first.
u32 AnimationStateMachine::get_layer_states(u32 *out, u32 capacity) const {
    const u32 n = layers.size();
    for (u32 i = 0; i < n && i < capacity; ++i) {
        const StateMachineState *s = current_states[i];
        out[i] = s ? u32(s - resource->layers[i].states.data()) : NONE;
    }
    return n;
}

void AnimationStateMachine::set_layer_states(const u32 *states, u32 count) {
    // All or nothing: a bad entry must not leave the layers half moved.
    if (count > layers.size()) {
        logging::log_error("Animation", temp_printf("State machine `%s`: %u layer states for %u layers",
                                                    resource_name.to_string(), count, layers.size()));
        return;
    }
    for (u32 i = 0; i < count; ++i)
        if (states[i] != NONE && !check_index(states[i], resource->layers[i].states.size(), "state")) return;
    // A NONE entry leaves its layer in the state it is in rather than stopping it.
    for (u32 i = 0; i < count; ++i)
        if (states[i] != NONE) set_state(i, states[i], 0.0f);
}

// Together with set_seeds this lets a caller save and restore the layers' random sequences. As
// with the states, the result is the full count and not the number written.
u32 AnimationStateMachine::get_seeds(u32 *out, u32 capacity) const {
    for (u32 i = 0; i < seeds.size() && i < capacity; ++i)
        out[i] = seeds[i];
    return seeds.size();
}

void AnimationStateMachine::set_seeds(const u32 *values, u32 count) {
    for (u32 i = 0; i < seeds.size() && i < count; ++i)
        seeds[i] = values[i];
}

u32 AnimationStateMachine::find_variable(u32 name) const {
    for (u32 i = 0; i < resource->variable_names.size(); ++i)
        if (resource->variable_names[i] == name) return i;
    return NONE;
}

float AnimationStateMachine::variable(u32 index) const {
    return check_index(index, variables.size(), "variable") ? variables[index] : 0.0f;
}

void AnimationStateMachine::set_variable(u32 index, float value) {
    if (check_index(index, variables.size(), "variable")) variables[index] = value;
}

u32 AnimationStateMachine::find_target(u32 name) const {
    for (u32 i = 0; i < resource->target_names.size(); ++i)
        if (resource->target_names[i] == name) return i;
    return NONE;
}

Matrix4x4 AnimationStateMachine::target(u32 index) const {
    return check_index(index, targets.size(), "target") ? targets[index] : IDENTITY;
}

void AnimationStateMachine::set_target(u32 index, const Matrix4x4 &pose) {
    if (check_index(index, targets.size(), "target")) targets[index] = pose;
}

// Replaces the upper 3 x 3 part, any scale in it included, and keeps the position in row 3.
// set_target_position is its counterpart, so the two can be called in either order.
void AnimationStateMachine::set_target_rotation(u32 index, const Quaternion &q) {
    if (!check_index(index, targets.size(), "target")) return;
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, q);
    for (u32 row = 0; row < 3; ++row)
        for (u32 col = 0; col < 3; ++col)
            targets[index].m[row][col] = r.m[row][col];
}

void AnimationStateMachine::set_target_position(u32 index, const Vector3 &p) {
    if (!check_index(index, targets.size(), "target")) return;
    targets[index].m[3][0] = p.x;
    targets[index].m[3][1] = p.y;
    targets[index].m[3][2] = p.z;
}

bool AnimationStateMachine::layer_info(u32 layer, double &time, float &length) const {
    if (!check_layer(layer)) return false;
    time = layers[layer].time;
    length = layers[layer].length;
    return true;
}

// Finds the marker closest in time, keeping the earlier one on a tie. Without a clip or markers
// the result is NO_MARKER, with id 0.
AnimationSyncMarker AnimationStateMachine::nearest_marker(const void *clip, double t, bool loop) {
    const u32 n = clip ? animation_clip::header(clip).marker_count : 0;
    if (n == 0) return NO_MARKER;
    AnimationSyncMarker best = animation_clip::marker(clip, 0);
    double distance = fabs(best.time - t);
    for (u32 i = 1; i < n; ++i) {
        const AnimationSyncMarker m = animation_clip::marker(clip, i);
        if (fabs(m.time - t) < distance) {
            best = m;
            distance = fabs(m.time - t);
        }
    }
    // On a loop the first marker also counts one length later and the last one length earlier.
    // With length 2, markers at 0.1 and 1.0 and t = 1.9, the first is only 0.2 away and wins.
    if (loop) {
        const double length = clip_length(clip);
        const AnimationSyncMarker first = animation_clip::marker(clip, 0),
                                  last = animation_clip::marker(clip, n - 1);
        if (fabs(first.time + length - t) < distance) {
            best = first;
            distance = fabs(first.time + length - t);
        }
        if (fabs(last.time - length - t) < distance) best = last;
    }
    return best;
}

// Needs the markers in ascending order of time, as the first one at or after t is taken. Past the
// last marker a loop wraps to the first.
AnimationSyncMarker AnimationStateMachine::next_marker(const void *clip, double t, bool loop) {
    const u32 n = clip ? animation_clip::header(clip).marker_count : 0;
    for (u32 i = 0; i < n; ++i)
        if (animation_clip::marker(clip, i).time >= t) return animation_clip::marker(clip, i);
    return n && loop ? animation_clip::marker(clip, 0) : NO_MARKER;
}

// Looks from t onwards first and, on a loop, then from the start. If the id is missing the
// returned time is 0, and set_layer_time ignores that, so the new state just plays from its
// beginning.
AnimationSyncMarker AnimationStateMachine::find_marker(const void *clip, u32 id, double t, bool loop) {
    const u32 n = clip ? animation_clip::header(clip).marker_count : 0;
    u32 start = 0;
    while (start < n && animation_clip::marker(clip, start).time < t)
        ++start;
    for (u32 i = start; i < n; ++i)
        if (animation_clip::marker(clip, i).id == id) return animation_clip::marker(clip, i);
    if (loop)
        for (u32 i = 0; i < n; ++i)
            if (animation_clip::marker(clip, i).id == id) return animation_clip::marker(clip, i);
    return NO_MARKER;
}

// Goes through the event map in order and returns the first transition whose conditions hold. An
// entry that fails does not end the search: a later one for the same event can still be taken.
bool AnimationStateMachine::pick_transition(u32 layer, const StateMachineState &s, u32 id,
                                            const StateTransition *&out) {
    const StateMachineLayerState &l = layers[layer];
    for (const StateEventTransition &e : s.event_map) {
        if (e.event != id) continue;
        const StateTransition *t = nullptr;
        if (!e.selected) {
            t = &s.transitions[e.index];
        } else {
            const StateTransitionSelector &selector = s.selectors[e.index];
            const float v = evaluate_expression(expression(s, selector.expression), seeds[layer]);
            // The first range holding the value decides, even when it names no transition; later
            // ranges are not tried.
            for (const StateTransitionRange &r : selector.ranges) {
                if (!in_range(r, v)) continue;
                if (r.transition != NONE) t = &s.transitions[r.transition];
                break;
            }
        }
        if (!t) continue;
        // A transition with a marker is open only while that marker is the nearest or the next
        // one, depending on its mode. The factor f converts layer time into the dominant clip's
        // own time.
        if (t->marker != 0) {
            float f = 1.0f;
            const void *clip = blender->dominant_animation(l.playing_id, f);
            if (!clip || animation_clip::header(clip).marker_count == 0) continue;
            const double at = l.time * f;
            const AnimationSyncMarker m = t->mode == TRANSITION_MATCH_MARKER
                                              ? nearest_marker(clip, at, s.loop)
                                              : next_marker(clip, at, s.loop);
            if (m.id != t->marker) continue;
        }
        out = t;
        return true;
    }
    return false;
}

void AnimationStateMachine::apply_transition(u32 layer, const StateMachineState &s, const StateTransition &t,
                                             const AnimationEventParameter *parameter) {
    StateMachineLayerState &l = layers[layer];
    const float b = t.blend_time;
    switch (t.mode) {
    case TRANSITION_IMMEDIATE:
        set_state(layer, t.target, b);
        break;
    case TRANSITION_AT_END:
    case TRANSITION_AT_NEXT_MARKER: {
        // Starts the blend early enough to finish as the clip ends: length 2, blend 0.25 and time
        // 0.5 give a delay of 1.25. If it is already too late the delay is negative, and the
        // switch comes when the countdown is next checked.
        double delay = (double(l.length) - b) - l.time;
        u32 marker = 0;
        if (t.mode == TRANSITION_AT_NEXT_MARKER) {
            float f = 1.0f;
            const void *clip = blender->dominant_animation(l.playing_id, f);
            const AnimationSyncMarker m = next_marker(clip, l.time * f, s.loop);
            double u = m.time / f;
            // A marker behind the current time is reached on the next round. At time 1.5 of 2,
            // with f = 1, a marker at 0.25 counts as 2.25, a delay of 0.75.
            if (u < l.time) u += l.length;
            delay = u - l.time;
            marker = m.id;
        }
        l.pending_delay = delay;
        l.pending_target = t.target;
        l.pending_blend_time = b;
        l.pending_marker = marker;
        // A layer holds one pending transition, so a later one replaces it, and set_state clears
        // it.
        l.pending = 1;
        break;
    }
    case TRANSITION_MATCH_MARKER: {
        float f = 1.0f;
        const void *clip = blender->dominant_animation(l.playing_id, f);
        // Read before set_state, which replaces the playing clip. The same marker is then looked
        // up in the new clip, and g turns its time into layer time.
        const AnimationSyncMarker m = nearest_marker(clip, l.time * f, s.loop);
        set_state(layer, t.target, b);
        float g = 1.0f;
        const void *next = blender->dominant_animation(layers[layer].playing_id, g);
        set_layer_time(layer, find_marker(next, m.id, 0.0, s.loop).time / g);
        break;
    }
    case TRANSITION_KEEP_PHASE:
    case TRANSITION_MIRROR_PHASE: {
        // The phase has to be taken before set_state resets time and length. Halfway through a 2
        // second clip gives 0.5, which lands at 2 seconds in a 4 second one; mirrored, 0.25
        // becomes 0.75. An event value of kind 0 overrides either phase.
        float p = l.length > 0.0f ? float(l.time / l.length) : 0.0f;
        if (t.mode == TRANSITION_MIRROR_PHASE) p = 1.0f - p;
        if (parameter && parameter->count >= 1 && parameter->kind == 0) p = parameter->value;
        set_state(layer, t.target, b);
        set_layer_time(layer, layers[layer].length * p);
        break;
    }
    default:
        // Reported under this source's fixed name, as crash reports have always shown it.
        error_handler::error(CRASH_KIND_FATAL, "runtime/engine/animation/animation_state_machine", __LINE__,
                             "tarrowen::AnimationStateMachine::event", "Unhandled transition mode.");
    }
}

// Offers the event to each layer in turn. A layer picks its transition after the layers before it
// have changed theirs.
void AnimationStateMachine::event(u32 id, const AnimationEventParameter *parameter) {
    for (u32 layer = 0; layer < layers.size(); ++layer) {
        const StateMachineState *s = current_states[layer];
        const StateTransition *t = nullptr;
        if (s && pick_transition(layer, *s, id, t)) apply_transition(layer, *s, *t, parameter);
    }
}

// Writes only scratch, the layers' seeds and the expression stack, never the blender. That is what
// lets update_parallel call it on a worker.
void AnimationStateMachine::prepare_layers() {
    for (u32 layer = 0; layer < layers.size(); ++layer) {
        LayerScratch &out = scratch[layer];
        out.time_set = 0;
        out.weights_set = 0;
        const StateMachineState *s = current_states[layer];
        if (!s) continue;
        if (s->type == STATE_BLEND) {
            for (u32 i = 0; i < s->weight_expressions.size(); ++i) {
                const float w = evaluate_expression(expression(*s, s->weight_expressions[i]), seeds[layer]);
                out.weights[i] = w < 0.0f ? 0.0f : w;
            }
            out.weights_set = 1;
        } else if (s->type == STATE_VARIABLE_TIME) {
            const float v = variables[s->time_variable];
            const float length = layers[layer].length;
            // The variable is held between 0 and the clip length, so a value of 5 on a 2 second
            // clip gives 2.
            out.time = v < 0.0f ? 0.0f : v > length ? length : v;
            out.time_set = 1;
        }
    }
}

void AnimationStateMachine::finish_layers(float dt, Array<u8> &stream) {
    for (u32 layer = 0; layer < layers.size(); ++layer) {
        const StateMachineState *s = current_states[layer];
        if (!s) continue;
        StateMachineLayerState &l = layers[layer];
        const LayerScratch &in = scratch[layer];
        // Looked up once: nothing below removes records until the layer's event is raised.
        PlayingAnimation *record = blender->find_animation(l.playing_id);
        if (in.weights_set && record)
            for (u32 i = 0; i < s->weight_expressions.size() && i < record->clip_count; ++i)
                record->weights[i] = in.weights[i];
        if (in.time_set) blender->set_time(l.playing_id, in.time);

        const float weighted = record ? AnimationBlender::weighted_length(*record) : 1.0f;
        // Uses the speed stored by the last pass or by set_state; this pass's speed is evaluated
        // further down. A weighted length of zero leaves the time standing instead of dividing by
        // it.
        if (weighted > 0.0f) l.time += double(dt) * l.speed / weighted;

        bool remembered = false;
        u32 raise = 0;
        const double u = l.time / l.length_ratio;
        const bool variable_time = s->type == STATE_VARIABLE_TIME;
        // Entries must be sorted by time with the exit ones last, since the loop stops at the
        // first that is not due. One event is raised per pass: a second one keeps the cursor in
        // place and waits for the next update.
        while (l.next_timed_entry < s->timed_entries.size()) {
            const StateTimedEntry &e = s->timed_entries[l.next_timed_entry];
            if (!(u >= e.time) || e.kind == TIMED_ON_EXIT) break;
            if (e.kind == TIMED_RAISE_EVENT) {
                if (remembered) break;
                remembered = true;
                raise = e.value;
            } else if (e.kind == TIMED_EMIT_EVENT && !variable_time) {
                emit(stream, e.value);
            }
            ++l.next_timed_entry;
        }
        // With length 2 and a lead of 0.25 the exit event is due once time passes 1.75. If a timed
        // event has taken this pass, it waits for a later one. The flag then holds until set_state
        // resets the layer.
        if (!remembered && !l.exit_raised && double(l.length) - s->exit_lead < l.time) {
            l.exit_raised = 1;
            remembered = true;
            raise = s->exit_event;
        }

        if (l.time > l.length) {
            u32 loops = 0;
            double instance_time = 0.0;
            float sync = 1.0f;
            if (record && record->clip_count) {
                const AnimationInstance &i = blender->player->instance(record->instances[0]);
                loops = i.loop_count;
                instance_time = i.time;
                sync = record->sync_lengths[0];
            }
            // Only a changed loop count means the clip has wrapped; a clip that does not loop lets
            // the time run on past its length. After a wrap the time is taken from the first
            // instance, so the layer does not drift away from what is played.
            if (loops != l.loop_count) {
                l.time = instance_time / sync;
                l.loop_count = loops;
                // On-enter entries are passed again but not sent again, since the loop above acts
                // only on raised and emitted kinds.
                l.next_timed_entry = 0;
                // A random state may choose a new clip on each loop. Length and ratio have to
                // change with it, or the end and the timed entries would be measured on the old
                // clip.
                if (s->type == STATE_RANDOM && s->animations.size() >= 2 && s->random_mode != 0) {
                    float f = 1.0f;
                    const void *current = blender->dominant_animation(l.playing_id, f);
                    const void *clip = choose_random(*s, seeds[layer], current, l.length_ratio);
                    blender->replace_animation(l.playing_id, clip);
                    l.length = clip_length(clip);
                }
            }
        }

        const float speed = evaluate_expression(expression(*s, s->speed_expression), seeds[layer]);
        l.speed = variable_time || speed < 0.0f ? 0.0f : speed;
        if (record) record->speed = l.speed;

        // Raised only after the last use of the record, because the event can change the state of
        // any layer and remove playing animations.
        if (remembered && raise != 0) event(raise);

        if (l.pending) {
            // The delay counts down in layer time: at speed 0.5 a delay of 1 lasts 2 seconds, and
            // at speed 0 it stands still.
            l.pending_delay -= double(dt) * l.speed;
            if (l.pending_delay < 0.0) {
                // The marker and the loop flag are saved first because set_state resets the layer.
                // The flag is read through current_states, as the event above may have replaced s.
                const u32 marker = l.pending_marker;
                const bool loop = current_states[layer]->loop != 0;
                set_state(layer, l.pending_target, l.pending_blend_time);
                if (marker != 0) {
                    float f = 1.0f;
                    const void *clip = blender->dominant_animation(l.playing_id, f);
                    set_layer_time(layer, find_marker(clip, marker, 0.0, loop).time / f);
                }
            }
        }
    }
    // The blender's own events go out after those of the layers, and are cleared so that the next
    // update does not send them twice.
    for (u32 id : blender->events)
        emit(stream, id);
    blender->events.clear();
}

void AnimationStateMachine::update(float dt, Array<u8> &stream) {
    // Records queued by state changes since the last update come first in the stream. Those queued
    // while the layers are finished below wait for the next call.
    animation_event_stream::append_bytes(stream, pending_events);
    pending_events.clear();
    prepare_layers();
    finish_layers(dt, stream);
}

void AnimationStateMachine::update_parallel(float dt) {
    // A swap hands the queued records over without allocating on the worker.
    output_events.clear();
    // output_events has just been cleared, so the swap also leaves pending_events empty for the
    // state changes of the serial half.
    output_events.swap(pending_events);
    prepare_layers();
}

// Must follow update_parallel, whose scratch values it applies. It drives the blender and may call
// the ragdoll hooks, which is why this half is kept off the workers.
void AnimationStateMachine::update_serial(float dt) {
    finish_layers(dt, output_events);
}

} // namespace tarrowen
