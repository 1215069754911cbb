/*
 * Gives scripts access to physics actors through native functions that take the actor handle at
 * argument 1. A typical binding resolves the handle, checks that the actor's world is not locked
 * by an update, reads its other arguments and then works on the Actor or its PhysX body. Failed
 * checks raise Lua errors, which do not return, so the code after a check relies on it. The
 * handle, lock and kind checks are shared with the motion and box bindings, and load_actor_api
 * registers the whole table and then loads the box module.
 */
#include "application/script/interface/actor_script.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/pooled_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_pool.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// The `Actor` module: actor handles, their state flags, body kinds, mass, damping, pose and
// teleports. The motion bindings live in their own file, `ActorBox` in another.
namespace tarrowen {

void load_actor_box_api(LuaEnvironment &env);

namespace actor_script {

// Raised by the getters that go through get_actor_for_getter; the other bindings with a lock check
// use LOCKED.
const char LOCKED_GETTER[] = "Illegal to call use PhysicWorld when thread is locked";
const char LOCKED[] =
    "Trying to access an actor belonging to a physics world that's currently being updated.";
const char NEEDS_DYNAMIC[] = "Actor needs to be dynamic";
const char NEEDS_PHYSICAL[] = "Actor needs to be physical, i.e. dynamic and non-kinematic";
// The %s takes the filter name; the text is handed to read_collision_filter as its error format.
const char NO_SUCH_FILTER[] = "No such collision filter %s";

// Resolves the handle without looking at the lock, so a caller that needs an unlocked world has to
// check that itself.
Actor *get_actor(lua_State *L, int i) {
    return get_pooled<Actor, ActorPool::live_actor>(L, i, "Actor");
}

// Does not return when the world is locked, so callers carry on without testing a result. The
// caller picks the message because getters and setters word it differently.
void check_unlocked(lua_State *L, const Actor *actor, const char *message) {
    if (actor->world->thread_locked) luaL_error(L, "%s", message);
}

Actor *get_unlocked_actor(lua_State *L, int i) {
    Actor *actor = get_actor(L, i);
    check_unlocked(L, actor, LOCKED);
    return actor;
}

// True for kinematic bodies as well: in PhysX they are PxRigidDynamic objects with a flag set. Use
// is_physical to leave them out.
bool is_dynamic(const Actor &actor) {
    return actor.px_actor->is<physx::PxRigidDynamic>() != nullptr;
}

// A static actor has no dynamic body and so answers false, not an error.
bool is_kinematic(const Actor &actor) {
    const physx::PxRigidDynamic *body = actor.px_actor->is<physx::PxRigidDynamic>();
    return body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

// The motion bindings use the PxRigidDynamic cast without a null test after this returns true, so
// it must never be true for another kind of body.
bool is_physical(const Actor &actor) {
    return actor.is_simulated_dynamic();
}

void check_dynamic(lua_State *L, const Actor &actor) {
    if (!is_dynamic(actor)) luaL_error(L, "%s", NEEDS_DYNAMIC);
}

namespace {

using memory_globals::NewDeleteTrapOff;

// Returns the number of Lua results, so a binding can return this call directly.
int boolean(lua_State *L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// Takes only true or false. Without the type check a missing argument would read as false, and the
// number 0 as true, since Lua treats only nil and false as false.
bool read_boolean(lua_State *L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

// The getters of the first lock message.
Actor *get_actor_for_getter(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    check_unlocked(L, actor, LOCKED_GETTER);
    return actor;
}

// PhysX keeps the opposite flag, one that disables gravity, so both this and set_gravity negate
// it.
bool gravity_enabled(const Actor &actor) {
    return !actor.px_actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY);
}

void set_gravity(Actor &actor, bool enabled) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    actor.px_actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !enabled);
}

// The rotation matrix of a quaternion of any length, with the position as row 3.
Matrix4x4 pose_matrix(const physx::PxQuat &q, const physx::PxVec3 &p) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, {q.x, q.y, q.z, q.w});
    Matrix4x4 m;
    for (int i = 0; i < 3; ++i)
        m.m[i][0] = r.m[i][0], m.m[i][1] = r.m[i][1], m.m[i][2] = r.m[i][2], m.m[i][3] = 0.0f;
    // Vectors are rows here, so the translation goes in the last row and column 3 stays 0, 0, 0,
    // 1. A position of (1, 2, 3) gives a row 3 of 1, 2, 3, 1.
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z, m.m[3][3] = 1.0f;
    return m;
}

// Read from the physics body itself, not from the unit's node.
Matrix4x4 pose_of(const Actor &actor) {
    const physx::PxTransform t = actor.px_actor->getGlobalPose();
    return pose_matrix(t.q, t.p);
}

// The common end of the three teleport bindings. A PhysX pose holds just a rotation and a
// position, so any scale in the target matrix is dropped.
void teleport(Actor &actor, const Matrix4x4 &target) {
    const Quaternion q = math::quaternion_from_scaled_matrix4x4(target);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    actor.px_actor->setGlobalPose(physx::PxTransform(
        physx::PxVec3(target.m[3][0], target.m[3][1], target.m[3][2]), physx::PxQuat(q.x, q.y, q.z, q.w)));
}

int is_collision_enabled(lua_State *L) {
    return boolean(L, get_actor_for_getter(L)->collision_enabled);
}

int set_collision_enabled(lua_State *L) {
    // The handle and the lock are checked before argument 2 is read, so on a locked world the lock
    // error wins over a bad argument.
    Actor *actor = get_unlocked_actor(L, 1);
    actor->set_collision_enabled(read_boolean(L, 2));
    return 0;
}

int is_scene_query_enabled(lua_State *L) {
    return boolean(L, get_actor_for_getter(L)->scene_query_enabled);
}

int set_scene_query_enabled(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    actor->set_scene_query_enabled(read_boolean(L, 2));
    return 0;
}

int is_gravity_enabled(lua_State *L) {
    return boolean(L, gravity_enabled(*get_actor_for_getter(L)));
}

int set_gravity_enabled(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    set_gravity(*actor, read_boolean(L, 2));
    return 0;
}

// The world's update reads this flag: a collision-disabled actor follows its node only while set.
int is_update_enabled(lua_State *L) {
    return boolean(L, get_actor_for_getter(L)->proximity_queries_enabled);
}

int set_update_enabled(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    // A plain field that the world's update reads later; no physics call is made here.
    actor->proximity_queries_enabled = read_boolean(L, 2);
    return 0;
}

// Looks at the collision flag alone, though disable_collision clears the scene query flag too. It
// has no lock check, so it answers during an update, where is_collision_enabled raises an error.
int collision_disabled(lua_State *L) {
    return boolean(L, !get_actor(L, 1)->collision_enabled);
}

// The deprecated pair switches both flags together, while the newer setters change them one at a
// time.
void set_collision_and_queries(lua_State *L, bool enabled) {
    Actor *actor = get_unlocked_actor(L, 1);
    actor->set_collision_enabled(enabled);
    actor->set_scene_query_enabled(enabled);
}

int disable_collision(lua_State *L) {
    set_collision_and_queries(L, false);
    return 0;
}

int enable_collision(lua_State *L) {
    set_collision_and_queries(L, true);
    return 0;
}

// Like collision_disabled, this answers without a lock check.
int gravity_disabled(lua_State *L) {
    return boolean(L, !gravity_enabled(*get_actor(L, 1)));
}

int disable_gravity(lua_State *L) {
    set_gravity(*get_unlocked_actor(L, 1), false);
    return 0;
}

int enable_gravity(lua_State *L) {
    set_gravity(*get_unlocked_actor(L, 1), true);
    return 0;
}

int is_static(lua_State *L) {
    return boolean(L, get_actor_for_getter(L)->px_actor->getType() == physx::PxActorType::eRIGID_STATIC);
}

// The suffix keeps this Lua function apart from the C++ predicate is_dynamic, which other code
// calls; the next two follow the same pattern.
int is_dynamic_binding(lua_State *L) {
    return boolean(L, is_dynamic(*get_actor_for_getter(L)));
}

int is_kinematic_binding(lua_State *L) {
    return boolean(L, is_kinematic(*get_actor_for_getter(L)));
}

int is_physical_binding(lua_State *L) {
    return boolean(L, is_physical(*get_actor_for_getter(L)));
}

// Both refusals come before any change, so a failed call leaves the actor as it was. The mesh test
// applies only when kinematic is being turned off, and it runs ahead of the kind test.
int set_kinematic(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    const bool kinematic = read_boolean(L, 2);
    // Meshes, planes and height fields cannot be simulated bodies.
    if (!kinematic && actor->has_simulated_mesh_shapes()) {
        // An actor may have no unit, and then there is no resource to take a name from, so a
        // default id is printed.
        const IdString64 unit_name = actor->unit ? actor->unit->resource->name : IdString64();
        return luaL_error(L,
                          "Actor '%s' in '%s' must be kinematic, because it contains mesh shapes with "
                          "simulation enabled",
                          IdString32(actor->name_id).to_string(), unit_name.to_string());
    }
    check_dynamic(L, *actor);
    // The switch goes through the world, not straight to the PhysX flag. The unit refreshes its
    // simulated actors afterwards, when the new kind is already in place.
    actor->world->set_kinematic(actor, kinematic);
    if (actor->unit) actor->unit->update_simulated_actors();
    return 0;
}

// A body of the dynamic getters: the lock rule, then the kind.
physx::PxRigidDynamic &dynamic_body_for_getter(lua_State *L) {
    Actor *actor = get_actor_for_getter(L);
    check_dynamic(L, *actor);
    // The cast cannot give null here, because check_dynamic has already raised an error for other
    // bodies.
    return *actor->px_actor->is<physx::PxRigidDynamic>();
}

// A body of the dynamic setters: the kind, then the lock rule.
physx::PxRigidDynamic &dynamic_body_for_setter(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    check_dynamic(L, *actor);
    check_unlocked(L, actor, LOCKED);
    return *actor->px_actor->is<physx::PxRigidDynamic>();
}

// The mass and the damping getters and setters of the body.
template <physx::PxReal (physx::PxRigidBody::*get)() const> int body_value(lua_State *L) {
    // The PhysX getter is a template argument, so each table row using it gets a plain
    // lua_CFunction of its own, with no upvalue.
    lua_pushnumber(L, (dynamic_body_for_getter(L).*get)());
    return 1;
}

template <void (physx::PxRigidBody::*set)(physx::PxReal)> int set_body_value(lua_State *L) {
    physx::PxRigidDynamic &body = dynamic_body_for_setter(L);
    // Read before the trap is opened, so a bad argument raises its error while no trap is in
    // force.
    const float value = stack_of(L).get_float(2);
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    (body.*set)(value);
    return 0;
}

int position(lua_State *L) {
    const physx::PxVec3 p = get_unlocked_actor(L, 1)->px_actor->getGlobalPose().p;
    stack_of(L).push_vector3({p.x, p.y, p.z});
    return 1;
}

int rotation(lua_State *L) {
    // The quaternion is rebuilt from the matrix, not copied from the body. Since q and -q give the
    // same matrix, the sign the body stores is not kept.
    const Quaternion q = math::quaternion_from_scaled_matrix4x4(pose_of(*get_unlocked_actor(L, 1)));
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int pose(lua_State *L) {
    stack_of(L).push_matrix4x4(pose_of(*get_unlocked_actor(L, 1)));
    return 1;
}

int center_of_mass(lua_State *L) {
    Actor *actor = get_actor(L, 1);
    check_dynamic(L, *actor);
    // Kind first, then lock, as in dynamic_body_for_setter, but this needs the Actor and not its
    // body.
    check_unlocked(L, actor, LOCKED);
    stack_of(L).push_vector3(actor->center_of_mass());
    return 1;
}

int teleport_position(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    const Vector3 p = *stack_of(L).get_vector3(2);
    // Starts from the current pose so that the rotation survives; only the position in row 3 is
    // replaced.
    Matrix4x4 target = pose_of(*actor);
    target.m[3][0] = p.x, target.m[3][1] = p.y, target.m[3][2] = p.z;
    teleport(*actor, target);
    return 0;
}

int teleport_rotation(lua_State *L) {
    // Only the tag is checked: a rotation is taken as it comes.
    const Vector4 q = *stack_of(L).get_vector4(2);
    Actor *actor = get_unlocked_actor(L, 1);
    // The current position is kept and only the rotation replaced. Going through a matrix lets
    // this share teleport with the other two bindings.
    teleport(*actor, pose_matrix(physx::PxQuat(q.x, q.y, q.z, q.w), actor->px_actor->getGlobalPose().p));
    return 0;
}

int teleport_pose(lua_State *L) {
    // Copied before the actor is resolved, so a wrong argument 2 is reported ahead of a bad handle
    // or a locked world.
    const Matrix4x4 target = *stack_of(L).get_matrix4x4(2);
    teleport(*get_unlocked_actor(L, 1), target);
    return 0;
}

int unit(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    // An actor without a unit gives nil, so the script gets one result either way.
    if (actor->unit)
        push_unit(L, actor->unit->reference);
    else
        lua_pushnil(L);
    return 1;
}

int node(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    stack_of(L).push_index(i32(actor->node));
    return 1;
}

int set_collision_filter(lua_State *L) {
    Actor *actor = get_unlocked_actor(L, 1);
    PhysicsQueryFilter filter;
    // The name is resolved into the local filter before the world is asked to change anything on
    // the actor.
    physics_world_script::read_collision_filter(L, luaL_checkstring(L, 2), NO_SUCH_FILTER, filter);
    actor->world->set_actor_collision_filter(actor, filter.a, filter.b);
    return 0;
}

// The module's functions in their order; the deprecated ones log their message at every call.
struct ActorFunction {
    const char *name;
    lua_CFunction function;
    // Null for a current function; otherwise the message, which also decides how load_actor_api
    // registers the row.
    const char *deprecation;
};

// The rows from velocity to put_to_sleep point at functions defined with the motion bindings. A
// new binding becomes visible to scripts only once it has a row here.
const ActorFunction FUNCTIONS[] = {
    {"is_collision_enabled", is_collision_enabled, nullptr},
    {"set_collision_enabled", set_collision_enabled, nullptr},
    {"is_scene_query_enabled", is_scene_query_enabled, nullptr},
    {"set_scene_query_enabled", set_scene_query_enabled, nullptr},
    {"is_gravity_enabled", is_gravity_enabled, nullptr},
    {"set_gravity_enabled", set_gravity_enabled, nullptr},
    {"is_update_enabled", is_update_enabled, nullptr},
    {"set_update_enabled", set_update_enabled, nullptr},
    {"collision_disabled", collision_disabled,
     "Actor.collision_disabled() is deprecated, use Actor.is_collision_enabled() or "
     "Actor.is_scene_query_enabled()"},
    {"disable_collision", disable_collision,
     "Actor.disable_collision() is deprecated, use Actor.set_collision_enabled() and "
     "Actor.set_scene_query_enabled()"},
    {"enable_collision", enable_collision,
     "Actor.enable_collision() is deprecated, use Actor.set_collision_enabled() and "
     "Actor.set_scene_query_enabled()"},
    {"gravity_disabled", gravity_disabled,
     "Actor.gravity_disabled() is deprecated, use Actor.is_gravity_enabled()"},
    {"disable_gravity", disable_gravity,
     "Actor.disable_gravity() is deprecated, use Actor.set_gravity_enabled()"},
    {"enable_gravity", enable_gravity,
     "Actor.enable_gravity() is deprecated, use Actor.set_gravity_enabled()"},
    {"is_static", is_static, nullptr},
    {"is_dynamic", is_dynamic_binding, nullptr},
    {"is_kinematic", is_kinematic_binding, nullptr},
    {"set_kinematic", set_kinematic, nullptr},
    {"is_physical", is_physical_binding, nullptr},
    {"mass", body_value<&physx::PxRigidBody::getMass>, nullptr},
    {"linear_damping", body_value<&physx::PxRigidBody::getLinearDamping>, nullptr},
    {"set_linear_damping", set_body_value<&physx::PxRigidBody::setLinearDamping>, nullptr},
    {"angular_damping", body_value<&physx::PxRigidBody::getAngularDamping>, nullptr},
    {"set_angular_damping", set_body_value<&physx::PxRigidBody::setAngularDamping>, nullptr},
    {"position", position, nullptr},
    {"rotation", rotation, nullptr},
    {"pose", pose, nullptr},
    {"center_of_mass", center_of_mass, nullptr},
    {"teleport_position", teleport_position, nullptr},
    {"teleport_rotation", teleport_rotation, nullptr},
    {"teleport_pose", teleport_pose, nullptr},
    {"velocity", velocity, nullptr},
    {"set_velocity", set_velocity, nullptr},
    {"angular_velocity", angular_velocity, nullptr},
    {"set_angular_velocity", set_angular_velocity, nullptr},
    {"point_velocity", point_velocity, nullptr},
    {"add_impulse", add_impulse, nullptr},
    {"add_impulse_at", add_impulse_at, nullptr},
    {"add_velocity", add_velocity, nullptr},
    {"add_velocity_at", add_velocity_at, nullptr},
    {"add_torque_impulse", add_torque_impulse, nullptr},
    {"add_angular_velocity", add_angular_velocity, nullptr},
    {"push", push, nullptr},
    {"push_at", push_at, nullptr},
    {"is_sleeping", is_sleeping, nullptr},
    {"wake_up", wake_up, nullptr},
    {"put_to_sleep", put_to_sleep, nullptr},
    {"unit", unit, nullptr},
    {"node", node, nullptr},
    {"set_collision_filter", set_collision_filter, nullptr},
};

} // namespace

} // namespace actor_script

void load_actor_api(LuaEnvironment &env, Application *, Allocator &) {
    for (const actor_script::ActorFunction &f : actor_script::FUNCTIONS) {
        if (f.deprecation) {
            env.add_deprecated_function("Actor", f.name, f.function, f.deprecation);
        } else {
            // register_functions takes an array and a count, so a single row is passed as an array
            // of one.
            const ScriptFunction function = {f.name, f.function};
            register_functions(env, "Actor", &function, 1);
        }
    }
    load_actor_box_api(env);
}

} // namespace tarrowen
