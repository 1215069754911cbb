#include "application/unit/unit.h"
#include "application/unit/unit_physics_records.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

// The squared distance between two quaternions as rotations: q and -q are the same rotation, and
// the matrix conversion may answer either sign.
float rotation_distance(const Quaternion &a, const Quaternion &b) {
    float same = 0, opposite = 0;
    const float x[4] = {a.x, a.y, a.z, a.w}, y[4] = {b.x, b.y, b.z, b.w};
    for (u32 i = 0; i < 4; ++i) {
        same += (x[i] - y[i]) * (x[i] - y[i]);
        opposite += (x[i] + y[i]) * (x[i] + y[i]);
    }
    return same < opposite ? same : opposite;
}

void warn_missing_node(u32 actor, IdString64 resource, u32 node) {
    logging::log(LOG_WARNING, "Unit",
                 temp_printf("Actor `%s` in unit `%s` cannot be created because it is connected to the scene graph "
                             "node `%s` which doesn't exist",
                             IdString32(actor).to_string(), resource.to_string(), IdString32(node).to_string()));
}

bool simulated(const ActorSeam *a) {
    return a && a->dynamic && !a->kinematic;
}

const Matrix4x4 &identity() {
    static const Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return m;
}

} // namespace

// Physics goes through the world's physics world; a world without one (or without the units'
// hook to it) gives units no physics objects.
static UnitPhysics *physics_of(const World *world) {
    return world && world->physics_world ? unit_physics : nullptr;
}

ActorSeam *Unit::make_actor(u32 index) {
    UnitPhysics *physics = physics_of(world);
    if (!physics) return nullptr;
    const u32 resource_actors = resource->actors.size();
    if (index < resource_actors) {
        const ActorResource &a = *resource->actors[index];
        const i32 node = find_node(a.node);
        if (node < 0) {
            // As for extra actors: an actor whose node is missing is skipped.
            warn_missing_node(a.name, resource->name, a.node);
            return nullptr;
        }
        ActorSeam *made = physics->create_actor(*this, a, u32(node), scene_graph.world[node]);
        if (made) made->node = u32(node);
        return made;
    }
    u32 actor_name = 0, node_name = 0;
    bool at_spawn = false;
    physics->extra_actor(*this, index - resource_actors, actor_name, node_name, at_spawn);
    const i32 node = find_node(node_name);
    if (node < 0) {
        warn_missing_node(actor_name, resource->name, node_name);
        return nullptr;
    }
    ActorSeam *made = physics->create_extra_actor(*this, index - resource_actors, u32(node));
    if (made) made->node = u32(node);
    return made;
}

void Unit::enable_physics() {
    UnitPhysics *physics = physics_of(world);
    if (!physics) return;
    const u32 resource_actors = resource->actors.size();
    extra_actor_count = resource->physics_scene.empty() ? 0 : physics->instantiate_extra_data(*this);
    actors.resize(resource_actors + extra_actor_count);
    for (u32 i = 0; i < actors.size(); ++i) {
        bool at_spawn;
        if (i < resource_actors) {
            at_spawn = resource->actors[i]->flag != 0;
        } else {
            u32 name, node;
            physics->extra_actor(*this, i - resource_actors, name, node, at_spawn);
        }
        actors[i] = at_spawn ? make_actor(i) : nullptr;
    }
    update_simulated_actors();

    const UnitBox b = box();
    hit_box_radius = (b.max.z > b.min.z ? b.max.z - b.min.z : b.min.z - b.max.z) * 0.5f;
    if (!(b.max.z >= b.min.z)) hit_box_radius = 0.0f; // no meshes: the box is empty

    static const u32 C_AFRO = IdString32("c_afro").id();
    static const u32 AI_AFRO = IdString32("ai_afro").id();
    static const u32 ENEMY_HIT_BOX = IdString32("enemy_hit_box").id();
    const auto first_template = [](const ActorResource &a) {
        return a.shapes.empty() ? 0u : a.shapes[0].shape_template;
    };
    for (u32 i = 0; i < resource_actors && !hit_box_set; ++i) {
        const ActorResource &a = *resource->actors[i];
        if (!actors[i] || !a.flag || a.name != C_AFRO || first_template(a) != AI_AFRO) continue;
        hit_box_set = make_new<UnitHitBoxSet>(*allocator, *allocator);
        hit_box_set->main = actors[i];
        hit_box_set->radius_squared = hit_box_radius * hit_box_radius;
        for (u32 j = 0; j < resource_actors; ++j)
            if (j != i && actors[j] && resource->actors[j]->flag &&
                first_template(*resource->actors[j]) == ENEMY_HIT_BOX)
                hit_box_set->others.push_back(actors[j]);
    }
    if (hit_box_set && !hit_box_set_registered) {
        physics->register_hit_box_set(*hit_box_set);
        hit_box_set_registered = 1;
    }

    joints.resize(resource->joints.size());
    for (u32 i = 0; i < joints.size(); ++i) {
        joints[i] = nullptr;
        if (resource->joints[i].flag) create_joint(i);
    }

    for (const MoverDesc &m : resource->movers) {
        const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
        movers.push_back(physics->create_mover(*this, m, {root.m[3][0], root.m[3][1], root.m[3][2]}));
    }
    if (!movers.empty()) set_mover(movers[0]);
}

