/*
 * Creates, tracks and destroys a unit's physics objects: actors, joints, movers, a vehicle, the
 * hit-box set and the proximity group. An actor index counts the resource's actors first and the
 * physics scene's after them, and a null slot in the actors array is an actor not made at present.
 * enable_physics builds in dependency order, actors before the vehicle and joints that refer to
 * them, and destroy_physics_objects takes them down. In between, actors and joints come and go by
 * index or name, and simulated_actors must follow, because apply_actor_poses walks that list to
 * bring body poses into the scene graph.
 */
#include "application/script/lua_environment.h"
#include "application/unit/unit.h"
#include "application/unit/unit_physics_records.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/mover.h"
#include "engine/physics/physics_joint_desc.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/proximity_group.h"
#include "engine/physics/unit_hit_box_set.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cfloat>
#include <cstring>

namespace tarrowen {

namespace {

// The squared distance between two quaternions as rotations: q and -q are the same rotation, and
// the matrix conversion may answer either sign.
float rotation_distance(const Quaternion &a, const Quaternion &b) {
    // For a = (0, 0, 0, 1) and b = (0, 0, 0, -1), same sums to 4 and opposite to 0, so the answer
    // is 0: one rotation written two ways.
    float same = 0, opposite = 0;
    const float x[4] = {a.x, a.y, a.z, a.w}, y[4] = {b.x, b.y, b.z, b.w};
    for (u32 i = 0; i < 4; ++i) {
        same += (x[i] - y[i]) * (x[i] - y[i]);
        opposite += (x[i] + y[i]) * (x[i] + y[i]);
    }
    return same < opposite ? same : opposite;
}

void warn_missing_node(u32 actor, IdString64 resource, u32 node) {
    logging::log(
        LOG_WARNING, "Unit",
        temp_printf("Actor `%s` in unit `%s` cannot be created because it is connected to the scene graph "
                    "node `%s` which doesn't exist",
                    IdString32(actor).to_string(), resource.to_string(), IdString32(node).to_string()));
}

// The static lives as long as the program, so callers can bind one reference either to this or to
// a scene graph matrix. It replaces the root pose when the scene graph has no nodes.
const Matrix4x4 &identity() {
    static const Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return m;
}

// Moves a joint frame into the frame `pose` (the world's side of a joint): the axes by its
// rotation rows, the position with its translation too.
void to_frame(const Matrix4x4 &pose, float x_axis[3], float y_axis[3], float position[3]) {
    // Vectors are rows multiplied from the left, with the translation in row 3. Under a pose that
    // only moves by (5, 0, 0), position (1, 0, 0) becomes (6, 0, 0) while axis (1, 0, 0) stays.
    // The result is built in r because each component needs all three old values of v.
    const auto transform = [&pose](float v[3], bool point) {
        float r[3];
        for (u32 c = 0; c < 3; ++c)
            r[c] = v[0] * pose.m[0][c] + v[1] * pose.m[1][c] + v[2] * pose.m[2][c] +
                   (point ? pose.m[3][c] : 0.0f);
        memcpy(v, r, sizeof r);
    };
    transform(x_axis, false);
    transform(y_axis, false);
    transform(position, true);
}

// The first and the second side's frame of a joint, moved into the frame `pose`.
void transform_frame_a(PhysicsJointDesc &j, const Matrix4x4 &pose) {
    to_frame(pose, j.first_x_axis, j.first_y_axis, j.first_position);
}
void transform_frame_b(PhysicsJointDesc &j, const Matrix4x4 &pose) {
    to_frame(pose, j.second_x_axis, j.second_y_axis, j.second_position);
}

} // namespace

// A world without a physics world gives units no physics objects.
static PhysxPhysicsWorld *physics_of(const World *world) {
    return world ? world->physics_world : nullptr;
}

// Without current physics properties no template can be looked up, and the answer is false.
bool Unit::has_dynamic_template(const ActorResource &actor) {
    const PhysicsProperties *properties = physics_properties::current();
    return properties &&
           (properties->actor_template(IdString32(actor.actor_template)).flags & ActorTemplate::DYNAMIC);
}

// A physics-scene actor of the unit: made at spawn when bit 0 of its flags says so.
static bool scene_actor_at_spawn(const Unit &unit, u32 extra) {
    return unit.physics_scene.actor_word(extra, physics_scene::ACTOR_FLAGS) & 1;
}

// Makes the actor for an index but does not store it: the caller puts the result in the actors
// slot. With 3 resource actors, index 4 is physics scene actor 1. Null comes back without a
// physics world, for an index past both groups, for a missing node, or when the physics world
// makes nothing.
Actor *Unit::make_actor(u32 index) {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics) return nullptr;
    const u32 resource_actors = resource->actors.size();
    if (index >= resource_actors) {
        const u32 extra = index - resource_actors;
        if (extra >= extra_actor_count) return nullptr;
        const u32 node = physics_scene.actor_word(extra, physics_scene::ACTOR_NODE);
        // The scene actor is created from the scene graph as a whole, so its node is looked up
        // here only to refuse and report a missing one.
        if (find_node(node) < 0) {
            warn_missing_node(physics_scene.actor_word(extra, physics_scene::ACTOR_NAME), resource->name,
                              node);
            return nullptr;
        }
        return physics->create_scene_actor(physics_scene, extra, scene_graph, level, this);
    }
    const ActorResource &a = *resource->actors[index];
    const i32 node = find_node(a.node);
    if (node < 0) {
        // The physics world relies on this check.
        warn_missing_node(a.name, resource->name, a.node);
        return nullptr;
    }
    ActorDesc desc(*allocator);
    a.make_actor_desc(desc);
    const u32 actor_name = a.name;
    const IdString64 resource_name = resource->name;
    // The owner word names the resource actor the physics actor was made from.
    Actor *made = physics->create_actor(desc, make_new<ResourceActorShapeFlags>(physics->allocator(), a),
                                        scene_graph.world[node], const_cast<ActorResource *>(&a), this,
                                        &actor_name, &resource_name);
    if (!made) return nullptr;
    // The node index is kept on the actor so that later steps, such as apply_actor_poses and the
    // velocity in create_actor, reach the node without another search by name.
    made->scene_graph = &scene_graph;
    made->node = u32(node);
    return made;
}

