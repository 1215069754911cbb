#include "application/flow/flow_nodes_actor.h"

#include "application/flow/flow_physics_slots.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "pxl/pxl.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::actor_at;
using flow::connected;
using flow::fire_list_at;
using flow::read_slot;
using flow::unit_at;
using flow::write_slot;
using memory_globals::NewDeleteTrapOff;

enum Filter { ANY, DYNAMIC, PHYSICAL };

physx::PxRigidDynamic *dynamic_body(const Actor &actor) {
    return actor.px_actor->is<physx::PxRigidDynamic>();
}

bool passes(Filter filter, const Actor &actor) {
    return filter == ANY ||
           (filter == DYNAMIC ? dynamic_body(actor) != nullptr : actor.is_simulated_dynamic());
}

void log_not_dynamic() {
    logging::log(LOG_WARNING, "Flow", "Invalid (not dynamic) actor connected");
}

// The actor of an actor slot when one is connected, else the unit's actors that pass the filter;
// data is {unit slot, actor slot}. A connected actor of the wrong kind is reported and not used.
void select(const FlowContext *context, const u32 *data, Filter filter, Array<Actor *> &out) {
    if (connected(data[1])) {
        Actor *actor = actor_at(context, data[1]);
        if (!actor) return;
        if (!passes(filter, *actor)) {
            if (filter == DYNAMIC)
                log_not_dynamic();
            else
                logging::log_error("Flow", "Invalid (not physical) actor connected");
            return;
        }
        out.push_back(actor);
        return;
    }
    if (Unit *unit = unit_at(context, data[0]))
        for (Actor *actor : unit->actors)
            if (actor && passes(filter, *actor)) out.push_back(actor);
}

template <typename F> void for_selected(const FlowContext *context, const u32 *data, Filter filter, F &&act) {
    TempAllocator scratch;
    Array<Actor *> actors(scratch);
    select(context, data, filter, actors);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (Actor *actor : actors)
        act(*actor);
}

physx::PxVec3 px(const Vector3 &v) {
    return {v.x, v.y, v.z};
}

Vector3 vector_at(const FlowContext *context, u32 slot) {
    return read_slot<Vector3>(context, slot, Vector3{0, 0, 0});
}

void set_collision_enabled(FlowContext *context, const u32 *data, u32) {
    const bool enabled = flow::read_bool(context, data[2]);
    for_selected(context, data, ANY, [&](Actor &a) { a.set_collision_enabled(enabled); });
    fire_list_at(context, data, 3);
}

template <void (physx::PxRigidBody::*set)(physx::PxReal)>
void set_damping(FlowContext *context, const u32 *data, u32) {
    const float value = read_slot<float>(context, data[2]);
    for_selected(context, data, DYNAMIC, [&](Actor &a) { (dynamic_body(a)->*set)(value); });
    fire_list_at(context, data, 3);
}

template <void (physx::PxRigidDynamic::*change)()>
void set_sleep(FlowContext *context, const u32 *data, u32) {
    for_selected(context, data, PHYSICAL, [&](Actor &a) { (dynamic_body(a)->*change)(); });
    fire_list_at(context, data, 2);
}

template <void (Actor::*set)(const Vector3 &)> void set_velocity(FlowContext *context, const u32 *data, u32) {
    const Vector3 v = vector_at(context, data[2]);
    for_selected(context, data, DYNAMIC, [&](Actor &a) { (a.*set)(v); });
    fire_list_at(context, data, 3);
}

void set_position(FlowContext *context, const u32 *data, u32) {
    const Vector3 p = vector_at(context, data[2]);
    for_selected(context, data, ANY, [&](Actor &a) {
        physx::PxTransform pose = a.px_actor->getGlobalPose();
        pose.p = px(p);
        a.px_actor->setGlobalPose(pose);
    });
    fire_list_at(context, data, 3);
}

void set_rotation(FlowContext *context, const u32 *data, u32) {
    const Quaternion q = read_slot<Quaternion>(context, data[2], Quaternion{0, 0, 0, 0});
    for_selected(context, data, ANY, [&](Actor &a) {
        physx::PxTransform pose = a.px_actor->getGlobalPose();
        pose.q = physx::PxQuat(q.x, q.y, q.z, q.w);
        a.px_actor->setGlobalPose(pose);
    });
    fire_list_at(context, data, 3);
}

// Velocity or impulse added at the body's centre, or at a world position when one is connected;
// without the value only the list fires.
template <void (Actor::*at_centre)(const Vector3 &),
          void (Actor::*at_position)(const Vector3 &, const Vector3 &)>
void add_to_body(FlowContext *context, const u32 *data, u32) {
    if (connected(data[2])) {
        const Vector3 v = vector_at(context, data[2]);
        const bool at = connected(data[3]);
        const Vector3 p = vector_at(context, data[3]);
        for_selected(context, data, PHYSICAL, [&](Actor &a) {
            if (at)
                (a.*at_position)(v, p);
            else
                (a.*at_centre)(v);
        });
    }
    fire_list_at(context, data, 4);
}

void add_torque_impulse(FlowContext *context, const u32 *data, u32) {
    if (connected(data[2])) {
        const Vector3 t = vector_at(context, data[2]);
        for_selected(context, data, PHYSICAL, [&](Actor &a) { a.add_torque_impulse(t); });
    }
    fire_list_at(context, data, 3);
}

