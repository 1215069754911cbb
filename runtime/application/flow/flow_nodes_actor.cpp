/*
 * Supplies the trigger functions of nodes that change or query physics actors and set the world's
 * gravity; actor_trigger maps a node type to its function or template instance. Changes to actors
 * go through for_selected, which gathers the targets, applies the change to each one, and leaves
 * the caller to fire the node's output list, even when no actor was found. Queries write an output
 * slot and fire no list. Node types with matching data words share one function, and the
 * static_asserts break the build if those layouts drift apart. Nothing is kept here between calls:
 * state lives in the context's slots and in the physics objects.
 */
#include "application/flow/flow_nodes_actor.h"

#include "application/flow/flow_node_kinds.h"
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
using flow::word;
using flow::write_slot;
using memory_globals::NewDeleteTrapOff;
namespace kinds = flow::kinds;

// Which actors a node accepts. Functions that select with DYNAMIC or PHYSICAL may use dynamic_body
// without a null check, so both filters must let through only actors whose PhysX object is a
// PxRigidDynamic.
enum Filter { ANY, DYNAMIC, PHYSICAL };

// Null when the PhysX actor is of another type, such as a static one, so it serves both as a test
// and as typed access. The actor must have its px_actor set.
physx::PxRigidDynamic *dynamic_body(const Actor &actor) {
    return actor.px_actor->is<physx::PxRigidDynamic>();
}

// DYNAMIC also accepts kinematic bodies, because in PhysX kinematic is a flag on a PxRigidDynamic
// and not a type of its own. PHYSICAL leaves the decision to the actor.
bool passes(Filter filter, const Actor &actor) {
    return filter == ANY ||
           (filter == DYNAMIC ? dynamic_body(actor) != nullptr : actor.is_simulated_dynamic());
}

// Shared by select and query_dynamic, so that changing and querying nodes report a wrong actor in
// the same words.
void log_not_dynamic() {
    logging::log(LOG_WARNING, "Flow", "Invalid (not dynamic) actor connected");
}

// The actor of an actor slot when one is connected, else the unit's actors that pass the filter.
// A connected actor of the wrong kind is reported and not used.
constexpr auto &UNIT_ACTOR = kinds::SET_ACTOR_COLLISION_ENABLED;
// select reads the actor and unit words at UNIT_ACTOR's offsets whatever the node type. A new type
// that goes through for_selected belongs in this list, or select could read the wrong words.
static_assert(flow::same_word("unit actor", UNIT_ACTOR, kinds::SET_ACTOR_LINEAR_DAMPING,
                              kinds::SET_ACTOR_ANGULAR_DAMPING, kinds::WAKE_ACTOR, kinds::PUT_ACTOR_TO_SLEEP,
                              kinds::SET_ACTOR_VELOCITY, kinds::SET_ACTOR_ANGULAR_VELOCITY,
                              kinds::SET_ACTOR_POSITION, kinds::SET_ACTOR_ROTATION, kinds::ADD_ACTOR_VELOCITY,
                              kinds::ADD_ACTOR_IMPULSE, kinds::ADD_ACTOR_TORQUE_IMPULSE));
// Appends to out without clearing it. For example, a unit whose actors are static, null and
// dynamic yields one actor under DYNAMIC, and two under ANY.
void select(const FlowContext *context, const u32 *data, Filter filter, Array<Actor *> &out) {
    if (connected(data[word(UNIT_ACTOR, "actor")])) {
        Actor *actor = actor_at(context, data[word(UNIT_ACTOR, "actor")]);
        // A connected slot without an actor selects nothing; the unit is not used as a fallback.
        if (!actor) return;
        if (!passes(filter, *actor)) {
            // ANY passes every actor, so the other branch is reached only for PHYSICAL.
            if (filter == DYNAMIC)
                log_not_dynamic();
            else
                logging::log_error("Flow", "Invalid (not physical) actor connected");
            return;
        }
        out.push_back(actor);
        return;
    }
    // A unit may mix kinds of actors, so those that fail the filter are skipped without a message,
    // unlike an actor that was connected explicitly.
    if (Unit *unit = unit_at(context, data[word(UNIT_ACTOR, "unit")]))
        for (Actor *actor : unit->actors)
            if (actor && passes(filter, *actor)) out.push_back(actor);
}

// Collects all targets before the first call of act, so the loop runs over its own list and not
// over unit->actors. The scratch allocator is declared before the array because the array must be
// destroyed first.
template <typename F> void for_selected(const FlowContext *context, const u32 *data, Filter filter, F &&act) {
    TempAllocator scratch;
    Array<Actor *> actors(scratch);
    select(context, data, filter, actors);
    // Stays in force to the end of the function, so it covers every call of act but not the
    // selection above.
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (Actor *actor : actors)
        act(*actor);
}

