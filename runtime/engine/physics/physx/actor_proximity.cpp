/*
 * Keeps groups of actors out of scene queries until something comes near them. Callers commit
 * shapes during the frame; update_actor_proximity then switches each linked group on when its
 * centre lies in one of them and off otherwise, and clears the shapes. The prepare functions
 * switch further groups on ahead of a query, and those last until an update finds no shape around
 * them. A group's `committed` tells which state it was last put in, so flags are written at
 * changes only.
 */
#include "engine/physics/actor.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/debug_drawing.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/renderer/line_object.h"
#include "foundation/memory/memory_globals.h"

#include <math.h>

namespace tarrowen {

namespace {

using memory_globals::NewDeleteTrapOff;

enum : u32 {
    RED = 0xFFFF0000,
    YELLOW = 0xFFFFFF00,
    GREEN = 0xFF00FF00,
    CYAN = 0xFF00FFFF,
    MAGENTA = 0xFFFF00FF,
    DEBUG_GROUPS = 1, // proximity debug bits
    DEBUG_ACTORS = 2,
};

// Where a group's centre lies from a point: squared distance, distance, and the cosine between the
// direction and the way to the centre (0 when the centre is at the point).
struct Bearing {
    float d2, distance, dot;
};

// `direction` must have unit length for dot to be a cosine. For a centre at (3, 0, 4), a point at
// the origin and direction (0, 0, 1), d2 is 25, distance 5 and dot 0.8.
Bearing bearing(const Vector3 &center, const Vector3 &from, const Vector3 &direction) {
    const Vector3 v = {center.x - from.x, center.y - from.y, center.z - from.z};
    Bearing b;
    b.d2 = v.x * v.x + v.y * v.y + v.z * v.z;
    b.distance = sqrtf(b.d2);
    b.dot = 0.0f;
    if (b.distance >= 0.0001f)
        b.dot = (direction.x * v.x + direction.y * v.y + direction.z * v.z) / b.distance;
    return b;
}

// The cone widened by the angle the group's sphere spans as seen from the apex.
float widened_cone(const Bearing &b, float radius_squared, float angle) {
    // At distance 4 with a radius of 3 this is acos(4 / 5), about 0.64 radians, plus the angle.
    return acosf(b.distance / sqrtf(b.d2 + radius_squared)) + angle;
}

} // namespace

Vector3 PhysxPhysicsWorld::group_center(const ProximityGroup &group) const {
    const physx::PxVec3 p = group.owner->px_actor->getGlobalPose().p;
    return {p.x, p.y, p.z};
}

// Actors that already answer queries are left alone. The others get a kinematic sync as well as
// their flag, with teleport_pending set first so that the sync can see it.
void PhysxPhysicsWorld::make_visible_by_proximity(Actor &actor) {
    if (!actor.shape_flags || actor.scene_query_enabled) return;
    actor.set_scene_query_enabled(true);
    actor.proximity_queries_enabled = 1;
    actor.teleport_pending = 1;
    sync_kinematic(actor);
}

void PhysxPhysicsWorld::commit_group(ProximityGroup &group) {
    for (Actor *a : group.actors)
        make_visible_by_proximity(*a);
    group.committed = 1;
}

// New groups go to the front, so walks meet the newest first. The links live inside the group: it
// must stay allocated until removed, and must not be added while linked.
void PhysxPhysicsWorld::add_actor_proximity_group(ProximityGroup *group) {
    ScopedLock guard(world_lock);
    group->previous = nullptr;
    group->next = proximity_first;
    if (proximity_first)
        proximity_first->previous = group;
    else
        proximity_last = group;
    proximity_first = group;
}

void PhysxPhysicsWorld::remove_actor_proximity_group(ProximityGroup *group) {
    ScopedLock guard(world_lock);
    if (!group->previous && proximity_first != group) return; // not linked
    (group->previous ? group->previous->next : proximity_first) = group->next;
    (group->next ? group->next->previous : proximity_last) = group->previous;
    // Cleared links are what the test above recognises, so removing a group twice does nothing.
    group->previous = group->next = nullptr;
}

void PhysxPhysicsWorld::commit_actor_proximity_shape(const Vector3 &position, const Vector3 &direction,
                                                     float reach, float cone_angle, bool directional) {
    const float length =
        sqrtf(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    Vector3 unit = {0, 0, 0};
    // A direction too short to normalise stays zero; its dot is then 0 for any centre, so such a
    // shape faces all ways even when directional.
    if (length >= 0.0001f) unit = {direction.x / length, direction.y / length, direction.z / length};
    proximity_shapes.push_back({position, unit, reach, cone_angle, u8(directional)});
}

void PhysxPhysicsWorld::update_actor_proximity() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    const u32 debug = sdk->proximity_debug;
    for (ProximityGroup *g = proximity_first; g; g = g->next) {
        const Vector3 center = group_center(*g);
        bool inside = false, near = false;
        for (u32 i = 0; i < proximity_shapes.size() && !inside; ++i) {
            const ProximityShape &s = proximity_shapes[i];
            const Bearing b = bearing(center, s.position, s.direction);
            const bool facing = b.dot >= 0.0f || !s.directional;
            // `reach` is a squared distance: 25 takes in centres up to 5 away. The group's own
            // radius does not count.
            inside = facing && s.reach >= b.d2;
            // `near` feeds the debug colour alone. It also covers a centre within reach but behind
            // a directional shape.
            near = near || s.reach >= b.d2 ||
                   ((debug & DEBUG_GROUPS) && s.cone_angle != 0.0f && facing && !inside &&
                    b.dot >= cosf(widened_cone(b, g->radius_squared, s.cone_angle)));
            if (debug & DEBUG_GROUPS) lines[0]->add_sphere(MAGENTA, s.position, sqrtf(s.reach), 8, 2);
        }
        if (debug & DEBUG_GROUPS) {
            if (inside)
                g->debug_flags |= ProximityGroup::DEBUG_INSIDE;
            else if (near)
                g->debug_flags |= ProximityGroup::DEBUG_NEAR;
            draw_proximity(*g);
        }
        // A group switched on by a prepare call is switched off here if no shape holds its centre.
        if (u8(inside) != g->committed) {
            for (Actor *a : g->actors) {
                if (!a->shape_flags) continue;
                a->set_scene_query_enabled(inside);
                a->proximity_queries_enabled = inside;
            }
            g->committed = inside;
        }
        if (!(debug & DEBUG_ACTORS)) continue;
        for (Actor *a : g->actors) {
            physx::PxShape *shape = a->shape_flags ? a->px_actor->shapeAt(0) : nullptr;
            if (!shape) continue;
            // Red marks actors that proximity has not switched on, cyan those it has switched on
            // but whose query flag is off.
            const u32 colour = !a->proximity_queries_enabled ? RED : a->scene_query_enabled ? GREEN : CYAN;
            debug_draw_shape(*shape, colour, *lines[0], debug_view);
        }
    }
    // The shapes hold for this pass only; the next frame commits its own.
    proximity_shapes.clear();
}

void PhysxPhysicsWorld::draw_proximity(ProximityGroup &group) {
    const u32 colour = group.debug_flags & ProximityGroup::DEBUG_INSIDE ? RED
                       : group.debug_flags & ProximityGroup::DEBUG_NEAR ? YELLOW
                                                                        : GREEN;
    lines[0]->add_sphere(colour, group_center(group), sqrtf(group.radius_squared), 8, 2);
    group.debug_flags = 0;
}

void PhysxPhysicsWorld::prepare_actors_for_raycast(const Vector3 &origin, const Vector3 &direction,
                                                   float near_squared, float cone_angle) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (ProximityGroup *g = proximity_first; g; g = g->next) {
        if (g->committed) continue;
        const Bearing b = bearing(group_center(*g), origin, direction);
        bool inside = b.dot >= 0.0f;
        // Within the near distance, lying in the front half-space is enough. Farther out the cone
        // decides: a radius of 3 at distance 4 with a cone of 0.1 widens to about 0.744 radians,
        // so the dot must reach about 0.736.
        if (inside && b.d2 > near_squared)
            inside = b.dot >= cosf(widened_cone(b, g->radius_squared, cone_angle));
        if (!inside) continue;
        if (sdk->proximity_debug & DEBUG_GROUPS) g->debug_flags |= ProximityGroup::DEBUG_NEAR;
        commit_group(*g);
    }
}