void Unit::destroy_physics_objects() {
    UnitPhysics *physics = physics_of(world);
    simulated_actors.clear();
    if (physics) {
        const u32 resource_actors = resource ? resource->actors.size() : 0;
        TempAllocator scratch;
        Array<ActorSeam *> made(scratch);
        for (u32 batch = 0; batch < 2; ++batch) {
            made.clear();
            for (u32 i = batch ? resource_actors : 0;
                 i < (batch ? actors.size() : resource_actors) && i < actors.size(); ++i)
                if (actors[i]) made.push_back(actors[i]);
            if (!made.empty()) physics->destroy_actors(*this, made.data(), made.size(), batch == 1);
        }
        for (void *j : joints)
            if (j) physics->destroy_joint(j);
    }
    actors.clear();
    joints.clear();
    if (physics && active_mover) physics->deactivate_mover(active_mover);
    active_mover = nullptr;
    for (MoverSeam *&m : movers) {
        if (physics && m) physics->destroy_mover(m);
        m = nullptr;
    }
    if (physics && extra_actor_count) physics->destroy_extra_data(*this);
    extra_actor_count = 0;
}

void Unit::disable_physics() {
    destroy_physics_objects();
    if (!hit_box_set) return;
    UnitPhysics *physics = physics_of(world);
    if (physics && hit_box_set_registered) physics->unregister_hit_box_set(*hit_box_set);
    hit_box_set_registered = 0;
    make_delete(*allocator, hit_box_set);
    hit_box_set = nullptr;
}

u32 Unit::find_actor(u32 actor_name) const {
    const u32 resource_actors = resource->actors.size();
    for (u32 i = 0; i < resource_actors; ++i)
        if (resource->actors[i]->name == actor_name) return i;
    UnitPhysics *physics = physics_of(world);
    for (u32 i = 0; physics && i < extra_actor_count; ++i) {
        u32 name, node;
        bool at_spawn;
        physics->extra_actor(const_cast<Unit &>(*this), i, name, node, at_spawn);
        if (name == actor_name) return resource_actors + i;
    }
    return UNIT_NO_ACTOR;
}

void Unit::update_simulated_actors() {
    simulated_actors.clear();
    for (ActorSeam *a : actors)
        if (simulated(a)) simulated_actors.push_back(a);
}

ActorSeam *Unit::create_actor(u32 index, float velocity_scale) {
    if (index >= actors.size()) return nullptr;
    if (actors[index]) return actors[index];
    ActorSeam *a = actors[index] = make_actor(index);
    if (!simulated(a)) return a;
    if (velocity_scale != 0.0f) {
        Vector3 linear, angular;
        scene_graph.node_velocity(a->node, world->scene_dt, linear, angular);
        const float s = velocity_scale;
        physics_of(world)->set_velocity(*a, {linear.x * s, linear.y * s, linear.z * s},
                                        {angular.x * s, angular.y * s, angular.z * s});
    }
    simulated_actors.push_back(a);
    return a;
}

void Unit::destroy_actor(u32 index) {
    if (index >= actors.size() || !actors[index]) return;
    ActorSeam *a = actors[index];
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
    if (UnitPhysics *physics = physics_of(world))
        physics->destroy_actors(*this, &a, 1, index >= resource->actors.size());
    actors[index] = nullptr;
}

