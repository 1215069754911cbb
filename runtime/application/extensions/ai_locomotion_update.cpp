/*
 * Moves the AI units by one frame. ai_locomotion_update() first settles each record's
 * frame_velocity from set velocities, root motion and gravity, then turns the units, then lets the
 * movement lists carry them along: freely, over the navigation mesh or with a physics mover. These
 * steps write the root node and leave in `velocity` what the next frame starts from and what the
 * last loop clamps and sends to the game session. The order counts, as later steps overwrite or
 * read the frame_velocity left by earlier ones. Units out of range or lost from the mesh go to
 * `reported` instead.
 */
#include "application/extensions/ai_locomotion_update.h"

#include "application/extensions/extension_module_state.h"
#include "application/extensions/locomotion_math.h"
#include "application/network/game_session.h"
#include "application/network/game_session_config.h"
#include "application/unit/unit.h"
#include "engine/physics/mover.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstdio>

namespace tarrowen::extensions {

namespace {

// Null once the unit is gone; its record can outlive it until the release, so the loops test for
// it.
Unit *ai_unit(const AiLocomotionExtension &r) {
    return unit_reference::dereference(r.unit);
}

Quaternion ai_root_rotation(const Unit &unit) {
    return math::quaternion_from_matrix3x3(unit.scene_graph.local[0].rot);
}

void ai_frame_velocities(AiLocomotionTables &t) {
    for (u16 id : t.active) {
        AiLocomotionExtension &r = t.records[id];
        const u32 set = AI_WANTED_VELOCITY_SET | AI_EXTERNAL_VELOCITY_SET | AI_EXTERNAL_VELOCITY_APPLIED;
        // With no velocity set, the unit carries on with that of the last frame.
        if (!(r.flags & set)) {
            r.frame_velocity = r.velocity;
            continue;
        }
        if (r.flags & AI_WANTED_VELOCITY_SET)
            r.frame_velocity = {r.frame_velocity.x + r.external_velocity.x,
                                r.frame_velocity.y + r.external_velocity.y,
                                r.frame_velocity.z + r.external_velocity.z};
        else
            r.frame_velocity = r.external_velocity;
        // An external velocity counts for one frame and is followed by one frame of zero. Set to x
        // = 3 with no wanted velocity, it gives 3, then 0 through the APPLIED bit, and after that
        // the unit carries on from its own velocity.
        if (r.flags & AI_EXTERNAL_VELOCITY_SET) {
            r.external_velocity = {0, 0, 0};
            r.flags = (r.flags & ~AI_EXTERNAL_VELOCITY_SET) | AI_EXTERNAL_VELOCITY_APPLIED;
        } else {
            r.flags &= ~AI_EXTERNAL_VELOCITY_APPLIED;
        }
    }
}

// Steps 3.1 and 3.2; the target for the turn when `turn` is set.
void ai_root_motion(AiLocomotionTables &t, AiList list, float dt, bool turn) {
    for (u16 id : t.lists[list]) {
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit) continue;
        const LocalTransform target = root_motion_target(*unit);
        const Vector3 &p = unit->scene_graph.local[0].pos;
        const Vector3 &scale = r.animation_translation_scale;
        // The velocity that covers the way to the animated pose in one frame: from 1.0 to 1.1 in a
        // dt of 0.05 is 2. The movement steps then do the moving, so mesh and collisions still
        // apply. dt must not be zero.
        r.frame_velocity = {(target.pos.x - p.x) * (1.0f / dt) * scale.x,
                            (target.pos.y - p.y) * (1.0f / dt) * scale.y,
                            (target.pos.z - p.z) * (1.0f / dt) * scale.z};
        if (!turn) continue;
        r.wanted_rotation = root_motion_turn(
            ai_root_rotation(*unit), math::quaternion_from_matrix3x3(target.rot), r.animation_rotation_scale);
        r.flags |= AI_WANTED_ROTATION_PENDING;
    }
}

void ai_turn(AiLocomotionTables &t, float dt) {
    for (u16 id : t.active) {
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit) continue;
        if (!(r.flags & AI_WANTED_ROTATION_PENDING)) {
            const float fx = r.frame_velocity.x, fy = r.frame_velocity.y;
            // Below a flat speed of 0.1 (squared: 0.01) the direction means little and the unit
            // keeps its facing.
            if (fx * fx + fy * fy < 0.01f) continue;
            r.wanted_rotation = look_rotation_flat(fx, fy);
        }
        r.flags &= ~AI_WANTED_ROTATION_PENDING;
        Quaternion q = r.wanted_rotation;
        if (r.flags & AI_INTERPOLATED_ROTATION) {
            // The share of the turn made this frame: speed 10, modifier 1 and dt 0.03 give 0.3.
            // Above 1 the unit takes the wanted rotation outright.
            const float s = r.rotation_speed * r.rotation_speed_modifier * dt;
            if (s <= 1.0f) q = blend_shorter_arc(ai_root_rotation(*unit), r.wanted_rotation, s);
        }
        write_root_node(*unit, unit->scene_graph.local[0].pos, &q);
    }
}