physx::PxVec3 px(const Vector3 &v) {
    return {v.x, v.y, v.z};
}

// Passes the zero vector as the fallback, which callers rely on when an input is not connected.
Vector3 vector_at(const FlowContext *context, u32 slot) {
    return read_slot<Vector3>(context, slot, Vector3{0, 0, 0});
}

// The list fires last, so nodes reached through it already see the new collision state.
void set_collision_enabled(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ACTOR_COLLISION_ENABLED;
    const bool enabled = flow::read_bool(context, data[word(K, "enabled")]);
    for_selected(context, data, ANY, [&](Actor &a) { a.set_collision_enabled(enabled); });
    fire_list_at(context, data, lists_at(K));
}

// set_damping reads both node types at the linear node's offsets, so their words have to match.
static_assert(flow::same_words(kinds::SET_ACTOR_LINEAR_DAMPING, kinds::SET_ACTOR_ANGULAR_DAMPING));
// The setter is a template argument, giving each damping node its own plain function that fits the
// trigger table. DYNAMIC guarantees that dynamic_body is not null in the lambda.
template <void (physx::PxRigidBody::*set)(physx::PxReal)>
void set_damping(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ACTOR_LINEAR_DAMPING;
    const float value = read_slot<float>(context, data[word(K, "value")]);
    for_selected(context, data, DYNAMIC, [&](Actor &a) { (dynamic_body(a)->*set)(value); });
    fire_list_at(context, data, lists_at(K));
}

// PhysX does not allow wakeUp or putToSleep on a kinematic body, so the DYNAMIC filter, which lets
// those through, would not do here.
template <void (physx::PxRigidDynamic::*change)()>
void set_sleep(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::WAKE_ACTOR;
    static_assert(flow::same_words(K, kinds::PUT_ACTOR_TO_SLEEP));
    for_selected(context, data, PHYSICAL, [&](Actor &a) { (dynamic_body(a)->*change)(); });
    fire_list_at(context, data, lists_at(K));
}

static_assert(flow::same_words(kinds::SET_ACTOR_VELOCITY, kinds::SET_ACTOR_ANGULAR_VELOCITY));
// Serves linear and angular velocity. With no velocity connected the fallback is zero, so the node
// stops the motion instead of leaving it alone.
template <void (Actor::*set)(const Vector3 &)> void set_velocity(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ACTOR_VELOCITY;
    const Vector3 v = vector_at(context, data[word(K, "velocity")]);
    for_selected(context, data, DYNAMIC, [&](Actor &a) { (a.*set)(v); });
    fire_list_at(context, data, lists_at(K));
}

void set_position(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ACTOR_POSITION;
    const Vector3 p = vector_at(context, data[word(K, "position")]);
    // Each pose is read back first so that only its position changes and the rotation survives.
    // All selected actors get the same world position: a unit with three actors ends up with all
    // three at p.
    for_selected(context, data, ANY, [&](Actor &a) {
        physx::PxTransform pose = a.px_actor->getGlobalPose();
        pose.p = px(p);
        // This places the actor at the pose at once; it is a teleport, with no sweep through the
        // space between.
        a.px_actor->setGlobalPose(pose);
    });
    fire_list_at(context, data, lists_at(K));
}

void set_rotation(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ACTOR_ROTATION;
    const Quaternion q = read_slot<Quaternion>(context, data[word(K, "rotation")], Quaternion{0, 0, 0, 0});
    // The counterpart of set_position: the position part of each pose is kept and only the
    // rotation is replaced.
    for_selected(context, data, ANY, [&](Actor &a) {
        physx::PxTransform pose = a.px_actor->getGlobalPose();
        // PxQuat takes its scalar part last, in the same x, y, z, w order.
        pose.q = physx::PxQuat(q.x, q.y, q.z, q.w);
        a.px_actor->setGlobalPose(pose);
    });
    fire_list_at(context, data, lists_at(K));
}

// Velocity or impulse added at the body's centre, or at a world position when one is connected;
// without the value only the list fires.
template <void (Actor::*at_centre)(const Vector3 &),
          void (Actor::*at_position)(const Vector3 &, const Vector3 &)>
