/*
 * Hands out units for scatter instances and takes them back, reusing parked units instead of
 * destroying them. `give` claims a slot and a unit, `take_back` frees the slot at once and either
 * parks the unit or leaves it to a fade entry, which `fade_step` parks when it ends.
 * `unspawn_scan` only reports handles; the slots it names stay in use until `take_back` is called
 * for them. Slots, fades and the world refer to units by reference, so a unit destroyed elsewhere
 * is noticed when its reference no longer resolves.
 */
#include "application/world/unit_pool.h"

#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>

namespace tarrowen {

namespace {

Matrix4x4 pose_of(const Vector3 &position, const Quaternion &rotation) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, rotation);
    Matrix4x4 m;
    for (int i = 0; i < 3; ++i)
        m.m[i][0] = r.m[i][0], m.m[i][1] = r.m[i][1], m.m[i][2] = r.m[i][2], m.m[i][3] = 0.0f;
    m.m[3][0] = position.x, m.m[3][1] = position.y, m.m[3][2] = position.z, m.m[3][3] = 1.0f;
    return m;
}

float dot3(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

UnitPool::UnitPool(Allocator &allocator, World &world, const BrushSettings &settings, u32 index)
    : world(&world), settings(settings), index(index), active(0), slots(allocator), free_slot(NO_SLOT),
      scan_cursor(0), fades(allocator), parked(allocator) {
    // A size of -1 means no limit: `full` compares `active` with u32(-1), 4294967295, which the
    // slot limit keeps out of reach. There is then no count to preheat.
    if (settings.pool_size == -1 || !settings.preheat_pool) return;
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (i32 i = 0; i < settings.pool_size; ++i) {
        // Preheating is a full spawn followed by a detach. `active` stays 0, because parked units
        // do not count against the pool size.
        Unit *unit = world.spawn_unit(0, IdString64(settings.unit), IdString64(), identity);
        world.detach_unit(unit);
        parked.push_back(unit);
    }
}

UnitPool::~UnitPool() {
    for (u32 s = 0; s < slots.size(); ++s)
        if (slots[s].used) take_back(s, true);
    // A fading-out unit has no slot any more, so its fade is the only record of it here. Fade-ins
    // are skipped, as their units stood on slots and were parked by the loop above.
    for (const Fade &f : fades)
        if (Unit *unit = unit_reference::dereference(f.unit); unit && f.park) world->destroy_unit(unit);
    // Parked units are in no world list and in no lookup.
    for (Unit *unit : parked)
        make_delete(world->unit_allocator, unit);
}

Unit *UnitPool::unit_at(const Matrix4x4 &pose) {
    if (parked.empty()) return world->spawn_unit(0, IdString64(settings.unit), IdString64(), pose);
    // The unit parked last is used first. It is respawned at the new pose before it goes back into
    // the world's lists.
    Unit *unit = parked.back();
    parked.pop_back();
    unit->respawn(pose, nullptr);
    world->attach_unit(unit);
    world->set_moving(unit, 1);
    return unit;
}

void UnitPool::park(Unit *unit) {
    world->detach_unit(unit);
    parked.push_back(unit);
}

u32 UnitPool::give(u32 instance, const Vector3 &position, const Quaternion &rotation, bool immediate) {
    // The limit matters only when the array would have to grow; a freed slot can be reused even at
    // the limit.
    if (free_slot == NO_SLOT && slots.size() >= SLOT_LIMIT) {
        logging::log_error("Scatter", temp_printf("A brush of `%s` has %u units standing: no more fit",
                                                  IdString64(settings.unit).to_string(), slots.size()));
        return NO_SLOT;
    }
    const Matrix4x4 pose = pose_of(position, rotation);
    u32 s = free_slot;
    if (s != NO_SLOT) {
        free_slot = slots[s].next_free;
    } else {
        s = slots.size();
        slots.push_back({});
    }
    Unit *unit = unit_at(pose);
    slots[s] = {1, NO_SLOT, unit->reference, instance, position};
    ++active;
    if (immediate || settings.fade_method == FADE_POP) return s;
    // Applying the fade at progress 0 puts the unit at the `fade_from` value straight away, so it
    // does not stand at its full pose until the next `fade_step`.
    fades.push_back({unit->reference, 0, 0, 0.0f, pose});
    apply(fades.back());
    return s;
}

// The slot must be in use: a second call would lower `active` again and could link the slot to
// itself in the free list.
void UnitPool::take_back(u32 s, bool immediate) {
    Slot &slot = slots[s];
    if (Unit *unit = unit_reference::dereference(slot.unit)) {
        if (!immediate && settings.fade_method != FADE_POP) {
            // The root's rotation is stored apart from its scale, so the pose kept for the fade
            // has the bare axes even when the unit is scaled.
            const LocalTransform &root = unit->scene_graph.local[0];
            Matrix4x4 pose;
            for (int i = 0; i < 3; ++i)
                pose.m[i][0] = root.rot.m[i][0], pose.m[i][1] = root.rot.m[i][1],
                pose.m[i][2] = root.rot.m[i][2], pose.m[i][3] = 0.0f;
            pose.m[3][0] = root.pos.x, pose.m[3][1] = root.pos.y, pose.m[3][2] = root.pos.z, pose.m[3][3] = 1;
            fades.push_back({slot.unit, 1, 1, 0.0f, pose});
        } else {
            park(unit);
        }
    }
    --active;
    slot.used = 0;
    slot.unit = UNIT_REFERENCE_NONE;
    slot.next_free = free_slot;
    free_slot = s;
}

bool UnitPool::apply(Fade &fade) {
    Unit *unit = unit_reference::dereference(fade.unit);
    if (!unit) return false;
    fade.progress = std::min(fade.progress, 1.0f);
    const float p = fade.progress;
    // With `fade_from` 0 and `fade_to` 10, progress 0.25 gives 2.5 for a fade-in and 7.5 for a
    // fade-out.
    const float value = fade.reverse ? (1.0f - p) * settings.fade_to + p * settings.fade_from
                                     : (1.0f - p) * settings.fade_from + p * settings.fade_to;
    SceneGraph &graph = unit->scene_graph;
    NodeTransform &root = graph.local[0];
    const float *axis = fade.pose.m[2], *at = fade.pose.m[3];
    if (settings.fade_method == FADE_SLIDE_Z) {
        // The point of the line through the pose along its z axis whose projection on that axis is
        // the value.
        const float length2 = dot3(axis, axis);
        // For axis (0, 0, 1), position (4, 5, 12) and value 10, s is -2 and the root lands at (4,
        // 5, 10). Dividing by the squared length keeps this right for axes not of length 1; a zero
        // axis leaves the position alone.
        const float s = length2 > 0.0f ? (value - dot3(axis, at)) / length2 : 0.0f;
        root.pos = {at[0] + axis[0] * s, at[1] + axis[1] * s, at[2] + axis[2] * s};
    } else if (settings.fade_method == FADE_SCALE) {
        for (int i = 0; i < 3; ++i)
            root.rot.m[i][0] = fade.pose.m[i][0], root.rot.m[i][1] = fade.pose.m[i][1],
            root.rot.m[i][2] = fade.pose.m[i][2];
        root.scale = {value, value, value};
    }
    if (settings.fade_method == FADE_SLIDE_Z || settings.fade_method == FADE_SCALE) graph.mark_changed(0);
    world->set_moving(unit, 1);
    return true;
}

void UnitPool::fade_step(float distance) {
    if (distance <= 0.0f || fades.empty()) return;
    // With a `fade_range` of 20, a travel of 5 adds 0.25, so a fade ends after four such steps.
    const float step = distance / settings.fade_range;
    for (u32 i = 0; i < fades.size();) {
        Fade &fade = fades[i];
        fade.progress += step;
        const bool alive = apply(fade);
        if (alive && fade.progress < 1.0f) {
            ++i;
            continue;
        }
        // Parking must come before the removal, which overwrites this entry with the last one. The
        // index then stays put so that the moved entry gets its step too.
        if (alive && fade.park) park(unit_reference::dereference(fade.unit));
        fade = fades.back();
        fades.pop_back();
    }
}

void UnitPool::unspawn_scan(const Vector3 *observers, u32 observer_count, Array<u32> &far) {
    const u32 n = slots.size();
    if (n == 0) return;
    // 90 slots give 4 per call, so a full round takes 23 calls. The count never exceeds n, so a
    // call cannot report a slot twice.
    const u32 k = n / 30 + 1;
    const float limit = settings.unspawn_distance * settings.unspawn_distance;
    for (u32 i = 0; i < k; ++i) {
        const u32 s = (scan_cursor + i) % n;
        const Slot &slot = slots[s];
        if (!slot.used) continue;
        bool is_far = true;
        for (u32 o = 0; o < observer_count && is_far; ++o) {
            const float dx = slot.position.x - observers[o].x, dy = slot.position.y - observers[o].y;
            is_far = dx * dx + dy * dy >= limit;
        }
        if (is_far) far.push_back(handle(s));
    }
    scan_cursor = (scan_cursor + k) % n;
}

} // namespace tarrowen