void ai_modifier_blends(AiLocomotionTables &t, float now) {
    Array<u16> &list = t.lists[AI_ROTATION_BLEND];
    for (u32 i = 0; i < list.size();) {
        AiLocomotionExtension &r = t.records[list[i]];
        const float length = r.blend_end_time - r.blend_start_time;
        // A blend of no length has ended.
        const float elapsed = now - r.blend_start_time > 0.0f ? now - r.blend_start_time : 0.0f;
        const float f = length > 0.0f ? elapsed / length : 1.0f;
        if (f < 1.0f) {
            // Runs from modifier_start to 1: a start of 0.2 gives 0.6 halfway.
            r.rotation_speed_modifier = (1.0f - f) * r.modifier_start + f;
            ++i;
            continue;
        }
        r.rotation_speed_modifier = 1.0f;
        // The last member fills the hole, so i stays where it is.
        remove_from(t, AI_ROTATION_BLEND, list[i]);
    }
}

void ai_free_moves(AiLocomotionTables &t, float dt) {
    for (u16 id : t.lists[AI_FREE_MOVING]) {
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit) continue;
        const Vector3 &p = unit->scene_graph.local[0].pos;
        const Vector3 &v = r.frame_velocity;
        r.velocity = v;
        write_root_node(*unit, {p.x + dt * v.x, p.y + dt * v.y, p.z + dt * v.z}, nullptr);
    }
}

bool ai_in_list(const AiLocomotionTables &t, AiList list, u16 id) {
    for (u16 member : t.lists[list])
        if (member == id) return true;
    return false;
}

void ai_warn_no_navigation() {
    static bool warned = false;
    if (!warned)
        logging::log(LOG_WARNING, "EngineExtension",
                     "No navigation plug-in is loaded: AI units on the navigation mesh do not move");
    warned = true;
}

void ai_off_mesh(ExtensionModuleState &s, float dt) {
    AiLocomotionTables &t = *s.ai;
    Array<u16> &list = t.lists[AI_NAVMESH_OUTSIDE];
    for (u32 i = 0; i < list.size();) {
        const u16 id = list[i];
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit) {
            ++i;
            continue;
        }
        const Vector3 p = unit->scene_graph.local[0].pos;
        // Back on the mesh, the unit changes lists and ai_on_mesh() moves it in this same frame.
        // If it was being led back, its velocity is zeroed first so that the way back does not
        // carry on across the mesh.
        if (on_navmesh(s, p)) {
            remove_from(t, AI_NAVMESH_OUTSIDE, id);
            add_to(t, AI_NAVMESH_INSIDE, id);
            if (r.flags & AI_RETURNING_TO_NAVMESH) {
                r.flags &= ~AI_RETURNING_TO_NAVMESH;
                r.frame_velocity = {0, 0, 0};
            }
            continue;
        }
        ++i;
        Vector3 found;
        Vector3 moved = p;
        if (!s.navigation->inside_pos_from_outside_pos(s.navigation_world, &p.x, 1.0f, 1.0f, 5.0f, 1.0f,
                                                       nullptr, &found.x)) {
            // No mesh position was found: the unit stops, and the flag makes the final loop report
            // it.
            r.flags |= AI_NAVMESH_LOST;
            r.velocity = {0, 0, 0};
        } else if (ai_in_list(t, AI_ANIMATION_DRIVEN_LIST, id)) {
            r.flags |= AI_RETURNING_TO_NAVMESH;
            const Vector3 &v = r.frame_velocity;
            // Animation keeps supplying a frame velocity, so the unit is stepped back against it
            // instead of being led to `found`.
            moved = {p.x - dt * v.x, p.y - dt * v.y, p.z - dt * v.z};
            r.velocity = v;
        } else {
            Vector3 d = {found.x - p.x, found.y - p.y, found.z - p.z};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A unit already at the found point has no direction, and dividing by a zero length
            // would give NaN.
            d = length < 0.0001f ? Vector3{0, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
            r.flags |= AI_RETURNING_TO_NAVMESH;
            const float speed = r.return_speed;
            // The stored velocity leaves out the height, though the step below includes it. With
            // return_speed 2 and dt 0.1 the step is 0.2 long.
            r.velocity = {speed * d.x, speed * d.y, 0.0f};
            moved = {p.x + dt * speed * d.x, p.y + dt * speed * d.y, p.z + dt * speed * d.z};
        }
        write_root_node(*unit, moved, nullptr);
    }
}

