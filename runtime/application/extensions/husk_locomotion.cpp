/*
 * Moves husks each frame, either after the values of a network game object or by their own
 * animation's root motion. The network path reads a sample from the object's bytes, smooths it in
 * husk_follow and writes the root node. The local path turns root motion into a velocity, moves
 * over the navigation mesh or with the mover, and resets the smoothing record to the pose reached.
 * Because both paths share that record, a husk can switch to the network path and go on from where
 * it stands.
 */
#include "application/extensions/husk_locomotion.h"

#include "application/extensions/extension_module_state.h"
#include "application/extensions/locomotion_math.h"
#include "application/network/game_session.h"
#include "application/network/game_session_config.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/physics/mover.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarrowen::extensions {

// The names are hashed on every call; husk_step takes the ids as an argument, so one result can
// serve many husks.
HuskFieldIds husk_field_ids() {
    return {IdString32("position").id(), IdString32("rotation").id(), IdString32("yaw_rot").id(),
            IdString32("velocity").id(), IdString32("has_teleported").id()};
}

namespace {

// The first field of that name, when its values are `size` bytes; none otherwise.
const u8 *husk_field(const NetworkConfig &config, const NetworkObjectDef &object, const u8 *data, u32 name_id,
                     u32 size) {
    for (u32 i = 0; i < object.field_count; ++i) {
        if (object.field_ids[i] != name_id) continue;
        // A field of another size counts as absent, which keeps the fixed-size copies in
        // husk_read_object within the field.
        if (field_size(config, config.types[object.fields[i]]) != size) return nullptr;
        // The offset is the size of the fields before it: after fields of 4 and 12 bytes it is 16.
        return data + fields_size(config, object.fields, i);
    }
    return nullptr;
}

bool husk_read_object(GameSession &session, const HuskLocomotionExtension &h, const HuskFieldIds &ids,
                      HuskNetworkSample &out) {
    u32 type = 0;
    const u8 *data = session.game_object_exists(h.game_object_id)
                         ? static_cast<const u8 *>(session.game_object_data(h.game_object_id, type))
                         : nullptr;
    // The type index is filled in along with the data, so it may be used for the object definition
    // only after this test.
    if (!data) return false;
    const NetworkConfig &config = session.config();
    const NetworkObjectDef &object = config.objects[type];
    const u8 *p = husk_field(config, object, data, ids.position, sizeof(Vector3));
    const u8 *r = h.full_rotation ? husk_field(config, object, data, ids.rotation, sizeof(Quaternion))
                                  : husk_field(config, object, data, ids.yaw, sizeof(float));
    const u8 *v = husk_field(config, object, data, ids.velocity, sizeof(Vector3));
    const u8 *c = husk_field(config, object, data, ids.teleported, sizeof(u32));
    out.has_position = p != nullptr;
    out.has_rotation = r != nullptr;
    out.has_velocity = v != nullptr;
    out.has_teleported = c != nullptr;
    // Copying with memcpy needs no alignment of the source bytes for the value's type.
    if (p) memcpy(&out.position, p, sizeof(Vector3));
    if (r && h.full_rotation) memcpy(&out.rotation, r, sizeof(Quaternion));
    if (r && !h.full_rotation) {
        float a;
        memcpy(&a, r, sizeof a);
        // A turn by the yaw angle, in radians, about the z axis: a quarter turn gives z and w of
        // about 0.707.
        out.rotation = {0.0f, 0.0f, std::sin(a / 2), std::cos(a / 2)};
    }
    // Velocity gets a default because husk_follow reads it without looking at its flag. Rotation
    // and teleport count stay unset when absent, so their flags must be tested first.
    out.velocity = {0, 0, 0};
    if (v) memcpy(&out.velocity, v, sizeof(Vector3));
    if (c) memcpy(&out.teleported, c, sizeof(u32));
    return out.has_position;
}

void husk_warn_once(HuskLocomotionExtension &h, const Unit &unit, const char *what) {
    // One flag serves every warning of the husk, so the first one given silences the others.
    if (h.warned) return;
    h.warned = true;
    char text[256];
    snprintf(text, sizeof(text), "Husk `%s` %s", id_names::text(unit.resource->name), what);
    logging::log(LOG_WARNING, "EngineExtension", text);
}

Vector3 husk_clamped(const HuskLocomotionExtension &h, Vector3 p) {
    if (!h.constrained) return p;
    float *c = &p.x;
    const float *lo = &h.constraint_min.x, *hi = &h.constraint_max.x;
    // Each axis is clamped by itself through a pointer to x, which relies on x, y and z lying next
    // to each other.
    for (u32 i = 0; i < 3; ++i)
        c[i] = c[i] < lo[i] ? lo[i] : (c[i] > hi[i] ? hi[i] : c[i]);
    return p;
}

void husk_set_speed(const HuskLocomotionExtension &h, Unit &unit, const Vector3 &v) {
    AnimationStateMachine *machine = unit.animation_state_machine;
    if (!machine || h.speed_variable >= machine->variables.size()) return;
    // Only horizontal speed counts: a velocity of (3, 4, 7) gives 5.
    machine->variables[h.speed_variable] = std::sqrt(v.x * v.x + v.y * v.y);
}

} // namespace