bool Unit::actor_node_is_degenerate(u32 index) const {
    if (index >= actors.size() || !actors[index]) {
        // Without an actor the node comes from its description; a missing node counts as degenerate.
        if (index >= resource->actors.size()) return true;
        const i32 node = find_node(resource->actors[index]->node);
        if (node < 0) return true;
        index = u32(node);
    } else {
        index = actors[index]->node;
    }
    const Matrix4x4 &m = scene_graph.world[index];
    for (u32 row = 0; row < 3; ++row) {
        const float l = m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
        if (l <= 0.1f * 0.1f) return true;
    }
    return false;
}

void Unit::create_actors_by_name(const u32 *dynamic_names, u32 dynamic_count, const u32 *kinematic_names,
                                 u32 kinematic_count) {
    UnitPhysics *physics = physics_of(world);
    for (u32 list = 0; list < 2; ++list) {
        const u32 *names = list ? kinematic_names : dynamic_names;
        const u32 count = list ? kinematic_count : dynamic_count;
        for (u32 i = 0; i < count; ++i) {
            const u32 index = find_actor(names[i]);
            if (index == UNIT_NO_ACTOR || actor_node_is_degenerate(index)) continue;
            ActorSeam *a = create_actor(index, 1.0f);
            if (a && physics) physics->set_kinematic(*a, list == 1);
        }
    }
    update_simulated_actors();
}

void Unit::destroy_actors_by_name(const u32 *first, u32 first_count, const u32 *second, u32 second_count) {
    UnitPhysics *physics = physics_of(world);
    for (u32 list = 0; list < 2; ++list) {
        const u32 *names = list ? second : first;
        const u32 count = list ? second_count : first_count;
        for (u32 i = 0; i < count; ++i) {
            const u32 index = find_actor(names[i]);
            if (index == UNIT_NO_ACTOR || index >= actors.size()) continue;
            if (actors[index] && physics) physics->set_kinematic(*actors[index], false);
            destroy_actor(index);
        }
    }
    update_simulated_actors();
}

bool Unit::has_physics_objects() const {
    return !actors.empty() || !joints.empty() || active_mover;
}

void *Unit::create_joint(u32 index) {
    UnitPhysics *physics = physics_of(world);
    if (!physics || index >= joints.size()) return nullptr;
    if (joints[index] && physics->joint_broken(joints[index])) destroy_joint(index);
    if (joints[index]) return joints[index];
    const JointDesc &d = resource->joints[index];
    ActorSeam *sides[2] = {nullptr, nullptr};
    const u32 names[2] = {d.first_actor, d.second_actor};
    for (u32 s = 0; s < 2; ++s) {
        if (!names[s]) continue;
        const u32 found = find_actor(names[s]);
        // A named actor the unit does not have leaves the joint uncreated.
        if (found == UNIT_NO_ACTOR) return nullptr;
        sides[s] = found < actors.size() ? actors[found] : nullptr;
    }
    const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
    joints[index] = physics->create_joint(*this, d, sides[0], sides[1], root);
    return joints[index];
}

void Unit::destroy_joint(u32 index) {
    if (index >= joints.size() || !joints[index]) return;
    if (UnitPhysics *physics = physics_of(world)) physics->destroy_joint(joints[index]);
    joints[index] = nullptr;
}

void Unit::set_mover(MoverSeam *mover) {
    UnitPhysics *physics = physics_of(world);
    MoverSeam *previous = active_mover;
    if (previous && physics) physics->deactivate_mover(previous);
    active_mover = mover;
    if (!mover || !physics) return;
    const Matrix4x4 &root = scene_graph.node_count ? scene_graph.world[0] : identity();
    const Vector3 at =
        previous ? physics->mover_position(previous) : Vector3{root.m[3][0], root.m[3][1], root.m[3][2]};
    physics->activate_mover(mover, at);
}

void Unit::apply_actor_poses(BitArray &changed) {
    bool any = false;
    for (const ActorSeam *a : simulated_actors) {
        if (a->node >= scene_graph.node_count) continue;
        const Matrix4x4 &w = scene_graph.world[a->node];
        const Quaternion q = math::quaternion_from_scaled_matrix4x4(w);
        if (a->position.x == w.m[3][0] && a->position.y == w.m[3][1] && a->position.z == w.m[3][2] &&
            rotation_distance(a->rotation, q) <= 1e-10f)
            continue;
        // Marks the node; the pass below rebuilds it and its descendants and reports them.
        scene_graph.set_world_pose_from_actor(a->node, a->rotation, a->position);
        any = true;
    }
    if (any) scene_graph.update_transforms(&changed);
}

} // namespace tarrowen