// Builds everything the resource marks for spawn; the rest keeps a null slot and can be made later
// by index. The order matters: the hit-box set, vehicle and joints look up actors in the array, so
// the actors must be made first.
void Unit::enable_physics() {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics) return;
    const u32 resource_actors = resource->actors.size();
    // The physics scene's actors come after the resource's.
    extra_actor_count = 0;
    if (!resource->physics_scene.empty()) {
        // Scene data that is still there is used again instead of being created a second time.
        if (!physics_scene.data)
            physics->create_physics_scene(physics_scene, resource->physics_scene.data(),
                                          resource->physics_scene.size(), resource->name);
        // The count must be set before the loop below, since make_actor refuses scene indices at
        // or beyond it.
        extra_actor_count = physics_scene.actor_count();
    }
    actors.resize(resource_actors + extra_actor_count);
    for (u32 i = 0; i < actors.size(); ++i) {
        const bool at_spawn = i < resource_actors ? resource->actors[i]->flag != 0
                                                  : scene_actor_at_spawn(*this, i - resource_actors);
        actors[i] = at_spawn ? make_actor(i) : nullptr;
    }
    update_simulated_actors();

    const UnitBox b = box();
    // Half the height of the box: z from -1 to 3 gives 2. An empty box has its limits reversed and
    // would still give a positive number here, which is why the next line resets it.
    hit_box_radius = (b.max.z > b.min.z ? b.max.z - b.min.z : b.min.z - b.max.z) * 0.5f;
    if (!(b.max.z >= b.min.z)) hit_box_radius = 0.0f; // no meshes: the box is empty

    static const u32 C_AFRO = IdString32("c_afro").id();
    static const u32 AI_AFRO = IdString32("ai_afro").id();
    static const u32 ENEMY_HIT_BOX = IdString32("enemy_hit_box").id();
    const auto first_template = [](const ActorResource &a) {
        return a.shapes.empty() ? 0u : a.shapes[0].shape_template;
    };
    // The first resource actor that was made, is flagged for spawn and matches both the name and
    // the template of its first shape becomes the main one. Creating the set ends the search, so a
    // unit gets at most one.
    for (u32 i = 0; i < resource_actors && !hit_box_set; ++i) {
        const ActorResource &a = *resource->actors[i];
        if (!actors[i] || !a.flag || a.name != C_AFRO || first_template(a) != AI_AFRO) continue;
        hit_box_set = make_new<UnitHitBoxSet>(*allocator, *allocator);
        hit_box_set->main = actors[i];
        hit_box_set->radius_squared = hit_box_radius * hit_box_radius;
        // The search starts again from 0, so matching actors listed before the main one are
        // collected too.
        for (u32 j = 0; j < resource_actors; ++j)
            if (j != i && actors[j] && resource->actors[j]->flag &&
                first_template(*resource->actors[j]) == ENEMY_HIT_BOX)
                hit_box_set->others.push_back(actors[j]);
    }
    // The flag prevents a second registration and tells disable_physics whether there is one to
    // undo.
    if (hit_box_set && !hit_box_set_registered) {
        physics->register_hit_box_set(hit_box_set);
        hit_box_set_registered = 1;
    }

    // A unit has at most one vehicle: a list of any other length is ignored.
    if (resource->vehicles.size() == 1 && resource->vehicles[0]->created_at_spawn)
        vehicle = create_vehicle(*resource->vehicles[0]);

    joints.resize(resource->joints.size());
    for (u32 i = 0; i < joints.size(); ++i) {
        // create_joint reads the slot to see whether a joint is already there, so it has to be
        // null before the call.
        joints[i] = nullptr;
        if (resource->joints[i].flag) create_joint(i);
    }

    const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
    for (const MoverDesc &m : resource->movers)
        movers.push_back(physics->create_mover(m, {root.m[3][0], root.m[3][1], root.m[3][2]}, this));
    // The first mover in the resource is the active one at the start; the others exist but stay
    // off the world's active list until set_mover picks them.
    if (!movers.empty()) set_mover(movers[0]);
    // New bodies start awake without a wake report: the unit follows them from their first step.
    if (needs_update() & UNIT_NEEDS_PHYSICS_UPDATE) world->add_awake_unit(this);
}