void add_to_body(FlowContext *context, const u32 *data, u32) {
    // One function handles velocity and impulse nodes, using the velocity node's offsets for both.
    constexpr auto &K = kinds::ADD_ACTOR_VELOCITY;
    // The value word is called "velocity" in one layout and "impulse" in the other, so same_word
    // cannot compare them and the offsets are compared directly.
    static_assert(word(K, "velocity") == word(kinds::ADD_ACTOR_IMPULSE, "impulse") &&
                  flow::same_word("position", K, kinds::ADD_ACTOR_IMPULSE) &&
                  lists_at(K) == lists_at(kinds::ADD_ACTOR_IMPULSE));
    constexpr u32 VALUE = word(K, "velocity"), POSITION = word(K, "position");
    if (connected(data[VALUE])) {
        const Vector3 v = vector_at(context, data[VALUE]);
        // Whether a position is connected has to be remembered apart from its value, since a
        // position of zero is a valid world point. When none is connected, p is read but not used.
        const bool at = connected(data[POSITION]);
        const Vector3 p = vector_at(context, data[POSITION]);
        for_selected(context, data, PHYSICAL, [&](Actor &a) {
            if (at)
                (a.*at_position)(v, p);
            else
                (a.*at_centre)(v);
        });
    }
    fire_list_at(context, data, lists_at(K));
}

// Takes no position, as a pure torque has no point of application. Without a connected torque only
// the list fires.
void add_torque_impulse(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::ADD_ACTOR_TORQUE_IMPULSE;
    if (connected(data[word(K, "torque")])) {
        const Vector3 t = vector_at(context, data[word(K, "torque")]);
        for_selected(context, data, PHYSICAL, [&](Actor &a) { a.add_torque_impulse(t); });
    }
    fire_list_at(context, data, lists_at(K));
}

// Queries: {actor slot, output}; nothing is written without an actor.
static_assert(flow::same_words(kinds::IS_ACTOR_STATIC, kinds::IS_ACTOR_DYNAMIC, kinds::IS_ACTOR_KINEMATIC,
                               kinds::IS_ACTOR_PHYSICAL, kinds::IS_ACTOR_COLLISION_ENABLED,
                               kinds::IS_ACTOR_SLEEPING));
// Writes F's result as a u32, 0 or 1 for the functions below. When there is no actor the output
// slot keeps what it held before.
template <u32 (*F)(const Actor &)> void query_flag(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::IS_ACTOR_STATIC;
    if (const Actor *a = actor_at(context, data[word(K, "actor")]))
        write_slot<u32>(context, data[word(K, "output")], F(*a));
}

u32 is_static(const Actor &a) {
    return a.px_actor->getType() == physx::PxActorType::eRIGID_STATIC;
}
// Also 1 for a kinematic body, so is_dynamic and is_kinematic can both hold for the same actor.
u32 is_dynamic(const Actor &a) {
    return dynamic_body(a) != nullptr;
}
// The null check comes first, so a static actor answers 0 and its flags are never asked for.
u32 is_kinematic(const Actor &a) {
    const physx::PxRigidDynamic *body = dynamic_body(a);
    return body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}
// The same test as the PHYSICAL filter, so it tells beforehand whether the impulse and sleep nodes
// will accept the actor.
u32 is_physical(const Actor &a) {
    return a.is_simulated_dynamic();
}
u32 is_collision_enabled(const Actor &a) {
    return a.collision_enabled != 0;
}
// Static actors have no sleep state and answer 0.
u32 is_sleeping(const Actor &a) {
    const physx::PxRigidDynamic *body = dynamic_body(a);
    return body && body->isSleeping();
}

// Dynamic-only queries: other actors are reported and write nothing.
static_assert(flow::same_words(kinds::GET_ACTOR_LINEAR_DAMPING, kinds::GET_ACTOR_ANGULAR_DAMPING,
                               kinds::GET_ACTOR_CENTER_OF_MASS, kinds::GET_ACTOR_ANGULAR_VELOCITY));
// The check for a dynamic body runs before F, which is why the getters below can dereference
// dynamic_body directly. On either early return the output keeps its old value.
template <typename T, T (*F)(const Actor &)> void query_dynamic(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ACTOR_LINEAR_DAMPING;
    const Actor *a = actor_at(context, data[word(K, "actor")]);
    if (!a) return;
    if (!dynamic_body(*a)) {
        log_not_dynamic();
        return;
    }
    write_slot<T>(context, data[word(K, "output")], F(*a));
}

// Valid only for a dynamic actor, as are the velocity and damping getters that follow;
// query_dynamic makes sure of that.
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

// Clears the output first, so a missing or non-dynamic actor reads as zero velocity and not as the
// value of an earlier call. The angular velocity query goes straight to query_dynamic and does not
// clear.
void get_velocity(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::GET_ACTOR_VELOCITY;
    write_slot(context, data[word(K, "output")], Vector3{0, 0, 0});
    query_dynamic<Vector3, linear_velocity>(context, data, entry);
}

// Zero is written first and stays when there is no actor.
void get_position(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ACTOR_POSITION;
    write_slot(context, data[word(K, "output")], Vector3{0, 0, 0});
    if (const Actor *a = actor_at(context, data[word(K, "actor")])) {
        // This is the origin of the actor's own frame, which can differ from its centre of mass.
        const physx::PxVec3 p = a->px_actor->getGlobalPose().p;
        write_slot(context, data[word(K, "output")], Vector3{p.x, p.y, p.z});
    }
}

