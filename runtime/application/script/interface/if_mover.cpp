/*
 * Binds the functions that scripts use to place, move and query a unit's mover. Each binding
 * fetches the mover from argument 1 through one accessor, which raises a Lua error for a dead
 * handle or a locked physics world, so the bindings can use the pointer without a null check.
 * Moving is the main step: the collision flags are read from the result of the last move and test
 * nothing themselves. Queries that find nothing return no values, which a script sees as nil.
 */
#include "application/script/interface/actor_script.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/pooled_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/mover.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/utility/log.h"

#include <lua.hpp>

// The `Mover` module: the character controllers of units.
namespace tarrowen {

namespace {

// A mover handle that outlived its mover or its physics world gets the type error and is never
// followed. Every binding then refuses a world that is being updated.
Mover *get_mover(lua_State *L) {
    Mover *mover = get_pooled<Mover, MoverPool::live_mover>(L, 1, "Mover");
    if (mover->world->thread_locked)
        luaL_error(L,
                   "Trying to access a mover belonging to a physics world that's currently being updated.");
    return mover;
}

// Returns the result count as well as pushing the value, so that a flag binding can be a single
// return statement.
int boolean(lua_State *L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// An optional distance: absent or nil is 0.
float max_separation(lua_State *L, int i) {
    return lua_isnoneornil(L, i) ? 0.0f : stack_of(L).get_float(i);
}

// Units make their movers with themselves as the owner.
int unit(lua_State *L) {
    const Unit *owner = static_cast<const Unit *>(get_mover(L)->owner);
    if (owner)
        push_unit(L, owner->reference);
    else
        lua_pushnil(L);
    return 1;
}

int position(lua_State *L) {
    stack_of(L).push_vector3(get_mover(L)->position);
    return 1;
}

int set_position(lua_State *L) {
    Mover *mover = get_mover(L);
    mover->set_position(*stack_of(L).get_vector3(2));
    return 0;
}

int move(lua_State *L) {
    Mover *mover = get_mover(L);
    // The warning does not stop the call: with an offset alone, the mover still moves by it.
    if (lua_gettop(L) < 3 || lua_type(L, 3) != LUA_TNUMBER)
        logging::log(LOG_WARNING, "Lua",
                     "Mover.move(offset) is deprecated. Use Mover.move(offset, delta_time) instead.");
    // The time step only completes the signature.
    if (lua_gettop(L) >= 3) stack_of(L).get_float(3);
    mover->move(*stack_of(L).get_vector3(2));
    return 0;
}

// Returns nothing when the mover does not fit, otherwise true and the position reported by the
// fit. A script should therefore test the first result before it uses the second.
int fits_at(lua_State *L) {
    Mover *mover = get_mover(L);
    const Vector3 position = *stack_of(L).get_vector3(2);
    const MoverFit fit = mover->fits_at(position, max_separation(L, 3));
    if (!fit.fits) return 0;
    lua_pushboolean(L, 1);
    stack_of(L).push_vector3(fit.position);
    return 2;
}

// The number of results tells the outcome: none when nothing was penetrated, two (true and the
// touched actor) when the mover could not be separated, and four, with the offset and the new
// position added, when it could.
int separate(lua_State *L) {
    Mover *mover = get_mover(L);
    const MoverSeparation s = mover->separate(max_separation(L, 2));
    if (!s.penetrated) return 0;
    lua_pushboolean(L, 1);
    physics_world_script::push_actor(L, s.touched_actor);
    if (!s.separated) return 2;
    stack_of(L).push_vector3(s.offset);
    stack_of(L).push_vector3(s.position);
    return 4;
}

// This and the next two flags come from the stored last move, so they do not change until that
// record does; setting a position here and then asking runs no new collision test in the binding.
int collides_down(lua_State *L) {
    return boolean(L, get_mover(L)->last_move.collides_down);
}

int collides_up(lua_State *L) {
    return boolean(L, get_mover(L)->last_move.collides_up);
}

int collides_sides(lua_State *L) {
    return boolean(L, get_mover(L)->last_move.collides_sides);
}

int standing_frames(lua_State *L) {
    lua_pushinteger(L, lua_Integer(get_mover(L)->standing_frames));
    return 1;
}

int flying_frames(lua_State *L) {
    lua_pushinteger(L, lua_Integer(get_mover(L)->flying_frames));
    return 1;
}

// With no actor below, the script gets no value and the null pointer is not pushed.
int actor_colliding_down(lua_State *L) {
    Actor *actor = get_mover(L)->actor_colliding_down();
    if (!actor) return 0;
    physics_world_script::push_live_actor(L, actor);
    return 1;
}

int set_collision_filter(lua_State *L) {
    Mover *mover = get_mover(L);
    PhysicsQueryFilter filter;
    // The filter is filled from the name in argument 2 before the mover is changed, so an error
    // raised while reading it leaves the old filter in place.
    physics_world_script::read_collision_filter(L, luaL_checkstring(L, 2), actor_script::NO_SUCH_FILTER,
                                                filter);
    mover->set_collision_filter(filter.a, filter.b);
    return 0;
}

int max_slope_angle(lua_State *L) {
    lua_pushnumber(L, get_mover(L)->max_slope_angle());
    return 1;
}

int set_max_slope_angle(lua_State *L) {
    Mover *mover = get_mover(L);
    mover->set_max_slope_angle(stack_of(L).get_float(2));
    return 0;
}

int radius(lua_State *L) {
    const Mover *mover = get_mover(L);
    // The contact offset is part of the reported radius: a radius of 0.5 with an offset of 0.1
    // gives 0.6.
    lua_pushnumber(L, mover->radius + mover->contact_offset);
    return 1;
}

const ScriptFunction FUNCTIONS[] = {
    {"unit", unit},
    {"position", position},
    {"set_position", set_position},
    {"move", move},
    {"fits_at", fits_at},
    {"separate", separate},
    {"collides_down", collides_down},
    {"collides_up", collides_up},
    {"collides_sides", collides_sides},
    {"standing_frames", standing_frames},
    {"flying_frames", flying_frames},
    {"actor_colliding_down", actor_colliding_down},
    {"set_collision_filter", set_collision_filter},
    {"max_slope_angle", max_slope_angle},
    {"set_max_slope_angle", set_max_slope_angle},
    {"radius", radius},
};

} // namespace

void load_mover_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Mover", FUNCTIONS);
    // The old name runs the same function as collides_down, so both give the same answer.
    env.add_deprecated_function("Mover", "standing", collides_down,
                                "Mover.standing() is deprecated, use Mover.collides_down()");
}

} // namespace tarrowen