void ai_on_mesh(ExtensionModuleState &s, float dt) {
    AiLocomotionTables &t = *s.ai;
    for (u16 id : t.lists[AI_NAVMESH_INSIDE]) {
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit) continue;
        const Vector3 p = unit->scene_graph.local[0].pos;
        if (std::fabs(p.x) >= 3.4028235e38f || std::fabs(p.y) >= 3.4028235e38f ||
            std::fabs(p.z) >= 3.4028235e38f) {
            if (!(r.flags & AI_BAD_POSITION_LOGGED))
                logging::log(LOG_INFO, "EngineExtension", "DAMN BAD VEC");
            r.flags |= AI_BAD_POSITION_LOGGED;
        }
        Vector3 moved;
        s.navigation->move_on_navmesh(s.navigation_world, &p.x, &r.frame_velocity.x, dt, r.traverse_logic,
                                      &moved.x);
        // The velocity asked for, not the one that `moved` amounts to.
        r.velocity = r.frame_velocity;
        write_root_node(*unit, moved, nullptr);
    }
}

void ai_mover_moves(ExtensionModuleState &s, float dt) {
    AiLocomotionTables &t = *s.ai;
    for (u16 id : t.lists[AI_MOVER_MOVING]) {
        AiLocomotionExtension &r = t.records[id];
        Unit *unit = ai_unit(r);
        if (!unit || !unit->active_mover) continue;
        Mover &mover = *unit->active_mover;
        const Vector3 &f = r.frame_velocity;
        mover.move({dt * f.x, dt * f.y, dt * f.z});
        Vector3 p = mover.position;
        // While a displacement runs, the root trails the mover and closes up linearly. With a
        // duration and remainder of 0.5, dt 0.1 and a displacement of x = 2, the remainder becomes
        // 0.4, `behind` 0.8 and the root stands 1.6 short of the mover.
        if (r.displacement_remaining > 0.0f) {
            r.displacement_remaining =
                r.displacement_remaining - dt > 0.0f ? r.displacement_remaining - dt : 0.0f;
            const float behind =
                r.displacement_duration > 0.0f ? r.displacement_remaining / r.displacement_duration : 0.0f;
            p = {p.x - behind * r.mover_displacement.x, p.y - behind * r.mover_displacement.y,
                 p.z - behind * r.mover_displacement.z};
        }
        const Vector3 &root = unit->scene_graph.local[0].pos;
        // Taken from the way the root really goes, so a blocked unit shows a lower speed.
        r.velocity.x = (p.x - root.x) * (1.0f / dt);
        r.velocity.y = (p.y - root.y) * (1.0f / dt);
        if (mover.last_move.collides_down && mover.standing_frames > 0) {
            r.flags &= ~AI_FALLING;
            r.velocity.z = 0.0f;
        } else {
            // Keeps the z asked for, so gravity goes on building up while the unit is off the
            // ground.
            r.velocity.z = f.z;
            const Vector3 &last = r.last_fall_check_position;
            const float dx = p.x - last.x, dy = p.y - last.y, dz = p.z - last.z;
            // A unit not yet falling is tested on each airborne frame; a falling one just after
            // moving more than 0.25 (squared: 0.0625) from the last test, which saves repeated
            // tests.
            if ((r.flags & AI_CHECK_FALLING) &&
                (!(r.flags & AI_FALLING) || dx * dx + dy * dy + dz * dz > 0.0625f)) {
                if (falling_test(s, mover, {p.x, p.y, p.z - 1.0f}))
                    r.flags |= AI_FALLING;
                else
                    r.flags &= ~AI_FALLING;
                r.last_fall_check_position = p;
            }
        }
        write_root_node(*unit, p, nullptr);
    }
}

bool ai_in_range(const NetworkTypeDef *type, const Vector3 &p) {
    if (!type) return true;
    const float lo = type->min(), hi = type->max();
    // Written so that NaN falls outside.
    return p.x >= lo && p.x <= hi && p.y >= lo && p.y <= hi && p.z >= lo && p.z <= hi;
}

float ai_clamp(float c, const NetworkTypeDef *type) {
    if (!type) return c;
    // NaN fails the comparison and comes out as the minimum.
    const float lo = c > type->min() ? c : type->min();
    return lo < type->max() ? lo : type->max();
}

