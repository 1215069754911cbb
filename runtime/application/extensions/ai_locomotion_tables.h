#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen::extensions {

// The bits of an AI locomotion record's flag word.
enum AiFlag : u32 {
    AI_MOVEMENT_TYPE = 3u << 0,
    AI_ANIMATION_DRIVEN = 1u << 2,
    AI_ANIMATION_TRANSLATION_DRIVEN = 1u << 3,
    AI_WANTED_VELOCITY_SET = 1u << 4,
    AI_EXTERNAL_VELOCITY_SET = 1u << 5,
    AI_EXTERNAL_VELOCITY_APPLIED = 1u << 6,
    AI_FALLING = 1u << 7,
    AI_CHECK_FALLING = 1u << 8,
    AI_WANTED_ROTATION_PENDING = 1u << 9,
    AI_INTERPOLATED_ROTATION = 1u << 10,
    AI_AFFECTED_BY_GRAVITY = 1u << 11,
    AI_SEND_FULL_ROTATION = 1u << 12,
    AI_RETURNING_TO_NAVMESH = 1u << 21,
    AI_NAVMESH_LOST = 1u << 22,
    AI_BAD_POSITION_LOGGED = 1u << 23, // "DAMN BAD VEC" is logged once per unit
};

// The membership lists; list n is paired with flag bit 13 + n.
enum AiList : u32 {
    AI_FREE_MOVING,
    AI_NAVMESH_OUTSIDE,
    AI_NAVMESH_INSIDE,
    AI_MOVER_MOVING,
    AI_GRAVITY,
    AI_ROTATION_BLEND,
    AI_ANIMATION_DRIVEN_LIST,
    AI_ANIMATION_TRANSLATION_DRIVEN_LIST,
    AI_LIST_COUNT
};
constexpr u32 list_bit(AiList list) {
    return 1u << (13 + list);
}

enum : u16 { AI_RELEASED_ID = 0xFFFF };

struct AiLocomotionExtension {
    UnitReference unit;
    u32 game_object_id;
    float gravity;
    Vector3 velocity;
    Vector3 frame_velocity;
    Vector3 external_velocity;
    void *traverse_logic;
    Vector3 animation_translation_scale;
    float animation_rotation_scale;
    Quaternion wanted_rotation;
    float rotation_speed_modifier;
    float rotation_speed;
    float modifier_start;
    float blend_end_time;
    float blend_start_time;
    Vector3 mover_displacement;
    float displacement_duration;
    float displacement_remaining;
    Vector3 last_fall_check_position;
    float return_speed;
    u16 id;
    u32 flags;

    u32 movement_type() const { return flags & AI_MOVEMENT_TYPE; }
    bool in(AiList list) const { return (flags & list_bit(list)) != 0; }
};

enum : u32 { AI_TABLE_CAPACITY = 128 };

struct AiLocomotionTables {
    explicit AiLocomotionTables(Allocator &a);

    Array<AiLocomotionExtension> records;
    Array<u16> free_ids;
    Array<u16> active;
    Array<u16> pending_release;
    Array<u16> lists[AI_LIST_COUNT];
};

// List membership, kept with the record's bits: adding a member or removing a stranger changes nothing.
void add_to(AiLocomotionTables &t, AiList list, u16 id);
void remove_from(AiLocomotionTables &t, AiList list, u16 id);

// A registered record with the defaults, on the navigation mesh (not tested), in `active`.
u16 register_extension(AiLocomotionTables &t, UnitReference unit, float gravity, float return_speed,
                       bool send_full_rotation);
bool is_queued(const AiLocomotionTables &t, u16 id);
// Queues the id once for the next release step.
void queue_release(AiLocomotionTables &t, u16 id);
// Releases the queued ids: out of every list, onto the free stack, marked released.
void release_pending(AiLocomotionTables &t);

void set_affected_by_gravity(AiLocomotionTables &t, u16 id, bool on);

// The list side of a movement-type change; false when the type is unchanged or unknown (nothing
// happens). Type 1 needs `on_navmesh`, whether the unit stands on the navigation mesh.
bool switch_movement_lists(AiLocomotionTables &t, u16 id, u32 type, bool on_navmesh);

// What the animation switch tells the script: nothing, or a code 1 to 4 with the game object id
// (and for 1 and 2 the root position and rotation).
struct AnimationSwitch {
    u32 code; // 0: nothing
    u32 game_object_id;
};
AnimationSwitch set_animation_driven(AiLocomotionTables &t, u16 id, bool enabled, bool gravity,
                                     bool translation_only);

} // namespace tarrowen::extensions