// Gathers the unit's made actors into one group and hides them from scene queries. A second call
// while a group exists does nothing, so enable_physics has to come first for there to be actors to
// gather.
void Unit::enable_proximity() {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics || proximity) return;
    ProximityGroup *group = make_new<ProximityGroup>(*allocator, *allocator);
    // Actors without shape flags stay out of the group and keep their scene queries as they are.
    for (Actor *a : actors)
        if (a && a->shape_flags) group->actors.push_back(a);
    if (group->actors.empty()) {
        make_delete(*allocator, group); // nothing to track, nowhere to centre it
        return;
    }
    group->owner = group->actors[0];
    // A sphere through the corners of the unit's box.
    const UnitBox b = box();
    // The squared radius is a quarter of the squared diagonal: a box of 2 by 4 by 4 has 36, which
    // gives 9, a radius of 3. An empty box fails the test and the group keeps the radius it was
    // constructed with.
    if (b.min.x <= b.max.x) {
        const Vector3 d = {b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
        group->radius_squared = (d.x * d.x + d.y * d.y + d.z * d.z) * 0.25f;
    }
    // Linked groups start uncommitted: their actors stay hidden until a proximity shape finds them.
    for (Actor *a : group->actors) {
        a->set_scene_query_enabled(false);
        a->proximity_queries_enabled = 0;
    }
    physics->add_actor_proximity_group(group);
    proximity = group;
}

// Takes the unit's group out of its world and frees it.
static void drop_proximity(Unit &unit) {
    // The physics world holds a pointer to the group, so it must let go of it before the memory is
    // freed.
    if (PhysxPhysicsWorld *physics = physics_of(unit.world))
        physics->remove_actor_proximity_group(unit.proximity);
    make_delete(*unit.allocator, unit.proximity);
    unit.proximity = nullptr;
}

// The actors live on after the group, so they get their scene and proximity queries back first;
// drop_proximity frees the list they are read from and does not restore them itself.
void Unit::disable_proximity() {
    if (!proximity) return;
    for (Actor *a : proximity->actors) {
        a->set_scene_query_enabled(true);
        a->proximity_queries_enabled = 1;
    }
    drop_proximity(*this);
}