// The first field of that name, when its values are `size` bytes (what is written from here).
u32 ai_field(const NetworkConfig &config, const NetworkObjectDef &object, u32 name_id, u32 size) {
    for (u32 i = 0; i < object.field_count; ++i)
        if (object.field_ids[i] == name_id)
            return field_size(config, config.types[object.fields[i]]) == size ? i : UINT32_MAX;
    return UINT32_MAX;
}

// Built once per update and handed to the ai_replicate() calls, so the names are not hashed again
// for each unit.
struct AiFieldIds {
    u32 position = IdString32("position").id();
    u32 rotation = IdString32("rotation").id();
    u32 yaw = IdString32("yaw_rot").id();
    u32 velocity = IdString32("velocity").id();
};

void ai_replicate(ExtensionModuleState &s, AiLocomotionExtension &r, Unit &unit, const AiFieldIds &ids) {
    const Vector3 p = unit.scene_graph.local[0].pos;
    const Vector3 v = {ai_clamp(r.velocity.x, s.velocity_type), ai_clamp(r.velocity.y, s.velocity_type),
                       ai_clamp(r.velocity.z, s.velocity_type)};
    // The clamped value is stored even when nothing is sent, so the next frame starts from a
    // velocity within range.
    r.velocity = v;
    u32 type = 0;
    // Id 0 is no game object: the unit moves unreplicated.
    if (!s.session || r.game_object_id == 0 || !s.session->game_object_data(r.game_object_id, type)) return;
    const NetworkConfig &config = s.session->config();
    const NetworkObjectDef &object = config.objects[type];
    const Quaternion q = ai_root_rotation(unit);
    // Fields the type lacks, or holds with values of another size, are skipped.
    s.session->set_game_object_field(r.game_object_id, ai_field(config, object, ids.position, sizeof p), &p);
    if (r.flags & AI_SEND_FULL_ROTATION) {
        s.session->set_game_object_field(r.game_object_id, ai_field(config, object, ids.rotation, sizeof q),
                                         &q);
    } else {
        const float yaw = quaternion_yaw(q);
        s.session->set_game_object_field(r.game_object_id, ai_field(config, object, ids.yaw, sizeof yaw),
                                         &yaw);
    }
    s.session->set_game_object_field(r.game_object_id, ai_field(config, object, ids.velocity, sizeof v), &v);
}

} // namespace

void ai_locomotion_update(ExtensionModuleState &s, float t, float dt, Array<UnitReference> &reported) {
    AiLocomotionTables &tables = *s.ai;
    // Comes first, before the loops below walk the lists.
    release_step(tables);
    ai_frame_velocities(tables);
    ai_root_motion(tables, AI_ANIMATION_DRIVEN_LIST, dt, true);
    ai_root_motion(tables, AI_ANIMATION_TRANSLATION_DRIVEN_LIST, dt, false);
    for (u16 id : tables.lists[AI_GRAVITY]) {
        AiLocomotionExtension &r = tables.records[id];
        // Replaces the z that root motion or a set velocity gave, so it has to follow them. From
        // rest, gravity 10 and dt 0.1 give -1, then -2, as the movement step stores the result in
        // `velocity`.
        r.frame_velocity.z = r.velocity.z - dt * r.gravity;
    }
    ai_turn(tables, dt);
    ai_modifier_blends(tables, t);
    ai_free_moves(tables, dt);
    if (s.navigation) {
        ai_off_mesh(s, dt);
        ai_on_mesh(s, dt);
    } else if (tables.lists[AI_NAVMESH_OUTSIDE].size() || tables.lists[AI_NAVMESH_INSIDE].size()) {
        ai_warn_no_navigation();
    }
    ai_mover_moves(s, dt);
    const AiFieldIds ids;
    for (u16 id : tables.active) {
        AiLocomotionExtension &r = tables.records[id];
        // A wanted velocity is good for one frame and has to be set anew for the next.
        r.flags &= ~AI_WANTED_VELOCITY_SET;
        Unit *unit = ai_unit(r);
        if (!unit) continue;
        if (!ai_in_range(s.position_type, unit->scene_graph.local[0].pos) || (r.flags & AI_NAVMESH_LOST)) {
            reported.push_back(r.unit);
            continue;
        }
        ai_replicate(s, r, *unit, ids);
        // A mover that does not drive the unit is kept at the root, ready for a change to mover
        // movement.
        if (unit->active_mover && !r.in(AI_MOVER_MOVING)) {
            unit->active_mover->set_position(unit->scene_graph.local[0].pos);
        }
    }
}

} // namespace tarrowen::extensions
