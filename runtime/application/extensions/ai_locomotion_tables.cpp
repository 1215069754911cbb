/*
 * Keeps the AI locomotion records, indexed by id, and the lists of ids that decide which movement
 * steps a record takes part in. Membership is held twice, in the list and as a flag bit, and
 * add_to() and remove_from() change the two together. An id comes from register_extension(), is
 * queued by queue_release() and returns to the free stack in release_pending(); its record stays
 * in place, so the other ids keep their meaning.
 */
#include "application/extensions/ai_locomotion_tables.h"

namespace tarrowen::extensions {

AiLocomotionTables::AiLocomotionTables(Allocator &a)
    : records(a), free_ids(a), active(a),
      pending_release(a), lists{Array<u16>(a), Array<u16>(a), Array<u16>(a), Array<u16>(a),
                                Array<u16>(a), Array<u16>(a), Array<u16>(a), Array<u16>(a)} {
    // Not a limit: the arrays can grow past this, and references into `records` then go stale.
    records.reserve(AI_TABLE_CAPACITY);
    free_ids.reserve(AI_TABLE_CAPACITY);
    active.reserve(AI_TABLE_CAPACITY);
    pending_release.reserve(AI_TABLE_CAPACITY);
    for (Array<u16> &list : lists)
        list.reserve(AI_TABLE_CAPACITY);
}

namespace {

// Unordered removal: the last element fills the hole.
void remove_value(Array<u16> &list, u16 id) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] != id) continue;
        // Removing 4 from {4, 7, 9} leaves {9, 7}, so a loop that removes its current member must
        // look at the same index again.
        list[i] = list.back();
        list.pop_back();
        return;
    }
}

} // namespace

void add_to(AiLocomotionTables &t, AiList list, u16 id) {
    AiLocomotionExtension &r = t.records[id];
    // The bit answers without a search and keeps an id from entering a list twice.
    if (r.in(list)) return;
    t.lists[list].push_back(id);
    r.flags |= list_bit(list);
}

void remove_from(AiLocomotionTables &t, AiList list, u16 id) {
    AiLocomotionExtension &r = t.records[id];
    if (!r.in(list)) return;
    remove_value(t.lists[list], id);
    r.flags &= ~list_bit(list);
}

u16 register_extension(AiLocomotionTables &t, UnitReference unit, float gravity, float return_speed,
                       bool send_full_rotation) {
    u16 id;
    if (t.free_ids.size()) {
        id = t.free_ids.back();
        t.free_ids.pop_back();
    } else {
        id = u16(t.records.size());
        t.records.resize(t.records.size() + 1);
    }
    AiLocomotionExtension &r = t.records[id];
    // Cleared before add_to(), which would take a leftover list bit for membership and skip the
    // push.
    r.flags = 0;
    r.id = id;
    t.active.push_back(id);
    r.unit = unit;
    r.flags |= 1; // on the navigation mesh, taken on trust
    add_to(t, AI_NAVMESH_INSIDE, id);
    if (send_full_rotation) r.flags |= AI_SEND_FULL_ROTATION;
    // The gravity bit is set but AI_GRAVITY is not joined: a unit on the mesh is not pulled down,
    // and the bit is remembered for a later movement type.
    r.flags |= AI_AFFECTED_BY_GRAVITY | AI_CHECK_FALLING | AI_INTERPOLATED_ROTATION;
    r.gravity = gravity;
    r.velocity = r.frame_velocity = r.external_velocity = {0, 0, 0};
    r.traverse_logic = nullptr;
    r.animation_translation_scale = {1, 1, 1};
    r.animation_rotation_scale = 1.0f;
    r.rotation_speed_modifier = 1.0f;
    r.rotation_speed = 10.0f;
    r.modifier_start = 1.0f;
    r.blend_end_time = r.blend_start_time = 0.0f;
    // A value not above zero means that no displacement is running.
    r.displacement_duration = r.displacement_remaining = -1.0f;
    r.last_fall_check_position = {10000, 10000, 10000};
    r.return_speed = return_speed;
    return id;
}

bool is_queued(const AiLocomotionTables &t, u16 id) {
    for (u16 queued : t.pending_release)
        if (queued == id) return true;
    return false;
}

void queue_release(AiLocomotionTables &t, u16 id) {
    if (!is_queued(t, id)) t.pending_release.push_back(id);
}

void release_pending(AiLocomotionTables &t) {
    for (u16 id : t.pending_release) {
        // Goes through remove_from() so that the bits are cleared along with the lists.
        for (u32 list = 0; list < AI_LIST_COUNT; ++list)
            remove_from(t, AiList(list), id);
        remove_value(t.active, id);
        t.free_ids.push_back(id);
        t.records[id].id = AI_RELEASED_ID;
    }
    t.pending_release.clear();
}