HuskPose husk_follow(HuskLocomotionExtension &h, const HuskNetworkSample &o, const Quaternion &current,
                     float dt) {
    Vector3 v = o.velocity;
    // Compares squared length, so speeds below about 0.052 count as standing still and do not make
    // the husk creep.
    if (v.x * v.x + v.y * v.y + v.z * v.z < 0.00275f) v = {0, 0, 0};
    const Vector3 n = o.position;
    Vector3 p;
    // Any change of the count is a teleport. The husk jumps straight to the new position and its
    // offsets are dropped, so it does not slide across the gap.
    if (o.has_teleported && o.teleported != h.teleport_count) {
        h.base_position = n;
        h.error_offset = h.extrapolation_offset = {0, 0, 0};
        h.teleport_count = o.teleported;
        h.time_since_base = 0.0f;
        p = n;
    } else {
        h.velocity = v;
        const Vector3 e = {h.extrapolation_offset.x + dt * v.x, h.extrapolation_offset.y + dt * v.y,
                           h.extrapolation_offset.z + dt * v.z};
        const float s = h.time_since_base + dt;
        // The share of the old error already removed; it reaches 1 after 0.1 seconds.
        const float b = 10.0f * s < 1.0f ? 10.0f * s : 1.0f;
        const Vector3 &base = h.base_position, &err = h.error_offset;
        // With base 2, extrapolation 0.1, error 0.4 and 0.05 seconds passed, half the error is
        // left and the result is 2.3. The references point into the record, so this must come
        // before the record is changed below.
        p = {base.x + e.x + (1 - b) * err.x, base.y + e.y + (1 - b) * err.y, base.z + e.z + (1 - b) * err.z};
        const float dx = n.x - base.x, dy = n.y - base.y, dz = n.z - base.z;
        // A sample more than 0.01 from the base counts as a new position.
        if (dx * dx + dy * dy + dz * dz > 0.0001f) {
            h.base_position = n;
            h.time_since_base = 0.0f;
            // The error is what separates the shown position from the new base, so nothing jumps:
            // shown at 2.3 with a new base of 2.5, it is -0.2 and fades out from there.
            h.error_offset = {p.x - n.x, p.y - n.y, p.z - n.z};
            h.extrapolation_offset = {0, 0, 0};
        } else {
            h.time_since_base = s;
            h.extrapolation_offset = e;
        }
    }
    // The turn towards the sample covers a quarter of the way at 60 frames a second and all of it
    // once a frame lasts 1/15 second.
    const float w = 15.0f * dt < 1.0f ? 15.0f * dt : 1.0f;
    // Only the returned position is clamped; the record keeps its unclamped base and offsets.
    return {husk_clamped(h, p), o.has_rotation ? blend_shorter_arc(current, o.rotation, w) : current, v};
}

