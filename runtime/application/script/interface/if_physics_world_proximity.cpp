/*
 * Passes a script's positions, directions and limits to the world's proximity and preparation
 * calls, and returns units from two queries. Each binding reads its arguments from the Lua stack,
 * calls the world once its lock has been checked, and keeps nothing here between calls. Optional
 * arguments are chosen by their Lua type, not by the argument count. out_of_world_units also
 * changes the world: it empties the list it reports.
 */
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <lua.hpp>

// Proximity, cone and out-of-world queries of the `PhysicsWorld` module. Radii and distances are
// squared, as the world compares them.
namespace tarrowen {

namespace physics_world_script {

namespace {

// A float argument read only when it is a number.
float optional_float(LuaStack &s, int i, float otherwise) {
    // The type test is strict: nil, a boolean or even the string "2" gives the fallback.
    return lua_type(s.L, i) == LUA_TNUMBER ? s.get_float(i) : otherwise;
}

bool optional_bool(lua_State *L, int i) {
    // Only a literal true counts; numbers and strings give false, although Lua itself treats them
    // as true.
    return lua_type(L, i) == LUA_TBOOLEAN && lua_toboolean(L, i);
}

} // namespace

int commit_actor_proximity_shape(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Vector3 position = *s.get_vector3(2);
    const Vector3 direction = *s.get_vector3(3);
    const float radius_squared = s.get_float(4);
    // The fifth argument is either the cone angle or the front-only flag.
    const float angle = optional_float(s, 5, 0.0f);
    // One value cannot be both types, so 0.5 passes angle 0.5 and false, true passes angle 0 and
    // true, and a missing argument passes 0 and false.
    world->commit_actor_proximity_shape(position, direction, radius_squared, angle, optional_bool(L, 5));
    return 0;
}

// Takes position and direction from the unit instead of the script. Angle and flag have separate
// places here, arguments 4 and 5, so both can be given.
int commit_actor_proximity_shape_from_unit(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Unit *unit = s.get_unit(2);
    const float radius_squared = s.get_float(3);
    const float angle = optional_float(s, 4, 0.0f);
    // In the root's world matrix, row 3 holds the position and row 1 the forward axis, which is
    // passed on without normalising.
    const Matrix4x4 &root = unit->scene_graph.world[0];
    const Vector3 position = {root.m[3][0], root.m[3][1], root.m[3][2]};
    const Vector3 forward = {root.m[1][0], root.m[1][1], root.m[1][2]};
    world->commit_actor_proximity_shape(position, forward, radius_squared, angle, optional_bool(L, 5));
    return 0;
}

int prepare_actors_for_raycast(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Vector3 position = *s.get_vector3(2);
    const Vector3 direction = *s.get_vector3(3);
    const float angle = optional_float(s, 4, 0.0f);
    const float near_squared = optional_float(s, 5, 1.0f);
    // The script gives the angle before the near distance, but the world takes them the other way
    // round.
    world->prepare_actors_for_raycast(position, direction, near_squared, angle);
    return 0;
}

int prepare_actors_for_overlap(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Vector3 position = *s.get_vector3(2);
    world->prepare_actors_for_overlap(position, s.get_float(3));
    return 0;
}

// All seven arguments are read without fallbacks. When no unit qualifies, the script receives no
// value.
int find_best_unit_in_cone(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Vector3 position = *s.get_vector3(2);
    const Vector3 direction = *s.get_vector3(3);
    const float range_squared = s.get_float(4);
    const float angle = s.get_float(5);
    const float distance_weight = s.get_float(6);
    const float angle_weight = s.get_float(7);
    const Unit *best = world->find_best_unit_in_cone(position, direction, range_squared, angle,
                                                     distance_weight, angle_weight);
    if (!best) return 0;
    push_unit(L, best->reference);
    return 1;
}

// Each unit the world found outside its bounds is reported once.
int out_of_world_units(lua_State *L) {
    LuaStack s = stack_of(L);
    // The plain handle lookup lets the lock test below raise its own message instead of the one
    // from get_world.
    PhysxPhysicsWorld *world = get_world_unlocked(s);
    if (world->is_thread_locked())
        return luaL_error(L, "Trying to access physics world while it is being updated.");
    lua_createtable(L, int(world->out_of_world.size()), 0);
    for (u32 i = 0; i < world->out_of_world.size(); ++i) {
        push_unit(L, world->out_of_world[i]->reference);
        // Lua sequences start at 1, so entry 0 goes to index 1. An empty list still returns a
        // table, not nil.
        lua_rawseti(L, -2, int(i + 1));
    }
    // Cleared only after the copy is complete; clearing earlier would lose the units before the
    // script saw them.
    world->out_of_world.clear();
    return 1;
}

} // namespace physics_world_script

} // namespace tarrowen