// An actor that goes leaves the group; the group goes with its last actor.
static void leave_proximity(Unit &unit, Actor *actor) {
    ProximityGroup *group = unit.proximity;
    if (!group) return;
    for (u32 i = 0; i < group->actors.size(); ++i)
        if (group->actors[i] == actor) {
            group->actors.erase(&group->actors[i]);
            break;
        }
    // The group needs an owner for as long as it exists, so the next remaining actor takes over. A
    // null owner then means that the group is empty.
    if (group->owner == actor) group->owner = group->actors.empty() ? nullptr : group->actors[0];
    if (!group->owner) drop_proximity(unit);
}

// A part scripts may hold a handle of dies for them with the part (script_object_table.h).
static void forget_in_scripts(const Unit &unit, const void *part) {
    if (part && unit.world && unit.world->lua_environment) unit.world->lua_environment->forget_object(part);
}

// Takes down the actors, joints, movers, vehicle and physics scene, and leaves the hit-box set to
// disable_physics. The proximity group goes first because it points at the actors, and scripts
// forget each part while its pointer is still valid.
void Unit::destroy_physics_objects() {
    if (proximity) drop_proximity(*this);
    PhysxPhysicsWorld *physics = physics_of(world);
    for (Actor *a : actors)
        forget_in_scripts(*this, a);
    for (JointHandle *j : joints)
        forget_in_scripts(*this, j);
    for (Mover *m : movers)
        forget_in_scripts(*this, m);
    // The vehicle drives a chassis actor: it goes first.
    destroy_vehicle();
    // This list holds the same pointers as the actors array, so it is emptied before the actors
    // are destroyed.
    simulated_actors.clear();
    if (physics) {
        // Two batches: the resource's actors, then the physics scene's (which keeps their bodies).
        TempAllocator scratch;
        Array<Actor *> made(scratch), extra(scratch);
        const u32 resource_actors = resource->actors.size();
        for (u32 i = 0; i < actors.size(); ++i)
            if (actors[i]) (i < resource_actors ? made : extra).push_back(actors[i]);
        if (!made.empty()) physics->destroy_actors(made.data(), made.size());
        if (!extra.empty()) physics->destroy_scene_actors(extra.data(), extra.size());
        for (JointHandle *j : joints)
            if (j) physics->destroy_joint(j);
    }
    actors.clear();
    joints.clear();
    // The active mover has to leave the world's active list before the movers are destroyed, or
    // the list would keep a pointer to a dead one.
    set_mover(nullptr);
    for (Mover *&m : movers) {
        if (physics && m) physics->destroy_mover(m);
        m = nullptr;
    }
    // The physics scene goes after the actors that were made from it.
    if (physics) physics->destroy_physics_scene(physics_scene);
    physics_scene = PhysicsScene();
    extra_actor_count = 0;
}

void Unit::disable_physics() {
    destroy_physics_objects();
    if (!hit_box_set) return;
    PhysxPhysicsWorld *physics = physics_of(world);
    if (physics && hit_box_set_registered) physics->unregister_hit_box_set(hit_box_set);
    hit_box_set_registered = 0;
    make_delete(*allocator, hit_box_set);
    hit_box_set = nullptr;
}

// Returns the index used by the actors array, whether or not that actor is made at present. A name
// found in both groups gives the resource's actor. Scene actors are found only while
// extra_actor_count is set, so between enable_physics and destroy_physics_objects.
u32 Unit::find_actor(u32 actor_name) const {
    const u32 resource_actors = resource->actors.size();
    for (u32 i = 0; i < resource_actors; ++i)
        if (resource->actors[i]->name == actor_name) return i;
    for (u32 i = 0; i < extra_actor_count; ++i)
        if (physics_scene.actor_word(i, physics_scene::ACTOR_NAME) == actor_name) return resource_actors + i;
    return UNIT_NO_ACTOR;
}