void set_affected_by_gravity(AiLocomotionTables &t, u16 id, bool on) {
    AiLocomotionExtension &r = t.records[id];
    if (!on) {
        r.flags &= ~AI_AFFECTED_BY_GRAVITY;
        remove_from(t, AI_GRAVITY, id);
        return;
    }
    r.flags |= AI_AFFECTED_BY_GRAVITY;
    if (!r.in(AI_NAVMESH_INSIDE)) add_to(t, AI_GRAVITY, id);
}

namespace {

void gravity_by_bit(AiLocomotionTables &t, u16 id) {
    if (t.records[id].flags & AI_AFFECTED_BY_GRAVITY)
        add_to(t, AI_GRAVITY, id);
    else
        remove_from(t, AI_GRAVITY, id);
}

} // namespace

bool switch_movement_lists(AiLocomotionTables &t, u16 id, u32 type, bool on_navmesh) {
    AiLocomotionExtension &r = t.records[id];
    if (type == r.movement_type()) return false;
    // Type 3 fits the two bits but names no movement.
    if (type > 2) return false;
    r.flags = (r.flags & ~AI_MOVEMENT_TYPE) | type;
    switch (type) {
    case 0:
        add_to(t, AI_FREE_MOVING, id);
        remove_from(t, AI_NAVMESH_INSIDE, id);
        remove_from(t, AI_NAVMESH_OUTSIDE, id);
        remove_from(t, AI_MOVER_MOVING, id);
        gravity_by_bit(t, id);
        break;
    case 1:
        add_to(t, on_navmesh ? AI_NAVMESH_INSIDE : AI_NAVMESH_OUTSIDE, id);
        remove_from(t, on_navmesh ? AI_NAVMESH_OUTSIDE : AI_NAVMESH_INSIDE, id);
        remove_from(t, AI_FREE_MOVING, id);
        remove_from(t, AI_MOVER_MOVING, id);
        // Just the list is left. The bit stays, so gravity_by_bit() brings gravity back when the
        // unit leaves this type.
        remove_from(t, AI_GRAVITY, id);
        break;
    default:
        remove_from(t, AI_FREE_MOVING, id);
        remove_from(t, AI_NAVMESH_INSIDE, id);
        remove_from(t, AI_NAVMESH_OUTSIDE, id);
        add_to(t, AI_MOVER_MOVING, id);
        gravity_by_bit(t, id);
        break;
    }
    return true;
}

// Sets gravity and the animation drive, and returns one code for both. A drive change wins over a
// gravity change: switching the full drive on and gravity off together gives 2, not 4. The two
// drive flags exclude each other, and asking for the drive already in force yields 0 unless
// gravity changed.
AnimationSwitch set_animation_driven(AiLocomotionTables &t, u16 id, bool enabled, bool gravity,
                                     bool translation_only) {
    AiLocomotionExtension &r = t.records[id];
    const bool had_gravity = (r.flags & AI_AFFECTED_BY_GRAVITY) != 0;
    set_affected_by_gravity(t, id, gravity);
    const bool gravity_changed = had_gravity != gravity;
    const u32 object = r.game_object_id;
    u32 code = 0;
    if (enabled && translation_only) {
        if (!(r.flags & AI_ANIMATION_TRANSLATION_DRIVEN)) {
            r.flags = (r.flags | AI_ANIMATION_TRANSLATION_DRIVEN) & ~AI_ANIMATION_DRIVEN;
            remove_from(t, AI_ANIMATION_DRIVEN_LIST, id);
            add_to(t, AI_ANIMATION_TRANSLATION_DRIVEN_LIST, id);
            code = 1;
        }
    } else if (enabled) {
        if (!(r.flags & AI_ANIMATION_DRIVEN)) {
            r.flags = (r.flags | AI_ANIMATION_DRIVEN) & ~AI_ANIMATION_TRANSLATION_DRIVEN;
            add_to(t, AI_ANIMATION_DRIVEN_LIST, id);
            remove_from(t, AI_ANIMATION_TRANSLATION_DRIVEN_LIST, id);
            code = 2;
        }
    } else if (r.flags & (AI_ANIMATION_DRIVEN | AI_ANIMATION_TRANSLATION_DRIVEN)) {
        r.flags &= ~(AI_ANIMATION_DRIVEN | AI_ANIMATION_TRANSLATION_DRIVEN);
        remove_from(t, AI_ANIMATION_DRIVEN_LIST, id);
        remove_from(t, AI_ANIMATION_TRANSLATION_DRIVEN_LIST, id);
        code = 3;
    }
    if (code == 0 && gravity_changed) code = 4;
    // Without a game object there is nobody to tell, but the flags and lists have changed all the
    // same.
    if (object == 0) return {0, 0};
    return {code, object};
}

} // namespace tarrowen::extensions