namespace {

HuskStep husk_network_driven(HuskLocomotionExtension &h, Unit &unit, GameSession &session, float dt,
                             const HuskFieldIds &ids, Vector3 &velocity) {
    HuskNetworkSample o;
    if (!husk_read_object(session, h, ids, o)) {
        husk_warn_once(h, unit, "has no game object with a \"position\": it keeps its last pose");
        // The last stored velocity is still reported, although the pose and the speed variable are
        // left alone.
        velocity = h.velocity;
        return HUSK_KEPT;
    }
    const HuskPose pose =
        husk_follow(h, o, math::quaternion_from_matrix3x3(unit.scene_graph.local[0].rot), dt);
    write_root_node(unit, pose.position, &pose.rotation);
    husk_set_speed(h, unit, pose.velocity);
    velocity = pose.velocity;
    return HUSK_MOVED;
}

HuskStep husk_locally_driven(ExtensionModuleState &s, HuskLocomotionExtension &h, Unit &unit,
                             GameSession &session, float dt, const HuskFieldIds &ids, Vector3 &velocity) {
    // Returns before anything is changed, the velocity output included, so the caller must not
    // read that after this result.
    if (!unit.animation_blender || unit.animation_blender->root_mode != 0) return HUSK_ROOT_MODE_BAD;
    const LocalTransform target = root_motion_target(unit);
    const LocalTransform &root = unit.scene_graph.local[0];
    const Vector3 position = root.pos;
    const Quaternion current = math::quaternion_from_matrix3x3(root.rot);
    Quaternion q =
        root_motion_turn(current, math::quaternion_from_matrix3x3(target.rot), h.animation_rotation_scale);
    if (h.network_driven_rotation) {
        HuskNetworkSample o;
        // When the rotation cannot be read the husk keeps its current one; the root motion's turn
        // is not used instead.
        q = husk_read_object(session, h, ids, o) && o.has_rotation ? o.rotation : current;
    }
    const Vector3 &scale = h.animation_translation_scale;
    // Turns the frame's root motion into a velocity, so dt must be above 0. A step of 0.1 in 0.05
    // seconds at scale 0.5 gives 1.
    Vector3 u = {(target.pos.x - position.x) * (1.0f / dt) * scale.x,
                 (target.pos.y - position.y) * (1.0f / dt) * scale.y,
                 (target.pos.z - position.z) * (1.0f / dt) * scale.z};
    // Starts at the current position, so a husk without a navigation plug-in stays in place.
    Vector3 moved = position;
    if (!h.affected_by_gravity || !unit.active_mover) {
        if (s.navigation)
            s.navigation->move_on_navmesh(s.navigation_world, &position.x, &u.x, dt, h.traverse_logic,
                                          &moved.x);
        else
            husk_warn_once(h, unit, "moves by root motion but no navigation plug-in is loaded: it stays");
    } else {
        Mover &mover = *unit.active_mover;
        // Falling speed builds on the velocity stored last frame and replaces the root motion's
        // vertical part: from rest with dt 0.1 it is -0.982, then -1.964.
        u.z = h.velocity.z - dt * 9.82f;
        mover.move({dt * u.x, dt * u.y, dt * u.z});
        moved = mover.position;
        // Horizontal velocity is measured from the distance really covered, so a husk held back by
        // an obstacle reports its lower speed.
        u.x = (moved.x - position.x) * (1.0f / dt);
        u.y = (moved.y - position.y) * (1.0f / dt);
        // Standing on ground clears the fall speed, which would otherwise keep growing from frame
        // to frame.
        if (mover.last_move.collides_down && mover.standing_frames > 0) u.z = 0.0f;
    }
    moved = husk_clamped(h, moved);
    write_root_node(unit, moved, &q);
    h.velocity = u;
    // The clamped position becomes the new base with no offsets, as if a sample had just arrived
    // there.
    h.base_position = moved;
    h.time_since_base = 0.0f;
    h.error_offset = h.extrapolation_offset = {0, 0, 0};
    // The clamp or the navigation move may have left the mover elsewhere, so it is put back at the
    // root node's position.
    if (unit.active_mover) unit.active_mover->set_position(moved);
    husk_set_speed(h, unit, u);
    velocity = u;
    return HUSK_MOVED;
}

} // namespace

HuskStep husk_step(ExtensionModuleState &s, HuskLocomotionExtension &h, Unit &unit, GameSession &session,
                   float dt, const HuskFieldIds &ids, Vector3 &velocity) {
    if (h.network_driven) return husk_network_driven(h, unit, session, dt, ids, velocity);
    return husk_locally_driven(s, h, unit, session, dt, ids, velocity);
}

} // namespace tarrowen::extensions