// Queries: {actor slot, output}; nothing is written without an actor.
template <u32 (*F)(const Actor &)> void query_flag(FlowContext *context, const u32 *data, u32) {
    if (const Actor *a = actor_at(context, data[0])) write_slot<u32>(context, data[1], F(*a));
}

u32 is_static(const Actor &a) {
    return a.px_actor->getType() == physx::PxActorType::eRIGID_STATIC;
}
u32 is_dynamic(const Actor &a) {
    return dynamic_body(a) != nullptr;
}
u32 is_kinematic(const Actor &a) {
    const physx::PxRigidDynamic *body = dynamic_body(a);
    return body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}
u32 is_physical(const Actor &a) {
    return a.is_simulated_dynamic();
}
u32 is_collision_enabled(const Actor &a) {
    return a.collision_enabled != 0;
}
u32 is_sleeping(const Actor &a) {
    const physx::PxRigidDynamic *body = dynamic_body(a);
    return body && body->isSleeping();
}

// Dynamic-only queries: other actors are reported and write nothing.
template <typename T, T (*F)(const Actor &)> void query_dynamic(FlowContext *context, const u32 *data, u32) {
    const Actor *a = actor_at(context, data[0]);
    if (!a) return;
    if (!dynamic_body(*a)) {
        log_not_dynamic();
        return;
    }
    write_slot<T>(context, data[1], F(*a));
}

float linear_damping(const Actor &a) {
    return dynamic_body(a)->getLinearDamping();
}
float angular_damping(const Actor &a) {
    return dynamic_body(a)->getAngularDamping();
}
Vector3 center_of_mass(const Actor &a) {
    return a.center_of_mass();
}
Vector3 linear_velocity(const Actor &a) {
    const physx::PxVec3 v = dynamic_body(a)->getLinearVelocity();
    return {v.x, v.y, v.z};
}
Vector3 angular_velocity(const Actor &a) {
    const physx::PxVec3 v = dynamic_body(a)->getAngularVelocity();
    return {v.x, v.y, v.z};
}

void get_velocity(FlowContext *context, const u32 *data, u32 entry) {
    write_slot(context, data[1], Vector3{0, 0, 0});
    query_dynamic<Vector3, linear_velocity>(context, data, entry);
}

void get_position(FlowContext *context, const u32 *data, u32) {
    write_slot(context, data[1], Vector3{0, 0, 0});
    if (const Actor *a = actor_at(context, data[0])) {
        const physx::PxVec3 p = a->px_actor->getGlobalPose().p;
        write_slot(context, data[1], Vector3{p.x, p.y, p.z});
    }
}

void get_rotation(FlowContext *context, const u32 *data, u32) {
    write_slot(context, data[1], Quaternion{0, 0, 0, 0});
    if (const Actor *a = actor_at(context, data[0])) {
        const physx::PxQuat q = a->px_actor->getGlobalPose().q;
        write_slot(context, data[1], Quaternion{q.x, q.y, q.z, q.w});
    }
}

void actor_unit(FlowContext *context, const u32 *data, u32) {
    if (const Actor *a = actor_at(context, data[0]))
        write_slot<u32>(context, data[1], flow::reference_of(a->unit));
}

void set_gravity(FlowContext *context, const u32 *data, u32) {
    if (PhysxPhysicsWorld *physics = flow::physics_of(context))
        physics->set_gravity(vector_at(context, data[0]));
    fire_list_at(context, data, 1);
}

} // namespace

TriggerFunction actor_trigger(u32 type) {
    switch (type) {
    case 171:
        return set_collision_enabled;
    case 178:
        return set_damping<&physx::PxRigidBody::setLinearDamping>;
    case 179:
        return set_damping<&physx::PxRigidBody::setAngularDamping>;
    case 180:
        return set_sleep<&physx::PxRigidDynamic::wakeUp>;
    case 181:
        return set_sleep<&physx::PxRigidDynamic::putToSleep>;
    case 57:
        return set_velocity<&Actor::set_velocity>;
    case 77:
        return set_velocity<&Actor::set_angular_velocity>;
    case 58:
        return set_position;
    case 59:
        return set_rotation;
    case 186:
        return add_to_body<&Actor::add_velocity, &Actor::add_velocity_at>;
    case 187:
        return add_to_body<&Actor::add_impulse, &Actor::add_impulse_at>;
    case 188:
        return add_torque_impulse;
    case 172:
        return query_flag<is_static>;
    case 173:
        return query_flag<is_dynamic>;
    case 174:
        return query_flag<is_kinematic>;
    case 176:
        return query_flag<is_physical>;
    case 175:
        return query_flag<is_collision_enabled>;
    case 177:
        return query_flag<is_sleeping>;
    case 182:
        return query_dynamic<float, linear_damping>;
    case 183:
        return query_dynamic<float, angular_damping>;
    case 184:
        return query_dynamic<Vector3, center_of_mass>;
    case 185:
        return query_dynamic<Vector3, angular_velocity>;
    case 99:
        return get_velocity;
    case 65:
        return get_position;
    case 69:
        return get_rotation;
    case 258:
        return actor_unit;
    case 60:
        return set_gravity;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