void Unit::apply_initial_actor_velocities(bool wake) {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics || !physics_scene.data) return;
    // The scene's own reference is combined with the root's world pose, so the stored velocities
    // are applied relative to where the unit is now.
    const Matrix4x4 reference = math::multiply(physics_scene.reference_matrix(),
                                               scene_graph.node_count ? scene_graph.world[0] : identity());
    const u32 resource_actors = resource->actors.size();
    // Slots of scene actors that are not made are skipped; nothing is remembered for them.
    for (u32 i = 0; i < extra_actor_count; ++i)
        if (resource_actors + i < actors.size() && actors[resource_actors + i])
            physics->apply_scene_actor_velocities(physics_scene, i, reference, wake);
}

// Rebuilds the list from nothing, in actor order. It has to run after anything that can change
// whether an actor is simulated, such as a switch between kinematic and dynamic.
void Unit::update_simulated_actors() {
    simulated_actors.clear();
    for (Actor *a : actors)
        if (a && a->is_simulated_dynamic()) simulated_actors.push_back(a);
}

// An actor that is already made is returned as it is, without a new velocity. A fresh simulated
// one takes over the motion of its node, times velocity_scale: a node moving at (2, 0, 0) with
// scale 0.5 gives (1, 0, 0), and scale 0 leaves the velocity unset.
Actor *Unit::create_actor(u32 index, float velocity_scale) {
    if (index >= actors.size()) return nullptr;
    if (actors[index]) return actors[index];
    Actor *a = actors[index] = make_actor(index);
    if (!a || !a->is_simulated_dynamic()) return a;
    if (velocity_scale != 0.0f) {
        Vector3 linear, angular;
        // The world can be used without a check here, because make_actor gives no actor unless the
        // unit has a world with physics.
        scene_graph.node_velocity(a->node, world->scene_dt, linear, angular);
        const float s = velocity_scale;
        a->set_velocity({linear.x * s, linear.y * s, linear.z * s},
                        {angular.x * s, angular.y * s, angular.z * s});
    }
    // The slot was empty before, so the actor cannot be in the list already.
    simulated_actors.push_back(a);
    return a;
}

// Removes the actor from the lists that refer to it before destroying it. The slot stays in place
// as null, so other indices do not shift and create_actor can fill it again. An empty or
// out-of-range slot is ignored.
void Unit::destroy_actor(u32 index) {
    if (index >= actors.size() || !actors[index]) return;
    Actor *a = actors[index];
    for (u32 i = 0; i < simulated_actors.size(); ++i)
        if (simulated_actors[i] == a) {
            simulated_actors.erase(&simulated_actors[i]);
            break;
        }
    if (hit_box_set)
        for (u32 i = 0; i < hit_box_set->others.size(); ++i)
            if (hit_box_set->others[i] == a) {
                hit_box_set->others.erase(&hit_box_set->others[i]);
                break;
            }
    leave_proximity(*this, a);
    forget_in_scripts(*this, a);
    PhysxPhysicsWorld *physics = physics_of(world);
    // A vehicle does not outlive its chassis.
    if (vehicle && vehicle->physics.actor == a->px_actor) destroy_vehicle();
    // Scene actors have a destroy call of their own, and the index alone tells which kind this is.
    if (physics && index >= resource->actors.size())
        physics->destroy_scene_actor(a);
    else if (physics)
        physics->destroy_actor(a);
    actors[index] = nullptr;
}

// Tells whether the actor's node is scaled down so far that a body should not be made on it. An
// index outside both groups also counts as degenerate.
bool Unit::actor_node_is_degenerate(u32 index) const {
    if (index >= actors.size() || !actors[index]) {
        // Without an actor the node comes from its description; a missing node counts as degenerate.
        const u32 resource_actors = resource->actors.size();
        if (index >= resource_actors + extra_actor_count) return true;
        const i32 node =
            find_node(index < resource_actors
                          ? resource->actors[index]->node
                          : physics_scene.actor_word(index - resource_actors, physics_scene::ACTOR_NODE));
        if (node < 0) return true;
        index = u32(node);
    } else {
        // From here on index is a node index, no longer an actor index.
        index = actors[index]->node;
    }
    const Matrix4x4 &m = scene_graph.world[index];
    for (u32 row = 0; row < 3; ++row) {
        const float l = m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
        // One short axis is enough. Lengths are compared squared: a scale of 0.05 gives 0.0025,
        // which is under 0.01, so the node is degenerate, while 0.2 gives 0.04 and passes.
        if (l <= 0.1f * 0.1f) return true;
    }
    return false;
}

