/*
 * Gives Lua a garbage-collected userdata that holds a number of boids and one memory block with
 * their positions, velocities, next velocities and resting flags. Calling the module creates a
 * swarm, one simulate call per step moves it towards a target, and the readers copy single boids
 * out. The block comes from an allocator that the load function stores, so loading must come
 * before any creation or collection.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/physics/swarm.h"

#include <cstring>
#include <lua.hpp>

// The `Swarm` module: blocks of boids that one call steers towards a target.
namespace tarrowen {

namespace {

const char *const SWARM = "Swarm";

Allocator *swarm_allocator = nullptr;

Swarm &swarm_of(lua_State *L) {
    return *static_cast<Swarm *>(check_script_udata(L, 1, SWARM));
}

u32 boid_at(lua_State *L, const Swarm &s) {
    return get_bounded_index(L, 2, s.count);
}

int create_swarm(lua_State *L) {
    // The count is argument 2 because creation runs through the metatable's __call, which passes
    // the called module table as argument 1.
    const lua_Integer count = luaL_checkinteger(L, 2);
    if (count < 0 || count > 0x7FFFFFF)
        return luaL_error(L, "Boid count %d is not between 0 and %d", int(count), 0x7FFFFFF);
    const u32 n = u32(count);
    Swarm *s = static_cast<Swarm *>(lua_newuserdata(L, sizeof(Swarm)));
    s->count = n;
    // An empty swarm owns no block, and collection relies on the null pointer to skip the
    // deallocation.
    s->block =
        n ? static_cast<Vector4 *>(swarm_allocator->allocate(Swarm::block_size(n), 16).pointer) : nullptr;
    luaL_getmetatable(L, SWARM);
    lua_setmetatable(L, -2);
    for (u32 i = 0; i < n; ++i) {
        Vector3 p, v;
        Swarm::init_boid(p, v);
        s->positions()[i] = {p.x, p.y, p.z, 1};
        s->velocities()[i] = {v.x, v.y, v.z, 1};
        s->next_velocities()[i] = {0, 0, 0, 0};
        s->resting()[i] = 1;
    }
    return 1;
}

int collect_swarm(lua_State *L) {
    Swarm &s = swarm_of(L);
    // Lua frees the userdata itself; the block is separate memory and must go back to the
    // allocator it came from. Clearing both fields makes a repeated call harmless, since the block
    // is then null.
    if (s.block) swarm_allocator->deallocate(s.block);
    s.block = nullptr;
    s.count = 0;
    return 0;
}

int boid_position(lua_State *L) {
    Swarm &s = swarm_of(L);
    const Vector4 &p = s.positions()[boid_at(L, s)];
    stack_of(L).push_vector3({p.x, p.y, p.z});
    return 1;
}

int boid_velocity(lua_State *L) {
    Swarm &s = swarm_of(L);
    const Vector4 &v = s.velocities()[boid_at(L, s)];
    stack_of(L).push_vector3({v.x, v.y, v.z});
    return 1;
}

int num_boids(lua_State *L) {
    lua_pushinteger(L, lua_Integer(swarm_of(L).count));
    return 1;
}

// Nothing in this module clears the flags: a boid is never at rest.
int is_boid_resting(lua_State *L) {
    Swarm &s = swarm_of(L);
    lua_pushboolean(L, s.resting()[boid_at(L, s)] == 0);
    return 1;
}

int simulate_swarm(lua_State *L) {
    Swarm &s = swarm_of(L);
    LuaStack stack = stack_of(L);
    // The target is copied out of the stack's storage, as the parameters below hold it by value.
    const Vector3 target = *stack.get_vector3(3);
    const float dt = stack.get_float(2);
    const SwarmParameters parameters = {0.3f, 0.0625f, 0.2f, 2.0f, 0.5f, 12.0f, target};
    simulate(s, dt, parameters);
    return 0;
}

const ScriptFunction swarm_functions[] = {
    {"__gc", collect_swarm},  {"boid_position", boid_position},     {"boid_velocity", boid_velocity},
    {"num_boids", num_boids}, {"is_boid_resting", is_boid_resting}, {"simulate", simulate_swarm},
};

} // namespace

void load_swarm_api(LuaEnvironment &env, Application *, Allocator &script_allocator) {
    swarm_allocator = &script_allocator;
    spatial_query_script::register_instance_module(env, SWARM, create_swarm, swarm_functions);
}

} // namespace tarrowen
