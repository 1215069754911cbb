#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

// A unit's animation as script modules and game extensions drive it: the simple animations of its
// node groups, crossfades and settings of its blender, and its animation state machine. Every
// refusal ends the process with an assertion naming the function and the unit. Indices are 0-based.
// Main thread only, between world updates.
namespace tarrowen::plugin_api::unit {

enum : u32 { MAX_LAYERS = 32, MAX_ANIMATION_LAYER_SEEDS = 32 };

struct AnimationLayerSeeds {
    u32 seeds[MAX_ANIMATION_LAYER_SEEDS];
    u32 num_seeds;
};

// Simple animations. From and to of FLT_MAX are not given; the unit keeps moving for 5 frames.
void play_simple_animation(UnitReference unit, float from, float to, bool loop, float speed,
                           IdString32 group);
void stop_simple_animation(UnitReference unit, IdString32 group);
void set_simple_animation_speed(UnitReference unit, float speed, IdString32 group);

// Crossfades on the blender; blend type 0 normal, 1 offset. Ids no playing animation has change
// nothing.
i32 crossfade_animation(UnitReference unit, IdString64 animation, u32 layer, float blend_time, bool loop,
                        u32 blend_type);
void crossfade_animation_set_time(UnitReference unit, u32 id, float time);
void crossfade_animation_set_speed(UnitReference unit, u32 id, float speed);
bool is_crossfading_animation(UnitReference unit);

// Blender settings; the mode texts are static literals. `animation_root_node` returns the root mode.
const char *animation_root_node(UnitReference unit);
void set_animation_root_mode(UnitReference unit, const char *mode);
Matrix4x4 animation_wanted_root_pose(UnitReference unit);
const char *animation_bone_mode(UnitReference unit);
void set_animation_bone_mode(UnitReference unit, const char *mode);
// Kept in the unit (for the next simple animation) and in its blender when it has one.
void set_animation_merge_options(UnitReference unit, float max_start_time, float max_drift,
                                 float clock_fidelity);
// A level past the bones' LOD table animates no bones.
void set_bones_lod(UnitReference unit, u32 level);

// The animation state machine.
bool has_animation_state_machine(UnitReference unit);
bool has_animation_event(UnitReference unit, IdString32 event);
void animation_event(UnitReference unit, IdString32 event);
// Valid while the machine lives.
const IdString32 *animation_event_by_index(UnitReference unit, u32 index);
// -1 for an event the machine does not list.
i32 index_by_animtion_event(UnitReference unit, IdString32 event);
u32 animation_event_count(UnitReference unit);
void animation_event(UnitReference unit, IdString32 event, float parameter);
// For the script module: `animation_event` (with the parameter when not null), then
// `index_by_animtion_event` of the same event, on one resolve of the unit.
i32 trigger_animation_event(UnitReference unit, IdString32 event, const float *parameter);

u32 animation_find_variable(UnitReference unit, IdString32 name);
float animation_get_variable(UnitReference unit, u32 index);
void animation_set_variable(UnitReference unit, u32 index, float value);
u32 animation_variable_count(UnitReference unit);

bool animation_has_constraint_target(UnitReference unit, IdString32 name);
u32 animation_find_constraint_target(UnitReference unit, IdString32 name);
// Valid while the machine lives.
const Matrix4x4 *animation_get_constraint_target(UnitReference unit, u32 index);
void animation_set_constraint_target(UnitReference unit, u32 index, const Matrix4x4 *pose);
void animation_set_constraint_target(UnitReference unit, u32 index, const Quaternion *rotation);
void animation_set_constraint_target(UnitReference unit, u32 index, const Vector3 *position);

// Disabling clears the blender; enabling makes the machine the unit resource names when the unit
// has none. A unit without blender gets no machine (a warning names it); a machine resource that
// is not loaded is fatal.
void disable_animation_state_machine(UnitReference unit);
void enable_animation_state_machine(UnitReference unit);
void set_animation_state_machine(UnitReference unit, IdString64 state_machine);

// One entry per layer: the index of its state, 0xFFFFFFFF for none.
void animation_get_state(UnitReference unit, Array<u32> &state);
void animation_set_state(UnitReference unit, const Array<u32> &state);
AnimationLayerSeeds animation_get_seeds(UnitReference unit);
void animation_set_seeds(UnitReference unit, const AnimationLayerSeeds *seeds);
void animation_layer_info(UnitReference unit, u32 layer, double *time, float *length);

} // namespace tarrowen::plugin_api::unit