// Runs the dynamic names first and the kinematic ones second, so a name in both lists ends up
// kinematic. Unknown names and degenerate nodes are skipped. An actor that already exists is not
// made again but still has its kinematic state set.
void Unit::create_actors_by_name(const u32 *dynamic_names, u32 dynamic_count, const u32 *kinematic_names,
                                 u32 kinematic_count) {
    PhysxPhysicsWorld *physics = physics_of(world);
    for (u32 list = 0; list < 2; ++list) {
        const u32 *names = list ? kinematic_names : dynamic_names;
        const u32 count = list ? kinematic_count : dynamic_count;
        for (u32 i = 0; i < count; ++i) {
            const u32 index = find_actor(names[i]);
            if (index == UNIT_NO_ACTOR || actor_node_is_degenerate(index)) continue;
            Actor *a = create_actor(index, 1.0f);
            if (a && physics) physics->set_kinematic(a, list == 1);
        }
    }
    // create_actor adds an actor to the list before set_kinematic is applied to it, so the list is
    // built again at the end.
    update_simulated_actors();
}

// Both lists are treated alike: each actor found is made non-kinematic and then destroyed. Names
// that are unknown or whose actor is not made have no effect.
void Unit::destroy_actors_by_name(const u32 *first, u32 first_count, const u32 *second, u32 second_count) {
    PhysxPhysicsWorld *physics = physics_of(world);
    for (u32 list = 0; list < 2; ++list) {
        const u32 *names = list ? second : first;
        const u32 count = list ? second_count : first_count;
        for (u32 i = 0; i < count; ++i) {
            const u32 index = find_actor(names[i]);
            if (index == UNIT_NO_ACTOR || index >= actors.size()) continue;
            if (actors[index] && physics) physics->set_kinematic(actors[index], false);
            destroy_actor(index);
        }
    }
    update_simulated_actors();
}

// The arrays count by length, so a unit with actor or joint slots answers true even when all of
// those slots are null.
bool Unit::has_physics_objects() const {
    return !actors.empty() || !joints.empty() || active_mover || vehicle;
}

// Only actors made at the time of the call receive the samples; one created later does not get
// them from here.
void Unit::set_height_field_samples(const void *samples) {
    for (Actor *actor : actors)
        if (actor) actor->replace_height_field_samples(samples);
}

// Returns the working joint if there is one, and replaces a broken one. An actor name of 0 leaves
// that side null, and so does a known actor that is not made at present; the overload below
// attaches a null side to the world.
JointHandle *Unit::create_joint(u32 index) {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics || index >= joints.size()) return nullptr;
    if (joints[index] && joints[index]->broken()) destroy_joint(index);
    if (joints[index]) return joints[index];
    const JointDesc &d = resource->joints[index];
    Actor *sides[2] = {nullptr, nullptr};
    const u32 names[2] = {d.first_actor, d.second_actor};
    for (u32 s = 0; s < 2; ++s) {
        if (!names[s]) continue;
        const u32 found = find_actor(names[s]);
        // A named actor the unit does not have leaves the joint uncreated.
        if (found == UNIT_NO_ACTOR) return nullptr;
        sides[s] = found < actors.size() ? actors[found] : nullptr;
    }
    joints[index] = create_joint(d, sides[0], sides[1]);
    return joints[index];
}

JointHandle *Unit::create_joint(const JointDesc &d, Actor *first, Actor *second) {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics) return nullptr;
    Actor *sides[2] = {first, second};
    // The frames are copied because a world side is transformed in place below, and the
    // description belongs to the resource and must stay unchanged.
    PhysicsJointDesc j;
    memcpy(j.first_x_axis, d.first_x_axis, sizeof j.first_x_axis);
    memcpy(j.first_y_axis, d.first_y_axis, sizeof j.first_y_axis);
    memcpy(j.first_position, d.first_position, sizeof j.first_position);
    memcpy(j.second_x_axis, d.second_x_axis, sizeof j.second_x_axis);
    memcpy(j.second_y_axis, d.second_y_axis, sizeof j.second_y_axis);
    memcpy(j.second_position, d.second_position, sizeof j.second_position);
    j.kind = d.type;
    j.cone_limit = -FLT_MAX;
    // A side attached to the world has its frame relative to the root node's world pose.
    const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
    if (!sides[0]) transform_frame_a(j, root);
    if (!sides[1]) transform_frame_b(j, root);
    return physics->create_joint(j, sides[0], sides[1]);
}

