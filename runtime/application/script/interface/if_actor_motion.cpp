/*
 * Reads and changes the motion of an actor's PhysX body on behalf of scripts. The bindings fall
 * into three groups, each with its own helper: velocity access needs a dynamic body, impulses and
 * pushes quietly skip actors that are not physical, and sleep changes raise an error for them.
 * Every helper also refuses an actor whose world is locked, so a binding that gets past its helper
 * can touch the body at once.
 */
#include "application/script/interface/actor_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"

#include <lua.hpp>

// The motion bindings of the `Actor` module: velocities, impulses, pushes and sleep.
namespace tarrowen {

namespace actor_script {

namespace {

using memory_globals::NewDeleteTrapOff;

// Returns a copy of the vector at stack index i, so the caller holds no pointer into Lua's memory.
Vector3 vector3(lua_State *L, int i) {
    return *stack_of(L).get_vector3(i);
}

int push_vector3(lua_State *L, const physx::PxVec3 &v) {
    stack_of(L).push_vector3({v.x, v.y, v.z});
    return 1;
}

// The velocity bindings: the kind is checked before the lock rule.
Actor *dynamic_actor(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    check_dynamic(L, *actor);
    check_unlocked(L, actor, LOCKED);
    return actor;
}

// The same checks in the same order as dynamic_actor, for bindings that need the PhysX body and
// not the Actor.
physx::PxRigidDynamic &dynamic_body(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    physx::PxRigidDynamic *body = actor->px_actor->is<physx::PxRigidDynamic>();
    if (!body) luaL_error(L, "%s", NEEDS_DYNAMIC);
    check_unlocked(L, actor, LOCKED);
    return *body;
}

// The impulse bindings: static and kinematic actors take nothing and read no more arguments.
Actor *physical_or_null(lua_State *L) {
    // The lock is checked before the kind, so a locked world raises an error even for a static
    // actor that would otherwise be skipped.
    Actor *actor = get_unlocked_actor(L, 1);
    return is_physical(*actor) ? actor : nullptr;
}

// Sleep changes: only simulated bodies sleep, and the kind is checked before the lock rule.
physx::PxRigidDynamic &physical_body(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    if (!is_physical(*actor)) luaL_error(L, "%s", NEEDS_PHYSICAL);
    check_unlocked(L, actor, LOCKED);
    return *actor->px_actor->is<physx::PxRigidDynamic>();
}

} // namespace

int velocity(lua_State *L) {
    return push_vector3(L, dynamic_body(L).getLinearVelocity());
}

int set_velocity(lua_State *L) {
    dynamic_actor(L)->set_velocity(vector3(L, 2));
    return 0;
}

int angular_velocity(lua_State *L) {
    return push_vector3(L, dynamic_body(L).getAngularVelocity());
}

int set_angular_velocity(lua_State *L) {
    dynamic_actor(L)->set_angular_velocity(vector3(L, 2));
    return 0;
}

int point_velocity(lua_State *L) {
    physx::PxRigidDynamic &body = dynamic_body(L);
    const Vector3 p = vector3(L, 2);
    // PhysX takes the point in world space. The result combines the linear velocity with the part
    // that the spin adds at that point.
    return push_vector3(L, physx::PxRigidBodyExt::getVelocityAtPos(body, physx::PxVec3(p.x, p.y, p.z)));
}

int add_impulse(lua_State *L) {
    if (Actor *actor = physical_or_null(L)) actor->add_impulse(vector3(L, 2));
    return 0;
}

int add_impulse_at(lua_State *L) {
    Actor *actor = physical_or_null(L);
    if (!actor) return 0;
    // The position at argument 3 is read before the impulse at argument 2, so when both are wrong
    // the error names the position.
    const Vector3 position = vector3(L, 3);
    actor->add_impulse_at(vector3(L, 2), position);
    return 0;
}

int add_velocity(lua_State *L) {
    if (Actor *actor = physical_or_null(L)) actor->add_velocity(vector3(L, 2));
    return 0;
}

int add_velocity_at(lua_State *L) {
    Actor *actor = physical_or_null(L);
    if (!actor) return 0;
    const Vector3 position = vector3(L, 3);
    actor->add_velocity_at(vector3(L, 2), position);
    return 0;
}

int add_torque_impulse(lua_State *L) {
    if (Actor *actor = physical_or_null(L)) actor->add_torque_impulse(vector3(L, 2));
    return 0;
}

int add_angular_velocity(lua_State *L) {
    Actor *actor = physical_or_null(L);
    if (!actor) return 0;
    // Read ahead of the trap, so an argument error is raised before the trap exists.
    const Vector3 v = vector3(L, 2);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // In velocity change mode PhysX ignores the inertia: the vector is added to the angular
    // velocity as it is, whatever the body's mass.
    actor->px_actor->is<physx::PxRigidDynamic>()->addTorque(physx::PxVec3(v.x, v.y, v.z),
                                                            physx::PxForceMode::eVELOCITY_CHANGE);
    return 0;
}

int push(lua_State *L) {
    Actor *actor = physical_or_null(L);
    if (!actor) return 0;
    // Scripts pass the velocity at 2 and the mass at 3; push_at adds the position at 4.
    const float mass = stack_of(L).get_float(3);
    actor->push(vector3(L, 2), mass);
    return 0;
}

int push_at(lua_State *L) {
    Actor *actor = physical_or_null(L);
    if (!actor) return 0;
    const Vector3 position = vector3(L, 4);
    const float mass = stack_of(L).get_float(3);
    actor->push_at(vector3(L, 2), mass, position);
    return 0;
}

// Accepts any dynamic body, kinematic ones included, whereas the two functions that change the
// sleep state insist on a physical one.
int is_sleeping(lua_State *L) {
    lua_pushboolean(L, dynamic_body(L).isSleeping());
    return 1;
}

int wake_up(lua_State *L) {
    // PhysX does not allow waking a kinematic body or putting it to sleep, so physical_body must
    // turn those away first.
    physx::PxRigidDynamic &body = physical_body(L);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    body.wakeUp();
    return 0;
}

int put_to_sleep(lua_State *L) {
    physx::PxRigidDynamic &body = physical_body(L);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    body.putToSleep();
    return 0;
}

} // namespace actor_script

} // namespace tarrowen