void PhysxPhysicsWorld::prepare_actors_for_overlap(const Vector3 &center, float radius_squared) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (ProximityGroup *g = proximity_first; g; g = g->next) {
        if (g->committed) continue;
        // The group's own radius is not added.
        if (bearing(group_center(*g), center, {0, 0, 0}).d2 > radius_squared) continue;
        if (sdk->proximity_debug & DEBUG_GROUPS) g->debug_flags |= ProximityGroup::DEBUG_NEAR;
        commit_group(*g);
    }
}

void PhysxPhysicsWorld::commit_actor_proximity_group(ProximityGroup *group) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (!group->committed) commit_group(*group);
}

void PhysxPhysicsWorld::commit_all_actor_proximity_groups() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // Every shape takes its own query flag back; the actors stay where they are.
    for (ProximityGroup *g = proximity_first; g; g = g->next) {
        if (g->committed) continue;
        for (Actor *a : g->actors) {
            if (!a->shape_flags) continue;
            a->set_scene_query_enabled(true);
            a->proximity_queries_enabled = 1;
        }
        g->committed = 1;
    }
}

Unit *PhysxPhysicsWorld::find_best_unit_in_cone(const Vector3 &origin, const Vector3 &direction,
                                                float range_squared, float angle, float distance_weight,
                                                float angle_weight) {
    // Starting at 0 means a group must score above 0 to be chosen; if none does, the result is
    // null.
    float best = 0.0f;
    Unit *result = nullptr;
    for (ProximityGroup *g = proximity_first; g; g = g->next) {
        const Bearing b = bearing(group_center(*g), origin, direction);
        if (b.dot < 0.0f || b.d2 > range_squared) continue;
        const float x = widened_cone(b, g->radius_squared, angle);
        if (b.dot < cosf(x)) continue;
        // Distance scores 1 at the origin and 0 at full range, angle 1 on the axis and 0 at the
        // widened edge. With range_squared 100, d2 25, dot 1 and both weights 1 the score is 0.5 +
        // 1 = 1.5. The fminf keeps a dot rounded above 1 from making acosf return NaN.
        const float score = (1.0f - sqrtf(b.d2 / range_squared)) * distance_weight +
                            (1.0f - acosf(fminf(b.dot, 1.0f)) / x) * angle_weight;
        // Ties keep the earlier group.
        if (score > best) {
            best = score;
            result = g->owner->unit;
        }
    }
    return result;
}

} // namespace tarrowen