void get_rotation(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ACTOR_ROTATION;
    // Without an actor the output is four zeros, which is not the identity rotation, so a graph
    // can tell the two apart.
    write_slot(context, data[word(K, "output")], Quaternion{0, 0, 0, 0});
    if (const Actor *a = actor_at(context, data[word(K, "actor")])) {
        const physx::PxQuat q = a->px_actor->getGlobalPose().q;
        write_slot(context, data[word(K, "output")], Quaternion{q.x, q.y, q.z, q.w});
    }
}

// Writes a u32 reference to the unit, not a pointer; without an actor the output is left alone.
void actor_unit(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::ACTOR_UNIT;
    if (const Actor *a = actor_at(context, data[word(K, "actor")]))
        write_slot<u32>(context, data[word(K, "output")], flow::reference_of(a->unit));
}

// An unconnected gravity input falls back to zero and so switches gravity off. Without a physics
// world nothing is set, but the list still fires.
void set_gravity(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_GRAVITY;
    if (PhysxPhysicsWorld *physics = flow::physics_of(context))
        physics->set_gravity(vector_at(context, data[word(K, "gravity")]));
    fire_list_at(context, data, lists_at(K));
}

} // namespace

// The types are compile-time constants, so two nodes with the same type would fail to compile as
// duplicate cases. Where nodes share a template, the case supplies the member functions that tell
// them apart.
TriggerFunction actor_trigger(u32 type) {
    switch (type) {
    case kinds::SET_ACTOR_COLLISION_ENABLED.type:
        return set_collision_enabled;
    case kinds::SET_ACTOR_LINEAR_DAMPING.type:
        return set_damping<&physx::PxRigidBody::setLinearDamping>;
    case kinds::SET_ACTOR_ANGULAR_DAMPING.type:
        return set_damping<&physx::PxRigidBody::setAngularDamping>;
    case kinds::WAKE_ACTOR.type:
        return set_sleep<&physx::PxRigidDynamic::wakeUp>;
    case kinds::PUT_ACTOR_TO_SLEEP.type:
        return set_sleep<&physx::PxRigidDynamic::putToSleep>;
    case kinds::SET_ACTOR_VELOCITY.type:
        return set_velocity<&Actor::set_velocity>;
    case kinds::SET_ACTOR_ANGULAR_VELOCITY.type:
        return set_velocity<&Actor::set_angular_velocity>;
    case kinds::SET_ACTOR_POSITION.type:
        return set_position;
    case kinds::SET_ACTOR_ROTATION.type:
        return set_rotation;
    // Each pair holds the centre version first and the version with a world position second, in
    // the order add_to_body expects.
    case kinds::ADD_ACTOR_VELOCITY.type:
        return add_to_body<&Actor::add_velocity, &Actor::add_velocity_at>;
    case kinds::ADD_ACTOR_IMPULSE.type:
        return add_to_body<&Actor::add_impulse, &Actor::add_impulse_at>;
    case kinds::ADD_ACTOR_TORQUE_IMPULSE.type:
        return add_torque_impulse;
    case kinds::IS_ACTOR_STATIC.type:
        return query_flag<is_static>;
    case kinds::IS_ACTOR_DYNAMIC.type:
        return query_flag<is_dynamic>;
    case kinds::IS_ACTOR_KINEMATIC.type:
        return query_flag<is_kinematic>;
    case kinds::IS_ACTOR_PHYSICAL.type:
        return query_flag<is_physical>;
    case kinds::IS_ACTOR_COLLISION_ENABLED.type:
        return query_flag<is_collision_enabled>;
    case kinds::IS_ACTOR_SLEEPING.type:
        return query_flag<is_sleeping>;
    case kinds::GET_ACTOR_LINEAR_DAMPING.type:
        return query_dynamic<float, linear_damping>;
    case kinds::GET_ACTOR_ANGULAR_DAMPING.type:
        return query_dynamic<float, angular_damping>;
    case kinds::GET_ACTOR_CENTER_OF_MASS.type:
        return query_dynamic<Vector3, center_of_mass>;
    case kinds::GET_ACTOR_ANGULAR_VELOCITY.type:
        return query_dynamic<Vector3, angular_velocity>;
    case kinds::GET_ACTOR_VELOCITY.type:
        return get_velocity;
    case kinds::GET_ACTOR_POSITION.type:
        return get_position;
    case kinds::GET_ACTOR_ROTATION.type:
        return get_rotation;
    case kinds::ACTOR_UNIT.type:
        return actor_unit;
    case kinds::SET_GRAVITY.type:
        return set_gravity;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