// Needs the chassis actor to be made already. A chassis node that is not found is not an error:
// the identity pose is used instead.
Vehicle *Unit::create_vehicle(const VehicleDesc &desc) {
    PhysxPhysicsWorld *physics = physics_of(world);
    if (!physics) return nullptr;
    // The chassis is one of the resource's own actors.
    const u32 index = find_actor(desc.chassis_actor);
    if (index >= resource->actors.size() || index >= actors.size() || !actors[index]) return nullptr;
    const i32 node = find_node(desc.chassis_node);
    const Matrix4x4 &pose = node >= 0 ? scene_graph.world[node] : identity();
    return physics->create_vehicle(actors[index], *resource->actors[index], desc, pose, &scene_graph,
                                   desc.name, resource->name);
}

void Unit::destroy_vehicle() {
    forget_in_scripts(*this, vehicle);
    if (PhysxPhysicsWorld *physics = physics_of(world); physics && vehicle) physics->destroy_vehicle(vehicle);
    vehicle = nullptr;
}

// The slot stays and becomes null, so create_joint can make the same joint again later.
void Unit::destroy_joint(u32 index) {
    if (index >= joints.size() || !joints[index]) return;
    forget_in_scripts(*this, joints[index]);
    if (PhysxPhysicsWorld *physics = physics_of(world)) physics->destroy_joint(joints[index]);
    joints[index] = nullptr;
}

// Makes a mover the active one, or none when given null. The new mover starts where the previous
// one stood, so a switch does not move the unit's mover; the first one starts at the root node.
// The previous mover must still exist when another replaces it, since its position is read.
void Unit::set_mover(Mover *mover) {
    PhysxPhysicsWorld *physics = physics_of(world);
    Mover *previous = active_mover;
    Array<Mover *> *active = physics ? &physics->active_movers() : nullptr;
    if (previous && active)
        for (u32 i = 0; i < active->size(); ++i)
            if ((*active)[i] == previous) {
                active->erase(&(*active)[i]);
                break;
            }
    active_mover = mover;
    if (!mover) return;
    const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
    mover->set_position(previous ? previous->position : Vector3{root.m[3][0], root.m[3][1], root.m[3][2]});
    if (!active) return;
    // A mover must not be listed twice, so one that is already active is left where it is.
    for (Mover *m : *active)
        if (m == mover) return;
    active->push_back(mover);
}

// Copies the poses of simulated bodies to their nodes and reports the changed nodes through the
// bit array. Bodies that did not move are skipped, so a resting unit causes no transform update.
void Unit::apply_actor_poses(BitArray &changed) {
    bool any = false;
    for (const Actor *a : simulated_actors) {
        if (a->node >= scene_graph.node_count) continue;
        Quaternion rotation;
        Vector3 position;
        a->world_pose(rotation, position);
        const Matrix4x4 &w = scene_graph.world[a->node];
        const Quaternion q = math::quaternion_from_scaled_matrix4x4(w);
        // Positions are stored and compared exactly, but the rotation is recovered from a matrix
        // and carries rounding, so it gets a tolerance. The distance is squared: 1e-10 stands for
        // a difference of 1e-5.
        if (position.x == w.m[3][0] && position.y == w.m[3][1] && position.z == w.m[3][2] &&
            rotation_distance(rotation, q) <= 1e-10f)
            continue;
        // Marks the node; the pass below rebuilds it and its descendants and reports them.
        scene_graph.set_world_pose_from_actor(a->node, rotation, position);
        any = true;
    }
    // One update after the loop serves all moved nodes together, instead of one pass for each
    // actor.
    if (any) scene_graph.update_transforms(&changed);
}

} // namespace tarrowen
